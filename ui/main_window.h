#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "catalogue/catalogue.h"
#include "ui/application.h"
#include "ui/flash_host.h"
#include "ui/game_list.h"
#include "ui/window_placement.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QWindow;
class QWebEngineProfile;

namespace kelo::ui {

class TFullScreen;
class TImagePanel;
class TWebSheetArea;

/// What a window is built with besides its pack. The program takes the defaults; tests point
/// the web sheets at a server of their own and let test movies report through the page.
struct TWindowSettings {
    QString siteAddress = SiteAddress();
    /// The publisher's texts (see player_texts.h): the caption's title, the status bar's text
    /// and the upgrade sheet's banner.
    TPlayerTexts texts = OwnPlayerTexts();
    TFlashHost::TOptions player;
    /// Where the window's place and size are kept for each pack (see TWindowPlacement); empty:
    /// the window always opens at its first place and size.
    QString placementFile;
};

/// The player's one window: five sheets (game list, player, description, two web pages) and the
/// status bar. Creating it runs the whole start-up: run folder,
/// payload, unpacking, catalogue and the choice between catalogue and single-game mode. The run
/// folder's path is fixed before any component is made, so that the player is made with it;
/// the folder itself is created with the rest of the start-up. The window goes on the screen
/// with its list before any web engine work: the player's web view and runtime start right after
/// its first paint (in single-game mode at once, with the game), the web sheets' browsers on
/// their first visit.
class TfrmMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit TfrmMain(TStartupSource source, TWindowSettings settings = {},
                      QWidget* parent = nullptr);
    /// The same on a run whose folder's path was fixed (and the folder perhaps created) before
    /// the application started.
    TfrmMain(TStartupSource source, TRunState run, TWindowSettings settings = {},
             QWidget* parent = nullptr);
    ~TfrmMain() override;

    /// Start-up failed (the run folder, the pack or its catalogue): the program says why and
    /// ends without showing the window; the run folder is gone already.
    bool TerminationRequested() const { return terminationRequested_; }
    /// Why, in words for the person who started the player; empty when start-up went on.
    const QString& StartFailure() const { return startFailure_; }
    /// Start-up was stopped by a termination signal; the run folder is gone already.
    bool Interrupted() const { return interrupted_; }
    const TRunState& RunState() const { return run_; }
    /// The page index of the player sheet: 1 in catalogue mode, 0 in single-game mode, 0 until
    /// a mode was entered.
    int PlayingPageIndex() const { return playingPageIndex_; }
    /// The catalogue as read at start-up; none when it could not be read.
    const std::optional<std::vector<std::string>>& CatalogueList() const { return catalogueList_; }

  protected:
    /// Every way the window is closed arrives here: the frame's close button, Alt+F4 and the
    /// window manager's other close requests, as well as close() itself.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateComponents();
    void SetUpForm();
    /// The text of `which` the window shows, the publisher's or Kelo's own.
    QString Text(TPlayerText which) const;
    void CreateStatusBar();
    void CreatePageControl();
    QWidget* CreateGameListSheet();
    QWidget* CreatePlayerSheet();
    QWidget* CreateDescriptionSheet();
    QWidget* CreateMoreGamesSheet();
    QWidget* CreateUpdateSheet();
    /// The profile the web sheets share, made when the first of them is visited.
    std::shared_ptr<QWebEngineProfile> WebSheetProfile();
    void FormCreate();
    /// Ends the start: logs `cause`, keeps `explanation` for the person and cleans up.
    void FailStart(const std::string& cause, const std::string& explanation);
    void FormClose();
    void TabPageChange();
    void btnUpdateClick();
    void EnterCatalogueMode();
    void EnterSingleGameMode();
    void FillGameList();
    void StartSingleGame();
    /// Plays the game `index` of games_, as the list chose it.
    void lsvGameListDblClick(std::size_t index);
    void pnlFlashResize();
    /// Brings the player sheet to the front, as showing the player does; the page control's
    /// change handler does not run for it.
    void ShowPlayer();
    /// Starts the player's web engine and runtime once the window has been drawn on the screen.
    void StartPlayerAfterFirstPaint();

    TStartupSource source_;
    TWindowSettings settings_;
    TRunState run_;
    std::optional<std::vector<std::string>> catalogueList_;
    /// The games of the list, in its order; each item holds its game's index here.
    std::vector<TGameInfo> games_;
    /// A movie opened on its own: its file name, shown as the game's name.
    std::optional<QString> movieName_;
    int playingPageIndex_ = 0;
    bool terminationRequested_ = false;
    QString startFailure_;
    bool interrupted_ = false;
    bool runFolderCleaned_ = false;
    /// Known once the pack's catalogue was read.
    std::optional<TWindowPlacement> placement_;

    QStatusBar* staBar = nullptr;
    QTabWidget* TabPage = nullptr;
    QWidget* ts1 = nullptr;
    TGameList* lsvGameList = nullptr;
    QWidget* ts2 = nullptr;
    QWidget* pnlFlash = nullptr;
    TFlashHost* flash = nullptr;
    TImagePanel* pnlControl = nullptr;
    QWidget* ts3 = nullptr;
    QPlainTextEdit* txtDescription = nullptr;
    QWidget* ts4 = nullptr;
    QWidget* ts5 = nullptr;
    /// The web sheets' browsers (wbMore, wbUpdate) are made in these on the first visit.
    TWebSheetArea* pnlMore = nullptr;
    TWebSheetArea* pnlUpdate = nullptr;
    std::shared_ptr<QWebEngineProfile> webProfile_;
    QWidget* pnlUpdateHint = nullptr;
    QWidget* pnlBtn = nullptr;
    QPushButton* btnUpdate = nullptr;
    QLabel* lblUpdateInfo = nullptr;
    TFullScreen* fullScreen_ = nullptr;
    /// The window's own surface, watched until it is first exposed.
    QWindow* exposeWatched_ = nullptr;
};

}  // namespace kelo::ui
