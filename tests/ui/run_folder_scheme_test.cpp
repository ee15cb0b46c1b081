// What the player page may read: the bundled player files and plain file names inside the run
// folder, nothing else. Checked on the handler directly and through a real page, whose URL
// parser has its own ideas about "..".

#include <sys/stat.h>

#include <QCryptographicHash>
#include <QEventLoop>
#include <QIODevice>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <filesystem>

#include "tests/support/test_files.h"
#include "tests/ui/probe_log.h"
#include "ui/flash_host.h"
#include "ui/run_folder_scheme.h"

using kelo::test::ReadFile;
using kelo::test::TempFolder;
using kelo::test::WriteFile;
using kelo::ui::RunFolderFileUrl;
using kelo::ui::TRunFolderSchemeHandler;

namespace {

constexpr char kGame[] = "game.swf";
constexpr char kGameBytes[] = "the game's bytes";
// GBK "\x95\x5c" is one character whose second byte is '\': a name, not a path.
const std::string kGbkName = "\x95\x5c.swf";

/// A run folder with a game, a GBK-named file, a subfolder, a FIFO and links; beside it a
/// secret the page must never read.
struct TFolders {
    TempFolder base;
    std::string runFolder = base / "run/";
    std::string secret = base / "secret.txt";

    TFolders() {
        namespace fs = std::filesystem;
        fs::create_directory(runFolder);
        WriteFile(secret, "secret");
        WriteFile(runFolder + kGame, kGameBytes);
        WriteFile(runFolder + kGbkName, "gbk");
        fs::create_directory(runFolder + "sub");
        WriteFile(runFolder + "sub/inner.swf", "inner");
        ::mkfifo((runFolder + "fifo").c_str(), 0600);
        fs::create_symlink(secret, runFolder + "link-out.txt");
        fs::create_symlink(runFolder + kGame, runFolder + "link-in.swf");
        fs::create_symlink(base.Path(), runFolder + "link-dir");
    }
};

QByteArray ReadAll(std::unique_ptr<QIODevice> device) {
    return device ? device->readAll() : QByteArray();
}

/// What the page of `host` reads at `url`, as text, or "refused".
QString ReadInPage(kelo::ui::TFlashHost& host, const QString& url) {
    QVariant result;
    bool answered = false;
    host.Page()->runJavaScript(
        QStringLiteral("(() => { const request = new XMLHttpRequest();"
                       " try { request.open('GET', '%1', false); request.send(); }"
                       " catch (error) { return 'refused'; }"
                       " return request.status === 200 ? request.responseText : 'refused'; })()")
            .arg(url),
        [&](const QVariant& value) {
            result = value;
            answered = true;
        });
    if (!QTest::qWaitFor([&] { return answered; }, 30000)) {
        qWarning("the page did not answer");
    }
    return result.toString();
}

/// How many of this process's open files are the file at `path`.
int OpenCopiesOf(const std::string& path) {
    namespace fs = std::filesystem;
    int count = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
        if (fs::read_symlink(entry.path(), error) == path) {
            ++count;
        }
    }
    return count;
}

}  // namespace

class RunFolderSchemeTest : public QObject {
    Q_OBJECT

