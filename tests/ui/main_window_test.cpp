// The player's window, created on hand-made executables (an image followed by a pack) in a
// temporary folder of its own, driven and looked at as a person would.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>
#include <QWindow>
#include <filesystem>
#include <memory>
#include <optional>

#include "bound/image_size.h"
#include "catalogue/catalogue.h"
#include "common/gbk.h"
#include "common/platform.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"
#include "tests/ui/process_temp_folder.h"
#include "tests/ui/visible_text.h"
#include "tests/ui/web_test_support.h"
#include "tests/ui/window_manager.h"
#include "tests/ui/window_wait.h"
#include "ui/application.h"
#include "ui/error_box.h"
#include "ui/main_window.h"
#include "ui/software_gl.h"
#include "ui/web_sheets.h"

using namespace kelo;
using kelo::test::TTestHttpServer;
using kelo::test::TUrlRecorder;
using kelo::ui::TfrmMain;
using kelo::ui::TWebBrowser;

namespace {

constexpr std::uint64_t kImageSize = 4096;

std::string Record(const std::string& name) {
    return Utf8ToGbk(name) + "|x|" + Utf8ToGbk("说明") + "|" + "m.swf|p.jpg" +
           std::string(kRecordSeparator);
}

/// A pack holding `catalogue` and the two files every record names.
std::string GamePack(const std::string& catalogue) {
    return test::MakePack({{"filelist.txt", catalogue}, {"m.swf", "FWS"}, {"p.jpg", "J"}});
}

std::string Records(int count) {
    std::string records;
    for (int i = 0; i < count; ++i) {
        records += Record("游戏" + std::to_string(i));
    }
    return records;
}

QStringList TabCaptions(const QTabWidget* tabs) {
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) {
        captions << tabs->tabText(i);
    }
    return captions;
}

/// Clicks the tab with `caption` as a person would.
void ClickTab(QWidget& window, const QString& caption) {
    QTabBar* bar = window.findChild<QTabWidget*>("TabPage")->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->tabText(i) == caption) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
            return;
        }
    }
    QFAIL(qPrintable("no tab " + caption));
}

TWebBrowser* Browser(QWidget& window, const char* name) {
    return window.findChild<TWebBrowser*>(name);
}

/// Returns once a page loaded after everything asked of `server` before: whatever the window
/// requested by then has arrived.
void Barrier(TTestHttpServer& server) {
    server.Serve("/barrier", "text/html", "<p>barrier</p>");
    QWebEngineView view;
    QSignalSpy finished(&view, &QWebEngineView::loadFinished);
    view.load(QUrl(server.Address() + "/barrier"));
    QVERIFY(finished.wait(30000));
}

using test::TWindowManager;

int Run(const QString& program, const QStringList& arguments) {
    return QProcess::execute(program, arguments);
}

}  // namespace

class TMainWindowTest : public QObject {
    Q_OBJECT

  private:
    test::TempFolder* temp_ = nullptr;
    TTestHttpServer* site_ = nullptr;
    QStringList errors_;
    int nextName_ = 0;

    /// The window's settings: its web sheets talk to the test's own server.
    ui::TWindowSettings Site() const { return SiteAt(site_->Address()); }
    static ui::TWindowSettings SiteAt(const QString& address) {
        ui::TWindowSettings settings;
        settings.siteAddress = address;
        return settings;
    }

    /// An executable carrying `payload` after its image, and how start-up finds it.
    TStartupSource Executable(const std::string& payload) {
        const std::string path = *temp_ / ("exe" + std::to_string(nextName_));
        test::WriteFile(path, std::string(kImageSize, 'I') + payload);
        const std::string name = "run" + std::to_string(nextName_++);
        return {path, kImageSize, [name] { return name; }};
    }
    static std::string TempFolder() { return test::ProcessTempFolder(); }

