#pragma once

#include <optional>
#include <string>

#include "common/platform.h"
#include "pack/pack_format.h"

namespace kelo {

/// Unpacks a game pack: writes every packed file, under its packed name, into one folder.
/// Create it, call `ExtractAll` once, let it go.
///
/// Nothing is trusted: before a slot's file is created, its name length, `Size`, `NextPosition`
/// and the span of its data are checked against the format and the pack's real length, and its
/// name must be one plain file name. A fault raises ReadError (the pack) or CreateError (the
/// output) naming the slot and the field; files of earlier slots stay. Every entry is streamed
/// to its file in bounded memory.
class TFilePack {
  public:
    /// Unpacks `PackFileName` into `DestFolder` (which ends in the path separator). A pack whose
    /// last five bytes are not "mzrpk" unpacks nothing and raises nothing.
    void ExtractAll(const std::string& PackFileName, const std::string& DestFolder);

    /// The directory block as the last `ExtractAll` read it; all zero before.
    const TPackDirectory& Directory() const { return FDirectory; }

  private:
    bool CheckTrailer();
    void ReadDirectory();
    void ExtractSlot(int slot, std::int64_t dataStart, std::int64_t packSize,
                     const std::string& DestFolder);

    std::optional<platform::File> FStream;
    TPackDirectory FDirectory;
};

}  // namespace kelo
