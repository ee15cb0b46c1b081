#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/platform.h"

namespace kelo {

/// Where start-up finds its games: an executable, the size of its image (the payload follows
/// it), how run-folder names are made, and the file the person opened instead, if any.
struct TStartupSource {
    /// What start-up copies into the run folder.
    enum class TKind {
        OwnPayload,   ///< the pack after the executable's image: a bound player's own games
        OpenedPack,   ///< `openedFile`, a pack or a bound player (see `OpenPack`), unpacked
        OpenedMovie,  ///< `openedFile`, one Flash movie, played as a pack of that one game
    };

    std::string executablePath;
    std::uint64_t imageSize = 0;
    std::function<std::string()> makeRunFolderName;
    TKind kind = TKind::OwnPayload;
    std::string openedFile = {};

    /// The running program: its own executable and the image size the build recorded in it.
    static TStartupSource ThisProgram();
    /// The running program, playing the file at `path` instead of a pack of its own: a Flash
    /// movie when the name ends in ".swf" (in any letter case), else a pack or a bound player.
    /// Nothing is read yet: what the file holds is found out by start-up, after the run folder.
    static TStartupSource OpenedFile(std::string path);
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

/// Where the session names no folder for runtime files (XDG_RUNTIME_DIR unset), the window
/// system's libraries, the web engine and the sound library make theirs in the temporary folder
/// ("runtime-<user>", "pulse-…"), where they stay after the run. This creates the run folder of
/// `state` now, with a private runtime folder in it, and names that one in XDG_RUNTIME_DIR, so
/// that they go with the run folder. Call it while the process has one thread, before anything
/// asks where runtime files go. When the folders cannot be made, nothing changes: start-up
/// proper tries again and says why.
void KeepRuntimeFilesInRunFolder(TRunState& state);

/// Copies the payload (or the opened pack) into the run folder as "mzrpak.pak" and unpacks it
/// there. Returns the names of the files unpacked. A caught termination signal stops both within a
/// step, with InterruptedError; what was written stays for the run folder's cleanup.
std::vector<std::string> UnpackPayload(const TStartupSource& source, const TRunState& state);

/// The run-folder name of an opened movie: its own file name, or "movie.swf" for a name the
/// player's page would not serve as it is (one that does not end in ".swf", or is no plain name).
std::string MovieNameInRunFolder(const std::string& moviePath);

/// Checks the opened movie of `source` with the movie check (a file that is no movie the player
/// can open raises ReadError saying why) and copies it into the run folder, no further than the
/// longest its header lets it be (see `LongestMovieFile`): what pads a file beyond is never
/// read. Returns its name there. A caught termination signal stops the check and the copy within
/// a step, with InterruptedError.
std::string CopyMovie(const TStartupSource& source, const TRunState& state);

/// What the window shows, read from the run's catalogue and checked.
struct TRunGames {
    std::vector<std::string> catalogueList;
    /// An opened movie: its file name as the system gives it, which the window shows as the
    /// game's name (a file name need not be GBK, as a catalogue's names are); none for a pack.
    std::optional<std::string> movieFileName;
    /// One game: the window starts it at once, without a game list.
    bool singleGame = false;
    /// The games the window shows, in the list's order; the one game in single-game mode.
    std::vector<TGameInfo> games;
    /// The games of the catalogue after the first `kMaxListedGames`, which the list leaves out
    /// (the window says so on standard error).
    std::int64_t gamesLeftOut = 0;
};

/// Reads the catalogue of the run in `state` and the games the window will show, at most
/// `kMaxListedGames` of them, and checks every file they name against `unpackedNames` (see
/// `CatalogueFilesFault`). A pack without a catalogue, a catalogue larger than
/// `kMaxCatalogueBytes`, a record that does not parse and a file that is not the pack's raise
/// Error (of the kinds ReadError or IndexError) saying which.
TRunGames ReadRunGames(const TRunState& state, const std::vector<std::string>& unpackedNames);

/// An opened movie as a pack of that one game would be: single-game mode, the game named by the
/// file's name and played from `nameInRunFolder`.
TRunGames OneMovieGames(const TStartupSource& source, const std::string& nameInRunFolder);

/// A start that failed: `what()` is what to tell the person who started the player (what went
/// wrong, then what to do); `Cause()` is the failure itself, for the log.
class StartError : public Error {
  public:
    StartError(const std::string& explanation, std::string cause)
        : Error(explanation), cause_(std::move(cause)) {}
    const std::string& Cause() const { return cause_; }

  private:
    std::string cause_;
};

/// The whole start-up before the window: creates the run folder fixed in `state` (keeping its
/// lock there) unless it was created already, copies and unpacks the payload or the opened pack
/// (or copies and checks the opened movie), reads and checks the games. Any failure raises
/// StartError; whatever this run created stays for the caller to clean up.
TRunGames StartRun(const TStartupSource& source, TRunState& state);

/// What a person who started the player should read when its run folder could not be created
/// in `state`'s temporary folder with `error`.
std::string ExplainRunFolderFailure(const std::exception& error, const TRunState& state);

/// What a person who started the player should read when copying, unpacking or reading its
/// pack failed with `error`: what went wrong, in plain words, and what to do about it. `source` is
/// the player (and the file it was given) and `state` its run.
std::string ExplainUnpackFailure(const std::exception& error, const TStartupSource& source,
                                 const TRunState& state);

}  // namespace kelo
