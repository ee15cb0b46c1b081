// The player's start-up file work, without a window: run folder, payload copy, unpacking and
// the catalogue. Prints what it did, then cleans the run folder up as closing the player would.
#include <filesystem>
#include <iostream>

#include "app/image_size.h"
#include "app/payload.h"
#include "app/run_folder.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/gbk.h"
#include "common/platform.h"
#include "pack/file_pack.h"

int main() {
    using namespace kelo;
    // Declared outside the try block so that the cleanup below can reach it after a failure as
    // well.
    std::string runFolder;
    try {
        const std::string executable = platform::ExecutablePath();
        // The executable's folder serves only when the system names no temporary folder. The
        // closing separator matters, because file names are appended to this path directly.
        runFolder =
            GetTempDir(FolderOf(executable)) + MakeRunFolderName() + platform::kPathSeparator;
        CreateRunFolder(runFolder);
        std::cout << "Run folder: " << runFolder << '\n';
        CopyPayload(executable, OwnImageSize(), runFolder + kPackFileName);
        TFilePack().ExtractAll(runFolder + kPackFileName, runFolder);
        // Lists the folder itself, not what the unpacking reports, so the copied pack is counted
        // too, in no particular order.
        for (const auto& entry : std::filesystem::directory_iterator(runFolder)) {
            std::cout << "  wrote " << GbkToUtf8(entry.path().filename().string()) << " ("
                      << entry.file_size() << " bytes)\n";
        }
        const auto catalogue =
            SplitString(ReadTextFile(runFolder + kCatalogueFileName), kRecordSeparator);
        std::cout << "Catalogue: " << catalogue.size() << " entries\n";
        for (std::size_t i = 0; i < catalogue.size(); ++i) {
            const std::string record = RemoveSeparatorRemnants(catalogue[i]);
            // Blank records are skipped but keep their number: with the second of three blank,
            // games 0 and 2 are printed, while the count above says 3.
            if (record.empty()) {
                continue;
            }
            const TGameInfo game = ParseGameInfo(record, static_cast<int>(i));
            std::cout << "  game " << i << ": " << GbkToUtf8(game.Name) << " — movie "
                      << GbkToUtf8(game.MovieFile) << ", picture " << GbkToUtf8(game.PictureFile)
                      << '\n';
        }
    } catch (const Error& error) {
        std::cerr << "kelo: " << error.what() << '\n';
    }
    // Still empty when finding the paths failed, and then there is nothing to clean. Otherwise
    // this runs after success and after a caught Error alike.
    if (!runFolder.empty()) {
        CleanRunFolder(runFolder);
    }
    return 0;
}
