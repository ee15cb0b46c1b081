// The Flash host driven as the window drives it: a real web view in a shown window, the probe
// movie (tests/movies/Probe.hx) telling through the page's console what it sees.

#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "tests/support/test_files.h"
#include "tests/ui/probe_log.h"
#include "tests/ui/web_test_support.h"
#include "tests/ui/window_wait.h"
#include "ui/flash_host.h"

using kelo::test::ReadFile;
using kelo::test::TempFolder;
using kelo::test::WriteFile;
using kelo::ui::TFlashHost;

namespace {

constexpr int kWaitMs = kelo::test::TProbeLog::kWaitMs;

/// A shown window holding a line edit and the host, with a run folder holding two copies of the
/// probe movie, "first.swf" and "second.swf"; everything the page logs is kept. The run folder
/// is made with the window, or later, as start-up does, when `runFolderLater`.
struct THostWindow : kelo::test::TProbeLog {
    TempFolder base;
    std::string runFolder = base / "run/";
    QWidget window;
    QLineEdit* lineEdit = nullptr;
    TFlashHost* host = nullptr;

    explicit THostWindow(bool runFolderLater = false) {
        if (!runFolderLater) {
            MakeRunFolder();
        }
        auto* layout = new QVBoxLayout(&window);
        lineEdit = new QLineEdit(&window);
        layout->addWidget(lineEdit);
        auto* panel = new QWidget(&window);
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        host = new TFlashHost(runFolder, TFlashHost::TOptions{.allowScriptAccess = true}, panel);
        panelLayout->addWidget(host);
        layout->addWidget(panel, 1);
        Listen(host);
        window.resize(640, 480);
        window.show();
        window.activateWindow();
    }

    void MakeRunFolder() {
        std::filesystem::create_directory(runFolder);
        const std::string probe = ReadFile(KELO_PROBE_MOVIE);
        WriteFile(runFolder + "first.swf", probe);
        WriteFile(runFolder + "second.swf", probe);
    }

    bool WaitUntilReady() {
        return QTest::qWaitFor([this] { return host->IsRuntimeReady(); }, kWaitMs);
    }

    /// Runs `script` in the page and waits for its value.
    QVariant RunScript(const QString& script) {
        QVariant result;
        bool done = false;
        host->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, kWaitMs)) {
            qWarning("the page did not answer");
        }
        return result;
    }

    /// Whether the player shows the runtime's error panel.
    bool ShowsRuntimeError() {
        return RunScript(
                   QStringLiteral(
                       "(() => { const p = document.getElementById('player');"
                       " const panic = p && p.shadowRoot && p.shadowRoot.querySelector('#panic');"
                       " return !!panic && panic.offsetParent !== null; })()"))
            .toBool();
    }
};

}  // namespace

class FlashHostTest : public QObject {
    Q_OBJECT

  private slots:
    void putMovie_playsAtOnce_andASecondMovieReplacesIt() {
        THostWindow w;
        QVERIFY(w.WaitUntilReady());
        w.host->PutMovie("first.swf");
        QVERIFY(w.WaitForFrame("first.swf", 3));
        QVERIFY(!w.ShowsRuntimeError());

        w.host->PutMovie("second.swf");
        QVERIFY(w.WaitForFrame("second.swf", 3));
        const int firstStoppedAt = w.LastFrame("first.swf");
        QVERIFY(w.WaitForFrame("second.swf", w.LastFrame("second.swf") + 15));
        QCOMPARE(w.LastFrame("first.swf"), firstStoppedAt);
        QCOMPARE(w.Count("probe first.swf start"), 1);
    }

    void putMovie_beforeTheRuntimeIsReady_stillPlays() {
        THostWindow w;
        w.host->PutMovie("first.swf");
        QVERIFY(w.WaitForFrame("first.swf", 3));
    }

    // Start-up makes the host before the run folder it serves exists.
    void putMovie_playsFromARunFolderMadeAfterTheHost() {
        THostWindow w(true);
        QVERIFY(w.WaitUntilReady());
        w.MakeRunFolder();
        w.host->PutMovie("first.swf");
        QVERIFY(w.WaitForFrame("first.swf", 3));
        QVERIFY(!w.ShowsRuntimeError());
    }

