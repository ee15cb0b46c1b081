// The Flash host driven as the window drives it: a real web view in a shown window, the probe
// movie (tests/movies/Probe.hx) telling through the page's console what it sees.

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "common/messages.h"
#include "saves/save_store.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"
#include "tests/ui/probe_log.h"
#include "tests/ui/web_test_support.h"
#include "tests/ui/window_wait.h"
#include "ui/flash_host.h"
#include "ui/run_folder_scheme.h"
#include "ui/save_bridge.h"
#include "ui/software_gl.h"

using kelo::test::ReadFile;
using kelo::test::TempFolder;
using kelo::test::WriteFile;
using kelo::ui::TFlashHost;

namespace {

constexpr int kWaitMs = kelo::test::TProbeLog::kWaitMs;

std::string TestMovie(const std::string& name) {
    return ReadFile(std::string(KELO_COUNTER_MOVIES_DIR) + "/" + name);
}

/// A game of the older kind (ActionScript 1 and 2, which the project's movie compiler no longer
/// writes), assembled here: it loads its sponsor's intro from `introUrl` into a clip of its own
/// and, frame after frame, waits until the intro's clip has more than one frame and stands at its
/// last; then it reports "sponsor avm1 intro ended at frame <current> of <total>" through the
/// page and stops.
std::string Avm1SponsorGame(const std::string& introUrl) {
    using namespace std::string_literals;
    const auto u16 = [](std::size_t value) {
        return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    };
    const auto u32 = [&](std::size_t value) { return u16(value & 0xFFFF) + u16(value >> 16); };
    // ActionPush of strings (type 0, ending in a zero byte) and integers (type 7).
    const auto pushString = [&](const std::string& text) {
        return "\x96" + u16(text.size() + 2) + '\0' + text + '\0';
    };
    const auto pushInt = [&](int value) {
        return "\x96" + u16(5) + '\x07' + u32(static_cast<std::size_t>(value));
    };
    const std::string getVariable = "\x1C", getMember = "\x4E", callMethod = "\x52", pop = "\x17",
                      add = "\x47", equals = "\x49", greater = "\x67", logicalAnd = "\x10",
                      logicalNot = "\x12", stop = "\x07", play = "\x06";
    const auto introMember = [&](const std::string& name) {
        return pushString("intro") + getVariable + pushString(name) + getMember;
    };
    // DoAction (code 12) in its long form, its actions ending in ActionEnd; then ShowFrame.
    const auto frame = [&](const std::string& actions) {
        return "\x3F\x03" + u32(actions.size() + 1) + actions + '\0' + "\x40\x00"s;
    };

    // 1: _root.createEmptyMovieClip("intro", 1); intro.loadMovie(introUrl);
    const std::string load = pushInt(1) + pushString("intro") + pushInt(2) + pushString("_root") +
                             getVariable + pushString("createEmptyMovieClip") + callMethod + pop +
                             pushString(introUrl) + pushInt(1) + pushString("intro") + getVariable +
                             pushString("loadMovie") + callMethod + pop;
    // 2: if (intro._currentframe == intro._totalframes && intro._totalframes > 1) {
    //        ExternalInterface.call("console.log", "... ended at frame " + ... + " of " + ...);
    //        stop();
    //    }
    const std::string report =
        pushString("sponsor avm1 intro ended at frame ") + introMember("_currentframe") + add +
        pushString(" of ") + add + introMember("_totalframes") + add + pushString("console.log") +
        pushInt(2) + pushString("flash") + getVariable + pushString("external") + getMember +
        pushString("ExternalInterface") + getMember + pushString("call") + callMethod + pop + stop;
    const std::string check = introMember("_currentframe") + introMember("_totalframes") + equals +
                              introMember("_totalframes") + pushInt(1) + greater + logicalAnd +
                              logicalNot + "\x9D" + u16(2) + u16(report.size()) + report;
    // 3: gotoAndPlay(2): ActionGotoFrame counts from 0.
    const std::string again = "\x81" + u16(2) + u16(1) + play;

    const std::string tags = "\x44\x11\x00\x00\x00\x00"s  // FileAttributes: no flags
                             + frame(load) + frame(check) + frame(again) + "\x00\x00"s;
    const std::string head = "\x30\x14\x01\x40"s  // stage 1 x 1 pixel
                             + "\x00\x1E"s        // 30 frames a second
                             + u16(3);            // 3 frames
    const std::size_t size = 8 + head.size() + tags.size();
    return "FWS\x08"s + u32(size) + head + tags;
}

/// The name of the folder that keeps the saves of the movie `bytes`.
std::string GameKeyOfMovie(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .left(32)
        .toStdString();
}

/// The changes of saves the page reports at once, as the bridge hands them over.
QJsonArray Batch(std::initializer_list<QJsonValue> changes) {
    QJsonArray batch;
    for (const QJsonValue& change : changes) {
        batch.append(change);
    }
    return batch;
}

/// Whether `folder` holds games' saves and nothing else: a folder per game with its file.
bool HoldsOnlySaves(const std::string& folder) {
    for (const std::string& entry : kelo::test::ListFolder(folder)) {
        if (!kelo::saves::IsGameKey(entry) ||
            kelo::test::ListFolder(folder + entry) != std::vector<std::string>{"saves"}) {
            qWarning("unexpected in the save folder: %s", entry.c_str());
            return false;
        }
    }
    return true;
}

/// A shown window holding a line edit and the host, with a run folder holding two copies of the
/// probe movie, "first.swf" and "second.swf"; everything the page logs is kept. The run folder
/// is made with the window, or later, as start-up does, when `runFolderLater`.
struct THostWindow : kelo::test::TProbeLog {
    TempFolder base;
    std::string runFolder = base / "run/";
    QWidget window;
    QLineEdit* lineEdit = nullptr;
    TFlashHost* host = nullptr;