    /// The player bound by kelo-pack, with `options`, to a pack of `games` sound games, and the
    /// window's settings with the texts it records: the window made of them is the bound
    /// player's. None, and the tool's message logged, when bind failed.
    std::optional<std::pair<TStartupSource, ui::TWindowSettings>> BoundPlayer(
        const QStringList& options, int games) {
        const std::string pack = *temp_ / "games.pak";
        test::WriteFile(pack,
                        test::MakePack({{"filelist.txt", Records(games)},
                                        {"m.swf", test::Fws(test::MovieBody())},
                                        {"p.jpg", test::EncodeJpeg(test::Pattern(120, 70))}}));
        const std::string path = *temp_ / ("bound" + std::to_string(nextName_));
        QProcess bind;
        bind.start(KELO_PACK_PATH,
                   QStringList{"bind", KELO_PLAYER_PATH, QString::fromStdString(pack), "-o",
                               QString::fromStdString(path), "--quiet"} +
                       options);
        if (!bind.waitForFinished(kelo::test::kWindowWaitMs) || bind.exitCode() != 0) {
            qWarning("kelo-pack bind failed: %s", bind.readAllStandardError().constData());
            return std::nullopt;
        }
        ui::TWindowSettings settings = Site();
        settings.texts =
            ReadRecordedPlayerTexts(platform::TFile::Open(path, platform::TFile::TMode::Read));
        const std::string name = "run" + std::to_string(nextName_++);
        return std::pair(TStartupSource{path, ReadRecordedImageSize(path), [name] { return name; }},
                         settings);
    }

  private slots:
    // The window draws as the player's does: where OpenGL is software, without it.
    void initTestCase() { ui::AllowWebGlOnSoftwareGl(); }

    void init() {
        site_ = new TTestHttpServer;
        site_->Serve("/more.htm", "text/html; charset=utf-8", "<p>更多游戏</p>");
        site_->Serve("/shengji.htm", "text/html; charset=utf-8", "<p>在线升级</p>");
        temp_ = new test::TempFolder;
        test::EmptyProcessTempFolder();
        errors_.clear();
        ui::SetErrorBoxSinkForTests([this](const QString& text) { errors_ << text; });
    }
    void cleanup() {
        ui::SetErrorBoxSinkForTests({});
        delete temp_;
        delete site_;
    }

    void catalogueOfThreeRecordsOpensOnFiveSheets() {
        TfrmMain window(Executable(GamePack(Record("甲") + Record("乙") + Record("丙"))));
        QCOMPARE(errors_, QStringList());
        const auto* tabs = window.findChild<QTabWidget*>("TabPage");
        QCOMPARE(TabCaptions(tabs), (QStringList{" 游戏目录 ", " 正在游戏 ", " 游戏说明 ",
                                                 " 更多游戏 ", " 在线升级 "}));
        QCOMPARE(tabs->currentWidget()->objectName(), QString("ts1"));
        QCOMPARE(window.PlayingPageIndex(), 1);
        QCOMPARE(window.CatalogueList()->size(), std::size_t{4});
        // Everything the pack held lies in the run folder.
        QVERIFY(std::filesystem::exists(window.RunState().runFolder + "m.swf"));
    }

    void oneRecordOpensInSingleGameMode() {
        TfrmMain window(Executable(GamePack(Record("甲"))));
        QCOMPARE(errors_, QStringList());
        const auto* tabs = window.findChild<QTabWidget*>("TabPage");
        QCOMPARE(TabCaptions(tabs),
                 (QStringList{" 正在游戏 ", " 游戏说明 ", " 更多游戏 ", " 在线升级 "}));
        QCOMPARE(tabs->currentWidget()->objectName(), QString("ts2"));
        QCOMPARE(window.PlayingPageIndex(), 0);
        QVERIFY(window.findChild<QListWidget*>("lsvGameList") == nullptr);
    }

