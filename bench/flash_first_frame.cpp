// From putting a movie to the movie's first frame: a host whose runtime started with the window
// against one made only when the movie is put, so that its runtime starts then; the same probe
// movie, taking turns in one process. Prints the median of each and their ratio.
//   kelo-bench-flash [RUNS]      (under a display; see bench/flash_first_frame.sh)

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "ui/flash_host.h"
#include "ui/software_gl.h"

using kelo::ui::TFlashHost;

namespace {

constexpr int kWaitMs = 60000;

/// Runs the event loop for `milliseconds`, or until `host` reports the runtime ready. A real
/// event loop, not a polling wait: every hop between the web engine's threads and this one
/// counts.
void RunEvents(int milliseconds, TFlashHost* host = nullptr) {
    QEventLoop loop;
    if (host != nullptr) {
        QObject::connect(host, &TFlashHost::RuntimeReady, &loop, &QEventLoop::quit);
    }
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

/// Milliseconds from PutMovie to the probe's report from its first frame, or -1. Warm, as the
/// player does it: the host was made with the window and its runtime has reported ready. Cold:
/// the host is made only when the movie is put, so the page, the runtime and the movie all
/// load then.
double MeasureOnce(const std::string& runFolder, bool warm) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    const TFlashHost::TOptions options{.allowScriptAccess = true};
    TFlashHost* host = nullptr;
    // Until the cold host is made, a web view that loads nothing holds its place: a window
    // first given a web view once shown changes its kind of surface, which would be counted.
    QWidget* standIn = nullptr;
    const auto makeHost = [&] {
        delete standIn;
        host = new TFlashHost(runFolder, options, &window);
        layout->addWidget(host);
        host->Start();
    };
    if (warm) {
        makeHost();
    } else {
        standIn = new QWebEngineView(&window);
        layout->addWidget(standIn);
    }
    window.resize(640, 480);
    window.show();
    if (warm && !host->IsRuntimeReady()) {
        RunEvents(kWaitMs, host);
        if (!host->IsRuntimeReady()) {
            return -1;
        }
    }
    // The window has been up a while before anyone picks a game: let the start-up settle.
    RunEvents(500);

    QElapsedTimer clock;
    double elapsed = -1;
    QEventLoop loop;
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    clock.start();
    if (!warm) {
        makeHost();
    }
    QObject::connect(host, &TFlashHost::ConsoleMessage, [&](const QString& line) {
        if (elapsed < 0 && line == QLatin1String("probe probe.swf start")) {
            elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    host->PutMovie("probe.swf");
    if (elapsed < 0) {
        loop.exec();
    }
    return elapsed;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the player starts its engine: where OpenGL is software, movies may have WebGL.
    // KELO_BENCH_GL=blocked measures the engine as it was before, which refused it there.
    if (qEnvironmentVariable("KELO_BENCH_GL") != QStringLiteral("blocked")) {
        kelo::ui::AllowWebGlOnSoftwareGl();
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    QTemporaryDir folder;
    const std::string runFolder = folder.path().toStdString() + "/";
    {
        std::ifstream in(KELO_PROBE_MOVIE, std::ios::binary);
        std::ofstream out(runFolder + "probe.swf", std::ios::binary);
        out << in.rdbuf();
    }

    std::vector<double> warmRuns;
    std::vector<double> coldRuns;
    for (int run = 0; run < runs; ++run) {
        // Alternate which goes first, so neither always meets a warmer machine.
        for (const bool warm : {run % 2 == 0, run % 2 != 0}) {
            const double ms = MeasureOnce(runFolder, warm);
            if (ms < 0) {
                std::fprintf(stderr, "the movie did not start\n");
                return 1;
            }
            (warm ? warmRuns : coldRuns).push_back(ms);
            std::printf("run %d, %-30s %8.1f ms\n", run + 1,
                        warm ? "runtime started with window:" : "runtime started with movie:", ms);
        }
    }
    const double warm = Median(warmRuns);
    const double cold = Median(coldRuns);
    std::printf("\nput movie -> first frame, median of %d\n", runs);
    std::printf("  runtime started with the window: %8.1f ms (target at most 150 ms)\n", warm);
    std::printf("  runtime started with the movie:  %8.1f ms\n", cold);
    std::printf("  ratio:                           %8.3f (target at most 0.1)\n", warm / cold);
    return 0;
}
