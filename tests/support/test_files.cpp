#include "tests/support/test_files.h"

#include "bound/player_texts.h"
#include "bound/site_address.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "pack/pack_writer.h"

namespace kelo::test {

TempFolder::TempFolder() {
    // Window suites point TMPDIR at a folder the players' run folders must have to themselves.
    const char* scratch = std::getenv("KELO_TEST_SCRATCH");
    const std::filesystem::path base = scratch != nullptr ? std::filesystem::path(scratch)
                                                          : std::filesystem::temp_directory_path();
    std::string pattern = (base / "kelo-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a test folder in " + base.string() + ": " +
                                 std::strerror(errno));
    }
    path_ = pattern + "/";
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string MakeRawPack(std::string_view data, const std::vector<RawSlot>& slots,
                        std::int32_t count, std::string_view trailer) {
    TPackDirectory directory;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        directory.SetSlot(static_cast<int>(i), slots[i].name, slots[i].nextPosition, slots[i].size);
    }
    directory.SetCount(count);
    std::string pack(data);
    pack.append(reinterpret_cast<const char*>(directory.bytes.data()), directory.bytes.size());
    pack.append(trailer);
    return pack;
}

std::string ImageSizeStamp(std::uint64_t size) {
    std::string stamp = std::string("KELO-IMAGE-SIZE") + "#";
    for (int i = 0; i < 8; ++i) {
        stamp += static_cast<char>(size >> (8 * i));
    }
    stamp += std::string(kMaxSiteAddressLength + 1, '\0');  // no site recorded
    stamp += std::string("TEXTS#1") + '\0';
    // No text recorded, and the room of each: up to four bytes a character and a NUL.
    return stamp +
           std::string(1 + (kMaxTitleLength + kMaxStatusLength + kMaxBannerLength) * 4 + 3, '\0');
}

std::string MakePack(const std::vector<std::pair<std::string, std::string>>& files) {
    TempFolder folder;
    TPackWriter writer(folder / "pack");
    for (const auto& [name, bytes] : files) {
        writer.AddBytes(name, bytes);
    }
    writer.Finish();
    return ReadFile(folder / "pack");
}

}  // namespace kelo::test