    void catalogueWithoutTrailingSeparatorIsCatalogueMode() {
        TfrmMain window(Executable(GamePack(Utf8ToGbk("甲|x|d|m.swf|p.jpg"))));
        QCOMPARE(window.findChild<QTabWidget*>("TabPage")->count(), 5);
        QCOMPARE(window.PlayingPageIndex(), 1);
    }

    // Every start that fails ends the same way: no window, one message saying what went wrong
    // and what to do (which the program shows), and nothing of this run left.
    void failedStartOpensNoWindowAndLeavesNothing_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("says");
        const std::string sep(kRecordSeparator);
        const auto files = [](const std::string& catalogue) {
            return QByteArray::fromStdString(test::MakePack(
                {{"filelist.txt", Utf8ToGbk(catalogue)}, {"m.swf", "FWS"}, {"p.jpg", "J"}}));
        };
        // As a bound player cut where its pack begins: a copy to replace, not a pack to bind.
        QTest::newRow("no pack") << QByteArray() << "this copy is incomplete";
        QTest::newRow("no catalogue")
            << QByteArray::fromStdString(test::MakePack({{"m.swf", "FWS"}}))
            << "has no catalogue (filelist.txt)";
        const std::string pack = GamePack(Record("甲") + Record("乙"));
        QTest::newRow("a pack cut short")
            << QByteArray::fromStdString(pack.substr(0, pack.size() - 100)) << "cut short";
        QTest::newRow("a record that does not parse")
            << files("甲|x|d|m.swf|p.jpg" + sep + "乙|x|d|m.swf" + sep) << "position 4";
        QTest::newRow("one game that does not parse") << files("独苗|x|说明" + sep) << "position 3";
        QTest::newRow("a parent folder")
            << files("甲|x|d|m.swf|p.jpg" + sep + "乙|x|d|../m.swf|p.jpg" + sep)
            << "game 2 \"乙\": its movie \"../m.swf\" is not a plain file name";
        QTest::newRow("an absolute path")
            << files("甲|x|d|m.swf|/etc/passwd" + sep + "乙|x|d|m.swf|p.jpg" + sep)
            << "game 1 \"甲\": its picture \"/etc/passwd\" is not a plain file name";
        QTest::newRow("a file of the system, one game")
            << files("甲|x|d|/proc/self/pagemap|p.jpg" + sep)
            << "its movie \"/proc/self/pagemap\" is not a plain file name";
        QTest::newRow("a name the pack lacks")
            << files("甲|x|d|m.swf|p.jpg" + sep + "乙|x|d|n.swf|p.jpg" + sep)
            << "game 2 \"乙\": its movie \"n.swf\" is not a file of this pack";
    }
    void failedStartOpensNoWindowAndLeavesNothing() {
        QFETCH(QByteArray, payload);
        QFETCH(QString, says);
        TfrmMain window(Executable(payload.toStdString()));
        QVERIFY(window.TerminationRequested());
        QVERIFY2(window.StartFailure().contains(says), qPrintable(window.StartFailure()));
        QVERIFY(!window.isVisible());
        // The program shows the one box; the window itself reports nothing more.
        QCOMPARE(errors_, QStringList());
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

    void existingRunFolderFailsTheStartAndIsLeftAlone() {
        TStartupSource source = Executable(GamePack(Record("甲")));
        const std::string taken = TempFolder() + source.makeRunFolderName() + "/";
        std::filesystem::create_directory(taken);
        test::WriteFile(taken + "someone-elses", "keep me");
        {
            TfrmMain window(source);
            QVERIFY(window.TerminationRequested());
            QVERIFY2(window.StartFailure().contains("File exists"),
                     qPrintable(window.StartFailure()));
            QVERIFY2(window.StartFailure().contains("could not make its folder"),
                     qPrintable(window.StartFailure()));
            QCOMPARE(errors_, QStringList());
        }
        // Nothing was unpacked into it, and the failed start left the other run's folder alone.
        QCOMPARE(test::ListFolder(taken), std::vector<std::string>{"someone-elses"});
    }

    void windowShowsItsTextsAndKeepsItsStripsWhenResized() {
        TfrmMain window(Executable(GamePack(Records(2))), Site());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kelo::test::kWindowWaitMs));
        QCOMPARE(window.windowTitle(), ui::ApplicationTitle() + " " + site_->Address());
        QCOMPARE(window.findChild<QStatusBar*>("staBar")->findChild<QLabel*>()->text(),
                 "Kelo游戏 快乐游戏 " + site_->Address());
        QVERIFY(!window.windowIcon().isNull());
        ClickTab(window, " 在线升级 ");
        auto* strip = window.findChild<QWidget*>("pnlUpdateHint");
        auto* buttons = window.findChild<QWidget*>("pnlBtn");
        auto* banner = window.findChild<QLabel*>("lblUpdateInfo");
        for (const QSize size : {QSize(562, 399), QSize(900, 700), QSize(400, 300)}) {
            window.resize(size);
            QTRY_COMPARE(window.findChild<QStatusBar*>("staBar")->height(), 23);
            QCOMPARE(strip->height(), 40);
            QCOMPARE(buttons->width(), 127);
            QCOMPARE(buttons->geometry().right(), strip->width() - 1);
            // The banner keeps its place at the strip's left and shows its whole text there,
            // clear of the button.
            const QRect bannerInStrip(banner->mapTo(strip, QPoint(0, 0)), banner->size());
            QCOMPARE(bannerInStrip.topLeft().x(), 8);
            QVERIFY(strip->rect().contains(bannerInStrip));
            if (size.width() >= 562) {
                QVERIFY(!bannerInStrip.intersects(buttons->geometry()));
            }
            QCOMPARE(test::VisibleShareOfText(*banner), 1.0);
        }
        QVERIFY(banner->wordWrap());
        QVERIFY(window.findChild<QWidget*>("pnlControl")->isHidden());
    }

    // Text from outside the player shows as written, markup and all: the site address from
    // the player's stamp (which anyone can edit), a file's name in an error box.
    void outsideTextShowsAsWrittenNeverAsMarkup() {
        const QString site = QStringLiteral("https://x.example/<h1>BIG</h1><b>bold");
        {
            TfrmMain window(Executable(GamePack(Records(2))), SiteAt(site));
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, kelo::test::kWindowWaitMs));
            auto* status = window.findChild<QStatusBar*>("staBar")->findChild<QLabel*>();
            QCOMPARE(status->textFormat(), Qt::PlainText);
            QCOMPARE(test::ShownText(*status), "Kelo游戏 快乐游戏 " + site);
        }
        // The real box, closed as soon as it shows; what it said is kept.
        ui::SetErrorBoxSinkForTests({});
        const QString error = QStringLiteral("/tmp/<h1>BIG</h1>.pak is damaged");
        QString shown;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(top);
                if (box != nullptr && box->isVisible()) {
                    shown = test::ShownText(*box->findChild<QLabel*>("qt_msgbox_label"));
                    box->done(0);
                }
            }
        });
        watch.start(10);
        ui::ShowErrorBox(nullptr, error);
        QCOMPARE(shown, error);
    }

    // A player bound with the publisher's texts shows them where Kelo's own stood: the
    // caption, the status bar, the banner above the upgrade page, whole, even at its longest.
    // One bound with none shows today's texts exactly; one bound without a banner shows the
    // upgrade page alone, filling its sheet.
    void publishersTextsShowWhereKelosStood_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("games");
        QTest::addColumn<QString>("caption");  // before the site's address or the game's name
        QTest::addColumn<QString>("status");   // before the site's address
        QTest::addColumn<QString>("banner");   // empty: none
        const QString kelosBanner = QStringLiteral(
            "现在就下载Kelo小游戏完整版，马上拥有近10000个小游戏。绿色软件，仅1.5M，下载只需1分钟");
        const QString longest = QString(QStringLiteral("星星游戏完整版下载")).repeated(9).left(80);
        QTest::newRow("Kelo's own") << QStringList() << 2 << "Kelo小游戏 "
                                    << "Kelo游戏 快乐游戏 " << kelosBanner;
        QTest::newRow("the publisher's")
            << QStringList{"--title", "星星游戏 <b>Stars</b>", "--status", "星星游戏盒", "--banner",
                           longest}
            << 2 << "星星游戏 <b>Stars</b> "
            << "星星游戏盒 " << longest;
        QTest::newRow("one game") << QStringList{"--title", "星星游戏"} << 1 << "星星游戏 - 游戏0"
                                  << "Kelo游戏 快乐游戏 " << kelosBanner;
        QTest::newRow("no banner")
            << QStringList{"--title", "星星游戏", "--no-banner"} << 2 << "星星游戏 "
            << "Kelo游戏 快乐游戏 " << QString();
        QTest::newRow("the address alone")
            << QStringList{"--status", "", "--banner", ""} << 2 << "Kelo小游戏 "
            << "" << QString();
    }
    void publishersTextsShowWhereKelosStood() {
        QFETCH(QStringList, options);
        QFETCH(int, games);
        QFETCH(QString, caption);
        QFETCH(QString, status);
        QFETCH(QString, banner);
        const auto bound = BoundPlayer(options, games);
        QVERIFY(bound);
        TfrmMain window(bound->first, bound->second);
        QCOMPARE(errors_, QStringList());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kelo::test::kWindowWaitMs));
        QCOMPARE(window.windowTitle(), games == 1 ? caption : caption + site_->Address());
        auto* statusText = window.findChild<QStatusBar*>("staBar")->findChild<QLabel*>();
        QCOMPARE(test::ShownText(*statusText), status + site_->Address());

        ClickTab(window, " 在线升级 ");
        auto* sheet = window.findChild<QWidget*>("ts5");
        QTRY_VERIFY(sheet->isVisible());
        auto* strip = window.findChild<QWidget*>("pnlUpdateHint");
        auto* label = window.findChild<QLabel*>("lblUpdateInfo");
        auto* page = window.findChild<QWidget*>("wbUpdate");
        QVERIFY(page != nullptr);
        const auto pageInSheet = [&] {
            return QRect(page->mapTo(sheet, QPoint(0, 0)), page->size());
        };
        if (banner.isEmpty()) {
            // No strip, no button, no empty box: the page fills the whole sheet.
            QVERIFY(!strip->isVisible());
            QVERIFY(!window.findChild<QPushButton*>("btnUpdate")->isVisible());
            QTRY_COMPARE(pageInSheet(), sheet->rect());
        } else {
            QVERIFY(strip->isVisible());
            QVERIFY(label->isVisible());
            QCOMPARE(test::ShownText(*label), banner);
            QCOMPARE(test::VisibleShareOfText(*label), 1.0);
            QTRY_COMPARE(pageInSheet(), sheet->rect().adjusted(0, strip->height(), 0, 0));
        }
    }

    void altUPressesTheUpgradeButton() {
        TUrlRecorder userBrowser;
        TfrmMain window(Executable(GamePack(Records(2))), Site());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kelo::test::kWindowWaitMs));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, kelo::test::kWindowWaitMs));
        ClickTab(window, " 在线升级 ");
        auto* button = window.findChild<QPushButton*>("btnUpdate");
        QCOMPARE(button->text(), QString("我要升级(&U)"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
        // The button shows itself pressed for a moment before it reports the click.
        QTRY_COMPARE(userBrowser.Urls(),
                     QList<QUrl>{QUrl(site_->Address() + "/download/KeloflashGame.exe")});
    }

    // Each click hands the download to the user's browser again; nothing counts clicks.
    void upgradeButtonHandsTheDownloadOverOnEveryClick() {
        TUrlRecorder userBrowser;
        TfrmMain window(Executable(GamePack(Records(2))), Site());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kelo::test::kWindowWaitMs));
        ClickTab(window, " 在线升级 ");
        auto* button = window.findChild<QPushButton*>("btnUpdate");
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        const QUrl download(site_->Address() + "/download/KeloflashGame.exe");
        QCOMPARE(userBrowser.Urls(), (QList<QUrl>{download, download}));
        // The player itself fetches nothing of it.
        Barrier(*site_);
        QCOMPARE(site_->Count("/download/KeloflashGame.exe"), 0);
    }

    // A web sheet loads its page the first time it comes to the front, and never again. The
    // sheets are found by name, so single-game mode, one sheet fewer, loads them as well.
    void webSheetLoadsItsPageOnFirstVisitOnly_data() {
        QTest::addColumn<int>("games");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("otherPage");
        for (const int games : {3, 1}) {
            const QByteArray mode = games == 1 ? "single game, " : "catalogue, ";
            QTest::newRow(mode + "more games") << games << " 更多游戏 "
                                               << "wbMore"
                                               << "/more.htm"
                                               << "/shengji.htm";
            QTest::newRow(mode + "upgrade") << games << " 在线升级 "
                                            << "wbUpdate"
                                            << "/shengji.htm"
                                            << "/more.htm";
        }
    }
    void webSheetLoadsItsPageOnFirstVisitOnly() {
        QFETCH(int, games);
        QFETCH(QString, caption);
        QFETCH(QString, browser);
        QFETCH(QString, page);
        QFETCH(QString, otherPage);
        TfrmMain window(Executable(GamePack(Records(games))), Site());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kelo::test::kWindowWaitMs));
        // No browser is made before its sheet is visited.
        QCOMPARE(Browser(window, qPrintable(browser)), nullptr);

        ClickTab(window, caption);
        TWebBrowser* view = Browser(window, qPrintable(browser));
        QVERIFY(view != nullptr);
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        QVERIFY(finished.wait(30000));
        QVERIFY(finished.at(0).at(0).toBool());
        QCOMPARE(view->url(), QUrl(site_->Address() + page));
        QCOMPARE(site_->Count(page), 1);
        QSignalSpy started(view, &QWebEngineView::loadStarted);

        ClickTab(window, " 游戏说明 ");
        ClickTab(window, caption);
        ClickTab(window, " 正在游戏 ");
        ClickTab(window, caption);
        Barrier(*site_);
        QCOMPARE(site_->Count(page), 1);
        QCOMPARE(site_->Count(otherPage), 0);
        QCOMPARE(started.count(), 0);
        QCOMPARE(Browser(window, qPrintable(browser)), view);
    }

    // The browser's error page is a page: coming back to the sheet does not try again.
    void unreachableSiteShowsOurPageAndIsNotRetried() {
        const QString unreachable = TTestHttpServer::UnreachableAddress();
        TfrmMain window(Executable(GamePack(Records(3))), SiteAt(unreachable));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kelo::test::kWindowWaitMs));
        for (const auto& [caption, name] :
             {std::pair{" 更多游戏 ", "wbMore"}, std::pair{" 在线升级 ", "wbUpdate"}}) {
            ClickTab(window, caption);
            TWebBrowser* view = Browser(window, name);
            QVERIFY(view != nullptr);
            QString text;
            // One question at a time: a page asked for its text without pause has no time to
            // show another.
            const auto shown = [&] {
                auto answer = std::make_shared<std::optional<QString>>();
                view->page()->toPlainText([answer](const QString& plain) { *answer = plain; });
                if (!QTest::qWaitFor([&] { return answer->has_value(); }, 10000)) {
                    return false;
                }
                text = **answer;
                return text.contains("Cannot open the page");
            };
            QVERIFY(QTest::qWaitFor(shown, 30000));
            QVERIFY2(text.contains(unreachable), qPrintable(text));
            QSignalSpy started(view, &QWebEngineView::loadStarted);

            ClickTab(window, " 游戏目录 ");
            ClickTab(window, caption);
            Barrier(*site_);  // a second attempt would have failed by now
            QCOMPARE(started.count(), 0);
        }
    }

    // Only the two web sheets ever reach the site: the other sheets, the game list and the
    // window's size do not.
    void otherSheetsDoubleClickAndResizeRequestNothing() {
        TfrmMain window(Executable(GamePack(Records(3))), Site());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, kelo::test::kWindowWaitMs));
        for (const char* caption : {" 正在游戏 ", " 游戏说明 ", " 游戏目录 "}) {
            ClickTab(window, caption);
        }
        auto* list = window.findChild<QListWidget*>("lsvGameList");
        const QPoint game = list->count() > 0 ? list->visualItemRect(list->item(0)).center()
                                              : list->viewport()->rect().center();
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, game);
        for (const QSize size : {QSize(900, 700), QSize(400, 300), QSize(562, 399)}) {
            window.resize(size);
            QTest::qWait(20);  // let the resize take its course; it must send nothing
        }
        ClickTab(window, " 游戏目录 ");
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, game);
        Barrier(*site_);
        QCOMPARE(site_->Requests(), QStringList{"/barrier"});
        QCOMPARE(Browser(window, "wbMore"), nullptr);
        QCOMPARE(Browser(window, "wbUpdate"), nullptr);
    }

    // However the window goes, its run folder goes with it: closed by the program, through the
    // frame's close button, by Alt+F4 or another request of the window manager, or destroyed
    // without having been closed.
    void closingCleansUpHoweverTheWindowIsClosed_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("close()") << "close()";
        QTest::newRow("frame's close button") << "button";
        QTest::newRow("Alt+F4") << "Alt+F4";
        QTest::newRow("window manager's close request") << "request";
        QTest::newRow("destroyed without a close") << "none";
    }
    void closingCleansUpHoweverTheWindowIsClosed() {
        QFETCH(QString, way);
        std::optional<TWindowManager> manager;
        if (way != "close()" && way != "none") {
            manager.emplace();
            QTRY_VERIFY(TWindowManager::Running());
        }
        const std::vector<std::pair<std::string, std::string>> pack{
            {"m.swf", "FWS"}, {"p.jpg", "J"}, {".hidden", "h"}, {"filelist.txt", Records(2)}};
        {
            TfrmMain window(Executable(test::MakePack(pack)), Site());
            QCOMPARE(errors_, QStringList());
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window, kelo::test::kWindowWaitMs));
            QVERIFY(std::filesystem::exists(window.RunState().runFolder + ".hidden"));
            if (manager) {
                // Framed and given the focus by the window manager.
                QTRY_VERIFY_WITH_TIMEOUT(window.windowHandle()->frameMargins().top() > 0,
                                         test::kWindowWaitMs);
                QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), test::kWindowWaitMs);
            }
            const QString id = QString::number(window.winId());
            if (way == "close()") {
                window.close();
            } else if (way == "button") {
                // The close button is the last of the title bar's buttons, at its right end.
                const QRect frame = window.frameGeometry();
                const int title = window.windowHandle()->frameMargins().top();
                const QPoint close(frame.right() - title / 2, frame.top() + title / 2);
                QCOMPARE(Run("xdotool", {"mousemove", QString::number(close.x()),
                                         QString::number(close.y()), "click", "1"}),
                         0);
            } else if (way == "Alt+F4") {
                QCOMPARE(Run("xdotool", {"key", "alt+F4"}), 0);
            } else if (way == "request") {
                QCOMPARE(Run("wmctrl", {"-i", "-c", id}), 0);
            }
            if (way != "none") {
                QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), test::kWindowWaitMs);
                QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
            }
        }
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }
};

KELO_QTEST_MAIN_WITH_TEMP_FOLDER(TMainWindowTest)
#include "main_window_test.moc"
