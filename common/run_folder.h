#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/platform.h"

namespace kelo {

/// The base folder for run folders: the system's temporary-files folder. Ends in the path
/// separator.
std::string GetTempDir();

/// Year, month, day, hour, minute, second, millisecond and `random` in decimal, without leading
/// zeros or separators: 5 July 2026, 09:03:04.056 with random 321 gives "202675934" "56" "321".
std::string FormatRunFolderName(const platform::TClockReading& reading, int random);

/// A new run-folder name from the local time now and a fresh random number 0..9998.
std::string MakeRunFolderName();

/// Every run folder holds this file, locked for as long as its run lives: a run folder whose
/// marker can be locked belongs to a run that is gone.
inline constexpr char kRunMarkerName[] = ".kelo-run";

/// Creates `runFolder` (one level, this user only) with its marker, and returns the marker's
/// lock, to be kept open while the run lives. Raises CreateError with the system's text and
/// code when anything of that name exists, a symbolic link included, or the parent is missing.
platform::TFile CreateRunFolder(const std::string& runFolder);

/// Whether `name` could be a run folder's: decimal digits only.
bool IsRunFolderName(std::string_view name);

/// Whether a run folder without its marker is a dead run's.
enum class TUnmarkedRunFolders {
    /// Not provably: it may be one being made.
    MayLive,
    /// It is: every run that made folders in the temporary folder has ended (a folder a program
    /// gave to the programs it ran, after they ended). Its cleaning was cut short.
    AreDead,
};

/// Empties and removes the run folders in `tempFolder` that runs of this user left behind when
/// they were killed: folders with a run folder's name, owned by this user, whose marker is this
/// user's plain file and not locked by a live run (or, as `unmarked` says, that have no marker),
/// with the dead runs' folders they hold. Everything else stays untouched.
void RemoveDeadRunFolders(const std::string& tempFolder,
                          TUnmarkedRunFolders unmarked = TUnmarkedRunFolders::MayLive);

/// Removes one file (a link itself, never what it points to); true when it is gone.
using TFileRemover = std::function<bool(const std::string& path)>;

/// The folder in a run folder that holds the run's runtime files (sockets and the like of the
/// libraries the player uses) where the session gives them no place of their own.
inline constexpr char kRuntimeFolderName[] = ".kelo-runtime";

/// Deletes every file directly in `runFolder` (hidden ones and links included; links are removed
/// as links) and the run's runtime folder with all it holds, then the folder if it is empty by
/// then. Other subfolders and files that cannot be deleted stay, and every other file is still
/// deleted, except the run's marker: it goes last, only when nothing else is left, so that a
/// folder left behind is still a dead run's to a later sweep. Nothing is reported. Files are
/// removed through `removeFile`, which tests replace to make a file the system would delete refuse.
void CleanRunFolder(const std::string& runFolder,
                    const TFileRemover& removeFile = platform::RemoveFile);

}  // namespace kelo
