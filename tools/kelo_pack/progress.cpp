#include "tools/kelo_pack/progress.h"

#include <cstdio>

#include "common/platform.h"

namespace kelo::packtool {

TProgress::TProgress(std::string what, std::int64_t total)
    : what_(std::move(what)), total_(total), terminal_(platform::StandardErrorIsTerminal()) {}

TProgress::~TProgress() {
    if (shown_) {
        std::fprintf(stderr, "\r%s: done%30s\n", what_.c_str(), "");
    }
}

void TProgress::Update(std::int64_t done) {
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
