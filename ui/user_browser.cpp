/*
 * Sorts addresses by scheme; http and https are in both lists, so a caller that prefers loading in
 * place must ask LoadsInsideThePage first.
 */
#include "ui/user_browser.h"

#include <QDesktopServices>
#include <QStringList>

namespace kelo::ui {

Q_LOGGING_CATEGORY(UserBrowserLog, "kelo.browser", QtInfoMsg)

const QStringList& SchemesLeavingThePlayer() {
    static const QStringList schemes{"http", "https", "mailto"};
    return schemes;
}

bool MayReachUserBrowser(const QUrl& url) {
    // QUrl lower-cases the scheme, so HTTP matches too.
    return url.isValid() && SchemesLeavingThePlayer().contains(url.scheme());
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
    // The engine is still inside a call on this page, so deletion waits for the event loop.
    deleteLater();
    return false;
}

}  // namespace kelo::ui
