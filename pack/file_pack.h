#pragma once

#include <string>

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
    /// Unpacks `packFileName` into `destFolder` (which ends in the path separator). A pack whose
    /// last five bytes are not "mzrpk" unpacks nothing and raises nothing.
    void ExtractAll(const std::string& packFileName, const std::string& destFolder);
};

}  // namespace kelo
