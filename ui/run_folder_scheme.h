#pragma once

#include <QPointer>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

class QIODevice;
class QWebEngineUrlRequestJob;

namespace kelo::ui {

/// The player page lives on a URL scheme of its own, "kelo", under one origin:
///   kelo://app/player/<file>  a file of the player page or of the Flash runtime (bundled)
///   kelo://app/run/<name>     the file <name> directly inside this run's folder
///   kelo://app/game/<key>/<name>  the same file, under a key that names the game: the
///                             runtime keeps a movie's saves by its address, so a game's address
///                             must not change from run to run, nor be shared with another game
/// Nothing else is served: the page cannot read any other local file through the scheme.
///
/// A movie's own addresses resolve against its game address, so "level2.swf" is the run folder's
/// file of that name. A movie can still write any address of the scheme ("../../player/setup.js",
/// or the whole kelo://app/player/...), so the player's own files are served only until the first
/// request for a game's file (game or run area): the runtime is the only thing that asks for a
/// game's file, and it has to be loaded whole, its scripts and its WebAssembly, before it can;
/// every file the page needs has been read by then, and from then on the player area is closed
/// for good. No timing decides this, only the order in which the page can ask.
inline constexpr char kPlayerScheme[] = "kelo";

/// The run folder's files one page reads at once: each holds an open file until the page has
/// read it, and a movie may ask for thousands in one frame, which would leave the program no
/// descriptor to carry on with. Far more than a game of many files loads at a time.
inline constexpr int kMaxOpenLoads = 16;
/// The run folder's files a page may ask for beyond those, which wait their turn; what is asked
/// for beyond these is refused, and the movie sees the load fail.
inline constexpr int kMaxWaitingLoads = 112;

/// Registers the scheme with the web engine. Must run before the web engine starts; the Flash
/// host does it when the application object is created, so callers need not.
void RegisterPlayerScheme();

/// The address of the player page.
QUrl PlayerPageUrl();

/// The address under which the page reads `name` (GBK bytes, as in the catalogue) from the run
/// folder. The name travels byte for byte, percent-encoded as one path segment.
QUrl RunFolderFileUrl(std::string_view name);

/// The address under which the page plays the movie `name` of the run folder, keyed by a digest
/// of the movie's bytes: the same movie has the same address in every run and every pack, two
/// different movies never share one, whatever their file names. Files the movie loads by
/// relative address are read from the run folder too.
QUrl GameFileUrl(const QByteArray& movieBytesDigest, std::string_view name);

/// The game key of a GameFileUrl (32 lowercase hexadecimal digits), which also names the game's
/// saves; empty for any other address.
QByteArray GameKeyOf(const QUrl& url);

/// Answers the page's requests on the player scheme: the bundled player files, and plain file
/// names inside the run folder it was given. A name that is not one plain file name ("..", a
/// path separator, a NUL), a symbolic link, anything but a regular file, or a missing file is
/// refused as not found. At most `kMaxOpenLoads` of the run folder's files are being read at
/// once, at most `kMaxWaitingLoads` more wait for their turn, and the rest are refused.
class TRunFolderSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    /// `runFolder` ends in the path separator; an empty one serves no file of a run folder.
    explicit TRunFolderSchemeHandler(std::string runFolder, QObject* parent = nullptr);

    /// Serves what `Open` gives, but the player's own files only until a game's file has been
    /// asked for.
    void requestStarted(QWebEngineUrlRequestJob* job) override;

    /// What `url` gives the page: an open device to read from, or none when it is refused.
    std::unique_ptr<QIODevice> Open(const QUrl& url) const;

    /// The address under which the page plays the run folder's movie `name` (GBK bytes): its
    /// GameFileUrl, keyed by the bytes read through this handler. A name the handler refuses
    /// gets its RunFolderFileUrl instead, which the page then finds missing.
    QUrl GameUrl(std::string_view name) const;

    /// The content type the page is told for the file `name`.
    static QByteArray ContentTypeOf(std::string_view name);

  private:
    /// Answers `job` with the run folder's file it asks for, or fails it.
    void ServeRunFolderFile(QWebEngineUrlRequestJob* job);
    /// A run folder's file was read, or its request dropped: its place goes to the next waiting.
    void LoadEnded();

    std::string runFolder_;
    /// Requests come on the window's thread, one at a time.
    bool servesPlayerFiles_ = true;
    int openLoads_ = 0;
    /// Requests the page may still drop while they wait: the web engine then deletes their job.
    std::deque<QPointer<QWebEngineUrlRequestJob>> waitingLoads_;
};

}  // namespace kelo::ui