    /// `moviesMayScript` as the tests' movies need to report; the player does not let them.
    explicit THostWindow(bool runFolderLater = false, const QString& saveFolder = {},
                         bool moviesMayScript = true) {
        if (!runFolderLater) {
            MakeRunFolder();
        }
        auto* layout = new QVBoxLayout(&window);
        lineEdit = new QLineEdit(&window);
        layout->addWidget(lineEdit);
        auto* panel = new QWidget(&window);
        auto* panelLayout = new QVBoxLayout(panel);
        panelLayout->setContentsMargins(0, 0, 0, 0);
        host = new TFlashHost(
            runFolder,
            TFlashHost::TOptions{.allowScriptAccess = moviesMayScript, .saveFolder = saveFolder},
            panel);
        panelLayout->addWidget(host);
        layout->addWidget(panel, 1);
        Listen(host);
        window.resize(640, 480);
        window.show();
        window.activateWindow();
        host->Start();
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
        host->Page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        if (!QTest::qWaitFor([&] { return done; }, kWaitMs)) {
            qWarning("the page did not answer");
        }
        return result;
    }

    /// Puts `movie`, waits for its counter report and brings its save to the disk (or has it
    /// refused) as the window does before it closes; returns the count, or -1.
    int PlayCounter(const std::string& movie) {
        QSignalSpy done(host->Saves(), &kelo::ui::TSaveBridge::ChangeDone);
        const int before = Count("counter .*");
        host->PutMovie(movie);
        if (!QTest::qWaitFor([&] { return Count("counter .*") > before; }, kWaitMs)) {
            return -1;
        }
        host->FlushSaves();
        if (done.count() == 0) {
            return -1;
        }
        return Lines().filter(QRegularExpression("^counter ")).last().section(' ', 2).toInt();
    }

    QStringList WaitForLoadBands(const QStringList& wanted = {}) {
        const QStringList bands = kelo::test::WaitForLoadBands(host, wanted);
        if (bands.contains("grey") && wanted.isEmpty()) {
            qWarning() << "the page logged" << Lines();
        }
        return bands;
    }

    /// The error the player shows, as the page tells the host; empty for none.
    QString RuntimeError() {
        QSignalSpy answered(host, &TFlashHost::StatusAnswered);
        const int request = host->AskStatus();
        if (!QTest::qWaitFor(
                [&] {
                    return std::any_of(answered.begin(), answered.end(), [&](const auto& answer) {
                        return answer.at(0).toInt() == request;
                    });
                },
                kWaitMs)) {
            qWarning("the page did not answer");
            return QStringLiteral("no answer");
        }
        for (const QList<QVariant>& answer : answered) {
            if (answer.at(0).toInt() == request) {
                return answer.at(1).toString();
            }
        }
        return {};
    }

    /// Whether the player shows the runtime's error panel.
    bool ShowsRuntimeError() { return !RuntimeError().isEmpty(); }

    /// Whether the screen shows the probe's stage (blue, 400 x 300, on white) fitted to the
    /// host as it is now: the blue of the shot spans as wide and as high as the stage shown
    /// whole in the host.
    bool ShowsTheProbeFitted() const {
        const QImage shot = host->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QRect blue;
        for (int y = 0; y < shot.height(); ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x) {
                if (qBlue(row[x]) > 170 && qRed(row[x]) < 90) {
                    blue |= QRect(x, y, 1, 1);
                }
            }
        }
        const double scale = std::min(shot.width() / 400.0, shot.height() / 300.0);
        return std::abs(blue.width() - 400 * scale) <= 2 &&
               std::abs(blue.height() - 300 * scale) <= 2;
    }

    /// Waits until the screen shows the probe fitted to the host, grabbing now and then: a grab
    /// has the view draw there and then, and grabbing without a pause keeps the page from ever
    /// drawing a frame of its own.
    bool WaitUntilTheProbeShowsFitted() const {
        QElapsedTimer clock;
        clock.start();
        while (!ShowsTheProbeFitted()) {
            if (clock.elapsed() > kWaitMs) {
                return false;
            }
            QTest::qWait(200);
        }
        return true;
    }
};

}  // namespace