  private slots:
    void open_servesOnlyPlainNamesInTheRunFolder_andPlayerFiles_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("served");
        QTest::newRow("a game") << "kelo://app/run/game.swf" << true;
        QTest::newRow("a GBK name with a '\\' byte")
            << RunFolderFileUrl(kGbkName).toString(QUrl::FullyEncoded) << true;
        QTest::newRow("a query is ignored") << "kelo://app/run/game.swf?nocache=1" << true;
        QTest::newRow("the player page") << "kelo://app/player/index.html" << true;
        QTest::newRow("the runtime") << "kelo://app/player/ruffle.js" << true;
        QTest::newRow("missing") << "kelo://app/run/missing.swf" << false;
        QTest::newRow("empty name") << "kelo://app/run/" << false;
        QTest::newRow("..") << "kelo://app/run/%2E%2E" << false;
        QTest::newRow("../ encoded") << "kelo://app/run/..%2Fsecret.txt" << false;
        QTest::newRow("absolute path") << "kelo://app/run/%2Fetc%2Fpasswd" << false;
        QTest::newRow("backslash") << "kelo://app/run/..%5Csecret.txt" << false;
        QTest::newRow("NUL") << "kelo://app/run/game.swf%00.txt" << false;
        QTest::newRow("into a subfolder") << "kelo://app/run/sub/inner.swf" << false;
        QTest::newRow("subfolder, encoded") << "kelo://app/run/sub%2Finner.swf" << false;
        QTest::newRow("a folder") << "kelo://app/run/sub" << false;
        QTest::newRow("a FIFO") << "kelo://app/run/fifo" << false;
        QTest::newRow("link to a file outside") << "kelo://app/run/link-out.txt" << false;
        QTest::newRow("link to a file inside") << "kelo://app/run/link-in.swf" << false;
        QTest::newRow("through a link to a folder")
            << "kelo://app/run/link-dir%2Fsecret.txt" << false;
        QTest::newRow("other area") << "kelo://app/secret.txt" << false;
        QTest::newRow("other host") << "kelo://other/run/game.swf" << false;
        QTest::newRow("player file that is not there") << "kelo://app/player/x.js" << false;
        QTest::newRow("player file through ..") << "kelo://app/player/..%2Frun%2Fgame.swf" << false;
        QTest::newRow("other scheme") << "file:///etc/passwd" << false;
    }

    void open_servesOnlyPlainNamesInTheRunFolder_andPlayerFiles() {
        QFETCH(QString, url);
        QFETCH(bool, served);
        TFolders folders;
        TRunFolderSchemeHandler handler(folders.runFolder);

        const std::unique_ptr<QIODevice> device = handler.Open(QUrl(url, QUrl::StrictMode));

        QCOMPARE(device != nullptr, served);
    }

    void open_readsTheFilesBytes() {
        TFolders folders;
        TRunFolderSchemeHandler handler(folders.runFolder);

        QCOMPARE(ReadAll(handler.Open(RunFolderFileUrl(kGame))), QByteArray(kGameBytes));
        QVERIFY(ReadAll(handler.Open(QUrl("kelo://app/player/index.html"))).contains("<html"));
    }

    // What is read on the window's thread ends where the file ended when it was opened: a file
    // that grows meanwhile (or one that reports a size it does not keep) cannot hold it up.
    void open_readsNoMoreThanTheSizeTheFileHadWhenOpened() {
        TFolders folders;
        TRunFolderSchemeHandler handler(folders.runFolder);
        std::unique_ptr<QIODevice> device = handler.Open(RunFolderFileUrl(kGame));
        QVERIFY(device != nullptr);
        WriteFile(folders.runFolder + kGame, std::string(kGameBytes) + std::string(1 << 20, 'x'));
        QCOMPARE(ReadAll(std::move(device)), QByteArray(kGameBytes));
    }

    // A movie is played under a key made from its bytes, which the handler reads as it serves
    // them: a name it refuses is not read at all and keeps its plain run-folder address.
    void gameUrl_keysAServedMovieByItsBytes_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("a game") << QByteArray(kGame) << QByteArray(kGameBytes);
        QTest::newRow("a GBK name") << QByteArray::fromStdString(kGbkName) << QByteArray("gbk");
        QTest::newRow("missing") << QByteArray("missing.swf") << QByteArray();
        QTest::newRow("..") << QByteArray("../secret.txt") << QByteArray();
        QTest::newRow("a path") << QByteArray("sub/inner.swf") << QByteArray();
        QTest::newRow("a link to a game") << QByteArray("link-in.swf") << QByteArray();
        QTest::newRow("a FIFO") << QByteArray("fifo") << QByteArray();
    }

    void gameUrl_keysAServedMovieByItsBytes() {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bytes);
        TFolders folders;
        const TRunFolderSchemeHandler handler(folders.runFolder);

        const QUrl url = handler.GameUrl(name.toStdString());

        if (bytes.isEmpty()) {
            QCOMPARE(url, RunFolderFileUrl(name.toStdString()));
            QVERIFY(handler.Open(url) == nullptr);
        } else {
            QCOMPARE(url, kelo::ui::GameFileUrl(
                              QCryptographicHash::hash(bytes, QCryptographicHash::Sha256),
                              name.toStdString()));
            QCOMPARE(ReadAll(handler.Open(url)), bytes);
        }
    }

    void thePage_readsOnlyWhatTheHandlerServes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("a game") << "kelo://app/run/game.swf" << kGameBytes;
        QTest::newRow("../ in the path") << "kelo://app/run/../../secret.txt"
                                         << "refused";
        QTest::newRow("%2E%2E in the path") << "kelo://app/run/%2E%2E/%2E%2E/secret.txt"
                                            << "refused";
        QTest::newRow("encoded ../") << "kelo://app/run/..%2F..%2Fsecret.txt"
                                     << "refused";
        QTest::newRow("absolute path") << "kelo://app/run/%2Fetc%2Fpasswd"
                                       << "refused";
        QTest::newRow("link outside") << "kelo://app/run/link-out.txt"
                                      << "refused";
        QTest::newRow("local file") << "file:///etc/passwd"
                                    << "refused";
    }

    void thePage_readsOnlyWhatTheHandlerServes() {
        QFETCH(QString, url);
        QFETCH(QString, outcome);
        TFolders folders;
        kelo::ui::TFlashHost host(folders.runFolder);
        host.Start();
        QVERIFY(
            QTest::qWaitFor([&] { return host.IsRuntimeReady(); }, kelo::test::TProbeLog::kWaitMs));

        QCOMPARE(ReadInPage(host, url), outcome);
    }

    // The player's own files are served until a game's file is first asked for, and never
    // again: a movie, which exists only once its own file has been read, cannot have them
    // under any address. The run folder's files stay served.
    void thePlayersOwnFilesCloseOnceAGamesFileIsAskedFor() {
        TFolders folders;
        kelo::ui::TFlashHost host(folders.runFolder);
        host.Start();
        QVERIFY(
            QTest::qWaitFor([&] { return host.IsRuntimeReady(); }, kelo::test::TProbeLog::kWaitMs));
        QVERIFY(ReadInPage(host, "kelo://app/player/setup.js").contains("use strict"));

        QCOMPARE(ReadInPage(host, "kelo://app/run/game.swf"), QString(kGameBytes));
        for (const char* url : {"kelo://app/player/setup.js", "kelo://app/player/index.html",
                                "kelo://app/player/ruffle.js"}) {
            QCOMPARE(ReadInPage(host, url), QString("refused"));
        }
        QCOMPARE(ReadInPage(host, "kelo://app/run/game.swf"), QString(kGameBytes));
    }

    // A movie that asks for one large file thousands of times in one frame once held a file open
    // for each, until the program had no descriptor left and the next click ended it. The files
    // read at once stay few, the loads that cannot wait fail as the movie sees a failed load,
    // every load ends, and the page goes on serving.
    void aLoadFloodKeepsFewFilesOpen_andRefusesWhatCannotWait() {
        constexpr int kFloodLoads = 300;  // as tests/movies/CMakeLists.txt builds flood.swf
        TFolders folders;
        WriteFile(folders.runFolder + "flood.swf",
                  ReadFile(std::string(KELO_COUNTER_MOVIES_DIR) + "/flood.swf"));
        const std::string big = folders.runFolder + "big.bin";
        WriteFile(big, "");
        std::filesystem::resize_file(big, 64 << 10);
        kelo::ui::TFlashHost host(folders.runFolder,
                                  kelo::ui::TFlashHost::TOptions{.allowScriptAccess = true});
        kelo::test::TProbeLog log;
        log.Listen(&host);
        host.resize(200, 200);
        host.show();  // a page out of sight draws no frame, and the movie's first asks
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        host.Start();
        QVERIFY(
            QTest::qWaitFor([&] { return host.IsRuntimeReady(); }, kelo::test::TProbeLog::kWaitMs));

        host.PutMovie("flood.swf");
        // Waited for in an event loop of its own, which hands the web engine each of its tasks at
        // once: hundreds of loads, each going through this thread a few times, would take
        // minutes through the pauses of QTest::qWaitFor.
        int mostOpen = 0;
        QEventLoop loop;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout,
                [&] { mostOpen = std::max(mostOpen, OpenCopiesOf(big)); });
        connect(&host, &kelo::ui::TFlashHost::ConsoleMessage, &loop, [&](const QString& line) {
            if (line.startsWith("flood ")) {
                loop.quit();
            }
        });
        QTimer::singleShot(240000, &loop, &QEventLoop::quit);  // within the test function's limit
        sampler.start(5);
        loop.exec();
        sampler.stop();
        const bool ended = log.Count("flood .*") > 0;
        QVERIFY2(ended, qPrintable(log.Lines().join('\n')));
        QVERIFY2(mostOpen <= kelo::ui::kMaxOpenLoads, qPrintable(QString::number(mostOpen)));
        const QStringList counts = log.Lines().filter("flood ").first().split(' ');
        QCOMPARE(counts.size(), 5);
        const int loaded = counts[2].toInt();
        const int failed = counts[4].toInt();
        QCOMPARE(loaded + failed, kFloodLoads);
        // All asked for in one frame, far more than may wait: those let in arrive, and the rest
        // are refused rather than held. Whether any must be refused depends on how fast the
        // engine hands the requests over, which a loaded machine slows: the count is only shown.
        QVERIFY2(loaded >= kelo::ui::kMaxOpenLoads + kelo::ui::kMaxWaitingLoads,
                 qPrintable(QString::number(loaded)));
        qInfo("%d of the flood's loads arrived, %d were refused", loaded, failed);
        QTRY_COMPARE_WITH_TIMEOUT(OpenCopiesOf(big), 0, 30000);
        QCOMPARE(ReadInPage(host, "kelo://app/run/game.swf"), QString(kGameBytes));
    }
};

QTEST_MAIN(RunFolderSchemeTest)
#include "run_folder_scheme_test.moc"
