// The web sheets' browser and the upgrade banner, against a web server of the test's own.
#include "ui/web_sheets.h"
#include "common/messages.h"
#include "ui/user_browser.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <filesystem>
#include <memory>

#include "tests/support/test_files.h"
#include "tests/ui/visible_text.h"
#include "tests/ui/web_test_support.h"
#include "tests/ui/window_wait.h"

using namespace kelo;
using kelo::test::TTestHttpServer;
using kelo::test::TUrlRecorder;
using kelo::ui::TWebBrowser;

namespace {

const QString kBanner = QStringLiteral(
    "现在就下载Kelo小游戏完整版，马上拥有近10000个小游戏。绿色软件，仅1.5M，下载只需1分钟");

/// Waits until `browser` has finished its current load; returns whether it succeeded.
bool WaitForLoad(QSignalSpy& finished, int count) {
    if (!QTest::qWaitFor([&] { return finished.count() >= count; }, 30000)) {
        return false;
    }
    return finished.at(count - 1).at(0).toBool();
}

void Click(TWebBrowser& browser, const QString& id) {
    browser.page()->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(id));
}

}  // namespace

class TWebSheetsTest : public QObject {
    Q_OBJECT

  private slots:
    // A load counts from the moment it is asked for, long before the engine reports the page:
    // asking again while the first is under way, or after it failed, loads nothing.
    void locationIsEmptyOnlyUntilALoadIsAskedFor() {
        TTestHttpServer server;
        server.Serve("/a.htm", "text/html", "<p>a</p>");
        TWebBrowser browser(ui::MakeWebSheetProfile());
        browser.show();
        QVERIFY(browser.Location().isEmpty());
        const QUrl first(server.Address() + "/a.htm");
        browser.LoadOnFirstVisit(first);
        QCOMPARE(browser.Location(), first);
        browser.LoadOnFirstVisit(QUrl(server.Address() + "/b.htm"));
        QCOMPARE(browser.page()->requestedUrl(), first);
        QSignalSpy finished(&browser, &QWebEngineView::loadFinished);
        QVERIFY(WaitForLoad(finished, 1));
        QCOMPARE(browser.Location(), first);
        QCOMPARE(server.Requests().filter(".htm"), QStringList{"/a.htm"});
    }

    // A site that cannot be reached: our page in the user's language names the address, the
    // browser keeps it as its page, and only its link tries again.
    void unreachableSiteShowsOurPage_andTriesAgainOnlyWhenAsked_data() {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("again");
        QTest::newRow("Chinese") << true << QStringLiteral("无法打开网页")
                                 << QStringLiteral("重试");
        QTest::newRow("English") << false << QStringLiteral("Cannot open the page")
                                 << QStringLiteral("Try again");
    }
    void unreachableSiteShowsOurPage_andTriesAgainOnlyWhenAsked() {
        QFETCH(bool, chinese);
        QFETCH(QString, title);
        QFETCH(QString, again);
        SetUserLanguage(chinese ? TLanguage::Chinese : TLanguage::English);
        const auto english = qScopeGuard([] { SetUserLanguage(TLanguage::English); });
        TTestHttpServer server;
        server.Serve("/more.htm", "text/html", "<p>more games</p>");
        const QUrl address(server.Address() + "/more.htm");
        const quint16 port = server.serverPort();
        server.close();
        TWebBrowser browser(ui::MakeWebSheetProfile());
        browser.show();
        QSignalSpy finished(&browser, &QWebEngineView::loadFinished);
        browser.LoadOnFirstVisit(address);
        // One question at a time: a page asked for its text without pause has no time to show
        // another.
        const auto pageText = [&] {
            auto answer = std::make_shared<QString>();
            browser.page()->toPlainText([answer](const QString& plain) { *answer = plain; });
            (void)QTest::qWaitFor([&] { return !answer->isEmpty(); }, 10000);
            return *answer;
        };
        QVERIFY(QTest::qWaitFor([&] { return pageText().contains(title); }, 30000));
        const QString text = pageText();
        QVERIFY2(text.contains(address.toString()) && text.contains(again), qPrintable(text));
        QVERIFY2(!text.contains("ERR_"), qPrintable(text));
        QCOMPARE(browser.Location(), address);
        browser.LoadOnFirstVisit(QUrl("http://127.0.0.1:1/other.htm"));
        const qsizetype loads = finished.count();
        QTest::qWait(1000);  // time for a retry of its own that must not come
        QCOMPARE(finished.count(), loads);

        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        browser.page()->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
        QVERIFY(QTest::qWaitFor([&] { return pageText().contains("more games"); }, 30000));
        QCOMPARE(server.Requests().filter(".htm"), QStringList{"/more.htm"});
    }

