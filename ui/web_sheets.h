#pragma once

#include <QRect>
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <memory>

class QLabel;
class QWebEngineProfile;

namespace kelo::ui {

/// Pages of the vendor's site, each appended to the site address.
inline const QString kMoreGamesPath = QStringLiteral("/more.htm");
inline const QString kUpgradePagePath = QStringLiteral("/shengji.htm");
/// The full edition's download, opened in the user's browser by the upgrade button.
inline const QString kFullEditionPath = QStringLiteral("/download/KeloflashGame.exe");

/// The site address followed by one of the paths above.
QUrl SiteUrl(const QString& siteAddress, const QString& path);

/// The web profile the two web sheets share. It keeps everything in memory and is apart from
/// the Flash player's, so pages of the site never see the player's storage nor it theirs.
/// Downloads never reach the disk through it: their address goes to the user's browser instead.
std::shared_ptr<QWebEngineProfile> MakeWebSheetProfile();

/// What a web sheet shows when `address` cannot be reached: a short page in the window's
/// language naming the address, with a link that tries it again.
QString UnreachablePage(const QUrl& address);

/// The browser of a web sheet: an ordinary web view. Links inside its pages open in it; a page
/// that opens a new window, and every download, goes to the user's browser. It starts blank and
/// is never sent back to a start page: once it has a page, it keeps what the user makes of it.
/// A site that cannot be reached gets the UnreachablePage, never retried by itself.
class TWebBrowser : public QWebEngineView {
    Q_OBJECT
  public:
    explicit TWebBrowser(std::shared_ptr<QWebEngineProfile> profile, QWidget* parent = nullptr);
    ~TWebBrowser() override;

    /// Where the browser is: the page it shows (its own error page included) or, while a load
    /// has not yet shown anything, the address it is loading. Empty only while it has no page.
    /// The engine reports a load's address as the view's url only once the load commits, so
    /// both are read here.
    QUrl Location() const;

    /// Loads `address` only while the browser has no page yet: a sheet visited again keeps the
    /// page, or the error page, it showed.
    void LoadOnFirstVisit(const QUrl& address);

  private:
    std::shared_ptr<QWebEngineProfile> profile_;
};

/// Where a web sheet shows its browser. The browser, and the web profile the sheets share, are
/// made the first time the sheet loads its page: a window whose web sheets are never visited
/// never starts a browser for them, and its list appears sooner.
class TWebSheetArea : public QWidget {
    Q_OBJECT
  public:
    using TProfileSource = std::function<std::shared_ptr<QWebEngineProfile>()>;
    /// `profile` gives the shared profile when the browser is made; `browserName` is the
    /// browser's object name.
    TWebSheetArea(TProfileSource profile, QString browserName, QWidget* parent = nullptr);

    /// Makes the browser if there is none yet, then loads `address` in it on the first visit
    /// only (see TWebBrowser::LoadOnFirstVisit).
    void LoadOnFirstVisit(const QUrl& address);
    /// The browser; none until the first visit.
    TWebBrowser* Browser() const { return browser_; }

  private:
    TProfileSource profile_;
    QString browserName_;
    TWebBrowser* browser_ = nullptr;
};

/// Places the banner label of the upgrade sheet so that its whole text shows with the label's
/// font. The design's box is kept when the text fits in it; otherwise the label grows down,
/// then up, within a strip `stripHeight` high; only if even the strip is too small does the
/// font shrink. Words are never cut.
void FitBannerText(QLabel& label, const QRect& designBox, int stripHeight);

}  // namespace kelo::ui
