#include "ui/user_browser.h"

#include <QDesktopServices>
#include <QStringList>

namespace kelo::ui {

Q_LOGGING_CATEGORY(UserBrowserLog, "kelo.browser", QtInfoMsg)

bool MayReachUserBrowser(const QUrl& url) {
    static const QStringList schemes{"http", "https", "mailto"};
    return url.isValid() && schemes.contains(url.scheme());
}

bool LoadsInsideThePage(const QUrl& url) {
    static const QStringList schemes{"http", "https", "about", "data", "blob"};
    return url.isValid() && schemes.contains(url.scheme());
}

void OpenInUserBrowser(const QUrl& url) {
    if (!MayReachUserBrowser(url)) {
        qCDebug(UserBrowserLog) << "Dropped an address that may not leave the player:" << url;
        return;
    }
    QDesktopServices::openUrl(url);
}

bool TNewWindowPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    OpenInUserBrowser(url);
    deleteLater();
    return false;
}

}  // namespace kelo::ui
