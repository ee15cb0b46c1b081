#include "ui/web_sheets.h"

#include "common/messages.h"
#include "ui/software_gl.h"
#include "ui/user_browser.h"

#include <QDesktopServices>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <algorithm>

namespace kelo::ui {
namespace {

/// A web sheet's page: links load in place; new windows go to the user's browser.
class TWebSheetPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    QWebEnginePage* createWindow(WebWindowType) override {
        return new TNewWindowPage(profile(), this);
    }

    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (LoadsInsideThePage(url)) {
            return true;
        }
        // Accepted, the engine would hand any other scheme to the desktop (xdg-open): a mail
        // address goes to the user's mail program, every other scheme nowhere.
        OpenInUserBrowser(url);
        return false;
    }
};

/// Whether a failed load means the site could not be reached: not a page the site answered
/// with (its own "not found" page shows as it is), nor a load the user replaced by another.
bool SiteNotReached(const QWebEngineLoadingInfo& loading) {
    constexpr int kAborted = -3;  // the network layer's "aborted"
    return loading.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
           loading.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain &&
           loading.errorCode() != kAborted;
}

// A font smaller than this is no longer readable; the banner stops shrinking there.
constexpr int kSmallestBannerPixelSize = 8;

}  // namespace

QUrl SiteUrl(const QString& siteAddress, const QString& path) {
    return QUrl(siteAddress + path);
}

std::shared_ptr<QWebEngineProfile> MakeWebSheetProfile() {
    // No storage name: an off-the-record profile, in memory only.
    auto profile = std::make_shared<QWebEngineProfile>();
    DrawWebViewsOnTheProcessorWhereOpenGlIs();
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadRequest* download) {
                         OpenInUserBrowser(download->url());
                         download->cancel();
                     });
    return profile;
}

QString UnreachablePage(const QUrl& address) {
    const auto html = [](const char* text) { return QString::fromUtf8(text).toHtmlEscaped(); };
    const QString shown =
        QStringLiteral("<b>%1</b>").arg(address.toDisplayString().toHtmlEscaped());
    const QString link = QString::fromUtf8(address.toEncoded()).toHtmlEscaped();
    const QString title = html(Tr("Cannot open the page"));
    // The address is a value of the sentence, in bold wherever the translation puts it.
    const QString cannotConnect =
        html(Tr("Cannot connect to {1}.")).replace(QStringLiteral("{1}"), shown);
    return QStringLiteral(
               "<!doctype html><html lang=\"%1\"><head><meta charset=\"utf-8\">"
               "<title>%2</title><style>"
               "body{font-family:sans-serif;margin:32px;color:#333;background:#fff}"
               "h1{font-size:20px;font-weight:normal}p{font-size:14px;line-height:1.6}"
               "a{display:inline-block;margin-top:8px;padding:4px 20px;border:1px solid #999;"
               "border-radius:3px;background:#f0f0f0;color:#000;text-decoration:none}"
               "</style></head><body><h1>%2</h1><p>%3</p><p>%4</p>"
               "<p><a href=\"%5\">%6</a></p></body></html>")
        .arg(UserLanguage() == TLanguage::Chinese ? QStringLiteral("zh-CN") : QStringLiteral("en"),
             title, cannotConnect, html(Tr("Check the network connection and try again later.")),
             link, html(Tr("Try again")));
}

TWebBrowser::TWebBrowser(std::shared_ptr<QWebEngineProfile> profile, QWidget* parent)
    : QWebEngineView(parent), profile_(std::move(profile)) {
    setPage(new TWebSheetPage(profile_.get(), this));
    // The engine's own error page is in English and offers its own retries: a page of ours,
    // in the window's language, says which address failed and tries again only when asked.
    page()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& loading) {
                if (SiteNotReached(loading)) {
                    // Not from inside the engine's report of the failed load: a load started
                    // there can stall.
                    QMetaObject::invokeMethod(
                        this,
                        [this, address = loading.url()] {
                            page()->setHtml(UnreachablePage(address), address);
                        },
                        Qt::QueuedConnection);
                }
            });
}

TWebBrowser::~TWebBrowser() {
    // A page must go before its profile, which the last browser holding it releases.
    delete page();
}

TWebSheetArea::TWebSheetArea(TProfileSource profile, QString browserName, QWidget* parent)
    : QWidget(parent), profile_(std::move(profile)), browserName_(std::move(browserName)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void TWebSheetArea::LoadOnFirstVisit(const QUrl& address) {
    if (browser_ == nullptr) {
        browser_ = new TWebBrowser(profile_(), this);
        browser_->setObjectName(browserName_);
        layout()->addWidget(browser_);
        setFocusProxy(browser_);
    }
    browser_->LoadOnFirstVisit(address);
}

QUrl TWebBrowser::Location() const {
    const QUrl shown = url();
    return shown.isEmpty() ? page()->requestedUrl() : shown;
}

void TWebBrowser::LoadOnFirstVisit(const QUrl& address) {
    if (Location().isEmpty()) {
        load(address);
    }
}

void FitBannerText(QLabel& label, const QRect& designBox, int stripHeight) {
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    // Measured below as plain text, so drawn as plain text: no markup in it is ever taken for
    // formatting.
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont font = label.font();
    for (;;) {
        // The label draws its text with these flags in its own rectangle, so this is what shows.
        const QRect needed = QFontMetrics(font).boundingRect(
            QRect(0, 0, designBox.width(), stripHeight * 100), flags, label.text());
        const bool wordsFit = needed.width() <= designBox.width();
        const int pixelSize = QFontInfo(font).pixelSize();
        if (wordsFit && needed.height() <= designBox.height()) {
            label.setGeometry(designBox);
            return;
        }
        if ((wordsFit && needed.height() <= stripHeight) || pixelSize <= kSmallestBannerPixelSize) {
            const int height = std::min(needed.height(), stripHeight);
            const int top = std::clamp(stripHeight - height, 0, designBox.top());
            label.setGeometry(designBox.left(), top, designBox.width(), height);
            return;
        }
        font.setPixelSize(pixelSize - 1);
        label.setFont(font);
    }
}

}  // namespace kelo::ui
