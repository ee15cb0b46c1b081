#pragma once

// What the kelo-pack commands share: reading a pack as the player does, counting and showing
// what was written, and keeping outputs off inputs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bound/payload.h"
#include "common/files.h"
#include "common/platform.h"
#include "pack/pack_reader.h"
#include "tools/kelo_pack/commands.h"

namespace kelo::packtool {

/// A file the command reads, to keep its output from landing on it.
struct TInput {
    platform::TFileId id;
    std::string what;
};

/// The tool's outputs go through a temporary file beside them, never onto an input, under
/// whatever name or link the input is given.
TOutputFile NewOutput(const std::string& path, const std::vector<TInput>& inputs,
                      TOutputFile::TKind kind = TOutputFile::TKind::Data);

/// `bytes` as the whole of the file `path`, through NewOutput.
void WriteWhole(const std::string& path, const std::string& bytes,
                TOutputFile::TKind kind = TOutputFile::TKind::Data,
                const std::vector<TInput>& inputs = {});

/// `count` with commas between thousands, the same in every locale: "38,711".
std::string WithThousands(std::int64_t count);

/// Up to `count` bytes of `file` from `offset`: enough to tell what a file is.
std::string Head(const platform::TFile& file, std::int64_t offset, std::size_t count);

/// Whether `head` begins as a picture the player's list can show, JPEG or GIF.
bool IsPicture(std::string_view head);

/// The pack's contents; raises kelo::Error when it does not end in the trailer.
TPackContents ReadSoundContents(const TOpenedPack& pack);

/// The entries and games of a pack as the player reads them, whether sound or not.
TPackSummary SummarizePack(const TOpenedPack& pack);

/// Checks a pack, opened already, the way the player will read it.
TVerifyReport VerifyOpened(const TOpenedPack& pack);

/// Raises kelo::Error, saying `what` and the first error `VerifyOpened` finds, unless the pack
/// is sound: what bind and unbind put into a file must be a pack the player can play.
void RequireSound(const TOpenedPack& pack, const std::string& what);

/// A folder of this program's own among the run folders, for a movie made into a pack and the
/// player's screens of it: should this program be killed before it removes the folder, the
/// next start of a player or of this program sweeps it away like any other killed run's.
class TWorkFolder {
  public:
    TWorkFolder();
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    /// Ends in the path separator.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::optional<platform::TFile> lock_;
};

}  // namespace kelo::packtool
