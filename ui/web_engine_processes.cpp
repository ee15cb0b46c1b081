#include "ui/web_engine_processes.h"

#include <string_view>

#include "common/platform.h"

namespace kelo::ui {
namespace {

constexpr char kFlagsVariable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr std::string_view kDisableFeatures = "--disable-features=";

}  // namespace

void AddWebEngineFlag(const std::string& flag) {
    std::string flags = platform::EnvironmentVariable(kFlagsVariable).value_or("");
    // The engine keeps only the last of two such lists, so a second one would drop the first.
    const std::size_t listed = flags.find(kDisableFeatures);
    if (flag.starts_with(kDisableFeatures) && listed != std::string::npos) {
        const std::size_t end = flags.find(' ', listed);
        flags.insert(end == std::string::npos ? flags.size() : end,
                     "," + flag.substr(kDisableFeatures.size()));
    } else {
        flags += (flags.empty() ? "" : " ") + flag;
    }
    platform::SetEnvironmentVariable(kFlagsVariable, flags);
}

void KeepSoundServiceInProcess() {
    // In a process of its own the sound service holds some 10 MiB more while the list plays
    // nothing. In the player's process it starts as quickly, when a movie first opens a stream,
    // and games sound the same.
    AddWebEngineFlag("--disable-features=AudioServiceOutOfProcess");
}

}  // namespace kelo::ui
