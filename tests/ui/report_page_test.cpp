// kelo-pack make, from a folder of movies to a player and its report, and the report's page as
// a browser shows it.
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <filesystem>
#include <optional>

#include "tests/support/test_files.h"

using namespace kelo;

namespace {

// Each run plays every game twice (for its picture, then in the check), a player start each
// time: minutes on a loaded machine under the sanitizers.
constexpr int kMakeMs = 900000;

struct TRun {
    int status = -1;
    QString output;
};

/// Runs `program` with `arguments` to its end, standard error into its output.
TRun RunToEnd(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kMakeMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, QString::fromUtf8(process.readAll())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

}  // namespace

class TReportPageTest : public QObject {
    Q_OBJECT

  private:
    std::optional<test::TempFolder> temp_;

    std::string Games() const { return *temp_ / "games"; }

    void Copy(const std::string& from, const std::string& name) {
        test::WriteFile(Games() + "/" + name, test::ReadFile(from));
    }

  private slots:
    void initTestCase() {
        temp_.emplace();
        std::filesystem::create_directory(Games());
        std::filesystem::create_directory(*temp_ / "out");
        const std::string demo = std::string(KELO_DEMO_DIR) + "/";
        const std::string movies = std::string(KELO_COUNTER_MOVIES_DIR) + "/";
        Copy(demo + "snake.swf", "贪吃蛇.swf");
        Copy(demo + "snake.jpg", "贪吃蛇.jpg");
        // A portal game that fetches its adverts from the network, which fails offline.
        Copy(movies + "sponsor.swf", "ads.swf");
        Copy(movies + "waiter.swf", "waiter.swf");
        Copy(movies + "loading.swf", "loading.swf");
    }

    // A folder whose games all play, some with warnings: the player and its report are made
    // and the exit status is 0. On a terminal the game and the step under way are shown.
    void aFolderOfPlayingGamesMakesAPlayerWithProgressOnATerminal() {
        const QString command = QStringLiteral("%1 make %2 --seconds 4 -o %3")
                                    .arg(KELO_PACK_PATH, QString::fromStdString(Games()),
                                         QString::fromStdString(*temp_ / "out/player"));
        const TRun run = RunToEnd("script", {"-qec", command, "/dev/null"});
        QVERIFY2(run.status == 0, qPrintable(run.output));
        for (const char* expected :
             {"game 1 of 4 \"ads\": taking its picture from its screen (4 seconds)",
              "game 3 of 4 \"waiter\": playing it for 4 seconds",
              // Whether its screen moved in the time depends on when its intros gave up.
              "play: game \"ads\": ",
              "reaches the network: 127.0.0.1 (an advert?); plays "
              "offline",
              "play: game \"waiter\": waits for a click or a key", "report: "}) {
            QVERIFY2(run.output.contains(QString::fromUtf8(expected)),
                     qPrintable(QString::fromUtf8(expected) + "\n" + run.output));
        }
        QVERIFY(std::filesystem::exists(Games() + "/games.manifest"));
        QVERIFY(std::filesystem::exists(*temp_ / "out/player-report/index.html"));
    }

    // With a game that throws and one whose movie is broken, the player carries the others and
    // the exit status is 1; the report shows every game with its pictures and verdict.
    void theReportShowsEveryGameWithItsPicturesAndVerdict() {
        Copy(std::string(KELO_COUNTER_MOVIES_DIR) + "/thrower.swf", "thrower.swf");
        test::WriteFile(Games() + "/broken.swf", std::string("CWS\x0a\x40\x00\x00\x00garbage", 15));
        std::filesystem::remove(Games() + "/games.manifest");
        const TRun run =
            RunToEnd(KELO_PACK_PATH, {"make", QString::fromStdString(Games()), "--seconds", "4",
                                      "-o", QString::fromStdString(*temp_ / "out/player")});
        QVERIFY2(run.status == 1, qPrintable(run.output));
        QVERIFY2(run.output.contains("2 games need mending"), qPrintable(run.output));
        QVERIFY2(!run.output.contains("playing it for"), "no terminal, no progress");

        QWebEngineView view;
        view.resize(1120, 1000);
        view.show();
        QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
        view.load(
            QUrl::fromLocalFile(QString::fromStdString(*temp_ / "out/player-report/index.html")));
        QVERIFY(loaded.wait(kMakeMs / 10));
        QVERIFY(loaded.first().first().toBool());
        const auto ask = [&](const QString& script) {
            QVariant answer;
            bool answered = false;
            view.page()->runJavaScript(script, [&](const QVariant& value) {
                answer = value;
                answered = true;
            });
            QTest::qWaitFor([&] { return answered; }, 30000);
            return answer;
        };
        // Every picture has loaded (or failed) once each says it is complete.
        QTRY_VERIFY_WITH_TIMEOUT(ask("Array.from(document.images).every(i => i.complete)").toBool(),
                                 30000);
        const QJsonArray games =
            QJsonDocument::fromJson(
                ask("JSON.stringify(Array.from(document.querySelectorAll('section.game')).map(g "
                    "=> ({name: g.querySelector('h2').textContent, verdict: "
                    "g.querySelector('.verdict').textContent, list: "
                    "g.querySelector('img.list')?.naturalWidth ?? 0, screen: "
                    "g.querySelector('img.screen')?.naturalWidth ?? 0, notes: "
                    "g.textContent})))")
                    .toString()
                    .toUtf8())
                .array();
        const struct {
            const char* name;
            QStringList verdicts;
            bool inThePlayer;
            const char* said;
        } expected[] = {
            {"ads", {"plays, with warnings"}, true, "reaches the network: 127.0.0.1"},
            {"loading", {"plays", "plays, with warnings"}, true, ""},
            {"thrower", {"does not play"}, true, "TypeError"},
            {"waiter", {"plays, with warnings"}, true, "waits for a click"},
            {"贪吃蛇", {"plays", "plays, with warnings"}, true, ""},
            {"broken", {"left out"}, false, "cannot be played"},
        };
        QCOMPARE(games.size(), qsizetype(std::size(expected)));
        for (const auto& game : expected) {
            const auto found = std::find_if(games.begin(), games.end(), [&](const auto& value) {
                return value.toObject()["name"].toString() == QString::fromUtf8(game.name);
            });
            QVERIFY2(found != games.end(), game.name);
            const QJsonObject shown = found->toObject();
            QVERIFY2(game.verdicts.contains(shown["verdict"].toString()),
                     qPrintable(QString::fromUtf8(game.name) + ": " + shown["verdict"].toString()));
            QVERIFY2(shown["notes"].toString().contains(QString::fromUtf8(game.said)),
                     qPrintable(shown["notes"].toString()));
            QCOMPARE(shown["list"].toInt(), game.inThePlayer ? 120 : 0);
            QCOMPARE(shown["screen"].toInt() > 0, game.inThePlayer);
        }
        if (const QByteArray shot = qgetenv("KELO_REPORT_SCREENSHOT"); !shot.isEmpty()) {
            view.grab().save(QString::fromLocal8Bit(shot));
        }
    }
};

QTEST_MAIN(TReportPageTest)
#include "report_page_test.moc"
