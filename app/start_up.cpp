#include "app/start_up.h"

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

void UnpackPayload(const TStartupSource& source, const TRunState& state) {
    const std::string packPath = state.runFolder + kPackFileName;
    CopyPayload(source.executablePath, source.imageSize, packPath);
    TFilePack().ExtractAll(packPath, state.runFolder);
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
