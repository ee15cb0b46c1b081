/*
 * Finds a pack's directory from the end of the pack and walks its slots, turning the first thing
 * wrong into a `TPackFault` instead of an exception. `WalkPack` runs the checks in a fixed order,
 * trailer, directory block, then slot by slot, and each step relies on the ones before it.
 * `ReadPackContents` is that walk with a visitor that collects the entries, which `FindEntry` and
 * `ReadEntryBytes` then work on. Positions inside a pack are relative to its start, so
 * `where.offset` is added at each read.
 */
#include "pack/pack_reader.h"

#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/messages.h"

namespace kelo {
namespace {

// `slot` stays -1 and the texts stay empty; `InSlot` fills them in for the slot kinds.
TPackFault PackFault(TPackFault::TKind kind, std::int64_t packSize, std::int32_t count = 0) {
    TPackFault fault;
    fault.kind = kind;
    fault.packSize = packSize;
    fault.count = count;
    return fault;
}

/// Whether the pack ends in the trailer; a fault when it is too short to hold one.
std::optional<TPackFault> CheckTrailer(const platform::TFile& file, TPackLocation where,
                                       TPackWalk& walk) {
    char trailer[kTrailerSize] = {};
    // The size test must come first: it keeps the read position from falling before the pack's
    // start. A read that returns fewer bytes is reported as the same fault.
    if (where.size < kTrailerSize ||
        file.ReadAt(where.offset + where.size - kTrailerSize, trailer, kTrailerSize) !=
            static_cast<std::size_t>(kTrailerSize)) {
        return PackFault(TPackFault::TKind::ShortForTrailer, where.size);
    }
    walk.hasTrailer = std::string_view(trailer, kTrailerSize) == kTrailer;
    if (!walk.hasTrailer) {
        return PackFault(TPackFault::TKind::NoTrailer, where.size);
    }
    return std::nullopt;
}

/// The directory block and its `Count`; a fault when the pack is too short for the block or
/// `Count` is more than its slots.
std::optional<TPackFault> ReadDirectory(const platform::TFile& file, TPackLocation where,
                                        TPackDirectory& directory, TPackWalk& walk) {
    if (where.size < kDirectoryFromEnd ||
        file.ReadAt(where.offset + where.size - kDirectoryFromEnd, directory.bytes.data(),
                    kDirectorySize) != static_cast<std::size_t>(kDirectorySize)) {
        return PackFault(TPackFault::TKind::ShortForDirectory, where.size);
    }
    // Stored before the test, so the caller can report a refused count. A `Count` of zero or less
    // passes and gives a walk that visits no slot.
    walk.count = directory.Count();
    if (walk.count > kMaxEntries) {
        return PackFault(TPackFault::TKind::TooManyEntries, where.size, walk.count);
    }
    return std::nullopt;
}

/// Why the slot cannot be unpacked, or none.
std::optional<TPackFault> CheckSlot(const TPackDirectory& directory, int slot,
                                    std::int64_t dataStart, std::int64_t packSize) {
    // `FileName` caps the name at 103 bytes, so it can be copied for the fault report before the
    // length byte has been checked.
    const std::string name(directory.FileName(slot));
    if (auto why = SlotReadFault(directory, slot, dataStart, packSize)) {
        return TPackFault::InSlot(TPackFault::TKind::SlotUnreadable, packSize, slot, name,
                                  std::move(*why));
    }
    // Reached once the length byte has passed, so the full packed name is judged and not a
    // shortened one.
    if (auto why = PlainFileNameFault(name)) {
        return TPackFault::InSlot(TPackFault::TKind::SlotName, packSize, slot, name,
                                  std::move(*why));
    }
    return std::nullopt;
}

}  // namespace

TPackFault TPackFault::InSlot(TKind kind, std::int64_t packSize, int slot, std::string name,
                              std::string detail) {
    TPackFault fault = PackFault(kind, packSize);
    fault.slot = slot;
    fault.name = std::move(name);
    fault.detail = std::move(detail);
    return fault;
}

std::string TPackFault::Describe() const {
    const std::string bytes = std::to_string(packSize);
    const std::string at = std::to_string(slot);
    switch (kind) {
        case TKind::ShortForTrailer:
            return TrFormat("the pack is {1} bytes long, too short for its trailer", {bytes});
        case TKind::NoTrailer:
            return TrFormat(
                "the last five bytes are not \"{1}\": this is no game pack, and the player would "
                "unpack nothing",
                {kTrailer});
        case TKind::ShortForDirectory:
            return TrFormat("the pack is {1} bytes long, too short for its directory block",
                            {bytes});
        case TKind::TooManyEntries:
            return TrFormat("the directory's Count is {1}, more than the {2} slots it has",
                            {std::to_string(count), std::to_string(kMaxEntries)});
        case TKind::SlotUnreadable:
            return TrFormat("slot {1}: {2}", {at, detail});
        case TKind::SlotName:
            break;
    }
    return TrFormat("slot {1}: cannot create its file \"{2}\": {3}", {at, GbkToUtf8(name), detail});
}

bool EndsWithTrailer(const platform::TFile& file, TPackLocation where) {
    TPackWalk walk;
    // The fault is dropped on purpose: `hasTrailer` starts false and stays false when the pack is
    // too short.
    CheckTrailer(file, where, walk);
    return walk.hasTrailer;
}

TPackWalk WalkPack(const platform::TFile& file, TPackLocation where,
                   const std::function<void(const TPackEntry&)>& visit) {
    TPackWalk walk;
    TPackDirectory directory;
    walk.fault = CheckTrailer(file, where, walk);
    if (!walk.fault) {
        walk.fault = ReadDirectory(file, where, directory, walk);
    }
    std::int64_t dataStart = 0;  // slot 0's data opens the pack
    for (int slot = 0; !walk.fault && slot < walk.count; ++slot) {
        walk.fault = CheckSlot(directory, slot, dataStart, where.size);
        if (!walk.fault) {
            // Slots are checked one at a time, so `visit` has already handled the earlier ones
            // when a later slot turns out faulty.
            visit({slot, std::string(directory.FileName(slot)), dataStart, directory.Size(slot)});
            // The slot check has made sure this is not negative. If slot 0 has `NextPosition` 100,
            // slot 1's data starts at 100, whatever `Size` slot 0 gives.
            dataStart = directory.NextPosition(slot);
        }
    }
    return walk;
}

TPackContents ReadPackContents(const platform::TFile& file, TPackLocation where) {
    TPackContents contents;
    // A fault is kept in `walk` and not raised, so the entries found before it remain usable.
    contents.walk = WalkPack(
        file, where, [&contents](const TPackEntry& entry) { contents.entries.push_back(entry); });
    return contents;
}

const TPackEntry* FindEntry(const TPackContents& contents, std::string_view name) {
    const TPackEntry* found = nullptr;
    // Runs to the end instead of stopping at a match, so the last entry of that name wins. The
    // result points into `contents.entries` and is valid only while that vector lives unchanged.
    for (const TPackEntry& entry : contents.entries) {
        if (entry.name == name) {
            found = &entry;
        }
    }
    return found;
}

std::string ReadEntryBytes(const platform::TFile& file, TPackLocation where,
                           const TPackEntry& entry) {
    // Allocates the full size at once, so `entry` should come from a walk of this same pack, which
    // has compared its size with the pack's length.
    std::string bytes(static_cast<std::size_t>(entry.size), '\0');
    // For a pack at offset 5000 in its file, an entry at offset 100 is read from 5100.
    if (file.ReadAt(where.offset + entry.offset, bytes.data(), bytes.size()) != bytes.size()) {
        throw EntryCutShort(file, entry);
    }
    return bytes;
}

std::string AboutPack(const platform::TFile& file) {
    return TrFormat("Game pack '{1}': ", {file.Path()});
}

// Builds the error and leaves the throwing to the caller.
ReadError EntryCutShort(const platform::TFile& file, const TPackEntry& entry) {
    return ReadError(
        TrFormat("Game pack '{1}': slot {2}: the pack ended inside the data of \"{3}\"",
                 {file.Path(), std::to_string(entry.slot), GbkToUtf8(entry.name)}));
}

}  // namespace kelo
