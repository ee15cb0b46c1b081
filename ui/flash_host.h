#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>
#include <chrono>
#include <optional>
#include <string>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;

namespace kelo::ui {

class TPlayerBridge;
class TPlayerPage;
class TRunFolderSchemeHandler;
class TSaveBridge;

/// The window's Flash player: the place of a web view that runs the Flash runtime (Ruffle,
/// carried in the executable's resources) and plays movies from this run's folder. It offers the
/// three things the window does with its player — put a movie, hide then show, set focus — and
/// keeps the player's stored settings: window mode "Window", play and loop on, quality "High",
/// context menu on, scale "ShowAll", device fonts off, networking "all", no full screen.
///
/// Making the host is cheap: the web view, its page and the web engine behind them (a quarter of
/// a second before anything can be drawn) come with Start, which the window calls once it is on
/// the screen, or with the first movie put. The host's window is made able to take the view's
/// kind of surface from the start, so that a view added once it is shown does not make Qt
/// recreate it. The runtime starts with the view, shown or not, so that the first movie put once
/// it is warm plays without the runtime's start-up wait; a movie put before then plays as soon as
/// the runtime is ready. A movie that is missing or cannot be played shows the runtime's own error
/// in the player and changes nothing else. The page reads only the runtime's files and plain file
/// names inside the run folder the host was made with (see run_folder_scheme.h); the folder need
/// not exist yet when the host is made. A movie reads the run folder's files by their plain
/// names, and none of the page's; its links to web addresses go to the user's browser, whatever
/// window they name, and never replace the player.
///
/// The host and its page talk only through one object on the page's web channel, the player
/// bridge (player/player_bridge.h; the page's end is player/host.js): the host puts movies,
/// gives the keys and asks the page's status there, and hears there that the runtime is warm, a
/// load failed or a game saved. What the host asks before the page is listening (the latest
/// movie put, the keys) waits in the host and is handed over as soon as the page is attached.
///
/// Each host has a web profile of its own, kept in memory: the web engine writes nothing to disk.
/// Games' saves go through the host instead (see save_bridge.h): each game's in a folder of its
/// own under the save folder, if one is given.
class TFlashHost : public QWidget {
    Q_OBJECT
  public:
    struct TOptions {
        /// Lets movies call the page's script through ExternalInterface. Off in the player: a
        /// game has no business in the page; test movies report through it.
        bool allowScriptAccess = false;
        /// Where games keep their saves (the runtime's shared objects) from one run to the
        /// next; empty, saves last as long as the host.
        QString saveFolder{};
    };

    /// The user's folder for games' saves, made (this user only) if missing.
    static QString UserSaveFolder();

    /// `runFolder` ends in the path separator.
    explicit TFlashHost(std::string runFolder, QWidget* parent = nullptr);
    TFlashHost(std::string runFolder, TOptions options, QWidget* parent = nullptr);
    ~TFlashHost() override;

    /// Makes the web view and its page and starts the runtime; once only.
    void Start();
    /// True once Start has run.
    bool IsStarted() const { return view_ != nullptr; }

    /// Loads the movie `fileName` (a plain file name in the run folder, GBK bytes) and starts it
    /// at once, replacing the one playing; before the runtime is ready, as soon as it is (the
    /// host is started if it was not). Any other name is refused as missing.
    void PutMovie(const std::string& fileName);

    /// Hides the player and shows it again; the movie keeps running and the player still fills
    /// its place.
    void HideThenShow();

    /// Gives the player the keyboard focus so that keystrokes reach the movie without a click.
    void SetFocusToMovie();

    /// True once the runtime has started.
    bool IsRuntimeReady() const { return runtimeReady_; }

    /// True once a movie has been put.
    bool HasMovie() const { return hasMovie_; }

    /// Asks the page what the runtime shows; StatusAnswered follows with the returned request
    /// number, unless the page does not answer (it hangs, or has not attached yet).
    int AskStatus();

    /// How long FlushSaves waits for the page's answer.
    static constexpr std::chrono::milliseconds kSavesFlushPatience{3000};

    /// Brings every change of saves the game has made to the disk: the page is asked for those
    /// it still holds, and once it has answered (or has not within kSavesFlushPatience: a hung
    /// or crashed page cannot keep the window from closing) everything taken is written. Events
    /// other than the user's are handled meanwhile. The window calls it before it closes.
    void FlushSaves();

    /// Where the games' saves go; tests watch it.
    TSaveBridge* Saves() const { return saveBridge_; }

    /// The player page; none until the host is started. Tests and benchmarks watch it.
    QWebEnginePage* Page() const;

  signals:
    void RuntimeReady();
    /// Every line the page logs: its own, the runtime's and, when allowed, the movie's.
    void ConsoleMessage(const QString& text);
    /// The lines of those logged as errors.
    void ConsoleError(const QString& text);
    /// A movie put could not be loaded; `text` says why.
    void LoadFailed(const QString& text);
    /// The page's answer to AskStatus: the error the runtime shows in the player, empty if none.
    void StatusAnswered(int request, const QString& runtimeError);
    /// A movie the game asked for at `url` could not be had from the network: a blank movie
    /// stands in for it.
    void MovieStoodIn(const QString& url);
    /// The movie playing starts again with the runtime's `renderer`, as the first lacked what it
    /// draws with.
    void MovieRestarted(const QString& renderer);

  private:
    /// A movie put, as the page takes it.
    struct TMovie {
        QString url;
        QString play;
        QJsonObject saves;
    };

    void OnPageAttached();

    std::string runFolder_;
    TOptions options_;
    QWebEngineView* view_ = nullptr;
    QWebEngineProfile* profile_ = nullptr;
    TPlayerPage* page_ = nullptr;
    /// Serves the page.
    TRunFolderSchemeHandler* schemeHandler_ = nullptr;
    TSaveBridge* saveBridge_ = nullptr;
    TPlayerBridge* bridge_ = nullptr;
    bool pageAttached_ = false;
    /// What the page gets once attached: the latest movie put and the keys, if asked for before.
    std::optional<TMovie> waitingMovie_;
    bool focusWaiting_ = false;
    int statusRequests_ = 0;
    int saveFlushes_ = 0;
    bool flushingSaves_ = false;
    bool runtimeReady_ = false;
    bool hasMovie_ = false;
};

}  // namespace kelo::ui
