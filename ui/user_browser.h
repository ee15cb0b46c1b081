#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace kelo::ui {

/// Hands a web address (http or https only) to the user's browser. Any other scheme a page
/// asks for is dropped: a web page must not start local programs through the desktop.
void OpenInUserBrowser(const QUrl& url);

/// Stands in for a window a page or a movie opens: the first address it is sent to goes to the
/// user's browser, and the stand-in goes away without loading anything.
class TNewWindowPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override;
};

}  // namespace kelo::ui