class FlashHostTest : public QObject {
    Q_OBJECT

  private slots:
    // As the player does before its first web view: the tests play movies as it plays them.
    void initTestCase() { kelo::ui::AllowWebGlOnSoftwareGl(); }

    void softwareGl_isToldByItsRenderer_data() {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("Mesa's llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("Mesa's softpipe") << "softpipe" << true;
        QTest::newRow("SwiftShader") << "Google SwiftShader" << true;
        QTest::newRow("Windows' own") << "GDI Generic Software Renderer" << true;
        QTest::newRow("no context") << "" << true;
        QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("AMD") << "AMD Radeon RX 6600 (navi23, LLVM 15.0.7, DRM 3.49)" << false;
        QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2" << false;
    }
    void softwareGl_isToldByItsRenderer() {
        QFETCH(QString, renderer);
        QFETCH(bool, software);
        QCOMPARE(kelo::ui::IsSoftwareGlRenderer(renderer.toStdString()), software);
    }

    // A movie that draws into a picture of its own, which the runtime's canvas renderer cannot
    // (the virtual screen's OpenGL is software, where the canvas is the renderer tried first):
    // the movie reads back what it drew and the screen shows it. The pointer passing over it
    // and the first click go to the movie, not to a box about hardware acceleration. The
    // window itself, all the while, draws without OpenGL, which costs every frame less there.
    void aMovieThatDrawsIntoAPicture_drawsIt_andTakesTheFirstClick() {
        THostWindow w;
        WriteFile(w.runFolder + "drawer.swf", TestMovie("drawer.swf"));
        QVERIFY(w.WaitUntilReady());
        w.host->PutMovie("drawer.swf");
        QVERIFY2(w.WaitFor("drawer ff0000 0000ff"), qPrintable(w.Lines().join('\n')));
        if (kelo::ui::WebGlIsSoftware()) {
            QCOMPARE(w.host->window()->windowHandle()->surfaceType(), QSurface::RasterSurface);
        }
        // The stage is square, centred in the wider host: its halves' middles.
        const auto colourAt = [&](int quarter) {
            const QImage shot = w.host->grab().toImage();
            return shot.pixelColor(shot.width() / 2 + (quarter * shot.height()) / 4,
                                   shot.height() / 2);
        };
        const auto isRed = [](const QColor& c) { return c.red() > 200 && c.blue() < 60; };
        const auto isBlue = [](const QColor& c) { return c.blue() > 200 && c.red() < 60; };
        QVERIFY(
            QTest::qWaitFor([&] { return isRed(colourAt(-1)) && isBlue(colourAt(1)); }, kWaitMs));

        QWidget* input = w.host;
        while (input->focusProxy() != nullptr) {
            input = input->focusProxy();
        }
        const QPoint middle(input->width() / 2, input->height() / 2);
        QTest::mouseMove(input, middle - QPoint(20, 20));
        QTest::mouseMove(input, middle);
        QTest::qWait(500);  // time for a box to open, which should not
        QTest::mouseClick(input, Qt::LeftButton, {}, middle);
        QVERIFY2(w.WaitFor("drawer mouse down"), qPrintable(w.Lines().join('\n')));
    }

    // The page draws the runtime's turned bitmaps itself, sampled in script, and they look as
    // the engine's own drawing of them: a soft-edged picture turned, grown and shrunk, smoothed
    // and not, over a background, drawn by the page and by the engine's own drawImage (a blank
    // frame's, which the page's scripts never touched). Pixels are compared premultiplied.
    void turnedBitmaps_lookAsTheEngineDrawsThem() {
        THostWindow w;
        QVERIFY(w.WaitUntilReady());
        // The page samples turned bitmaps once it has loaded its compiled sampling.
        QTRY_VERIFY_WITH_TIMEOUT(w.RunScript(QStringLiteral("window.keloTurns.loaded")).toBool(),
                                 kWaitMs);
        const QVariantMap result = w.RunScript(QStringLiteral(R"js((() => {
            const frame = document.createElement("iframe");
            document.body.appendChild(frame);
            const enginesDraw = frame.contentWindow.CanvasRenderingContext2D.prototype.drawImage;
            const sprite = document.createElement("canvas");
            sprite.width = 48;
            sprite.height = 40;
            const paint = sprite.getContext("2d");
            const soft = paint.createRadialGradient(24, 20, 2, 24, 20, 23);
            soft.addColorStop(0, "#fe8");
            soft.addColorStop(0.6, "rgba(40, 90, 200, 0.8)");
            soft.addColorStop(1, "rgba(200, 40, 20, 0)");
            paint.fillStyle = soft;
            paint.fillRect(0, 0, 48, 40);
            const before = window.keloTurns.drawn;
            let worst = 0;
            let off = 0;
            let pixels = 0;
            for (const smooth of [true, false]) {
                for (const [angle, scale] of [[0.3, 1], [2.2, 1.7], [-1, 0.6], [0.785, 1.3]]) {
                    const [engines, pages] = [0, 1].map(() => {
                        const canvas = document.createElement("canvas");
                        canvas.width = 200;
                        canvas.height = 150;
                        const context = canvas.getContext("2d");
                        context.fillStyle = "#246";
                        context.fillRect(0, 0, 200, 150);
                        context.imageSmoothingEnabled = smooth;
                        const [cos, sin] = [Math.cos(angle) * scale, Math.sin(angle) * scale];
                        context.setTransform(cos, sin, -sin, cos, 100.3, 75.6);
                        return context;
                    });
                    enginesDraw.call(engines, sprite, 0, 0, 48, 40, -24, -20, 48, 40);
                    pages.drawImage(sprite, 0, 0, 48, 40, -24, -20, 48, 40);
                    const [a, b] = [engines, pages].map((c) => c.getImageData(0, 0, 200, 150).data);
                    for (let i = 0; i < a.length; i += 4) {
                        let most = 0;
                        for (let k = 0; k < 4; ++k) {
                            const p = (a[i + k] * a[i + 3]) / 255;
                            const q = (b[i + k] * b[i + 3]) / 255;
                            most = Math.max(most, Math.abs(p - q));
                        }
                        worst = Math.max(worst, most);
                        off += most > 2 ? 1 : 0;
                        pixels += 1;
                    }
                }
            }
            frame.remove();
            return { drawn: window.keloTurns.drawn - before, worst, off, pixels };
        })())js"))
                                       .toMap();
        QCOMPARE(result.value("drawn").toInt(), 8);
        // Only a bitmap's edges may differ by more than rounding, where the engine counts the
        // part of a pixel it covers in its own steps (19 at most, 33 pixels of 240,000 when
        // written).
        const int off = result.value("off").toInt();
        QVERIFY2(off * 1000 <= result.value("pixels").toInt(), qPrintable(QString::number(off)));
        QVERIFY2(result.value("worst").toInt() <= 48, qPrintable(result.value("worst").toString()));
    }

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

