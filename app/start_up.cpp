#include "app/start_up.h"

#include "app/image_size.h"
#include "app/payload.h"
#include "app/run_folder.h"
#include "catalogue/catalogue.h"
#include "common/platform.h"
#include "pack/file_pack.h"

namespace kelo {

TStartupSource TStartupSource::ThisProgram() {
    return {platform::ExecutablePath(), OwnImageSize(), MakeRunFolderName};
}

void CreateRunFolderFor(const TStartupSource& source, TRunState& state) {
    state.executableFolder = FolderOf(source.executablePath);
    state.runFolder = GetTempDir(state.executableFolder);
    state.runFolder +=
        (source.makeRunFolderName ? source.makeRunFolderName() : MakeRunFolderName()) +
        platform::kPathSeparator;
    CreateRunFolder(state.runFolder);
    state.runFolderCreated = true;
}

void UnpackPayload(const TStartupSource& source, const TRunState& state) {
    const std::string packPath = state.runFolder + kPackFileName;
    CopyPayload(source.executablePath, source.imageSize, packPath);
    TFilePack().ExtractAll(packPath, state.runFolder);
}

std::vector<std::string> ReadCatalogueList(const TRunState& state) {
    return SplitString(ReadTextFile(state.runFolder + kCatalogueFileName), kRecordSeparator);
}

}  // namespace kelo
