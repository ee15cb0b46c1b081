#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelo {

// A game pack is its files' data, then a 6128-byte directory block, then the 5-byte trailer
// "mzrpk". Offsets count from the pack's first byte; integers are little-endian.

/// The name the player keeps a pack under in its run folder, beside the files it unpacks.
inline constexpr char kPackFileName[] = "mzrpak.pak";

inline constexpr int kMaxEntries = 51;
inline constexpr int kSlotSize = 120;
inline constexpr int kMaxNameLength = 103;
inline constexpr std::int64_t kDirectorySize = 6128;
inline constexpr std::string_view kTrailer = "mzrpk";
inline constexpr std::int64_t kTrailerSize = 5;
/// The directory block begins this many bytes before the pack's end.
inline constexpr std::int64_t kDirectoryFromEnd = kDirectorySize + kTrailerSize;
inline constexpr std::int64_t kMaxDataOffset = 2'147'483'647;

/// The directory block exactly as stored, read in place: 51 slots of 120 bytes (a name length
/// byte, up to 103 name bytes, `NextPosition` at 104, reserved, `Size` at 112), then `Count`.
/// `NextPosition` of a slot locates the data of the slot after it; slot 0's data is at 0.
struct TPackDirectory {
    std::array<std::uint8_t, kDirectorySize> bytes{};

    std::int32_t Count() const;
    std::uint8_t NameLength(int slot) const;
    /// The name's bytes; at most 103 of them, whatever the length byte says.
    std::string_view FileName(int slot) const;
    std::int32_t NextPosition(int slot) const;
    std::int64_t Size(int slot) const;

    void SetCount(std::int32_t count);
    /// Writes a slot; `name` may be at most 103 bytes.
    void SetSlot(int slot, std::string_view name, std::int32_t nextPosition, std::int64_t size);
    /// Writes the raw length byte, for packs that break the format on purpose.
    void SetNameLength(int slot, std::uint8_t length);
};

/// Why slot `slot` of `directory` cannot be read from a pack of `packSize` bytes when its data
/// starts at `dataStart`, naming the field; none when it can. Checks the name's length byte,
/// `Size`, `NextPosition` and that the data lies inside the pack.
std::optional<std::string> SlotReadFault(const TPackDirectory& directory, int slot,
                                         std::int64_t dataStart, std::int64_t packSize);

}  // namespace kelo