    // The runtime's own menu and panels choose their language from the page's, which is the
    // user's: Chinese for a Chinese user, English otherwise.
    void thePagesLanguageIsTheUsers() {
        for (const auto& [language, expected] :
             {std::pair{kelo::TLanguage::Chinese, QStringLiteral("zh-CN,zh")},
              std::pair{kelo::TLanguage::English, QStringLiteral("en-US,en")}}) {
            kelo::SetUserLanguage(language);
            THostWindow w;
            QVERIFY(w.WaitUntilReady());
            QCOMPARE(w.RunScript("navigator.languages.join(',')").toString(), expected);
        }
        kelo::SetUserLanguage(kelo::TLanguage::English);
    }

    void putMovie_beforeTheRuntimeIsReady_stillPlays() {
        THostWindow w;
        QSignalSpy ready(w.host, &TFlashHost::RuntimeReady);
        w.host->PutMovie("first.swf");
        QVERIFY(w.WaitForFrame("first.swf", 3));
        QVERIFY(w.WaitUntilReady());
        QCOMPARE(ready.count(), 1);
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

    // However its window is resized, the movie is drawn to the host's new size, wide or tall.
    void aPlayingMovie_isDrawnFittedToEverySizeOfItsWindow() {
        THostWindow w;
        QVERIFY(w.WaitUntilReady());
        w.host->PutMovie("first.swf");
        QVERIFY(w.WaitForFrame("first.swf", 2));
        QVERIFY(w.WaitUntilTheProbeShowsFitted());
        for (const QSize size : {QSize(900, 420), QSize(420, 700), QSize(640, 480)}) {
            w.window.resize(size);
            QVERIFY2(QTest::qWaitFor([&] { return w.window.size() == size; }, kWaitMs),
                     "the window keeps its size");
            QVERIFY2(w.WaitUntilTheProbeShowsFitted(),
                     qPrintable(QStringLiteral("at %1 x %2").arg(size.width()).arg(size.height())));
        }
    }

    // A movie on a host that is hidden goes on playing, drawn for nobody; shown again, the
    // host shows its whole stage at once, fitted to the size the window took meanwhile.
    void aMovieOnAHiddenHost_goesOnPlaying_andShowsWholeWhenShownAgain() {
        THostWindow w;
        QVERIFY(w.WaitUntilReady());
        w.host->PutMovie("first.swf");
        QVERIFY(w.WaitForFrame("first.swf", 2));
        QVERIFY(w.WaitUntilTheProbeShowsFitted());

        w.host->hide();
        QVERIFY2(QTest::qWaitFor([&] { return w.RunScript("document.hidden").toBool(); }, kWaitMs),
                 "the page is not told that it is hidden");
        const QSize size(900, 420);
        w.window.resize(size);
        QVERIFY2(QTest::qWaitFor([&] { return w.window.size() == size; }, kWaitMs),
                 "the window keeps its size");
        QVERIFY2(w.WaitForFrame("first.swf", w.LastFrame("first.swf") + 10),
                 "the movie stops while it is hidden");

        w.host->show();
        QVERIFY(w.WaitUntilTheProbeShowsFitted());
        QVERIFY(!w.RunScript("document.hidden").toBool());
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

    // The host's side gathers a game's changes and writes them together: no change is reported
    // done before it is on the disk, one past the quota is refused alone, a play of the game
    // starts from everything taken, and what is still gathered when the bridge goes is written.
    void saveBridge_writesChangesTogether_andReportsThemOnlyOnceOnDisk() {
        TempFolder saves;
        const kelo::saves::TSaveStore store(saves.Path());
        const std::string game(32, 'a');
        auto bridge = std::make_unique<kelo::ui::TSaveBridge>(QString::fromStdString(saves.Path()));
        QJsonObject given;
        const QString play = bridge->BeginPlay(QByteArray::fromStdString(game), given);
        QStringList done;
        bool onDiskWhenDone = true;
        connect(bridge.get(), &kelo::ui::TSaveBridge::ChangeDone,
                [&](const QString& donePlay, const QString& key) {
                    done << key;
                    onDiskWhenDone = onDiskWhenDone && donePlay == play &&
                                     (key == "big" || store.Load(game).contains(key.toStdString()));
                });
        const QString big(static_cast<qsizetype>(kelo::saves::kGameQuotaBytes), 'x');
        bridge->Changes(play, Batch({QJsonArray{"a", "1", false}, QJsonArray{"big", big, false},
                                     QJsonArray{"b", "2", false}, QJsonArray{"b", "", true},
                                     QJsonArray{"b", "3", false}, QString("not a change")}));
        bridge->Changes("not a play", Batch({QJsonArray{"c", "4", false}}));
        QVERIFY(done.isEmpty());
        QVERIFY(store.Load(game).empty());
        QVERIFY(QTest::qWaitFor([&] { return done.size() == 5; }, kWaitMs));
        QCOMPARE(done, QStringList({"a", "big", "b", "b", "b"}));
        QVERIFY(onDiskWhenDone);
        QVERIFY((store.Load(game) == kelo::saves::TSaves{{"a", "1"}, {"b", "3"}}));

        bridge->Changes(play, Batch({QJsonArray{"c", "5", false}}));
        const QString again = bridge->BeginPlay(QByteArray::fromStdString(game), given);
        QCOMPARE(given.value("c").toString(), QString("5"));
        bridge->Changes(play, Batch({QJsonArray{"d", "6", false}}));
        bridge->Changes(again, Batch({QJsonArray{"e", "7", false}}));
        bridge.reset();
        QCOMPARE(store.Load(game).size(), 5u);
    }

    // Before the window closes the host asks the page for the changes it holds: once the page
    // has answered, every change it made is on the disk. A page that hangs cannot keep the
    // window open.
    void flushingSaves_waitsForAHungPageOnlyForAWhile() {
        TempFolder saves;
        THostWindow w(false, QString::fromStdString(saves.Path()));
        WriteFile(w.runFolder + "counter.swf", TestMovie("counter-one.swf"));
        QVERIFY(w.WaitUntilReady());
        QSignalSpy done(w.host->Saves(), &kelo::ui::TSaveBridge::ChangeDone);
        w.host->PutMovie("counter.swf");
        QVERIFY(w.WaitFor("counter one 1"));
        // Answered at once by a page that is not hung.
        QElapsedTimer clock;
        clock.start();
        w.host->FlushSaves();
        QVERIFY(clock.elapsed() < kelo::ui::TFlashHost::kSavesFlushPatience.count());
        QCOMPARE(done.count(), 1);

        w.host->Page()->runJavaScript(QStringLiteral("for (;;) {}"));
        clock.restart();
        w.host->FlushSaves();
        // Qt's coarse timers may fire a twentieth early.
        QVERIFY(clock.elapsed() >= kelo::ui::TFlashHost::kSavesFlushPatience.count() * 9 / 10);
        QVERIFY(clock.elapsed() < kelo::ui::TFlashHost::kSavesFlushPatience.count() + kWaitMs);
    }

    // Saves outlive the host: each start runs in a process of its own (this test program again,
    // running savedCountOfOneRun), on a new run folder, with one save folder, which then holds
    // the games' saves and nothing of the web engine.
    void savesOutliveTheHost_andStayWithTheirGame() {
#ifdef KELO_SANITIZE
        // The re-run program does not bring up a sanitized web engine within the test's time;
        // the saves' way to the disk is checked in this process by the tests that follow.
        QSKIP("runs in the suite without the sanitizers");
#endif
        TempFolder saves;
        QCOMPARE(CountOfOneRun(saves, "one"), QString("one 1"));
        QCOMPARE(CountOfOneRun(saves, "one"), QString("one 2"));
        QCOMPARE(CountOfOneRun(saves, "two"), QString("two 1"));
        QCOMPARE(CountOfOneRun(saves, "one"), QString("one 3"));
        QVERIFY(HoldsOnlySaves(saves.Path()));
        QCOMPARE(kelo::test::ListFolder(saves.Path()).size(), 2u);
    }

    // A second player started while one runs keeps its saves too, and so does the first.
    void twoPlayersAtOnce_bothKeepTheirSaves() {
#ifdef KELO_SANITIZE
        QSKIP("runs in the suite without the sanitizers");
#endif
        TempFolder saves;
        TempFolder hold;
        QProcess first;
        StartOneRun(first, saves, "one", hold / "go");
        QVERIFY(QTest::qWaitFor(
            [&] { return first.readAllStandardOutput().contains("counter one 1"); }, kWaitMs * 2));

        QCOMPARE(CountOfOneRun(saves, "two"), QString("two 1"));
        QCOMPARE(CountOfOneRun(saves, "two"), QString("two 2"));
        WriteFile(hold / "go", "");  // the first player plays its game once more
        QVERIFY(first.waitForFinished(kWaitMs * 2));
        QVERIFY(first.readAllStandardOutput().contains("counter one 2"));
        QCOMPARE(CountOfOneRun(saves, "one"), QString("one 3"));
    }

    // A game that fills its saves cannot keep another game from saving, then or in a later run.
    void aGameThatFillsItsSaves_leavesOtherGamesSaving() {
        TempFolder saves;
        THostWindow w(false, QString::fromStdString(saves.Path()));
        WriteFile(w.runFolder + "filler.swf", TestMovie("filler.swf"));
        WriteFile(w.runFolder + "counter.swf", TestMovie("counter-one.swf"));
        QVERIFY(w.WaitUntilReady());

        w.host->PutMovie("filler.swf");
        QVERIFY(w.WaitFor("filler .*"));
        const QString filled = w.Lines().filter(QRegularExpression("^filler ")).first();
        const int partsKept = filled.section(' ', 2).toInt();
        QVERIFY2(partsKept >= 8 && partsKept <= 16, qPrintable(filled));  // 64 KiB each

        QCOMPARE(w.PlayCounter("counter.swf"), 1);
        QCOMPARE(w.PlayCounter("counter.swf"), 2);
        const kelo::saves::TSaveStore store(saves.Path());
        QVERIFY(!store.Load(GameKeyOfMovie(TestMovie("counter-one.swf"))).empty());
        const auto fillerSaves = store.Load(GameKeyOfMovie(TestMovie("filler.swf")));
        QVERIFY(!fillerSaves.empty());
        QVERIFY(kelo::saves::SizeOf(fillerSaves) <= kelo::saves::kGameQuotaBytes);
        QVERIFY(HoldsOnlySaves(saves.Path()));
    }

    // The save folder on a disk of its own, which fills while a game saves and then frees: the
    // save made on the full disk is lost, the earlier one is kept, and the next one is kept.
    void aDiskThatFillsWhileAGameSaves_losesOnlyThatSave() {
        TempFolder mountPoint;
        QProcess mount;
        mount.start("mount", {"-t", "tmpfs", "-o", "size=512k", "tmpfs",
                              QString::fromStdString(mountPoint.Path())});
        if (!mount.waitForFinished() || mount.exitCode() != 0) {
            QSKIP("no tmpfs can be mounted here; the store's own tests fill a disk too");
        }
        const auto unmount = qScopeGuard(
            [&] { QProcess::execute("umount", {QString::fromStdString(mountPoint.Path())}); });
        THostWindow w(false, QString::fromStdString(mountPoint.Path()));
        WriteFile(w.runFolder + "counter.swf", TestMovie("counter-one.swf"));
        QVERIFY(w.WaitUntilReady());

        QCOMPARE(w.PlayCounter("counter.swf"), 1);
        {
            std::FILE* filler = std::fopen((mountPoint / "filler").c_str(), "wb");
            const std::string block(4096, 'f');
            while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
                   std::fflush(filler) == 0) {
            }
            std::fclose(filler);
        }
        QCOMPARE(w.PlayCounter("counter.swf"), 2);  // lost: the disk is full
        std::remove((mountPoint / "filler").c_str());
        QCOMPARE(w.PlayCounter("counter.swf"), 2);
        QCOMPARE(w.PlayCounter("counter.swf"), 3);
        QVERIFY(HoldsOnlySaves(mountPoint.Path()));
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
        // The widget that takes the view's input: the last of the focus proxies.
        QWidget* input = w.host;
        while (input->focusProxy() != nullptr) {
            input = input->focusProxy();
        }
        for (const int top : {0, 40, 120, 80}) {
            QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(150, top + 15));
        }
        QTRY_VERIFY_WITH_TIMEOUT(!desktop.Urls().isEmpty(), kWaitMs);
        QTest::qWait(1000);  // time for a hand-off to the desktop that should not come
        QCOMPARE(desktop.Urls(), QList<QUrl>{QUrl("mailto:someone@example.com")});
    }

