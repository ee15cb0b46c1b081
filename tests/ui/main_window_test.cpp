// The player's window, created on hand-made executables (an image followed by a pack) in a
// temporary folder of its own, driven and looked at as a person would.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "catalogue/catalogue.h"
#include "common/gbk.h"
#include "tests/support/test_files.h"
#include "ui/application.h"
#include "ui/error_box.h"
#include "ui/main_window.h"

using namespace kelo;
using kelo::ui::TfrmMain;

namespace {

constexpr std::uint64_t kImageSize = 4096;

std::string Record(const std::string& name) {
    return Utf8ToGbk(name) + "|x|" + Utf8ToGbk("说明") + "|" + "m.swf|p.jpg" +
           std::string(kRecordSeparator);
}

QStringList TabCaptions(const QTabWidget* tabs) {
    QStringList captions;
    for (int i = 0; i < tabs->count(); ++i) {
        captions << tabs->tabText(i);
    }
    return captions;
}

}  // namespace

class TMainWindowTest : public QObject {
    Q_OBJECT

  private:
    test::TempFolder* temp_ = nullptr;
    QStringList errors_;
    int nextName_ = 0;

    /// An executable carrying `payload` after its image, and how start-up finds it.
    TStartupSource Executable(const std::string& payload) {
        const std::string path = *temp_ / ("exe" + std::to_string(nextName_));
        test::WriteFile(path, std::string(kImageSize, 'I') + payload);
        const std::string name = "run" + std::to_string(nextName_++);
        return {path, kImageSize, [name] { return name; }};
    }
    std::string TempFolder() const { return *temp_ / "tmp/"; }

  private slots:
    void init() {
        temp_ = new test::TempFolder;
        std::filesystem::create_directory(TempFolder());
        qputenv("TMPDIR", QByteArray::fromStdString(TempFolder()));
        errors_.clear();
        ui::SetErrorBoxSinkForTests([this](const QString& text) { errors_ << text; });
    }
    void cleanup() {
        ui::SetErrorBoxSinkForTests({});
        qunsetenv("TMPDIR");
        delete temp_;
    }

    void catalogueOfThreeRecordsOpensOnFiveSheets() {
        TfrmMain window(Executable(test::MakePack(
            {{"filelist.txt", Record("甲") + Record("乙") + Record("丙")}, {"m.swf", "FWS"}})));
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
        TfrmMain window(
            Executable(test::MakePack({{"filelist.txt", Record("甲")}, {"m.swf", "FWS"}})));
        QCOMPARE(errors_, QStringList());
        const auto* tabs = window.findChild<QTabWidget*>("TabPage");
        QCOMPARE(TabCaptions(tabs),
                 (QStringList{" 正在游戏 ", " 游戏说明 ", " 更多游戏 ", " 在线升级 "}));
        QCOMPARE(tabs->currentWidget()->objectName(), QString("ts2"));
        QCOMPARE(window.PlayingPageIndex(), 0);
        QVERIFY(window.findChild<QListWidget*>("lsvGameList") == nullptr);
    }

    void catalogueWithoutTrailingSeparatorIsCatalogueMode() {
        TfrmMain window(
            Executable(test::MakePack({{"filelist.txt", Utf8ToGbk("甲|x|d|m.swf|p.jpg")}})));
        QCOMPARE(window.findChild<QTabWidget*>("TabPage")->count(), 5);
        QCOMPARE(window.PlayingPageIndex(), 1);
    }

    void existingRunFolderGivesOneErrorBoxAndAnEmptyCatalogue() {
        TStartupSource source = Executable(test::MakePack({{"filelist.txt", Record("甲")}}));
        const std::string taken = TempFolder() + source.makeRunFolderName() + "/";
        std::filesystem::create_directory(taken);
        test::WriteFile(taken + "someone-elses", "keep me");
        {
            TfrmMain window(source);
            QCOMPARE(errors_.size(), 1);
            QVERIFY2(errors_[0].contains("File exists"), qPrintable(errors_[0]));
            const auto* tabs = window.findChild<QTabWidget*>("TabPage");
            QCOMPARE(tabs->count(), 5);
            QCOMPARE(tabs->currentWidget()->objectName(), QString("ts1"));
            QCOMPARE(window.findChild<QListWidget*>("lsvGameList")->count(), 0);
            QCOMPARE(window.PlayingPageIndex(), 0);
            QVERIFY(!window.CatalogueList().has_value());
            QVERIFY(!window.TerminationRequested());
            window.close();
        }
        // Nothing was unpacked into it, and closing left the other run's folder alone.
        QCOMPARE(test::ListFolder(taken), std::vector<std::string>{"someone-elses"});
    }

