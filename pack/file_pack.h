#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/platform.h"
#include "pack/pack_reader.h"

namespace kelo {

/// What differs between the player's unpacking and a publisher's.
struct TExtractOptions {
    /// Each file is written under a temporary name beside it and put in place when complete:
    /// an interruption leaves no half-written file, and whatever stood at the name is replaced,
    /// never written through. Otherwise each file is created, or emptied, in place.
    bool atomicOutputs = false;
    /// The files are named in UTF-8, converted from the packed GBK names.
    bool utf8Names = false;
    /// Told, after every step, how many bytes of data have been written in all.
    std::function<void(std::int64_t)> progress;
};

/// The one extraction of a pack: writes every entry that `WalkPack` reaches, in slot order,
/// under its packed name into `destFolder` (which ends in the path separator), streamed in
/// bounded memory. No file is written through a symbolic link, and none over the pack itself.
/// Returns the names of the files written. A pack whose last five bytes are not "mzrpk"
/// unpacks nothing and raises nothing; any other fault the walk meets raises ReadError (the
/// pack) or CreateError (a name no file can have) naming the pack, the slot and the field,
/// and files of earlier slots stay. An output that cannot be created or written raises
/// CreateError carrying the system's code. A caught termination signal stops it between
/// entries and between the steps of one with InterruptedError, and what was written stays.
std::vector<std::string> ExtractEntries(const platform::TFile& pack, TPackLocation where,
                                        const std::string& destFolder,
                                        const TExtractOptions& options = {});

/// Unpacks a game pack: writes every packed file, under its packed name, into one folder.
/// Create it, call `ExtractAll` once, let it go.
///
/// Nothing is trusted: before a slot's file is created, its name length, `Size`, `NextPosition`
/// and the span of its data are checked against the format and the pack's real length, and its
/// name must be one plain file name (see `ExtractEntries`).
class TFilePack {
  public:
    /// Unpacks `packFileName` into `destFolder` (which ends in the path separator). A pack whose
    /// last five bytes are not "mzrpk" unpacks nothing and raises nothing. Returns the names of
    /// the files written.
    std::vector<std::string> ExtractAll(const std::string& packFileName,
                                        const std::string& destFolder);
};

}  // namespace kelo
