#include "ui/web_sheets.h"

#include "ui/user_browser.h"

#include <QDesktopServices>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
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

// A font smaller than this is no longer readable; the banner stops shrinking there.
constexpr int kSmallestBannerPixelSize = 8;

}  // namespace

QUrl SiteUrl(const QString& siteAddress, const QString& path) {
    return QUrl(siteAddress + path);
}

std::shared_ptr<QWebEngineProfile> MakeWebSheetProfile() {
    // No storage name: an off-the-record profile, in memory only.
    auto profile = std::make_shared<QWebEngineProfile>();
    QObject::connect(profile.get(), &QWebEngineProfile::downloadRequested,
                     [](QWebEngineDownloadRequest* download) {
                         OpenInUserBrowser(download->url());
                         download->cancel();
                     });
    return profile;
}

TWebBrowser::TWebBrowser(std::shared_ptr<QWebEngineProfile> profile, QWidget* parent)
    : QWebEngineView(parent), profile_(std::move(profile)) {
    setPage(new TWebSheetPage(profile_.get(), this));
}

TWebBrowser::~TWebBrowser() {
    // A page must go before its profile, which the last browser holding it releases.
    delete page();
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
