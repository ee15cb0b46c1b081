#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pack/pack_format.h"

namespace kelo::test {

/// A private folder under the temp folder, removed with everything in it when the object goes.
/// `Path()` ends in the path separator.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + std::string(name); }

  private:
    std::string path_;
};

void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
/// Names of the entries directly in `folder`, sorted.
std::vector<std::string> ListFolder(const std::string& folder);

/// One entry of a hand-made pack: its slot fields as they will be stored.
struct RawSlot {
    std::string name;
    std::int32_t nextPosition = 0;
    std::int64_t size = 0;
};

/// A pack's bytes: `data`, then a directory holding `slots` and `count`, then `trailer`.
std::string MakeRawPack(std::string_view data, const std::vector<RawSlot>& slots,
                        std::int32_t count, std::string_view trailer = kTrailer);

/// A player's image-size stamp recording `size`, no site address and no texts, assembled here so
/// that a test binary holds the mark only where the core put it.
std::string ImageSizeStamp(std::uint64_t size);

/// A well-formed back-to-back pack of `files` (name, bytes), made by the pack writer.
std::string MakePack(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace kelo::test
