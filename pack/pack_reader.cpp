#include "pack/pack_reader.h"

#include "common/error.h"
#include "common/gbk.h"
#include "pack/pack_format.h"

namespace kelo {

TPackContents ReadPackContents(const platform::File& file, TPackLocation where) {
    TPackContents contents;
    const std::int64_t size = where.size;
    if (size < kTrailerSize) {
        contents.fault = std::to_string(size) + " bytes are too short for the trailer";
        return contents;
    }
    char trailer[kTrailerSize] = {};
    file.ReadAt(where.offset + size - kTrailerSize, trailer, kTrailerSize);
    contents.hasTrailer = std::string_view(trailer, kTrailerSize) == kTrailer;
    if (!contents.hasTrailer) {
        contents.fault =
            "the last five bytes are not \"mzrpk\": this is no game pack, and the "
            "player would unpack nothing";
        return contents;
    }
    if (size < kDirectoryFromEnd) {
        contents.fault = std::to_string(size) + " bytes are too short for the directory block";
        return contents;
    }
    TPackDirectory directory;
    file.ReadAt(where.offset + size - kDirectoryFromEnd, directory.bytes.data(), kDirectorySize);
    contents.count = directory.Count();
    if (contents.count > kMaxEntries) {
        contents.fault = "the directory's Count is " + std::to_string(contents.count) +
                         ", more than the 51 slots it has";
        return contents;
    }
    std::int64_t dataStart = 0;
    for (int slot = 0; slot < contents.count; ++slot) {
        std::string why = SlotReadFault(directory, slot, dataStart, size);
        if (why.empty()) {
            why = PlainFileNameFault(directory.FileName(slot));
        }
        if (!why.empty()) {
            contents.fault = "slot " + std::to_string(slot) + ": " + why;
            return contents;
        }
        contents.entries.push_back(
            {slot, std::string(directory.FileName(slot)), dataStart, directory.Size(slot)});
        dataStart = directory.NextPosition(slot);
    }
    return contents;
}

std::string ReadEntryBytes(const platform::File& file, TPackLocation where,
                           const TPackEntry& entry) {
    std::string bytes(static_cast<std::size_t>(entry.size), '\0');
    if (file.ReadAt(where.offset + entry.offset, bytes.data(), bytes.size()) != bytes.size()) {
        throw ReadError("'" + file.Path() + "' ended inside the entry \"" + GbkToUtf8(entry.name) +
                        "\"");
    }
    return bytes;
}

}  // namespace kelo
