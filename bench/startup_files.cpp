// The player's start-up file work, for timing by bench/startup_files.sh:
//   kelo-bench-startup make-pack OUT.pak MIB ENTRIES   a pack of ENTRIES files, MIB in all
//   kelo-bench-startup unpack EXE IMAGE_SIZE FOLDER/   payload copy + ExtractAll, as at start-up
#include <cstdlib>
#include <iostream>
#include <string>

#include "bound/payload.h"
#include "common/error.h"
#include "pack/file_pack.h"
#include "pack/pack_writer.h"

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "make-pack" && argc == 5) {
            const std::size_t total = std::stoull(argv[3]) << 20;
            const int entries = std::stoi(argv[4]);
            kelo::TPackWriter writer(argv[2]);
            std::string data(total / static_cast<std::size_t>(entries), '\0');
            for (std::size_t i = 0; i < data.size(); ++i) {
                data[i] = static_cast<char>((i * 2654435761u) >> 13);
            }
            for (int i = 0; i < entries; ++i) {
                writer.AddBytes("game" + std::to_string(i) + ".swf", data);
            }
            writer.Finish();
            return 0;
        }
        if (command == "unpack" && argc == 5) {
            const std::string folder = argv[4];
            kelo::CopyPayload(argv[2], std::stoull(argv[3]), folder + kelo::kPackFileName);
            kelo::TFilePack().ExtractAll(folder + kelo::kPackFileName, folder);
            return 0;
        }
    } catch (const kelo::Error& error) {
        std::cerr << "kelo-bench-startup: " << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: kelo-bench-startup make-pack OUT.pak MIB ENTRIES\n"
                 "       kelo-bench-startup unpack EXE IMAGE_SIZE FOLDER/\n";
    return 2;
}
