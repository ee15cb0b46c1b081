#include "ui/flash_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QOpenGLWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "common/messages.h"
#include "ui/player/player_bridge.h"
#include "ui/player_resources.h"
#include "ui/run_folder_scheme.h"
#include "ui/save_bridge.h"
#include "ui/software_gl.h"
#include "ui/user_browser.h"

// The scheme must be known before the web engine starts; the application object's creation is
// the last moment that is certainly early enough.
static void RegisterKeloPlayerScheme() {
    kelo::ui::RegisterPlayerScheme();
}
Q_COREAPP_STARTUP_FUNCTION(RegisterKeloPlayerScheme)

namespace kelo::ui {
namespace {

/// Qt's page side of a web channel, run in the page before the page's own scripts.
QWebEngineScript WebChannelScript() {
    QFile api(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    api.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setName(QStringLiteral("qwebchannel"));
    script.setSourceCode(QString::fromUtf8(api.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

/// Sets `flag` on the page's window before its own scripts run, which read it as they load.
QWebEngineScript PageFlagScript(const QString& flag) {
    QWebEngineScript script;
    script.setName(QStringLiteral("kelo-flag-") + flag);
    script.setSourceCode(QStringLiteral("window.%1 = true;").arg(flag));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

/// The player page: tells what it logs, and never leaves the player page. A movie's links
/// into its own window ("_self", "_top", "_parent") arrive here as navigations of the page: web
/// addresses go to the user's browser, the rest nowhere. The player page itself is loaded once;
/// a movie that links to it again would find its files closed (run_folder_scheme.h).
class TPlayerPage : public QWebEnginePage {
    Q_OBJECT
  public:
    using QWebEnginePage::QWebEnginePage;

  signals:
    void Logged(const QString& text);
    void LoggedError(const QString& text);

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                  const QString&) override {
        emit Logged(message);
        if (level == ErrorMessageLevel) {
            emit LoggedError(message);
        }
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
        if (isMainFrame && !loaded_ && url.adjusted(QUrl::RemoveFragment) == PlayerPageUrl()) {
            loaded_ = true;
            return true;
        }
        if (!isMainFrame && LoadsInsideThePage(url)) {
            return true;
        }
        // A movie that navigates its own window would take the player away with it; any other
        // scheme would reach the desktop.
        OpenInUserBrowser(url);
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType) override {
        return new TNewWindowPage(profile(), this);
    }

  private:
    bool loaded_ = false;
};

TFlashHost::TFlashHost(std::string runFolder, QWidget* parent)
    : TFlashHost(std::move(runFolder), TOptions{}, parent) {}

TFlashHost::TFlashHost(std::string runFolder, TOptions options, QWidget* parent)
    : QWidget(parent), runFolder_(std::move(runFolder)), options_(std::move(options)) {
    InitPlayerResources();
    saveBridge_ = new TSaveBridge(options_.saveFolder, this);
    bridge_ = new TPlayerBridge(saveBridge_, this);
    connect(bridge_, &TPlayerBridge::Attached, this, &TFlashHost::OnPageAttached);
    connect(bridge_, &TPlayerBridge::Warm, this, [this] {
        if (!std::exchange(runtimeReady_, true)) {
            emit RuntimeReady();
        }
    });
    connect(bridge_, &TPlayerBridge::LoadFailed, this, &TFlashHost::LoadFailed);
    connect(bridge_, &TPlayerBridge::StatusReported, this, &TFlashHost::StatusAnswered);
    connect(bridge_, &TPlayerBridge::MovieStoodIn, this, &TFlashHost::MovieStoodIn);
    connect(bridge_, &TPlayerBridge::MovieRestarted, this, &TFlashHost::MovieRestarted);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The web view draws through a child that renders to a texture, which a window can show only
    // on a surface of OpenGL's kind. A window that gets its first such child once it is on the
    // screen is destroyed and made again with that surface (and under a window manager the new
    // one was at times never exposed). A child of that sort made now, which is never shown, has
    // the window made with that surface from the start; a view added later changes nothing.
    // Where the views draw without OpenGL, none is needed, and the window flushes as any other.
    if (!WebGlIsSoftware()) {
        auto* surfaceKind = new QOpenGLWidget(this);
        surfaceKind->setObjectName(QStringLiteral("surfaceKind"));
        surfaceKind->hide();
    }
}

TFlashHost::~TFlashHost() {
    // The view lets go of its page, and the page goes before its profile.
    delete view_;
    delete page_;
}

void TFlashHost::Start() {
    if (view_ != nullptr) {
        return;
    }
    profile_ = new QWebEngineProfile(this);  // no storage name: in memory only
    DrawWebViewsOnTheProcessorWhereOpenGlIs();
    // The runtime's menu and messages follow the page's languages, which are the user's.
    profile_->setHttpAcceptLanguage(UserLanguage() == TLanguage::Chinese ? "zh-CN,zh" : "en-US,en");
    schemeHandler_ = new TRunFolderSchemeHandler(runFolder_, profile_);
    profile_->installUrlSchemeHandler(kPlayerScheme, schemeHandler_);
    page_ = new TPlayerPage(profile_, this);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    auto* channel = new QWebChannel(page_);
    channel->registerObject(QStringLiteral("player"), bridge_);
    page_->setWebChannel(channel);
    page_->scripts().insert(WebChannelScript());
    // Movies may script the page (setup.js): the tests' movies report that way.
    if (options_.allowScriptAccess) {
        page_->scripts().insert(PageFlagScript(QStringLiteral("keloMoviesMayScript")));
    }
    // Its WebGL and its canvases are drawn by the processor (player.js, setup.js).
    if (WebGlIsSoftware()) {
        page_->scripts().insert(PageFlagScript(QStringLiteral("keloSoftwareWebGl")));
    }
    connect(page_, &TPlayerPage::Logged, this, &TFlashHost::ConsoleMessage);
    connect(page_, &TPlayerPage::LoggedError, this, &TFlashHost::ConsoleError);

    const bool hadFocus = hasFocus();
    view_ = new QWebEngineView(this);
    view_->setObjectName(QStringLiteral("flashView"));
    view_->setPage(page_);
    // The runtime has its own context menu; the view's (reload, view source) must not appear.
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    layout()->addWidget(view_);
    setFocusProxy(view_);
    if (hadFocus) {
        view_->setFocus(Qt::OtherFocusReason);
    }
    page_->load(PlayerPageUrl());
}

QWebEnginePage* TFlashHost::Page() const {
    return page_;
}

void TFlashHost::PutMovie(const std::string& fileName) {
    Start();
    hasMovie_ = true;
    const QUrl url = schemeHandler_->GameUrl(fileName);
    TMovie movie;
    movie.url = url.toString(QUrl::FullyEncoded);
    movie.play = saveBridge_->BeginPlay(GameKeyOf(url), movie.saves);
    if (!pageAttached_) {
        // Only the latest movie would be left playing: an earlier one waiting is dropped.
        waitingMovie_ = std::move(movie);
        return;
    }
    emit bridge_->MoviePut(movie.url, movie.play, movie.saves);
}

QString TFlashHost::UserSaveFolder() {
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kelo";
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

void TFlashHost::HideThenShow() {
    // The view is what the web engine redraws on being shown again; before it exists there is
    // nothing to refresh.
    if (view_ != nullptr) {
        view_->hide();
        view_->show();
    }
}

void TFlashHost::SetFocusToMovie() {
    setFocus(Qt::OtherFocusReason);
    if (!pageAttached_) {
        focusWaiting_ = true;
        return;
    }
    emit bridge_->FocusGiven();
}

int TFlashHost::AskStatus() {
    const int request = ++statusRequests_;
    // A page not attached yet cannot answer; the asker's time limit decides, as for a hung one.
    if (pageAttached_) {
        emit bridge_->StatusAsked(request);
    }
    return request;
}

void TFlashHost::FlushSaves() {
    // A second way out taken while the first waits (a signal during the close) leaves the
    // waiting to the first.
    if (std::exchange(flushingSaves_, true)) {
        return;
    }
    if (pageAttached_) {
        const int request = ++saveFlushes_;
        QEventLoop answered;
        connect(bridge_, &TPlayerBridge::SavesFlushed, &answered, [&answered, request](int done) {
            if (done == request) {
                answered.quit();
            }
        });
        connect(page_, &QWebEnginePage::renderProcessTerminated, &answered, &QEventLoop::quit);
        QTimer::singleShot(kSavesFlushPatience, &answered, &QEventLoop::quit);
        emit bridge_->SavesFlushAsked(request);
        // No click or key reaches the window while it closes.
        answered.exec(QEventLoop::ExcludeUserInputEvents);
    }
    saveBridge_->WritePending();
    flushingSaves_ = false;
}

void TFlashHost::OnPageAttached() {
    if (std::exchange(pageAttached_, true)) {
        return;
    }
    if (waitingMovie_) {
        const TMovie movie = *std::exchange(waitingMovie_, std::nullopt);
        emit bridge_->MoviePut(movie.url, movie.play, movie.saves);
    }
    if (std::exchange(focusWaiting_, false)) {
        emit bridge_->FocusGiven();
    }
}

}  // namespace kelo::ui

#include "flash_host.moc"