    // What a person does on the more-games page: follows a link (stays in the sheet), opens a
    // link in a new window (the user's browser) and starts a download (the user's browser; the
    // player writes nothing).
    void linksStayInsideWhileNewWindowsAndDownloadsGoToTheUsersBrowser() {
        TTestHttpServer server;
        const QString site = server.Address();
        server.Serve("/more.htm", "text/html; charset=utf-8",
                     ("<a id='inside' href='/inner.htm'>in</a>"
                      "<a id='window' href='" +
                      site + "/elsewhere.htm' target='_blank'>new window</a>" +
                      "<a id='download' href='/full.exe'>download</a>")
                         .toUtf8());
        server.Serve("/inner.htm", "text/html", "<p>inner</p>");
        server.Serve("/full.exe", "application/octet-stream", QByteArray(4096, 'x'));
        test::TempFolder downloads;
        TUrlRecorder userBrowser;
        {
            TWebBrowser browser(ui::MakeWebSheetProfile());
            browser.page()->profile()->setDownloadPath(QString::fromStdString(downloads.Path()));
            browser.show();
            QSignalSpy finished(&browser, &QWebEngineView::loadFinished);
            browser.LoadOnFirstVisit(QUrl(site + "/more.htm"));
            QVERIFY(WaitForLoad(finished, 1));

            Click(browser, "window");
            QTRY_COMPARE(userBrowser.Urls(), QList<QUrl>{QUrl(site + "/elsewhere.htm")});
            Click(browser, "download");
            QTRY_COMPARE(userBrowser.Urls().size(), 2);
            QCOMPARE(userBrowser.Urls()[1], QUrl(site + "/full.exe"));
            // Neither took the sheet away from its page.
            QCOMPARE(browser.url(), QUrl(site + "/more.htm"));

            Click(browser, "inside");
            QTRY_COMPARE(browser.url(), QUrl(site + "/inner.htm"));
            QCOMPARE(server.Count("/inner.htm"), 1);
            QCOMPARE(userBrowser.Urls().size(), 2);
        }
        QCOMPARE(server.Count("/elsewhere.htm"), 0);
        QCOMPARE(test::ListFolder(downloads.Path()), std::vector<std::string>{});
    }

    void onlyWebAndMailAddressesReachTheUsersBrowser() {
        TUrlRecorder desktop({"http", "https", "file", "mailto", "javascript", "ssh", "kelo"});
        for (const char* address :
             {"file:///etc/passwd", "mailto:someone@example.com", "javascript:alert(1)",
              "ssh://host", "kelo://app/game/x.swf", "http://a.example/x", "https://b.example/"}) {
            ui::OpenInUserBrowser(QUrl(address));
        }
        QCOMPARE(desktop.Urls(),
                 (QList<QUrl>{QUrl("mailto:someone@example.com"), QUrl("http://a.example/x"),
                              QUrl("https://b.example/")}));
    }