    // A movie's relative addresses are its run folder's files, in the player as it plays games
    // (movies may not script the page) and as the tests play them. The player page's own files
    // are none of them, by relative address, climbing out of the game's folder or by their
    // whole address: the movie asking for them gets nothing, and the page keeps working.
    void aMovieLoadsItsRunFoldersFiles_andNoneOfThePlayerPagesOwn_data() {
        QTest::addColumn<bool>("moviesMayScript");
        QTest::addColumn<QString>("movie");
        QTest::addColumn<QStringList>("bands");
        const QStringList arrived{"green", "green", "green"};
        const QStringList failed{"red", "red", "red"};
        QTest::newRow("its files, as the player plays it") << false << "loads.swf" << arrived;
        QTest::newRow("its files, as tests play it") << true << "loads.swf" << arrived;
        QTest::newRow("the page's files, as the player plays it")
            << false << "loads-page.swf" << failed;
        QTest::newRow("the page's files, as tests play it") << true << "loads-page.swf" << failed;
    }

    void aMovieLoadsItsRunFoldersFiles_andNoneOfThePlayerPagesOwn() {
        QFETCH(bool, moviesMayScript);
        QFETCH(QString, movie);
        QFETCH(QStringList, bands);
        THostWindow w(false, {}, moviesMayScript);
        WriteFile(w.runFolder + "game.swf", TestMovie(movie.toStdString()));
        WriteFile(w.runFolder + "levels.txt", "kelo levels\nlevel 1\n");
        WriteFile(w.runFolder + "second.swf", TestMovie("blank.swf"));
        WriteFile(w.runFolder + "picture.jpg", kelo::test::EncodeJpeg(kelo::test::Pattern(20, 10)));
        QVERIFY(w.WaitUntilReady());

        w.host->PutMovie("game.swf");
        QCOMPARE(w.WaitForLoadBands(), bands);
        if (moviesMayScript && movie == "loads.swf") {
            // What arrived is the run folder's: the text's first line, a movie and a picture.
            QVERIFY(w.WaitFor("loads text loaded kelo levels"));
            QVERIFY(w.WaitFor("loads movie loaded application/x-shockwave-flash"));
            QVERIFY(w.WaitFor("loads picture loaded image/jpeg"));
        }
        // A movie that may not script the page cannot report through it either.
        if (moviesMayScript) {
            QVERIFY(QTest::qWaitFor([&] { return w.Count("loads .*") == 3; }, kWaitMs));
        }
        QCOMPARE(w.Count("loads .*"), moviesMayScript ? 3 : 0);
        QVERIFY(!w.ShowsRuntimeError());

        // The page goes on playing: another movie (the probe, blue all over), and this one again.
        w.host->PutMovie("first.swf");
        QCOMPARE(w.WaitForLoadBands({"grey", "grey", "grey"}),
                 QStringList({"grey", "grey", "grey"}));
        w.host->PutMovie("game.swf");
        QCOMPARE(w.WaitForLoadBands(), bands);
    }

