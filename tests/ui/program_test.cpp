// The real program, started as a person starts it, on a virtual screen: how it ends on the
// signals of a log-out, Ctrl+C or a closed terminal, how a start takes away what killed runs
// left, and how a start that fails says so and leaves nothing.
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <optional>

#include "bound/image_size.h"
#include "catalogue/catalogue.h"
#include "check/check_protocol.h"
#include "common/desktop_session.h"
#include "common/platform.h"
#include "common/run_folder.h"
#include "pack/pack_format.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"
#include "tests/ui/web_test_support.h"

using namespace kelo;

namespace {

constexpr int kWaitMs = 60000;

std::string Record(const std::string& name, const std::string& movie = "m.swf") {
    return name + "|x|d|" + movie + "|p.jpg" + std::string(kRecordSeparator);
}

/// A pack of two games whose second names `movie`, beside the files the first names.
std::string GamePack(const std::string& movie = "m.swf") {
    return test::MakePack(
        {{"filelist.txt", Record("a") + Record("b", movie)}, {"m.swf", "FWS"}, {"p.jpg", "J"}});
}

/// Runs a helper program to its end; its exit code, or -1.
int Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kWaitMs)) {
        process.kill();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

}  // namespace

class TProgramTest : public QObject {
    Q_OBJECT

  private:
    std::optional<test::TempFolder> temp_;

    std::string TempFolder() const { return *temp_ / "tmp/"; }

    /// The player with `pack` bound to it, as kelo-pack binds one.
    std::string BoundPlayer(const std::string& pack) {
        const std::string path = *temp_ / "player";
        test::WriteFile(path, test::ReadFile(KELO_PLAYER_PATH) + pack);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    }

