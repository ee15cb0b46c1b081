#include "ui/flash_host.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QOpenGLWidget>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "ui/player_resources.h"
#include "ui/run_folder_scheme.h"
#include "ui/save_bridge.h"
#include "ui/save_carrier.h"
#include "ui/user_browser.h"

// The scheme must be known before the web engine starts; the application object's creation is
// the last moment that is certainly early enough.
static void RegisterKeloPlayerScheme() {
    kelo::ui::RegisterPlayerScheme();
}
Q_COREAPP_STARTUP_FUNCTION(RegisterKeloPlayerScheme)

namespace kelo::ui {
namespace {

constexpr char kReportPrefix[] = "kelo:";

/// A JavaScript string literal holding `text`.
QString ScriptString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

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

/// Tells the page, before its own scripts run, that movies may script it (setup.js).
QWebEngineScript MoviesMayScriptScript() {
    QWebEngineScript script;
    script.setName(QStringLiteral("kelo-movies-may-script"));
    script.setSourceCode(QStringLiteral("window.keloMoviesMayScript = true;"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    return script;
}

}  // namespace

/// The player page: reports what it logs, and never leaves the player page. A movie's links
/// into its own window ("_self", "_top", "_parent") arrive here as navigations of the page: web
/// addresses go to the user's browser, the rest nowhere. The player page itself is loaded once;
/// a movie that links to it again would find its files closed (run_folder_scheme.h).
class TPlayerPage : public QWebEnginePage {
    Q_OBJECT
  public:
    using QWebEnginePage::QWebEnginePage;

  signals:
    void Logged(const QString& text, const QString& source);
    void LoggedError(const QString& text);

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                  const QString& source) override {
        emit Logged(message, source);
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
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The web view draws through a child that renders to a texture, which a window can show only
    // on a surface of OpenGL's kind. A window that gets its first such child once it is on the
    // screen is destroyed and made again with that surface (and under a window manager the new
    // one was at times never exposed). A child of that sort made now, which is never shown, has
    // the window made with that surface from the start; a view added later changes nothing.
    auto* surfaceKind = new QOpenGLWidget(this);
    surfaceKind->setObjectName(QStringLiteral("surfaceKind"));
    surfaceKind->hide();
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
    if (TSaveCarrier::IsNeeded(options_.saveFolder)) {
        saveCarrier_ = new TSaveCarrier(options_.saveFolder, this);
        connect(saveCarrier_, &TSaveCarrier::Done, this, [this] {
            std::exchange(saveCarrier_, nullptr)->deleteLater();
            for (const std::string& movie : std::exchange(moviesWaitingForSaves_, {})) {
                PutMovie(movie);
            }
        });
    }
    schemeHandler_ = new TRunFolderSchemeHandler(runFolder_, profile_);
    profile_->installUrlSchemeHandler(kPlayerScheme, schemeHandler_);
    page_ = new TPlayerPage(profile_, this);
    QWebEngineSettings* settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    auto* channel = new QWebChannel(page_);
    channel->registerObject(QStringLiteral("saves"), saveBridge_);
    page_->setWebChannel(channel);
    page_->scripts().insert(WebChannelScript());
    if (options_.allowScriptAccess) {
        page_->scripts().insert(MoviesMayScriptScript());
    }
    connect(page_, &QWebEnginePage::loadFinished, this, &TFlashHost::OnLoadFinished);
    connect(page_, &TPlayerPage::Logged, this, &TFlashHost::OnConsoleMessage);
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
    if (saveCarrier_) {
        moviesWaitingForSaves_.push_back(fileName);
        return;
    }
    const QUrl url = schemeHandler_->GameUrl(fileName);
    QJsonObject saves;
    const QString play = saveBridge_->BeginPlay(GameKeyOf(url), saves);
    CallPage(QStringLiteral("keloHost.putMovie(%1, %2, %3)")
                 .arg(ScriptString(url.toString(QUrl::FullyEncoded)), ScriptString(play),
                      QString::fromUtf8(QJsonDocument(saves).toJson(QJsonDocument::Compact))));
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
    CallPage(QStringLiteral("keloHost.takeFocus()"));
}

void TFlashHost::CallPage(const QString& script) {
    if (!pageLoaded_) {
        waitingCalls_.append(script);
        return;
    }
    page_->runJavaScript(script);
}

void TFlashHost::OnLoadFinished(bool ok) {
    if (!ok || pageLoaded_) {
        return;
    }
    pageLoaded_ = true;
    for (const QString& script : std::exchange(waitingCalls_, {})) {
        page_->runJavaScript(script);
    }
}

void TFlashHost::OnConsoleMessage(const QString& text, const QString& source) {
    if (text.startsWith(kReportPrefix) &&
        source.startsWith(PlayerPageUrl().adjusted(QUrl::RemoveFilename).toString())) {
        if (text == QLatin1String("kelo:ready") && !runtimeReady_) {
            runtimeReady_ = true;
            emit RuntimeReady();
        }
    }
    emit ConsoleMessage(text);
}

}  // namespace kelo::ui

#include "flash_host.moc"