    // A game waits for its sponsors' intros to play to their last frame, and their hosts are out
    // of reach: one refuses, the other's name resolves to nothing. Each intro is a blank movie
    // at its last frame, of the game's kind (a clip it can watch), the host hears of each by
    // address, and the game starts; its levels, from the same host, still fail as data does.
    void aSponsorsMovieOutOfReachIsABlankOne_andTheGameGoesOn() {
        THostWindow w;
        QSignalSpy stoodIn(w.host, &TFlashHost::MovieStoodIn);
        WriteFile(w.runFolder + "game.swf", TestMovie("sponsor.swf"));
        QVERIFY(w.WaitUntilReady());

        w.host->PutMovie("game.swf");
        QVERIFY(w.WaitFor("sponsor game starts"));
        QVERIFY(w.WaitFor("sponsor levels failed"));
        QCOMPARE(w.Count("sponsor intro 1 ended"), 1);
        QCOMPARE(w.Count("sponsor intro 2 ended"), 1);
        QCOMPARE(w.Count("sponsor (intro .* failed|intro .* is no clip|levels loaded)"), 0);
        QStringList addresses;
        for (const QList<QVariant>& signal : stoodIn) {
            addresses << signal.at(0).toString();
        }
        addresses.sort();
        QCOMPARE(addresses, QStringList({"http://127.0.0.1:1/intro.swf",
                                         "http://kelo-sponsor.invalid/intro.swf"}));
        QVERIFY(!w.ShowsRuntimeError());
    }

