#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/platform.h"
#include "pack/pack_format.h"

namespace kelo {

/// Where a game pack lies inside a file: a whole pack file, or the payload of a bound player.
struct TPackLocation {
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

/// One readable entry of a pack; `offset` counts from the pack's first byte.
struct TPackEntry {
    int slot = 0;
    std::string name;  ///< GBK bytes, as packed
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

/// Why a walk of a pack stopped before its last slot.
struct TPackFault {
    enum class TKind {
        ShortForTrailer,    ///< the pack is too short to hold the trailer
        NoTrailer,          ///< the last five bytes are not "mzrpk": no pack, nothing to unpack
        ShortForDirectory,  ///< the pack is too short to hold the directory block
        TooManyEntries,     ///< `Count` is more than the directory's slots
        SlotUnreadable,     ///< a slot's fields or its data's span break the format
        SlotName,           ///< a slot's file cannot be created: its name is no plain file name
    };
    TKind kind = TKind::NoTrailer;
    std::int64_t packSize = 0;
    std::int32_t count = 0;
    int slot = -1;       ///< the slot kinds: which slot
    std::string name;    ///< the slot kinds: the slot's name, GBK bytes
    std::string detail;  ///< the slot kinds: which field, and why

    /// A fault of one of the slot kinds.
    static TPackFault InSlot(TKind kind, std::int64_t packSize, int slot, std::string name,
                             std::string detail);

    /// The fault in one line, naming the slot and the field: the one wording of every fault
    /// of a pack, for the player's errors and the tool's reports alike.
    std::string Describe() const;
};

/// What one walk of a pack found.
struct TPackWalk {
    bool hasTrailer = false;
    std::int32_t count = 0;
    /// The first fault, which ended the walk; none when every slot was visited.
    std::optional<TPackFault> fault;
};

/// Whether the pack at `where` ends in the trailer "mzrpk"; not when it is too short to hold it.
bool EndsWithTrailer(const platform::TFile& file, TPackLocation where);

/// The one walk of a pack's directory, as the player unpacks it: the trailer, the directory
/// block and `Count`, then slot by slot in order, each slot checked (its fields, the span of its
/// data, its name as a plain file name) before `visit` is given its entry. The walk stops at the
/// first fault; whatever `visit` raises ends it too. Reading failures of the file raise.
TPackWalk WalkPack(const platform::TFile& file, TPackLocation where,
                   const std::function<void(const TPackEntry&)>& visit);

/// What a pack holds, read the way the player reads it, without unpacking anything.
struct TPackContents {
    TPackWalk walk;
    /// The entries the player would unpack, in slot order, up to the walk's fault.
    std::vector<TPackEntry> entries;
};

TPackContents ReadPackContents(const platform::TFile& file, TPackLocation where);

/// The entry of that name (GBK bytes) that unpacking leaves: each entry is written over the
/// one of its name before it, so the last one; none when there is none.
const TPackEntry* FindEntry(const TPackContents& contents, std::string_view name);

/// The bytes of one entry, read whole: meant for small entries such as the catalogue.
std::string ReadEntryBytes(const platform::TFile& file, TPackLocation where,
                           const TPackEntry& entry);

/// How a message about the pack in `file` begins: "Game pack '/tmp/123/mzrpak.pak': ".
std::string AboutPack(const platform::TFile& file);

/// The error for an entry whose data the file no longer holds whole: it shrank while read.
ReadError EntryCutShort(const platform::TFile& file, const TPackEntry& entry);

}  // namespace kelo
