// Text in the system's fonts (device fonts), as a person sees it in the Flash host: the movie
// tests/movies/DeviceText.hx writes Chinese and Latin text in fonts that Windows has ("宋体",
// "黑体", "Arial") and embeds none of them.

#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <array>
#include <filesystem>

#include "tests/support/test_files.h"
#include "tests/ui/probe_log.h"
#include "ui/flash_host.h"

using kelo::test::ReadFile;
using kelo::test::TempFolder;
using kelo::test::WriteFile;
using kelo::ui::TFlashHost;

namespace {

constexpr int kWaitMs = kelo::test::TProbeLog::kWaitMs;

/// The rows of the movie's 400 x 300 stage, as the movie lays them out.
struct TRow {
    const char* what;
    QRect onStage;
};
constexpr int kSongChinese = 0;
constexpr int kHeiChinese = 1;
constexpr int kEmpty = 4;
const std::array<TRow, 5> kRows = {{
    {"Chinese in 宋体", {10, 10, 380, 50}},
    {"Chinese in 黑体", {10, 70, 380, 50}},
    {"Latin in Arial", {10, 130, 380, 50}},
    {"Latin in 宋体", {10, 190, 380, 50}},
    {"nothing", {10, 250, 380, 40}},
}};

/// A shown window that the host fills, playing the device text movie.
struct TTextWindow : kelo::test::TProbeLog {
    TempFolder base;
    std::string runFolder = base / "run/";
    QWidget window;
    TFlashHost* host = nullptr;

    TTextWindow() {
        std::filesystem::create_directory(runFolder);
        WriteFile(runFolder + "devicetext.swf",
                  ReadFile(std::string(KELO_COUNTER_MOVIES_DIR) + "/devicetext.swf"));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        host = new TFlashHost(runFolder, TFlashHost::TOptions{.allowScriptAccess = true}, &window);
        layout->addWidget(host);
        Listen(host);
        window.resize(800, 600);
        window.show();
        host->Start();
    }

    /// `row`'s place in `shot` of the host: the stage fills the host as far as it can keep its
    /// shape, in the middle.
    static QImage RowIn(const QImage& shot, const TRow& row) {
        const double scale = std::min(shot.width() / 400.0, shot.height() / 300.0);
        const double left = (shot.width() - 400 * scale) / 2;
        const double top = (shot.height() - 300 * scale) / 2;
        const QRect& r = row.onStage;
        return shot.copy(QRect(int(left + r.x() * scale), int(top + r.y() * scale),
                               int(r.width() * scale), int(r.height() * scale)));
    }

    /// How many of `image`'s pixels are dark, as black text on white leaves them.
    static int DarkPixels(const QImage& image) {
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                dark += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
            }
        }
        return dark;
    }

    /// Whether a row that holds text shows enough dark pixels to be that text: a fiftieth of
    /// its box, where a line of 32 pixel letters darkens about a tenth.
    static bool ShowsText(const QImage& row) {
        return DarkPixels(row) * 50 >= row.width() * row.height();
    }

    /// A grab of the host once every row of text shows, or the last one tried.
    QImage WaitForText() {
        // A grab has the view draw there and then; grabbing without a pause would keep the page
        // from drawing frames of its own.
        constexpr int kPauseMs = 200;
        QImage shot;
        const auto allShown = [&] {
            shot = host->grab().toImage();
            for (int i = 0; i < kEmpty; ++i) {
                if (!ShowsText(RowIn(shot, kRows[i]))) {
                    return false;
                }
            }
            return true;
        };
        QElapsedTimer clock;
        clock.start();
        while (!allShown() && clock.elapsed() < kWaitMs) {
            QTest::qWait(kPauseMs);
        }
        return shot;
    }
};

}  // namespace

class DeviceTextTest : public QObject {
    Q_OBJECT

  private slots:
    void deviceText_isDrawnInTheSystemsFonts_chineseAndLatin() {
        TTextWindow w;
        QVERIFY(QTest::qWaitFor([&] { return w.host->IsRuntimeReady(); }, kWaitMs));
        w.host->PutMovie("devicetext.swf");
        QVERIFY(w.WaitFor("devicetext shown"));

        const QImage shot = w.WaitForText();
        for (int i = 0; i < kEmpty; ++i) {
            const QImage row = TTextWindow::RowIn(shot, kRows[i]);
            QVERIFY2(TTextWindow::ShowsText(row),
                     qPrintable(QStringLiteral("%1: %2 dark pixels of %3")
                                    .arg(QString::fromUtf8(kRows[i].what))
                                    .arg(TTextWindow::DarkPixels(row))
                                    .arg(row.width() * row.height())));
        }
        // Dark pixels where the movie writes nothing would be no text at all.
        QCOMPARE(TTextWindow::DarkPixels(TTextWindow::RowIn(shot, kRows[kEmpty])), 0);
        // A Song font for 宋体 and a Hei font for 黑体: the same words, other pixels.
        QVERIFY(TTextWindow::RowIn(shot, kRows[kSongChinese]) !=
                TTextWindow::RowIn(shot, kRows[kHeiChinese]));
    }
};

QTEST_MAIN(DeviceTextTest)
#include "device_text_test.moc"
