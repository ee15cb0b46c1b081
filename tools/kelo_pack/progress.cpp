/*
 * Draws progress on standard error by going back over one terminal line with a carriage return.
 * Both classes ask Shows() once, in their constructors, so a later ShowProgress call leaves
 * objects already built as they are. A TProgress line appears at the first Update a second or more
 * after construction, and only a line that appeared is finished by the destructor.
 */
#include "tools/kelo_pack/progress.h"

#include <cstdio>

#include "common/platform.h"

namespace kelo::packtool {
namespace {

bool gShown = true;

bool Shows() {
    return gShown && platform::StandardErrorIsTerminal();
}

}  // namespace

void ShowProgress(bool shown) {
    gShown = shown;
}

TStepLine::TStepLine(const std::string& text) : shown_(Shows()) {
    if (shown_) {
        // The line is erased to its end, so that a shorter line leaves nothing of a longer one.
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        std::fflush(stderr);
    }
}

TStepLine::~TStepLine() {
    if (shown_) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
}

TProgress::TProgress(std::string what, std::int64_t total)
    : what_(std::move(what)), total_(total), terminal_(Shows()) {}

TProgress::~TProgress() {
    if (shown_) {
        std::fprintf(stderr, "\r%s: done%30s\n", what_.c_str(), "");
    }
}

void TProgress::Update(std::int64_t done) {
    // Turning away a total of zero also keeps the percentage below from dividing by zero.
    if (!terminal_ || total_ <= 0) {
        return;
    }
    if (!shown_ && std::chrono::steady_clock::now() - start_ < std::chrono::seconds(1)) {
        return;
    }
    shown_ = true;
    std::fprintf(stderr, "\r%s: %3d%% (%lld of %lld MiB)", what_.c_str(),
                 static_cast<int>(done * 100 / total_), static_cast<long long>(done >> 20),
                 static_cast<long long>(total_ >> 20));
    std::fflush(stderr);
}

}  // namespace kelo::packtool
