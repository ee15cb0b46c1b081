// The cost of writing a game's saves as they grow: a burst of small saves (a game's shared
// objects) written with a writing of the store per change, as the host once did, and in batches,
// as it does now, each through the store's locked read, change and synced replace.
//   kelo-bench-saves FOLDER [CHANGES]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "saves/save_store.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TRun {
    double totalSeconds = 0;
    /// Milliseconds a change cost on average in the batches of the first tenth of the burst
    /// and of the last, when the file was at its smallest and at its largest.
    double firstMs = 0;
    double lastMs = 0;
};

/// Writes `changes` new saves of `game` in batches of `batchSize`.
TRun Burst(const std::string& folder, const std::string& game, int changes, int batchSize) {
    kelo::saves::TSaveStore store(folder);
    const std::string value(60, 'v');  // a small shared object, as the runtime encodes one
    TRun run;
    const int tenth = std::max(changes / 10, batchSize);
    double firstTotalMs = 0;
    int firstCount = 0;
    double lastTotalMs = 0;
    int lastCount = 0;
    const auto start = TClock::now();
    for (int first = 0; first < changes; first += batchSize) {
        std::vector<kelo::saves::TSaveChange> batch;
        for (int index = first; index < std::min(first + batchSize, changes); ++index) {
            batch.push_back({"localhost/game.swf/burst" + std::to_string(index), value});
        }
        const auto before = TClock::now();
        store.Apply(game, batch);
        const double ms = std::chrono::duration<double, std::milli>(TClock::now() - before).count();
        if (first < tenth) {
            firstTotalMs += ms;
            firstCount += static_cast<int>(batch.size());
        }
        if (first >= changes - tenth) {
            lastTotalMs += ms;
            lastCount += static_cast<int>(batch.size());
        }
    }
    run.totalSeconds = std::chrono::duration<double>(TClock::now() - start).count();
    run.firstMs = firstTotalMs / std::max(firstCount, 1);
    run.lastMs = lastTotalMs / std::max(lastCount, 1);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [CHANGES]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const int changes = argc > 2 ? std::stoi(argv[2]) : 2000;
    struct TWay {
        const char* name;
        int batchSize;
        std::string game;
    };
    const std::vector<TWay> ways{
        {"a writing per change", 1, std::string(32, 'a')},
        {"a writing per 50 changes", 50, std::string(32, 'b')},
        {"a writing per 400 changes", 400, std::string(32, 'c')},
    };
    std::printf("%d saves of 60 bytes into one game's saves\n", changes);
    std::printf("%-28s %9s %22s %21s\n", "", "total s", "ms a change, first", "ms a change, last");
    for (const TWay& way : ways) {
        const TRun run = Burst(folder, way.game, changes, way.batchSize);
        std::printf("%-28s %9.3f %22.3f %21.3f\n", way.name, run.totalSeconds, run.firstMs,
                    run.lastMs);
    }
    return 0;
}