    // A person's real clicks, which the engine counts as the user's own wish: a link or a new
    // window of a scheme the desktop keeps a program for must not start that program. A mail
    // link is the one that passes; a web link still loads inside the sheet.
    void clickedLinksOfOtherSchemesNeverReachTheDesktop() {
        TTestHttpServer server;
        const QString site = server.Address();
        const QStringList targets{"ssh://x",
                                  "foo-bar://x",
                                  "file:///etc/passwd",
                                  "#opener",
                                  "mailto:someone@example.com",
                                  site + "/inner.htm"};
        QString page = "<body style='margin:0'><script>var clicks = 0;</script>";
        for (int i = 0; i < targets.size(); ++i) {
            const bool opener = targets[i] == "#opener";
            page += QStringLiteral(
                        "<a href='%1' onclick='clicks++;%2' style='position:absolute;"
                        "left:0;top:%3px;width:300px;height:30px'>link</a>")
                        .arg(targets[i], opener ? "window.open(\"ssh://y\");return false;" : "",
                             QString::number(40 * i));
        }
        server.Serve("/more.htm", "text/html", page.toUtf8());
        server.Serve("/inner.htm", "text/html", "<p>inner</p>");
        TUrlRecorder desktop({"ssh", "foo-bar", "file", "mailto", "http", "https"});
        TWebBrowser browser(ui::MakeWebSheetProfile());
        browser.resize(400, 300);
        browser.show();
        QVERIFY(QTest::qWaitForWindowExposed(&browser, kelo::test::kWindowWaitMs));
        QSignalSpy finished(&browser, &QWebEngineView::loadFinished);
        browser.LoadOnFirstVisit(QUrl(site + "/more.htm"));
        QVERIFY(WaitForLoad(finished, 1));
        const auto clickLink = [&](int index) {
            QTest::mouseClick(browser.focusProxy(), Qt::LeftButton, {},
                              QPoint(150, 40 * index + 15));
        };
        const auto clicks = [&] {
            int count = -1;
            browser.page()->runJavaScript("clicks", [&](const QVariant& v) { count = v.toInt(); });
            return QTest::qWaitFor([&] { return count >= 0; }, 10000) ? count : -1;
        };

        for (int i = 0; i < 5; ++i) {  // every link but the web one, the mail link last
            clickLink(i);
        }
        QTRY_COMPARE_WITH_TIMEOUT(clicks(), 5, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.Urls().isEmpty(), 30000);
        // The mail link was clicked last: once it has come, every earlier click was handled.
        QCOMPARE(desktop.Urls(), QList<QUrl>{QUrl("mailto:someone@example.com")});
        QCOMPARE(browser.url(), QUrl(site + "/more.htm"));

        clickLink(5);
        QTRY_COMPARE_WITH_TIMEOUT(browser.url(), QUrl(site + "/inner.htm"), 30000);
        QCOMPARE(server.Count("/inner.htm"), 1);
        QCOMPARE(desktop.Urls().size(), 1);
    }

    // The banner's text shows whole at every font size, within the 40 pixel strip, in the
    // design's 353 x 25 box whenever the text fits there.
    void bannerShowsItsWholeTextWithinTheStrip_data() {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("fitsTheDesignBox");
        QTest::newRow("small font, two short lines") << 9 << true;
        QTest::newRow("the window's 12 pixel font") << 12 << false;
        QTest::newRow("large font") << 16 << false;
        QTest::newRow("very large font") << 24 << false;
    }
    void bannerShowsItsWholeTextWithinTheStrip() {
        QFETCH(int, pixelSize);
        QFETCH(bool, fitsTheDesignBox);
        QWidget strip;
        strip.resize(427, 40);
        QFont font;
        font.setFamilies({"WenQuanYi Zen Hei", "Noto Sans CJK SC"});
        font.setPixelSize(pixelSize);
        strip.setFont(font);
        auto* label = new QLabel(kBanner, &strip);
        const QRect designBox(8, 8, 353, 25);
        label->setWordWrap(true);
        label->setGeometry(designBox);
        strip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&strip, kelo::test::kWindowWaitMs));
        if (!fitsTheDesignBox) {
            QVERIFY(test::VisibleShareOfText(*label) < 1.0);  // the design's box cuts it off
        }
        ui::FitBannerText(*label, designBox, strip.height());

        QCOMPARE(test::VisibleShareOfText(*label), 1.0);
        QVERIFY(strip.rect().contains(label->geometry()));
        QCOMPARE(label->x(), designBox.x());
        QCOMPARE(label->width(), designBox.width());
        if (fitsTheDesignBox) {
            QCOMPARE(label->geometry(), designBox);
            QCOMPARE(label->font().pixelSize(), pixelSize);
        } else {
            QVERIFY(label->geometry() != designBox);
        }
    }
};

QTEST_MAIN(TWebSheetsTest)
#include "web_sheets_test.moc"
