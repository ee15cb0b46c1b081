#include "common/run_folder.h"

#include <algorithm>
#include <random>

#include "common/error.h"
#include "common/platform.h"

namespace kelo {

std::string GetTempDir() {
    return platform::SystemTempFolder();
}

std::string FormatRunFolderName(const platform::TClockReading& reading, int random) {
    std::string name;
    for (const int part : {reading.year, reading.month, reading.day, reading.hour, reading.minute,
                           reading.second, reading.millisecond, random}) {
        name += std::to_string(part);
    }
    return name;
}

std::string MakeRunFolderName() {
    std::random_device source;
    std::uniform_int_distribution<int> draw(0, 9998);
    return FormatRunFolderName(platform::LocalClockNow(), draw(source));
}

platform::TFile CreateRunFolder(const std::string& runFolder) {
    platform::MakePrivateFolder(runFolder);
    try {
        return platform::TFile::CreateLocked(runFolder + kRunMarkerName);
    } catch (const Error&) {
        platform::RemoveEmptyFolder(runFolder);
        throw;
    }
}

bool IsRunFolderName(std::string_view name) {
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void RemoveDeadRunFolders(const std::string& tempFolder, TUnmarkedRunFolders unmarked) {
    for (const platform::TFolderEntry& entry : platform::ListFolder(tempFolder)) {
        // Looked at without a trailing separator, which would lead through a link.
        if (!IsRunFolderName(entry.name) || !platform::IsOwnFolder(tempFolder + entry.name)) {
            continue;
        }
        const std::string folder = tempFolder + entry.name + platform::kPathSeparator;
        const std::string marker = folder + kRunMarkerName;
        // A live run holds its marker's lock until it ends, however it ends; a folder without
        // a marker, or with one that is not ours, is not provably a dead run's, unless only
        // runs that have ended made folders here.
        const std::optional<platform::TFile> lock = platform::TFile::TryLock(marker);
        if (lock || (unmarked == TUnmarkedRunFolders::AreDead && !platform::IdOfPath(marker))) {
            // A dead run that gave its folder to a program of its own for a temporary one
            // (kelo-pack's for the player it checks with) may hold dead runs' folders too.
            RemoveDeadRunFolders(folder);
            CleanRunFolder(folder);
        }
    }
}

void CleanRunFolder(const std::string& runFolder, const TFileRemover& removeFile) {
    bool marked = false;
    for (const platform::TFolderEntry& entry : platform::ListFolder(runFolder)) {
        // Subfolders stay; a link, even one to a folder, is a file of the run folder.
        if (entry.name == kRunMarkerName) {
            marked = true;
        } else if (entry.type == platform::TFolderEntry::TType::Other) {
            removeFile(runFolder + entry.name);
        } else if (entry.name == kRuntimeFolderName) {
            platform::RemoveFolderTree(runFolder + entry.name);
        }
    }
    // The marker goes last, and only from a folder that holds nothing else by then: a cleaning
    // cut short (the program killed, or ended by another of its threads), a file that would not
    // go or one written meanwhile leaves a folder that the next sweep still knows for a dead
    // run's.
    if (marked) {
        const std::vector<platform::TFolderEntry> left = platform::ListFolder(runFolder);
        if (left.size() != 1 || !removeFile(runFolder + kRunMarkerName)) {
            return;
        }
    }
    platform::RemoveEmptyFolder(runFolder);
}

}  // namespace kelo
