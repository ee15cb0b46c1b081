#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "common/platform.h"

namespace kelo {

/// Where start-up finds its pack: an executable, the size of its image (the payload follows
/// it), and how run-folder names are made.
struct TStartupSource {
    std::string executablePath;
    std::uint64_t imageSize = 0;
    std::function<std::string()> makeRunFolderName;

    /// The running program: its own executable and the image size the build recorded in it.
    static TStartupSource ThisProgram();
};

/// What start-up fixes once and everything afterwards reads.
struct TRunState {
    std::string executableFolder;  ///< ends in the path separator
    std::string tempFolder;        ///< where run folders are made; ends in the path separator
    std::string runFolder;         ///< ends in the path separator
    /// The run folder's marker, locked while this run lives; none until this run has created
    /// its run folder.
    std::optional<platform::TFile> runLock;
};

/// Fixes the executable folder and the run folder's path: the temporary folder and a new name.
/// Nothing is looked at or made on disk yet.
TRunState FixRunFolder(const TStartupSource& source);

/// Takes away the folders of runs that were killed, then creates the run folder fixed in
/// `state` and keeps its lock there. Raises CreateError (with the system's text and code) when
/// it cannot.
void CreateRunFolderFor(TRunState& state);

/// Copies the payload into the run folder as "mzrpak.pak" and unpacks it there. A caught
/// termination signal stops both within a step, with InterruptedError; what was written stays
/// for the run folder's cleanup.
void UnpackPayload(const TStartupSource& source, const TRunState& state);

/// What a person who started the player should read when copying or unpacking its pack failed
/// with `error`: what went wrong, in plain words, and what to do about it. `source` is the
/// player and `state` its run.
std::string ExplainUnpackFailure(const std::exception& error, const TStartupSource& source,
                                 const TRunState& state);

}  // namespace kelo
