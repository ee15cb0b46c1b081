#include "app/start_up.h"

#include <algorithm>

#include "app/run_folder.h"
#include "bound/image_size.h"
#include "bound/payload.h"
#include "common/error.h"
#include "common/files.h"
#include "common/platform.h"
#include "pack/file_pack.h"

namespace kelo {

TStartupSource TStartupSource::ThisProgram() {
    return {platform::ExecutablePath(), OwnImageSize(), MakeRunFolderName};
}

TRunState FixRunFolder(const TStartupSource& source) {
    TRunState state;
    state.executableFolder = FolderOf(source.executablePath);
    state.tempFolder = GetTempDir();
    state.runFolder =
        state.tempFolder +
        (source.makeRunFolderName ? source.makeRunFolderName() : MakeRunFolderName()) +
        platform::kPathSeparator;
    return state;
}

void CreateRunFolderFor(TRunState& state) {
    RemoveDeadRunFolders(state.tempFolder);
    state.runLock = CreateRunFolder(state.runFolder);
}

void KeepRuntimeFilesInRunFolder(TRunState& state) {
    try {
        CreateRunFolderFor(state);
        const std::string runtimeFolder = state.runFolder + kRuntimeFolderName;
        platform::MakePrivateFolder(runtimeFolder);
        platform::SetEnvironmentVariable("XDG_RUNTIME_DIR", runtimeFolder);
    } catch (const Error&) {
        if (state.runLock.has_value()) {
            state.runLock.reset();
            CleanRunFolder(state.runFolder);
        }
    }
}

std::vector<std::string> UnpackPayload(const TStartupSource& source, const TRunState& state) {
    const std::string packPath = state.runFolder + kPackFileName;
    CopyPayload(source.executablePath, source.imageSize, packPath);
    return TFilePack().ExtractAll(packPath, state.runFolder);
}

TRunGames ReadRunGames(const TRunState& state, const std::vector<std::string>& unpackedNames) {
    if (std::find(unpackedNames.begin(), unpackedNames.end(), kCatalogueFileName) ==
        unpackedNames.end()) {
        // A pack cut short has lost its end mark and unpacks nothing.
        throw ReadError(unpackedNames.empty()
                            ? "The game pack holds no files: it does not end in the pack's end "
                              "mark, so it was cut short or is no pack at all."
                            : std::string("The game pack has no catalogue (") + kCatalogueFileName +
                                  ").");
    }
    TRunGames run;
    run.catalogueList = ReadCatalogue(state.runFolder);
    run.singleGame = IsSingleGame(run.catalogueList);
    // The one game is read from the list as it stands, as the list would read its first record.
    if (!run.singleGame) {
        run.games = ReadCatalogueListGames(run.catalogueList);
    } else if (!RemoveSeparatorRemnants(run.catalogueList.front()).empty()) {
        run.games = {ParseGameInfo(run.catalogueList.front(), 0)};
    }
    if (run.games.empty()) {
        // An empty list would be a window with nothing to do.
        throw ReadError("The game pack's catalogue lists no game.");
    }
    if (const auto fault = CatalogueFilesFault(run.games, unpackedNames)) {
        throw ReadError("The catalogue names a file it must not: " + *fault + ".");
    }
    return run;
}

TRunGames StartRun(const TStartupSource& source, TRunState& state) {
    try {
        if (!state.runLock.has_value()) {
            CreateRunFolderFor(state);
        }
    } catch (const std::exception& error) {
        throw StartError(ExplainRunFolderFailure(error, state), error.what());
    }
    try {
        return ReadRunGames(state, UnpackPayload(source, state));
    } catch (const InterruptedError&) {
        throw;  // stopped, not failed: nothing to explain
    } catch (const std::exception& error) {
        throw StartError(ExplainUnpackFailure(error, source, state), error.what());
    }
}

std::string ExplainRunFolderFailure(const std::exception& error, const TRunState& state) {
    const auto* failure = dynamic_cast<const Error*>(&error);
    if (failure != nullptr && platform::IsDiskFull(failure->SystemCode())) {
        return "The temporary folder " + state.tempFolder +
               " is full: the player cannot make its folder there.\n\nFree some space in it, or "
               "set TMPDIR to another folder, and start the player again.";
    }
    return "The player could not make its folder in the temporary folder " + state.tempFolder +
           ".\n\n" + error.what() +
           "\n\nCheck that this folder exists and can be written to, or set TMPDIR to one that "
           "can, and start the player again.";
}

std::string ExplainUnpackFailure(const std::exception& error, const TStartupSource& source,
                                 const TRunState& state) {
    const auto* failure = dynamic_cast<const Error*>(&error);
    std::int64_t executableSize = -1;
    try {
        executableSize =
            platform::TFile::Open(source.executablePath, platform::TFile::TMode::Read).Size();
    } catch (const Error&) {
    }
    const auto imageSize = static_cast<std::int64_t>(source.imageSize);
    if (executableSize >= 0 && executableSize <= imageSize) {
        return "This player carries no game pack, so there is nothing to play.\n\nA publisher "
               "binds a pack to the player with kelo-pack (kelo-pack bind PLAYER PACK -o OUT).";
    }
    if (failure != nullptr && platform::IsDiskFull(failure->SystemCode()) && executableSize >= 0) {
        // The pack is copied out whole, then every file in it is written beside it.
        const std::int64_t needed = 2 * (executableSize - imageSize);
        const std::int64_t megabytes = (needed + (1 << 20) - 1) >> 20;
        return "The temporary folder is full: " + std::to_string(megabytes) +
               " MB are needed to unpack the games.\n\nFree some space in " + state.tempFolder +
               " and start the player again.";
    }
    if (dynamic_cast<const CreateError*>(&error) != nullptr) {
        return "The games could not be unpacked into the temporary folder.\n\n" +
               std::string(error.what()) +
               "\n\nCheck that the temporary folder can be written to, and start the player again.";
    }
    return "The game pack inside this player is damaged and cannot be played.\n\n" +
           std::string(error.what()) +
           "\n\nGet a new copy of the player from where this one came from.";
}

}  // namespace kelo
