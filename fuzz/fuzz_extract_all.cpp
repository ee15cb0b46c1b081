// Unpacks arbitrary bytes as a game pack into a scratch folder. Every fault must be a
// kelo::Error, and nothing may be written outside the folder.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/error.h"
#include "pack/file_pack.h"

namespace {

const std::string& Scratch() {
    static const std::string folder = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kelo-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            abort();
        }
        std::filesystem::create_directory(pattern + "/out");
        static const std::string removeAtExit = pattern;
        std::atexit([] { std::filesystem::remove_all(removeAtExit); });
        return pattern + "/";
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& scratch = Scratch();
    {
        std::ofstream pack(scratch + "pack", std::ios::binary | std::ios::trunc);
        pack.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        kelo::TFilePack().ExtractAll(scratch + "pack", scratch + "out/");
    } catch (const kelo::Error&) {
    }
    std::size_t outside = 0;
    for (const auto& entry : std::filesystem::directory_iterator(scratch)) {
        const auto name = entry.path().filename();
        outside += name != "pack" && name != "out";
    }
    if (outside != 0) {
        abort();  // a file escaped the destination folder
    }
    for (const auto& entry : std::filesystem::directory_iterator(scratch + "out")) {
        std::filesystem::remove_all(entry.path());
    }
    return 0;
}