    // The same for a game of the older kind, which watches the clip it loaded the intro into:
    // the blank movie is one of its own kind, which plays to its last frame and stays there.
    void aSponsorsMovieOutOfReachIsABlankOne_forAGameOfTheOlderKindToo() {
        THostWindow w;
        QSignalSpy stoodIn(w.host, &TFlashHost::MovieStoodIn);
        WriteFile(w.runFolder + "game.swf", Avm1SponsorGame("http://127.0.0.1:1/intro.swf"));
        QVERIFY(w.WaitUntilReady());

        w.host->PutMovie("game.swf");
        QVERIFY(w.WaitFor("sponsor avm1 intro ended at frame .*"));
        QCOMPARE(w.Count("sponsor avm1 intro ended at frame 2 of 2"), 1);
        QCOMPARE(stoodIn.size(), 1);
        QCOMPARE(stoodIn.at(0).at(0).toString(), QStringLiteral("http://127.0.0.1:1/intro.swf"));
        QVERIFY(!w.ShowsRuntimeError());
    }

    // Links a movie follows, as a sponsor's "more games" button does: a web address goes to the
    // user's browser whatever window the movie names, its own included, and never replaces the
    // player; any other address goes nowhere, and a javascript: one does not run.
    void linksFromAMovie_goToTheUsersBrowserWhateverTheWindow() {
        kelo::test::TUrlRecorder desktop({"http", "https", "ssh", "javascript"});
        THostWindow w(false, {}, false);
        WriteFile(w.runFolder + "links.swf", TestMovie("links.swf"));
        QVERIFY(w.WaitUntilReady());

        w.host->PutMovie("links.swf");
        const QList<QUrl> expected{
            QUrl("http://127.0.0.1:9/self"), QUrl("https://kelo.invalid/top"),
            QUrl("http://127.0.0.1:9/parent"), QUrl("http://127.0.0.1:9/named")};
        QTRY_VERIFY_WITH_TIMEOUT(desktop.Urls().size() >= expected.size(), kWaitMs);
        QTest::qWait(2000);  // time for the javascript: link, which should do nothing
        QList<QUrl> handedOn;
        for (const QUrl& url : desktop.Urls()) {
            // The runtime sends a link without variables with an empty query ("...?").
            handedOn << (url.query().isEmpty() ? url.adjusted(QUrl::RemoveQuery) : url);
        }
        QCOMPARE(handedOn, expected);
        QCOMPARE(w.Count("kelo-test: javascript ran"), 0);
        QCOMPARE(w.host->Page()->url(), kelo::ui::PlayerPageUrl());
        QVERIFY(!w.ShowsRuntimeError());
    }

