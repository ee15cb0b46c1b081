#include "pack/pack_reader.h"

#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"

namespace kelo {
namespace {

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
    walk.count = directory.Count();
    if (walk.count > kMaxEntries) {
        return PackFault(TPackFault::TKind::TooManyEntries, where.size, walk.count);
    }
    return std::nullopt;
}

/// Why the slot cannot be unpacked, or none.
std::optional<TPackFault> CheckSlot(const TPackDirectory& directory, int slot,
                                    std::int64_t dataStart, std::int64_t packSize) {
    const std::string name(directory.FileName(slot));
    if (auto why = SlotReadFault(directory, slot, dataStart, packSize)) {
        return TPackFault::InSlot(TPackFault::TKind::SlotUnreadable, packSize, slot, name,
                                  std::move(*why));
    }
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
    const std::string packLength = "the pack is " + std::to_string(packSize) + " bytes long, ";
    const std::string inSlot = "slot " + std::to_string(slot) + ": ";
    switch (kind) {
        case TKind::ShortForTrailer:
            return packLength + "too short for its trailer";
        case TKind::NoTrailer:
            return "the last five bytes are not \"" + std::string(kTrailer) +
                   "\": this is no game pack, and the player would unpack nothing";
        case TKind::ShortForDirectory:
            return packLength + "too short for its directory block";
        case TKind::TooManyEntries:
            return "the directory's Count is " + std::to_string(count) + ", more than the " +
                   std::to_string(kMaxEntries) + " slots it has";
        case TKind::SlotUnreadable:
            return inSlot + detail;
        case TKind::SlotName:
            break;
    }
    return inSlot + "cannot create its file \"" + GbkToUtf8(name) + "\": " + detail;
}

bool EndsWithTrailer(const platform::TFile& file, TPackLocation where) {
    TPackWalk walk;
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
            visit({slot, std::string(directory.FileName(slot)), dataStart, directory.Size(slot)});
            dataStart = directory.NextPosition(slot);
        }
    }
    return walk;
}

TPackContents ReadPackContents(const platform::TFile& file, TPackLocation where) {
    TPackContents contents;
    contents.walk = WalkPack(
        file, where, [&contents](const TPackEntry& entry) { contents.entries.push_back(entry); });
    return contents;
}

const TPackEntry* FindEntry(const TPackContents& contents, std::string_view name) {
    const TPackEntry* found = nullptr;
    for (const TPackEntry& entry : contents.entries) {
        if (entry.name == name) {
            found = &entry;
        }
    }
    return found;
}

std::string ReadEntryBytes(const platform::TFile& file, TPackLocation where,
                           const TPackEntry& entry) {
    std::string bytes(static_cast<std::size_t>(entry.size), '\0');
    if (file.ReadAt(where.offset + entry.offset, bytes.data(), bytes.size()) != bytes.size()) {
        throw EntryCutShort(file, entry);
    }
    return bytes;
}

std::string AboutPack(const platform::TFile& file) {
    return "Game pack '" + file.Path() + "': ";
}

ReadError EntryCutShort(const platform::TFile& file, const TPackEntry& entry) {
    return ReadError(AboutPack(file) + "slot " + std::to_string(entry.slot) +
                     ": the pack ended inside the data of \"" + GbkToUtf8(entry.name) + "\"");
}

}  // namespace kelo
