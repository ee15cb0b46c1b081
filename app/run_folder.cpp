#include "app/run_folder.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <random>

#include "common/error.h"
#include "common/platform.h"

namespace kelo {

std::string FolderOf(const std::string& filePath) {
    const auto cut = filePath.rfind(platform::kPathSeparator);
    return cut == std::string::npos ? std::string() : filePath.substr(0, cut + 1);
}

std::string GetTempDir(const std::string& executableFolder) {
    const std::string system = platform::SystemTempFolder();
    return system.empty() ? executableFolder : system;
}

std::string FormatRunFolderName(const ClockReading& reading, int random) {
    std::string name;
    for (const int part : {reading.year, reading.month, reading.day, reading.hour, reading.minute,
                           reading.second, reading.millisecond, random}) {
        name += std::to_string(part);
    }
    return name;
}

std::string MakeRunFolderName() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    const ClockReading reading{
        local.tm_year + 1900,
        local.tm_mon + 1,
        local.tm_mday,
        local.tm_hour,
        local.tm_min,
        local.tm_sec,
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000)};
    std::random_device source;
    std::uniform_int_distribution<int> draw(0, 9998);
    return FormatRunFolderName(reading, draw(source));
}

platform::File CreateRunFolder(const std::string& runFolder) {
    platform::MakePrivateFolder(runFolder);
    try {
        return platform::File::CreateLocked(runFolder + kRunMarkerName);
    } catch (const Error&) {
        platform::RemoveEmptyFolder(runFolder);
        throw;
    }
}

bool IsRunFolderName(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RemoveDeadRunFolders(const std::string& tempFolder) {
    namespace fs = std::filesystem;
    std::error_code listError;
    for (fs::directory_iterator entry(tempFolder, listError), end; !listError && entry != end;
         entry.increment(listError)) {
        const std::string name = entry->path().filename().string();
        // Looked at without a trailing separator, which would lead through a link.
        if (!IsRunFolderName(name) || !platform::IsOwnFolder(tempFolder + name)) {
            continue;
        }
        const std::string folder = tempFolder + name + platform::kPathSeparator;
        // A live run holds its marker's lock until it ends, however it ends; a folder without
        // a marker, or with one that is not ours, is not provably a dead run's.
        if (const std::optional<platform::File> lock =
                platform::File::TryLock(folder + kRunMarkerName)) {
            CleanRunFolder(folder);
        }
    }
}

void CleanRunFolder(const std::string& runFolder, const TFileRemover& removeFile) {
    namespace fs = std::filesystem;
    // Each step has its own error code: a successful step clears the code it is given, so one
    // shared code would hide, or invent, the failure of another step.
    std::error_code listError;
    for (fs::directory_iterator entry(runFolder, listError), end; !listError && entry != end;
         entry.increment(listError)) {
        std::error_code typeError;
        const fs::file_type type = entry->symlink_status(typeError).type();
        // Subfolders stay; a link, even one to a folder, is a file of the run folder.
        if (typeError || type == fs::file_type::directory) {
            continue;
        }
        removeFile(entry->path().string());
    }
    platform::RemoveEmptyFolder(runFolder);
}

}  // namespace kelo