    void hideThenShow_keepsTheMovieRunning_andFillingItsPanel() {
        THostWindow w;
        QVERIFY(w.WaitUntilReady());
        w.host->PutMovie("first.swf");
        QVERIFY(w.WaitForFrame("first.swf", 5));
        const int before = w.LastFrame("first.swf");

        w.host->HideThenShow();

        QVERIFY(w.host->isVisible());
        QCOMPARE(w.host->geometry(), w.host->parentWidget()->rect());
        QVERIFY(w.WaitForFrame("first.swf", before + 15));
        QCOMPARE(w.Count("probe first.swf start"), 1);
    }

    void setFocus_letsKeysReachTheMovie_withoutAClick() {
        THostWindow w;
        QVERIFY(w.WaitUntilReady());
        w.host->PutMovie("first.swf");
        QVERIFY(w.WaitForFrame("first.swf", 2));
        QVERIFY(QTest::qWaitForWindowActive(&w.window, kelo::test::kWindowWaitMs));

        // While another control has the focus, keys go there, not to the movie.
        w.lineEdit->setFocus();
        QTest::keyClick(w.window.windowHandle(), Qt::Key_A);
        QCOMPARE(w.lineEdit->text(), QStringLiteral("a"));

        w.host->SetFocusToMovie();
        QTest::keyClick(w.window.windowHandle(), Qt::Key_B);
        QVERIFY(w.WaitFor("probe first.swf key 66"));
        QCOMPARE(w.Count("probe first.swf key 65"), 0);
        QCOMPARE(w.lineEdit->text(), QStringLiteral("a"));
        QCOMPARE(w.Count("probe first.swf mouse down"), 0);  // focus is no click in the game
    }

    void setFocus_holdsAfterHideThenShow_andAnotherMovie() {
        THostWindow w;
        QVERIFY(w.WaitUntilReady());
        QVERIFY(QTest::qWaitForWindowActive(&w.window, kelo::test::kWindowWaitMs));
        w.host->PutMovie("first.swf");
        w.host->HideThenShow();
        w.host->SetFocusToMovie();
        QVERIFY(w.WaitForFrame("first.swf", 2));
        QTest::keyClick(w.window.windowHandle(), Qt::Key_C);
        QVERIFY(w.WaitFor("probe first.swf key 67"));

        w.host->PutMovie("second.swf");
        w.host->HideThenShow();
        w.host->SetFocusToMovie();
        QVERIFY(w.WaitForFrame("second.swf", 2));
        QTest::keyClick(w.window.windowHandle(), Qt::Key_D);
        QVERIFY(w.WaitFor("probe second.swf key 68"));
    }

