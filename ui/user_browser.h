#pragma once

#include <QLoggingCategory>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

namespace kelo::ui {

/// Addresses dropped on their way out of a page, at debug level ("kelo.browser", silent unless
/// QT_LOGGING_RULES turns it on).
Q_DECLARE_LOGGING_CATEGORY(UserBrowserLog)

/// Whether `url` may leave the player for the desktop: http and https addresses for the user's
/// browser, mailto addresses for the mail program. Any other scheme would start whatever local
/// program the desktop keeps for it (ssh, a terminal, a file manager), at a web page's word.
bool MayReachUserBrowser(const QUrl& url);

/// The schemes of the addresses that may leave the player ("http", "https", "mailto").
const QStringList& SchemesLeavingThePlayer();

/// Whether a page may load `url` itself, in its own frames: the addresses the web engine loads
/// without the desktop (http, https, about:, data:, blob:). Any other navigation is refused
/// before the engine can hand it to the desktop's handler for its scheme.
bool LoadsInsideThePage(const QUrl& url);

/// Hands `url` to the user's browser when `MayReachUserBrowser`; anything else is dropped and
/// logged.
void OpenInUserBrowser(const QUrl& url);

/// Stands in for a window a page or a movie opens: the first address it is sent to goes to the
/// user's browser (if it may), and the stand-in goes away without loading anything.
class TNewWindowPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override;
};

}  // namespace kelo::ui
