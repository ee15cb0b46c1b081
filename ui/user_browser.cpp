#include "ui/user_browser.h"

#include <QDesktopServices>

namespace kelo::ui {

void OpenInUserBrowser(const QUrl& url) {
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
        QDesktopServices::openUrl(url);
    }
}

bool TNewWindowPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
    OpenInUserBrowser(url);
    deleteLater();
    return false;
}

}  // namespace kelo::ui