    // One player's run for the tests above: plays the run folder's game.swf and prints the
    // counter's report (KELO_TEST_VARIANT names it); with KELO_TEST_HOLD, waits for that file to
    // appear and plays it again.
    void savedCountOfOneRun() {
        const QByteArray saves = qgetenv("KELO_TEST_SAVES");
        if (saves.isEmpty()) {
            QSKIP("one start of a player, run by the tests of saves");
        }
        const std::string hold = qgetenv("KELO_TEST_HOLD").toStdString();
        THostWindow w(false, QString::fromUtf8(saves));
        // Both movies go by one file name, as two packs may name two games alike.
        WriteFile(w.runFolder + "game.swf",
                  TestMovie("counter-" + qgetenv("KELO_TEST_VARIANT").toStdString() + ".swf"));
        QTextStream out(stdout);
        const auto play = [&] {
            const int count = w.PlayCounter("game.swf");
            QVERIFY(count > 0);
            out << w.Lines().filter(QRegularExpression("^counter ")).last() << Qt::endl;
        };
        play();
        if (!hold.empty()) {
            QVERIFY(QTest::qWaitFor([&] { return std::filesystem::exists(hold); }, kWaitMs * 4));
            play();
        }
    }

  private:
    static void StartOneRun(QProcess& run, const TempFolder& saves, const char* variant,
                            const std::string& hold = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("KELO_TEST_SAVES", QString::fromStdString(saves.Path()));
        environment.insert("KELO_TEST_VARIANT", variant);
        environment.insert("KELO_TEST_HOLD", QString::fromStdString(hold));
        run.setProcessEnvironment(environment);
        run.start(QCoreApplication::applicationFilePath(), {"savedCountOfOneRun"});
    }

    /// One run of a player playing the counter `variant` once: its report, "<variant> <n>".
    static QString CountOfOneRun(const TempFolder& saves, const char* variant) {
        QProcess run;
        StartOneRun(run, saves, variant);
        if (!run.waitForFinished(kWaitMs * 2)) {
            run.kill();
            run.waitForFinished();
        }
        const QRegularExpression count(QStringLiteral("counter (\\w+ \\d+)"));
        return count.match(QString::fromUtf8(run.readAllStandardOutput())).captured(1);
    }
};

QTEST_MAIN(FlashHostTest)
#include "flash_host_test.moc"