    void unplayableMovie_showsTheRuntimesError_andTheHostGoesOn_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing file") << "missing";
        QTest::newRow("not a movie") << "garbage";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("outside the run folder") << "outside";
        QTest::newRow("climbing out with ..") << "dotdot";
        QTest::newRow("symbolic link to a movie outside") << "symlink";
    }

    void unplayableMovie_showsTheRuntimesError_andTheHostGoesOn() {
        QFETCH(QString, kind);
        THostWindow w;
        TempFolder elsewhere;
        WriteFile(elsewhere / "outside.swf", ReadFile(KELO_PROBE_MOVIE));
        const std::string folderName =
            std::filesystem::path(elsewhere.Path()).parent_path().filename();
        std::string name;
        if (kind == "missing") {
            name = "missing.swf";
        } else if (kind == "garbage") {
            name = "garbage.swf";
            WriteFile(w.runFolder + name, "this is no Flash movie at all");
        } else if (kind == "empty") {
            name = "empty.swf";
            WriteFile(w.runFolder + name, "");
        } else if (kind == "outside") {
            name = elsewhere / "outside.swf";
        } else if (kind == "dotdot") {
            name = "../../" + folderName + "/outside.swf";
        } else {
            name = "link.swf";
            std::filesystem::create_symlink(elsewhere / "outside.swf", w.runFolder + name);
        }
        QVERIFY(w.WaitUntilReady());

        w.host->PutMovie(name);
        QVERIFY(QTest::qWaitFor([&] { return w.ShowsRuntimeError(); }, kWaitMs));
        QCOMPARE(w.Count("probe outside.swf .*"), 0);

        w.host->PutMovie("first.swf");
        QVERIFY(w.WaitForFrame("first.swf", 3));
        QVERIFY(!w.ShowsRuntimeError());
        QCOMPARE(w.Count("probe outside.swf .*"), 0);
    }

    // Saves outlive the host: each start runs in a process of its own (this test program again,
    // running savedCountOfOneRun), on a new run folder, with one save folder.
    void savesOutliveTheHost_andStayWithTheirGame() {
#ifdef KELO_SANITIZE
        // The re-run program does not bring up a sanitized web engine within the test's time;
        // what this test checks is the web engine's storage, which the normal suite covers.
        QSKIP("runs in the suite without the sanitizers");
#endif
        TempFolder saves;
        const auto start = [&](const char* variant) {
            TempFolder runFolder;
            // Both movies go by one file name, as two packs may name two games alike.
            WriteFile(runFolder / "game.swf", ReadFile(std::string(KELO_COUNTER_MOVIES_DIR) +
                                                       "/counter-" + variant + ".swf"));
            QProcess run;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert("KELO_TEST_SAVES", QString::fromStdString(saves.Path()));
            environment.insert("KELO_TEST_RUN_FOLDER", QString::fromStdString(runFolder.Path()));
            run.setProcessEnvironment(environment);
            run.start(QCoreApplication::applicationFilePath(), {"savedCountOfOneRun"});
            if (!run.waitForFinished(kWaitMs * 2)) {
                run.kill();
            }
            const QRegularExpression count(QStringLiteral("counter (\\w+ \\d+)"));
            return count.match(QString::fromUtf8(run.readAllStandardOutput())).captured(1);
        };
        QCOMPARE(start("one"), QString("one 1"));
        QCOMPARE(start("one"), QString("one 2"));
        QCOMPARE(start("two"), QString("two 1"));
        QCOMPARE(start("one"), QString("one 3"));
    }

    // Links a movie's page could be made to show, followed with real clicks (which the engine
    // counts as the user's wish): in the page or in a frame of it, a scheme the desktop keeps a
    // program for starts nothing; only the mail link, the last one clicked, is handed on.
    void linksOfOtherSchemesInThePlayerPageNeverReachTheDesktop() {
        kelo::test::TUrlRecorder desktop({"ssh", "foo-bar", "mailto", "http", "https"});
        THostWindow w;
        QVERIFY(w.WaitUntilReady());
        const QString place =
            "position:fixed;left:0;width:300px;height:30px;z-index:9999;border:0;top:";
        w.RunScript(
            QStringLiteral(
                "for (const [top, href] of [[0, 'ssh://x'], [40, 'foo-bar://x'],"
                "                           [80, 'mailto:someone@example.com']]) {"
                "  const a = document.createElement('a'); a.href = href;"
                "  a.textContent = 'link'; a.style = '%1' + top + 'px';"
                "  document.body.appendChild(a); }"
                "const frame = document.createElement('iframe'); frame.style = '%1' + 120 + 'px';"
                "frame.srcdoc = \"<body style='margin:0'><a href='ssh://z' "
                "style='display:block;height:30px'>in a frame</a>\";"
                "document.body.appendChild(frame); true")
                .arg(place));
        QTest::qWait(500);  // the frame's document
        // Each link, the frame's too, then the mail link last.
        for (const int top : {0, 40, 120, 80}) {
            QTest::mouseClick(w.host->focusProxy(), Qt::LeftButton, {}, QPoint(150, top + 15));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.Urls().isEmpty(), kWaitMs);
        QTest::qWait(1000);  // time for a hand-off to the desktop that should not come
        QCOMPARE(desktop.Urls(), QList<QUrl>{QUrl("mailto:someone@example.com")});
    }

    void savedCountOfOneRun() {
        const QByteArray saves = qgetenv("KELO_TEST_SAVES");
        if (saves.isEmpty()) {
            QSKIP("one start of savesOutliveTheHost_andStayWithTheirGame, run by it");
        }
        const std::string runFolder = qgetenv("KELO_TEST_RUN_FOLDER").toStdString();
        // The runtime runs a movie only while it is on screen.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* host = new TFlashHost(
            runFolder,
            TFlashHost::TOptions{.allowScriptAccess = true, .saveFolder = QString::fromUtf8(saves)},
            &window);
        layout->addWidget(host);
        window.resize(200, 200);
        window.show();
        window.activateWindow();
        kelo::test::TProbeLog log;
        log.Listen(host);
        host->PutMovie("game.swf");
        QVERIFY(log.WaitFor("counter .*"));
        QTextStream(stdout) << log.Lines().filter("counter ").first() << "\n";
    }
};

QTEST_MAIN(FlashHostTest)
#include "flash_host_test.moc"