    /// Starts `player` with this test's temporary folder (or `tempFolder`), without the
    /// environment variables named in `unset`.
    std::unique_ptr<QProcess> Start(const std::string& player, const QStringList& unset = {},
                                    const std::string& tempFolder = {},
                                    const QStringList& arguments = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR",
                           QString::fromStdString(tempFolder.empty() ? TempFolder() : tempFolder));
        // Qt keeps its runtime files apart, so that the temporary folder shows only run folders.
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(*temp_ / "runtime"));
        // Games' saves go to a data folder of the test's own, not the user's.
        environment.insert("XDG_DATA_HOME", QString::fromStdString(*temp_ / "data"));
        for (const QString& name : unset) {
            environment.remove(name);
        }
        process->setProcessEnvironment(environment);
        process->start(QString::fromStdString(player), arguments);
        return process;
    }

    /// Run folders in the temporary folder that hold an unpacked catalogue.
    std::vector<std::string> UnpackedRuns() const {
        std::vector<std::string> runs;
        for (const std::string& name : test::ListFolder(TempFolder())) {
            if (std::filesystem::exists(TempFolder() + name + "/filelist.txt")) {
                runs.push_back(name);
            }
        }
        return runs;
    }

    /// Waits until a window titled `title` (a pattern) is on the screen; its id, or empty.
    /// Searched again and again rather than with --sync: a window that goes while xdotool looks
    /// at it (the web engine makes and drops some) ends xdotool with an X error.
    static QString WaitForWindow(const QString& title) {
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                const QString ids = VisibleWindows(title);
                if (ids.isEmpty() || ids.startsWith('(')) {
                    return false;
                }
                found = ids.split('\n').first();
                return true;
            },
            kWaitMs);
        return found;
    }

    /// The visible windows titled `title` (a pattern) now, one id a line; empty when none.
    static QString VisibleWindows(const QString& title) {
        QProcess search;
        search.start("xdotool", {"search", "--onlyvisible", "--name", title});
        if (!search.waitForFinished(kWaitMs)) {
            search.kill();
            return QStringLiteral("(xdotool did not answer)");
        }
        return QString::fromUtf8(search.readAllStandardOutput()).trimmed();
    }

    static bool Ends(QProcess& process) {
        return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit;
    }

    /// A start that fails: one box on the screen and no main window; the person reads the box
    /// and presses Enter, and the program ends with status 1, having logged `logged` on standard
    /// error and left nothing in the temporary folder.
    void EndsWithOneBoxLeavingNothing(QProcess& process, const QString& logged,
                                      const QString& title = QStringLiteral("Kelo小游戏")) {
        const QString box = WaitForWindow("^" + title + "$");
        QVERIFY(!box.isEmpty());
        // No main window (its caption goes on after the title).
        QCOMPARE(VisibleWindows("^" + title + " "), QString());
        QCOMPARE(Run("xdotool", {"windowfocus", "--sync", box, "key", "Return"}), 0);
        QVERIFY(Ends(process));
        QCOMPARE(process.exitCode(), 1);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(errors.contains("kelo: ") && errors.contains(logged), qPrintable(errors));
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

  private slots:
    void init() {
        temp_.emplace();
        std::filesystem::create_directory(TempFolder());
        std::filesystem::create_directory(*temp_ / "runtime");
        std::filesystem::permissions(*temp_ / "runtime", std::filesystem::perms::owner_all);
    }
    void cleanup() { temp_.reset(); }

    void terminationSignalsEndItAsTheCloseButtonDoes_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("gameSaved");
        QTest::addColumn<bool>("sessionRuntimeFolder");
        QTest::newRow("SIGTERM (log-out)") << SIGTERM << false << true;
        QTest::newRow("SIGINT (Ctrl+C)") << SIGINT << false << true;
        QTest::newRow("SIGHUP (closed terminal)") << SIGHUP << false << true;
        QTest::newRow("SIGTERM after a game saved") << SIGTERM << true << true;
        // Without XDG_RUNTIME_DIR, what the libraries keep for the run goes inside the run
        // folder, and with it.
        QTest::newRow("SIGTERM without XDG_RUNTIME_DIR") << SIGTERM << true << false;
    }
    void terminationSignalsEndItAsTheCloseButtonDoes() {
        QFETCH(int, signal);
        QFETCH(bool, gameSaved);
        QFETCH(bool, sessionRuntimeFolder);
        // A pack of one game starts it at once; this one saves as it starts.
        const std::string counterPack = test::MakePack(
            {{"filelist.txt", Record("counter")},
             {"m.swf", test::ReadFile(std::string(KELO_COUNTER_MOVIES_DIR) + "/counter-one.swf")},
             {"p.jpg", "J"}});
        const auto player =
            Start(BoundPlayer(gameSaved ? counterPack : GamePack()),
                  sessionRuntimeFolder ? QStringList() : QStringList{"XDG_RUNTIME_DIR"});
        QVERIFY(!WaitForWindow(gameSaved ? "counter" : "^Kelo").isEmpty());
        QCOMPARE(UnpackedRuns().size(), 1u);
        if (!sessionRuntimeFolder) {
            QCOMPARE(test::ListFolder(TempFolder()), UnpackedRuns());
            QVERIFY(std::filesystem::is_directory(TempFolder() + UnpackedRuns().front() + "/" +
                                                  kRuntimeFolderName));
        }
        if (gameSaved) {
            const auto saved = [&] {
                const std::string saves = *temp_ / "data/kelo/";
                const auto games = test::ListFolder(saves);
                return games.size() == 1 &&
                       std::filesystem::exists(saves + games.front() + "/saves");
            };
            QVERIFY(QTest::qWaitFor(saved, kWaitMs));
            // The save folder keeps the saves and nothing else of the engine's.
            QCOMPARE(test::ListFolder(*temp_ / "data/kelo/").size(), 1u);
        }
        ::kill(static_cast<pid_t>(player->processId()), signal);
        QVERIFY(Ends(*player));
        QCOMPARE(player->exitCode(), 0);
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
        // A normal run says nothing on the terminal: not the web engine's start-up report, not
        // its routine errors.
        QCOMPARE(player->readAllStandardError(), QByteArray());
        QCOMPARE(player->readAllStandardOutput(), QByteArray());
    }

    // KELO_DEBUG=1 (and --verbose) bring the web engine's reports back. They list the flags the
    // engine started with: the person's own are still there beside the player's.
    void verboseRunsPrintTheEnginesReports_data() {
        QTest::addColumn<bool>("byEnvironment");
        QTest::newRow("KELO_DEBUG=1") << true;
        QTest::newRow("--verbose") << false;
    }
    void verboseRunsPrintTheEnginesReports() {
        QFETCH(bool, byEnvironment);
        if (byEnvironment) {
            qputenv("KELO_DEBUG", "1");
        }
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-features=BackForwardCache");
        const auto restore = qScopeGuard([] {
            qunsetenv("KELO_DEBUG");
            qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        });
        const auto player = Start(BoundPlayer(GamePack()), {}, {},
                                  byEnvironment ? QStringList() : QStringList{"--verbose"});
        QVERIFY(!WaitForWindow("^Kelo").isEmpty());
        ::kill(static_cast<pid_t>(player->processId()), SIGTERM);
        QVERIFY(Ends(*player));
        const QString errors = QString::fromUtf8(player->readAllStandardError());
        QVERIFY(errors.contains("Init Parameters"));
        const QString features =
            QRegularExpression("disable-features (\\S+)").match(errors).captured(1);
        QVERIFY2(features.split(',').contains("BackForwardCache") &&
                     features.split(',').contains("AudioServiceOutOfProcess"),
                 qPrintable(features));
    }

    // What a web page logs stays off the terminal on a normal run, as the engine's own reports
    // do; --verbose brings it back. Here the update sheet's page shows a picture from a file:
    // address, which the engine refuses with a line in the page's console, and then asks the
    // site for another page.
    void pagesConsoleLinesPrintOnlyWhenVerbose_data() {
        QTest::addColumn<bool>("verbose");
        QTest::newRow("a normal run") << false;
        QTest::newRow("--verbose") << true;
    }
    void pagesConsoleLinesPrintOnlyWhenVerbose() {
        QFETCH(bool, verbose);
        test::TTestHttpServer site;
        site.Serve("/shengji.htm", "text/html",
                   "<img src=\"file:///etc/hostname\" onerror=\"fetch('/refused')\">");
        const std::string path = BoundPlayer(GamePack());
        {
            auto player = platform::TFile::Open(path, platform::TFile::TMode::Update);
            const std::string field = SiteField(site.Address().toStdString());
            player.WriteAt(SiteFieldOffset(player), field.data(), field.size());
        }
        const auto player = Start(path, {}, {}, verbose ? QStringList{"--verbose"} : QStringList());
        const QString window = WaitForWindow("^Kelo小游戏 http");
        QVERIFY(!window.isEmpty());
        // The update sheet is the one before the list.
        QCOMPARE(Run("xdotool", {"windowfocus", "--sync", window, "key", "ctrl+shift+Tab"}), 0);
        QVERIFY(QTest::qWaitFor([&] { return site.Count("/refused") == 1; }, kWaitMs));
        ::kill(static_cast<pid_t>(player->processId()), SIGTERM);
        QVERIFY(Ends(*player));
        QCOMPARE(player->exitCode(), 0);
        const QString errors = QString::fromUtf8(player->readAllStandardError());
        if (verbose) {
            QVERIFY2(errors.contains("Not allowed to load local resource: file:///etc/hostname"),
                     qPrintable(errors));
        } else {
            QCOMPARE(errors, QString());
        }
    }

    // Like --licences: what a person asks of the program on a terminal, without a window or a
    // display.
    void helpAndVersionPrintAndEnd() {
        for (const char* option : {"--help", "--version"}) {
            QProcess run;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.remove("DISPLAY");
            run.setProcessEnvironment(environment);
            run.start(QString::fromStdString(BoundPlayer(GamePack())), {option});
            QVERIFY(Ends(run));
            QCOMPARE(run.exitCode(), 0);
            const QByteArray output = run.readAllStandardOutput();
            QVERIFY2(output.contains(option == std::string("--help") ? "Usage:" : "Kelo "),
                     output.constData());
            QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
        }
    }

    // The player speaks its user's language, Chinese for a Chinese locale and English otherwise,
    // in its help and in the box of a damaged player and the line on standard error that says
    // the same; the window's fixed title stays as it is.
    void aDamagedPlayerSaysWhyInTheUsersLanguage_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("damaged");
        QTest::newRow("zh_CN.UTF-8") << "zh_CN.UTF-8" << QStringLiteral("用法：")
                                     << QStringLiteral("这个播放器里的游戏包已损坏，无法游戏。");
        QTest::newRow("C.UTF-8") << "C.UTF-8" << QStringLiteral("Usage: ")
                                 << QStringLiteral(
                                        "The game pack inside this player is damaged and cannot "
                                        "be played.");
    }
    void aDamagedPlayerSaysWhyInTheUsersLanguage() {
        QFETCH(QString, locale);
        QFETCH(QString, help);
        QFETCH(QString, damaged);
        const QByteArray before = qgetenv("LC_ALL");
        qputenv("LC_ALL", locale.toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("LC_ALL", before); });
        QProcess run;
        run.start(QString::fromStdString(BoundPlayer(GamePack())), {"--help"});
        QVERIFY(Ends(run));
        QVERIFY2(QString::fromUtf8(run.readAllStandardOutput()).startsWith(help),
                 qPrintable(locale));
        const std::string pack = GamePack();
        const auto process = Start(BoundPlayer(pack.substr(0, pack.size() - 1)));
        EndsWithOneBoxLeavingNothing(*process, "kelo: " + damaged);
    }

    // The site kelo-pack bind --site records in the bound player is the window's: its caption
    // shows it (the window takes every use of the site from one setting, which the window
    // suites check).
    void theSiteRecordedInThePlayerIsTheWindows() {
        const std::string path = BoundPlayer(GamePack());
        {
            auto player = platform::TFile::Open(path, platform::TFile::TMode::Update);
            const std::string field = SiteField("http://127.0.0.1:47999/kelo/");
            player.WriteAt(SiteFieldOffset(player), field.data(), field.size());
        }
        const auto player = Start(path);
        QVERIFY(!WaitForWindow("^Kelo.* http://127\\.0\\.0\\.1:47999/kelo$").isEmpty());
        ::kill(static_cast<pid_t>(player->processId()), SIGTERM);
        QVERIFY(Ends(*player));
    }

    // The title kelo-pack bind --title records is the running player's own: its window's
    // caption, and the caption of the one box a damaged copy of it shows.
    void theTitleBoundIntoThePlayerIsItsOwn() {
        const std::string pack = *temp_ / "games.pak";
        test::WriteFile(pack,
                        test::MakePack({{"filelist.txt", Record("a") + Record("b")},
                                        {"m.swf", test::Fws(test::MovieBody())},
                                        {"p.jpg", test::EncodeJpeg(test::Pattern(120, 70))}}));
        const std::string path = *temp_ / "星星";
        QCOMPARE(Run(KELO_PACK_PATH, {"bind", KELO_PLAYER_PATH, QString::fromStdString(pack), "-o",
                                      QString::fromStdString(path), "--quiet", "--title",
                                      "星星游戏", "--site", "http://127.0.0.1:47999"}),
                 0);
        const auto player = Start(path);
        QVERIFY(!WaitForWindow("^星星游戏 http://127\\.0\\.0\\.1:47999$").isEmpty());
        ::kill(static_cast<pid_t>(player->processId()), SIGTERM);
        QVERIFY(Ends(*player));

        // A download cut short by its last byte, in a file of its own: the system refuses to
        // change a file while a process runs it, and the one that ran may still be held so for a
        // moment after the player has ended (once, under the load of the parallel suites).
        const std::filesystem::path download = std::filesystem::path(*temp_ / "download") / "星星";
        std::filesystem::create_directory(download.parent_path());
        std::filesystem::copy_file(path, download);
        std::filesystem::resize_file(download, std::filesystem::file_size(download) - 1);
        const auto damaged = Start(download.string());
        EndsWithOneBoxLeavingNothing(*damaged, "cut short", QStringLiteral("星星游戏"));
    }

    // The unpacking runs before the event loop that reads the signals' pipe: a signal there
    // stops it at its next step, not once it is done.
    void terminationSignalsStopTheUnpackingAtOnce_data() {
        terminationSignalsEndItAsTheCloseButtonDoes_data();
    }
    void terminationSignalsStopTheUnpackingAtOnce() {
        QFETCH(int, signal);
        // About 200 MB in a few large entries, made here and taken away with the test's folder.
        std::vector<std::pair<std::string, std::string>> files{
            {"filelist.txt", Record("a") + Record("b")}};
        for (const char* name : {"m.swf", "p.jpg", "n.swf", "q.jpg"}) {
            files.emplace_back(name, std::string(50 << 20, 'F'));
        }
        const auto player = Start(BoundPlayer(test::MakePack(files)));

        // Polled without a pause: the whole unpacking takes well under a second here.
        const auto packInRunFolder = [&] {
            for (const std::string& name : test::ListFolder(TempFolder())) {
                if (std::filesystem::exists(TempFolder() + name + "/" + kPackFileName)) {
                    return true;
                }
            }
            return false;
        };
        QElapsedTimer waited;
        waited.start();
        while (!packInRunFolder() && !waited.hasExpired(kWaitMs)) {
        }
        QVERIFY(packInRunFolder());
        ::kill(static_cast<pid_t>(player->processId()), signal);
        QElapsedTimer ending;
        ending.start();
        QVERIFY(player->waitForFinished(kWaitMs));
        const qint64 endedMs = ending.elapsed();
        qInfo("ended %lld ms after the signal", static_cast<long long>(endedMs));
        QVERIFY2(endedMs < 5000, qPrintable(QString::number(endedMs)));
        // Ended by the signal itself, as a program that does not catch it ends, with no box.
        QCOMPARE(player->exitStatus(), QProcess::CrashExit);
        QCOMPARE(player->exitCode(), signal);
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

    void aStartTakesAwayOnlyWhatKilledRunsLeft() {
        const std::string player = BoundPlayer(GamePack());
        const auto killed = Start(player);
        QTRY_COMPARE_WITH_TIMEOUT(UnpackedRuns().size(), 1u, kWaitMs);
        const std::string killedRun = UnpackedRuns().front();
        const auto live = Start(player);
        QTRY_COMPARE_WITH_TIMEOUT(UnpackedRuns().size(), 2u, kWaitMs);
        killed->kill();  // SIGKILL: no chance to clean up
        QVERIFY(killed->waitForFinished(kWaitMs));
        QVERIFY(std::filesystem::exists(TempFolder() + killedRun));
        // Someone else's folder with a run folder's name, but no marker of a run.
        std::filesystem::create_directory(TempFolder() + "20260101000");
        test::WriteFile(TempFolder() + "20260101000/keep", "x");

        const auto next = Start(player);
        QTRY_COMPARE_WITH_TIMEOUT(UnpackedRuns().size(), 2u, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!std::filesystem::exists(TempFolder() + killedRun), kWaitMs);
        QCOMPARE(test::ListFolder(TempFolder() + "20260101000"), std::vector<std::string>{"keep"});

        for (QProcess* running : {live.get(), next.get()}) {
            ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
            QVERIFY(Ends(*running));
        }
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{"20260101000"});
    }

    // Whatever stops a start, the person sees one box saying why, no window, and the program
    // ends with a failure and leaves nothing in the temporary folder.
    void aStartThatFailsShowsOneBoxAndLeavesNothing_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("logged");
        QTest::newRow("a player with no pack") << "unbound"
                                               << "kelo: ";
        QTest::newRow("a full temporary folder") << "full"
                                                 << "No space left";
        QTest::newRow("a temporary folder without inodes") << "inodes"
                                                           << "No space left";
        QTest::newRow("a read-only temporary folder") << "read-only"
                                                      << "Read-only file system";
        QTest::newRow("a missing temporary folder") << "missing"
                                                    << "No such file or directory";
        // A damaged download: the player cut at several points of its pack, or one byte of it
        // flipped. The pack is its files' data, its directory, then the end mark.
        const std::int64_t dataSize =
            static_cast<std::int64_t>(GamePack().size()) - kDirectoryFromEnd;
        const std::int64_t packSize = dataSize + kDirectoryFromEnd;
        const struct {
            const char* what;
            const char* kind;
            std::int64_t at;
            const char* logged;
        } damages[] = {
            {"cut where its pack begins", "cut", 0, "0 bytes long"},
            {"cut after one byte of its pack", "cut", 1, "too short for its trailer"},
            {"cut inside the catalogue", "cut", 9, "cut short"},
            {"cut before the directory", "cut", dataSize, "cut short"},
            {"cut inside the directory", "cut", dataSize + 3000, "cut short"},
            {"cut before its last byte", "cut", packSize - 1, "cut short"},
            {"a flipped byte in a file's place", "flip", dataSize + 104 + 3,
             "run past the end of the pack"},
            {"a flipped byte in the catalogue's name", "flip", dataSize + 1, "no catalogue"},
            {"a flipped byte in the catalogue", "flip", 1, "position 4"},
            {"a flipped byte in the end mark", "flip", packSize - 1, "cut short"},
        };
        for (const auto& damage : damages) {
            QTest::newRow(damage.what)
                << QStringLiteral("%1:%2").arg(damage.kind).arg(damage.at) << damage.logged;
        }
        QTest::newRow("a catalogue of no game") << "no game"
                                                << "lists no game";
        // The web engine refuses the administrator with its sandbox on, and would end the
        // player without a word.
        QTest::newRow("root with the engine's sandbox on") << "root"
                                                           << "does not run as root";
        QTest::newRow("a catalogue naming ../")
            << "../m.swf"
            << "its movie \"../m.swf\" is not a plain file name";
        QTest::newRow("a catalogue naming an absolute path")
            << "/etc/passwd"
            << "its movie \"/etc/passwd\" is not a plain file name";
        QTest::newRow("a catalogue naming /proc/self/pagemap")
            << "/proc/self/pagemap"
            << "its movie \"/proc/self/pagemap\" is not a plain file name";
        QTest::newRow("a catalogue naming a file the pack lacks")
            << "other.swf"
            << "its movie \"other.swf\" is not a file of this pack";
    }
    void aStartThatFailsShowsOneBoxAndLeavesNothing() {
        QFETCH(QString, kind);
        QFETCH(QString, logged);
        std::string player = BoundPlayer(GamePack());
        std::string tempFolder = TempFolder();
        QStringList unset;
        const QString mountPoint = QString::fromStdString(TempFolder());
        bool mounted = false;
        const auto unmount = qScopeGuard([&] {
            if (mounted) {
                Run("umount", {mountPoint});
            }
        });
        const auto mount = [&](const QString& options) {
            mounted = Run("mount", {"-t", "tmpfs", "-o", options, "tmpfs", mountPoint}) == 0;
            return mounted;
        };
        if (kind == "unbound") {
            player = KELO_PLAYER_PATH;
        } else if (kind == "full") {
            // A temporary folder of 1 MiB for a pack of 2 MiB. (What the box then says is
            // tested with the message on its own.)
            if (!mount("size=1m")) {
                QSKIP("no tmpfs can be mounted here; the message is tested on its own");
            }
            player = BoundPlayer(test::MakePack({{"filelist.txt", Record("a") + Record("b")},
                                                 {"m.swf", std::string(2 << 20, 'F')},
                                                 {"p.jpg", "J"}}));
        } else if (kind == "inodes") {
            // Room for the run folder, none for anything in it.
            if (!mount("size=1m,nr_inodes=2")) {
                QSKIP("no tmpfs can be mounted here");
            }
        } else if (kind == "read-only") {
            // A read-only file system: permissions would not stop root.
            if (!mount("ro,size=1m")) {
                QSKIP("no tmpfs can be mounted here");
            }
        } else if (kind == "missing") {
            tempFolder = *temp_ / "missing/";
        } else if (kind.startsWith("cut:")) {
            player = BoundPlayer(GamePack().substr(0, kind.mid(4).toULongLong()));
        } else if (kind.startsWith("flip:")) {
            std::string pack = GamePack();
            pack.at(kind.mid(5).toULongLong()) ^= 0x01;
            player = BoundPlayer(pack);
        } else if (kind == "no game") {
            player = BoundPlayer(test::MakePack(
                {{"filelist.txt", std::string(kRecordSeparator) + std::string(kRecordSeparator)},
                 {"m.swf", "FWS"}}));
        } else if (kind == "root") {
            if (!WebEngineRefusesToStart(platform::IsAdministrator(), std::nullopt, std::nullopt)) {
                QSKIP("only the administrator meets the engine's refusal");
            }
            // Without a session's runtime folder too, where Qt would make one of its own in the
            // temporary folder.
            unset = {"QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS",
                     "XDG_RUNTIME_DIR"};
        } else {
            player = BoundPlayer(GamePack(kind.toStdString()));
        }
        const auto process = Start(player, unset, tempFolder);
        EndsWithOneBoxLeavingNothing(*process, logged);
        QVERIFY(!std::filesystem::exists(*temp_ / "missing"));
    }

    // A pack, or a bound player, named on the command line plays as a bound player plays its
    // own: the same run folder, unpacked the same way, and nothing left when it ends.
    void aPackNamedOnTheCommandLinePlays_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the demo pack") << "demo";
        QTest::newRow("a bound player") << "bound";
        QTest::newRow("a name with spaces, Chinese and a leading -, after --") << "odd name";
    }
    void aPackNamedOnTheCommandLinePlays() {
        QFETCH(QString, kind);
        std::string pack = GamePack();
        std::vector<std::string> movies{"m.swf"};
        std::string file = *temp_ / "games.pak";
        QStringList arguments;
        if (kind == "demo") {
#ifdef KELO_DEMO_DIR
            file = std::string(KELO_DEMO_DIR) + "/games.pak";
            pack = test::ReadFile(file);
            movies = {"breakout.swf", "memory.swf", "snake.swf"};
#else
            QSKIP("the demo games are not built");
#endif
        } else if (kind == "bound") {
            file = BoundPlayer(pack);
        } else {
            file = *temp_ / "-my games 游戏.pak";
            arguments << "--";
        }
        if (kind == "odd name") {
            test::WriteFile(file, pack);
        }
        arguments << QString::fromStdString(file);
        const auto player = Start(KELO_PLAYER_PATH, {}, {}, arguments);
        // The list's caption: the title and the site, no game's name.
        QVERIFY(!WaitForWindow("^Kelo小游戏 http").isEmpty());
        QCOMPARE(UnpackedRuns().size(), 1u);
        const std::string run = TempFolder() + UnpackedRuns().front() + "/";
        QCOMPARE(test::ReadFile(run + kPackFileName), pack);
        for (const std::string& movie : movies) {
            QVERIFY2(std::filesystem::exists(run + movie), movie.c_str());
        }
        ::kill(static_cast<pid_t>(player->processId()), SIGTERM);
        QVERIFY(Ends(*player));
        QCOMPARE(player->exitCode(), 0);
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

    // One movie plays as a pack of that one game would: at once, its file's name in the
    // caption. This one saves as it starts, which shows it really runs.
    void aMovieNamedOnTheCommandLinePlaysAtOnce() {
        const std::string movie = *temp_ / "计数 counter.swf";
        test::WriteFile(movie,
                        test::ReadFile(std::string(KELO_COUNTER_MOVIES_DIR) + "/counter-one.swf"));
        const auto player = Start(KELO_PLAYER_PATH, {}, {}, {QString::fromStdString(movie)});
        QVERIFY(!WaitForWindow("^Kelo小游戏 - 计数 counter\\.swf$").isEmpty());
        const auto saved = [&] {
            const std::string saves = *temp_ / "data/kelo/";
            const auto games = test::ListFolder(saves);
            return games.size() == 1 && std::filesystem::exists(saves + games.front() + "/saves");
        };
        QVERIFY(QTest::qWaitFor(saved, kWaitMs));
        const std::vector<std::string> runs = test::ListFolder(TempFolder());
        QCOMPARE(runs.size(), 1u);
        QVERIFY(std::filesystem::exists(TempFolder() + runs.front() + "/计数 counter.swf"));
        ::kill(static_cast<pid_t>(player->processId()), SIGTERM);
        QVERIFY(Ends(*player));
        QCOMPARE(player->exitCode(), 0);
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

    // A file that cannot be played fails as a damaged player does: one box, no window, a
    // failure, nothing left.
    void aFileThatCannotBePlayedShowsOneBoxAndLeavesNothing_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("logged");
        const std::string pack = GamePack();
        const QByteArray cut = QByteArray::fromStdString(pack.substr(0, pack.size() / 2));
        QTest::newRow("missing") << "missing.pak" << QByteArray() << "No such file";
        QTest::newRow("empty") << "empty.pak" << QByteArray("") << "too short";
        QTest::newRow("a text file")
            << "notes.txt" << QByteArray("some notes\n") << "no pack at all";
        QTest::newRow("a program that is no player")
            << "tool" << QByteArray::fromStdString(test::ReadFile("/bin/true")) << "no Kelo player";
        QTest::newRow("a catalogue naming ../")
            << "hostile.pak" << QByteArray::fromStdString(GamePack("../m.swf"))
            << "is not a plain file name";
        QTest::newRow("a pack cut short") << "cut.pak" << cut << "cut short";
        QTest::newRow("a .swf that is no movie")
            << "game.swf" << QByteArray("<html>not a movie</html>") << "not a Flash movie";
        QTest::newRow("a pack named .swf")
            << "games.swf" << QByteArray::fromStdString(pack) << "not a Flash movie";
        QTest::newRow("a folder") << "folder.pak" << QByteArray("/") << "not a regular file";
    }
    void aFileThatCannotBePlayedShowsOneBoxAndLeavesNothing() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, logged);
        const std::string path = *temp_ / name.toStdString();
        if (bytes == "/") {
            std::filesystem::create_directory(path);
        } else if (!bytes.isNull()) {
            test::WriteFile(path, bytes.toStdString());
        }
        const auto process = Start(KELO_PLAYER_PATH, {}, {}, {QString::fromStdString(path)});
        EndsWithOneBoxLeavingNothing(*process, logged);
    }

    // A mistyped option is told on the terminal, with the usage; no window, no run folder.
    void aCommandLineItCannotTakePrintsTheUsage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("an unknown option") << QStringList{"--foo"} << "unknown option --foo";
        QTest::newRow("a file's name with a leading -") << QStringList{"-x.pak"} << "after --";
        QTest::newRow("two files") << QStringList{"a.pak", "b.swf"} << "one file at a time";
    }
    void aCommandLineItCannotTakePrintsTheUsage() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const auto process = Start(KELO_PLAYER_PATH, {}, {}, arguments);
        QVERIFY(Ends(*process));
        QCOMPARE(process->exitCode(), 2);
        const QString errors = QString::fromUtf8(process->readAllStandardError());
        QVERIFY2(errors.contains(says) && errors.contains("Usage:") &&
                     errors.contains("[PACK.pak | MOVIE.swf]"),
                 qPrintable(errors));
        QCOMPARE(process->readAllStandardOutput(), QByteArray());
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

    // kelo-pack's check mode given arguments it cannot take ends as a mistyped option does,
    // before anything starts, rather than aborting on a number it cannot read.
    void badCheckArgumentsPrintTheReasonAndTheUsage_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("an offset in words")
            << QStringList{"games.pak", "zero", "5"} << "the offset 'zero'";
        QTest::newRow("seconds beyond any int")
            << QStringList{"games.pak", "0", "99999999999"} << "the seconds '99999999999'";
        QTest::newRow("an unknown picture kind")
            << QStringList{"games.pak", "0", "5", "shots", "gif"} << "picture kind 'gif'";
        QTest::newRow("too few") << QStringList{"games.pak"} << "takes 3 to 6 arguments";
    }
    void badCheckArgumentsPrintTheReasonAndTheUsage() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const auto process =
            Start(KELO_PLAYER_PATH, {}, {}, QStringList{kCheckGamesOption} + arguments);
        QVERIFY(Ends(*process));
        QCOMPARE(process->exitCode(), 2);
        const QString errors = QString::fromUtf8(process->readAllStandardError());
        QVERIFY2(errors.startsWith("kelo: ") && errors.contains(says) &&
                     errors.contains(QStringLiteral("Usage: %1 %2 SOURCE OFFSET SECONDS")
                                         .arg(KELO_PLAYER_PATH, kCheckGamesOption)),
                 qPrintable(errors));
        QCOMPARE(process->readAllStandardOutput(), QByteArray());
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

    // Without a display Qt would abort with advice about reinstalling: one plain line instead.
    void noDisplayIsOneLineAndAFailure() {
        const auto process =
            Start(BoundPlayer(GamePack()), {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
        QVERIFY(Ends(*process));
        QCOMPARE(process->exitCode(), 1);
        const QString errors = QString::fromUtf8(process->readAllStandardError());
        QCOMPARE(errors.count('\n'), 1);
        QVERIFY2(errors.contains("a graphical display is needed"), qPrintable(errors));
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }

    // Without HOME, Qt's home is the root folder; the player takes the user's home from the
    // user database instead, so saves never land in /.local/share.
    void noHomeKeepsSavesOutOfTheRootFolder() {
        const bool rootSavesBefore = std::filesystem::exists("/.local/share/kelo");
        const auto player = Start(BoundPlayer(GamePack()), {"HOME", "XDG_DATA_HOME"});
        QVERIFY(!WaitForWindow("^Kelo小游戏 ").isEmpty());
        QVERIFY(rootSavesBefore || !std::filesystem::exists("/.local/share/kelo"));
        const auto home = platform::UserHomeFromPasswordDatabase();
        QVERIFY(home.has_value());
        QVERIFY(std::filesystem::is_directory(*home + "/.local/share/kelo"));
        ::kill(static_cast<pid_t>(player->processId()), SIGTERM);
        QVERIFY(Ends(*player));
        QCOMPARE(player->exitCode(), 0);
        QCOMPARE(test::ListFolder(TempFolder()), std::vector<std::string>{});
    }
};

QTEST_MAIN(TProgramTest)
#include "program_test.moc"
