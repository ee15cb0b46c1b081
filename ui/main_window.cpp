#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <iostream>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/gbk.h"
#include "common/run_folder.h"
#include "ui/app_icon.h"
#include "ui/application.h"
#include "ui/flash_host.h"
#include "ui/full_screen.h"
#include "ui/game_list.h"
#include "ui/image_panel.h"
#include "ui/sheet_keys.h"
#include "ui/web_sheets.h"
#include "ui/window_font.h"

namespace kelo::ui {
namespace {

/// A layout that docks its widgets edge to edge, without margins or gaps.
template <typename Layout>
Layout* DockingLayout(QWidget* parent) {
    auto* layout = new Layout(parent);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

QWidget* FillingPanel(QWidget* parent, QWidget* child) {
    DockingLayout<QVBoxLayout>(parent)->addWidget(child);
    return parent;
}

QString FromGbk(const std::string& text) {
    return QString::fromStdString(GbkToUtf8(text));
}

// Flat tab buttons along the top, as the window's design has them.
const char kStyleSheet[] = R"(
QTabWidget::pane { border: 1px solid palette(mid); top: -1px; }
QTabBar::tab { padding: 3px 8px; margin: 1px 2px 2px 0; border: 1px solid palette(mid);
               border-radius: 2px; background: palette(button); }
QTabBar::tab:selected { background: palette(base); border-color: palette(dark); }
QTabBar::tab:hover:!selected { background: palette(light); }
)";

// The banner's box above the upgrade page, in its 40 pixel strip.
const QRect kBannerBox(8, 8, 353, 25);

}  // namespace

TfrmMain::TfrmMain(TStartupSource source, TWindowSettings settings, QWidget* parent)
    : TfrmMain(source, FixRunFolder(source), std::move(settings), parent) {}

TfrmMain::TfrmMain(TStartupSource source, TRunState run, TWindowSettings settings, QWidget* parent)
    : QMainWindow(parent),
      source_(std::move(source)),
      settings_(std::move(settings)),
      run_(std::move(run)) {
    setObjectName("frmMain");
    CreateComponents();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // A window that goes without having been closed (the program ended early, or the session
    // ended) still takes its run folder back.
    FormClose();
}

void TfrmMain::CreateComponents() {
    SetUpForm();
    CreateStatusBar();
    CreatePageControl();
    TabPage->addTab(CreateGameListSheet(), QStringLiteral(" 游戏目录 "));
    TabPage->addTab(CreatePlayerSheet(), QStringLiteral(" 正在游戏 "));
    TabPage->addTab(CreateDescriptionSheet(), QStringLiteral(" 游戏说明 "));
    TabPage->addTab(CreateMoreGamesSheet(), QStringLiteral(" 更多游戏 "));
    TabPage->addTab(CreateUpdateSheet(), QStringLiteral(" 在线升级 "));
    // The banner is measured with the font it has inherited by now.
    FitBannerText(*lblUpdateInfo, kBannerBox, pnlUpdateHint->height());
    TabPage->setCurrentWidget(ts1);

    // Only the page control's own signal: switches made while it is blocked (showing the
    // player) must not reach the handler, and the tab bar's signal would ignore the block.
    connect(TabPage, &QTabWidget::currentChanged, this, &TfrmMain::TabPageChange);
    connect(btnUpdate, &QPushButton::clicked, this, &TfrmMain::btnUpdateClick);
    fullScreen_ = new TFullScreen(*this, *TabPage, *ts2, *flash);
    new TSheetKeys(*this, *TabPage, [this] { return fullScreen_->IsOn(); });
}

void TfrmMain::SetUpForm() {
    setWindowTitle(Text(TPlayerText::Title) + " " + settings_.siteAddress);
    setWindowIcon(MakeApplicationIcon());
    setFont(WindowFont());
    setStyleSheet(kStyleSheet);
    move(265, 198);
    resize(562, 399);
}

QString TfrmMain::Text(TPlayerText which) const {
    return QString::fromStdString(settings_.texts.Shown(which));
}

void TfrmMain::CreateStatusBar() {
    staBar = new QStatusBar(this);
    staBar->setObjectName("staBar");
    staBar->setFixedHeight(23);
    staBar->setSizeGripEnabled(true);
    const QString text = Text(TPlayerText::Status);
    auto* status = new QLabel(
        text.isEmpty() ? settings_.siteAddress : text + " " + settings_.siteAddress, staBar);
    // The texts come from the player's stamp, which anyone can edit: shown as written.
    status->setTextFormat(Qt::PlainText);
    status->setAlignment(Qt::AlignCenter);
    staBar->addWidget(status, 1);
    setStatusBar(staBar);
}

void TfrmMain::CreatePageControl() {
    TabPage = new QTabWidget(this);
    TabPage->setObjectName("TabPage");
    TabPage->setDocumentMode(false);
    TabPage->tabBar()->setExpanding(false);
    TabPage->tabBar()->setUsesScrollButtons(false);
    setCentralWidget(TabPage);
}

QWidget* TfrmMain::CreateGameListSheet() {
    ts1 = new QWidget;
    ts1->setObjectName("ts1");
    lsvGameList = new TGameList;
    lsvGameList->setObjectName("lsvGameList");
    connect(lsvGameList, &TGameList::GameChosen, this, &TfrmMain::lsvGameListDblClick);
    FillingPanel(ts1, lsvGameList);
    return ts1;
}

QWidget* TfrmMain::CreateDescriptionSheet() {
    ts3 = new QWidget;
    ts3->setObjectName("ts3");
    txtDescription = new QPlainTextEdit;
    txtDescription->setObjectName("txtDescription");
    txtDescription->setReadOnly(true);
    txtDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtDescription->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    FillingPanel(ts3, txtDescription);
    return ts3;
}

QWidget* TfrmMain::CreateMoreGamesSheet() {
    ts4 = new QWidget;
    ts4->setObjectName("ts4");
    pnlMore = new TWebSheetArea([this] { return WebSheetProfile(); }, QStringLiteral("wbMore"));
    FillingPanel(ts4, pnlMore);
    return ts4;
}

std::shared_ptr<QWebEngineProfile> TfrmMain::WebSheetProfile() {
    // The two web sheets share one profile, apart from the player's.
    if (!webProfile_) {
        webProfile_ = MakeWebSheetProfile();
    }
    return webProfile_;
}

QWidget* TfrmMain::CreatePlayerSheet() {
    ts2 = new QWidget;
    ts2->setObjectName("ts2");
    auto* layout = DockingLayout<QVBoxLayout>(ts2);
    pnlFlash = new QWidget;
    pnlFlash->setObjectName("pnlFlash");
    flash = new TFlashHost(run_.runFolder, settings_.player, pnlFlash);
    flash->setObjectName("flash");
    FillingPanel(pnlFlash, flash);
    pnlFlash->installEventFilter(this);
    layout->addWidget(pnlFlash, 1);
    pnlControl = new TImagePanel;
    pnlControl->setObjectName("pnlControl");
    pnlControl->setFixedHeight(49);
    pnlControl->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlControl->hide();
    layout->addWidget(pnlControl);
    return ts2;
}

QWidget* TfrmMain::CreateUpdateSheet() {
    ts5 = new QWidget;
    ts5->setObjectName("ts5");
    auto* layout = DockingLayout<QVBoxLayout>(ts5);

    pnlUpdateHint = new QWidget;
    pnlUpdateHint->setObjectName("pnlUpdateHint");
    pnlUpdateHint->setFixedHeight(40);
    auto* hintLayout = DockingLayout<QHBoxLayout>(pnlUpdateHint);
    // The label has a box of its own that does not follow the window's width; it wraps inside.
    auto* labelArea = new QWidget;
    lblUpdateInfo = new QLabel(Text(TPlayerText::Banner), labelArea);
    lblUpdateInfo->setObjectName("lblUpdateInfo");
    lblUpdateInfo->setGeometry(kBannerBox);
    hintLayout->addWidget(labelArea, 1);
    pnlBtn = new QWidget;
    pnlBtn->setObjectName("pnlBtn");
    pnlBtn->setFixedWidth(127);
    btnUpdate = new QPushButton(QStringLiteral("我要升级(&U)"), pnlBtn);
    btnUpdate->setObjectName("btnUpdate");
    btnUpdate->setGeometry(24, 0, 103, 33);
    hintLayout->addWidget(pnlBtn);

    pnlUpdate = new TWebSheetArea([this] { return WebSheetProfile(); }, QStringLiteral("wbUpdate"));
    layout->addWidget(pnlUpdateHint);
    layout->addWidget(pnlUpdate, 1);
    // A publisher who wants no banner wants no offer of an upgrade either: the site's page
    // fills the whole sheet.
    if (lblUpdateInfo->text().isEmpty()) {
        pnlUpdateHint->hide();
    }
    setTabOrder(pnlUpdate, btnUpdate);
    return ts5;
}

void TfrmMain::FormCreate() {
    try {
        TRunGames run = StartRun(source_, run_);
        catalogueList_ = std::move(run.catalogueList);
        games_ = std::move(run.games);
        if (const auto note =
                GamesLeftOut(static_cast<std::int64_t>(games_.size()) + run.gamesLeftOut)) {
            std::cerr << "kelo: " << *note << '\n';
        }
        placement_.emplace(settings_.placementFile, TWindowPlacement::PackKey(*catalogueList_));
        placement_->Restore(*this);
        if (run.movieFileName) {
            movieName_ = QString::fromStdString(*run.movieFileName);
        }
        if (run.singleGame) {
            EnterSingleGameMode();
        } else {
            EnterCatalogueMode();
        }
    } catch (const StartError& error) {
        FailStart(error.Cause(), error.what());
    } catch (const InterruptedError&) {
        // Ctrl+C, a log-out or a closed terminal while unpacking: no failure to explain, only
        // the run folder to take back before the program ends as the signal asked.
        FormClose();
        terminationRequested_ = true;
        interrupted_ = true;
    } catch (const std::exception& error) {
        // Showing the games failed on something of the pack that the checks let through.
        FailStart(error.what(), ExplainUnpackFailure(error, source_, run_));
    }
}

void TfrmMain::FailStart(const std::string& cause, const std::string& explanation) {
    // Nothing to play: the program says why and ends, and takes back what it unpacked instead
    // of leaving it in the temporary folder on every failed start.
    std::cerr << "kelo: " << cause << '\n';
    startFailure_ = QString::fromStdString(explanation);
    FormClose();
    terminationRequested_ = true;
}

void TfrmMain::EnterCatalogueMode() {
    FillGameList();
    playingPageIndex_ = 1;
    // The window is not on screen yet: the list is the control that gets the keys when it
    // appears, so arrows and Enter choose and play without a click.
    lsvGameList->TakeKeys();
}

void TfrmMain::EnterSingleGameMode() {
    TabPage->removeTab(TabPage->indexOf(ts1));
    delete ts1;
    ts1 = nullptr;
    lsvGameList = nullptr;
    TabPage->setCurrentWidget(ts2);
    playingPageIndex_ = 0;
    StartSingleGame();
}

void TfrmMain::FillGameList() {
    for (std::size_t i = 0; i < games_.size(); ++i) {
        lsvGameList->AppendGame(games_[i], i, run_.runFolder);
    }
}

void TfrmMain::StartSingleGame() {
    const TGameInfo& game = games_.front();
    flash->PutMovie(game.MovieFile);
    const QString name = movieName_.value_or(FromGbk(game.Name));
    txtDescription->setPlainText(name + QStringLiteral(" 游戏说明\n") + FromGbk(game.Description));
    setWindowTitle(Text(TPlayerText::Title) + " - " + name);
    // The window is not on screen yet: this makes the player the control that gets the keys
    // when it appears, so the game needs no click.
    flash->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::lsvGameListDblClick(std::size_t index) {
    const TGameInfo& game = games_.at(index);
    flash->PutMovie(game.MovieFile);
    ShowPlayer();
    flash->SetFocusToMovie();
    txtDescription->setPlainText(FromGbk(game.Name) + QLatin1Char('\n') +
                                 FromGbk(game.Description));
}

void TfrmMain::ShowPlayer() {
    flash->HideThenShow();
    const QSignalBlocker noPageChange(TabPage);
    TabPage->setCurrentWidget(ts2);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!flash->IsStarted() && exposeWatched_ == nullptr && windowHandle() != nullptr) {
        exposeWatched_ = windowHandle();
        exposeWatched_->installEventFilter(this);
    }
}

void TfrmMain::StartPlayerAfterFirstPaint() {
    exposeWatched_->removeEventFilter(this);
    // The window draws itself while it handles this expose: the web engine, whose start holds
    // the window's thread for a quarter of a second, comes right after, once the list is on the
    // screen. A game chosen before the runtime is ready plays as soon as it is.
    QMetaObject::invokeMethod(flash, &TFlashHost::Start, Qt::QueuedConnection);
}

void TfrmMain::pnlFlashResize() {
    // Qt sends size changes before the window is first shown and while a sheet is being
    // switched in; the player needs no refresh before it is on screen.
    if (!isVisible()) {
        return;
    }
    // The player is refreshed where it is: no sheet is switched, so the sheet the user looks at
    // stays the active one whatever the playing-page index says, and a resize never restarts
    // the movie.
    flash->HideThenShow();
    if (TabPage->currentWidget() == ts2) {
        flash->SetFocusToMovie();
    }
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == exposeWatched_ && event->type() == QEvent::Expose) {
        if (exposeWatched_->isExposed()) {
            StartPlayerAfterFirstPaint();
        }
    } else if (watched == pnlFlash && event->type() == QEvent::Resize) {
        pnlFlashResize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::TabPageChange() {
    // Sheets are told apart by what they are, not by index: in single-game mode the indices
    // shift by one, and the list's sheet is gone.
    const QWidget* sheet = TabPage->currentWidget();
    if (sheet == nullptr) {
        return;
    }
    if (sheet == ts1) {
        // A click on the tab would leave the keys with the tab row.
        lsvGameList->TakeKeys();
    } else if (sheet == ts2) {
        if (flash->HasMovie()) {
            flash->SetFocusToMovie();
        }
    } else if (sheet == ts4) {
        pnlMore->LoadOnFirstVisit(SiteUrl(settings_.siteAddress, kMoreGamesPath));
    } else if (sheet == ts5) {
        pnlUpdate->LoadOnFirstVisit(SiteUrl(settings_.siteAddress, kUpgradePagePath));
    }
}

void TfrmMain::btnUpdateClick() {
    QDesktopServices::openUrl(SiteUrl(settings_.siteAddress, kFullEditionPath));
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (placement_ && isVisible()) {
        placement_->Keep(*this);
    }
    // Every way out comes here (the close button, Alt+F4, a log-out or Ctrl+C): what the game
    // was told is saved reaches the disk before the window goes.
    flash->FlushSaves();
    FormClose();
    QMainWindow::closeEvent(event);
}

void TfrmMain::FormClose() {
    // Only a run folder this run made is emptied, and only once: a folder of the same name that
    // stood there before, or that appears after ours is gone, belongs to someone else.
    if (run_.runLock.has_value() && !runFolderCleaned_) {
        runFolderCleaned_ = true;
        CleanRunFolder(run_.runFolder);
    }
}

}  // namespace kelo::ui