    void executableWithoutPayloadEndsQuietlyAndLeavesNothing() {
        TfrmMain window(Executable(""));
        QVERIFY(window.TerminationRequested());
        // The pack's failure shows nothing; the catalogue that is then missing is reported.
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_[0].contains("filelist.txt"), qPrintable(errors_[0]));
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

    void missingCatalogueGivesTheErrorBox() {
        TfrmMain window(Executable(test::MakePack({{"m.swf", "FWS"}})));
        QCOMPARE(errors_.size(), 1);
        QVERIFY2(errors_[0].contains("filelist.txt"), qPrintable(errors_[0]));
        QVERIFY(!window.TerminationRequested());
        QCOMPARE(window.PlayingPageIndex(), 0);
        QCOMPARE(window.findChild<QTabWidget*>("TabPage")->currentWidget()->objectName(),
                 QString("ts1"));
    }

    void windowShowsItsTextsAndKeepsItsStripsWhenResized() {
        TfrmMain window(
            Executable(test::MakePack({{"filelist.txt", Record("甲") + Record("乙")}})));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), ui::kApplicationTitle + " " + ui::SiteAddress());
        QCOMPARE(window.findChild<QStatusBar*>("staBar")->findChild<QLabel*>()->text(),
                 "Kelo游戏 快乐游戏 " + ui::SiteAddress());
        QVERIFY(!window.windowIcon().isNull());
        for (const QSize size : {QSize(562, 399), QSize(900, 700), QSize(400, 300)}) {
            window.resize(size);
            QTest::qWait(50);
            QCOMPARE(window.findChild<QStatusBar*>("staBar")->height(), 23);
            QCOMPARE(window.findChild<QWidget*>("pnlUpdateHint")->height(), 40);
            QCOMPARE(window.findChild<QWidget*>("pnlBtn")->width(), 127);
            QCOMPARE(window.findChild<QLabel*>("lblUpdateInfo")->geometry(), QRect(8, 8, 353, 25));
        }
        QVERIFY(window.findChild<QLabel*>("lblUpdateInfo")->wordWrap());
        QVERIFY(window.findChild<QWidget*>("pnlControl")->isHidden());
    }

    void altUPressesTheUpgradeButton() {
        TfrmMain window(
            Executable(test::MakePack({{"filelist.txt", Record("甲") + Record("乙")}})));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* tabs = window.findChild<QTabWidget*>("TabPage");
        tabs->setCurrentWidget(window.findChild<QWidget*>("ts5"));
        auto* button = window.findChild<QPushButton*>("btnUpdate");
        QCOMPARE(button->text(), QString("我要升级(&U)"));
        QSignalSpy clicked(button, &QPushButton::clicked);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_U, Qt::AltModifier);
        // The button shows itself pressed for a moment before it reports the click.
        QTRY_COMPARE(clicked.count(), 1);
    }

    void closingRemovesTheRunFolder() {
        TfrmMain window(Executable(
            test::MakePack({{"filelist.txt", Record("甲") + Record("乙")}, {"m.swf", "FWS"}})));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(std::filesystem::exists(window.RunState().runFolder));
        window.close();
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

    // The real program: without a payload it ends with code 0 as its message loop starts, and
    // leaves no run folder behind.
    void programWithoutPayloadExitsWithZero() {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", QString::fromStdString(TempFolder()));
        // Qt keeps its runtime files apart, so that the temporary folder shows only run folders.
        const std::string runtime = *temp_ / "runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        program.setProcessEnvironment(environment);
        program.start(KELO_PLAYER_PATH, QStringList());
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardError().contains("kelo: "));
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }
};

QTEST_MAIN(TMainWindowTest)
#include "main_window_test.moc"
