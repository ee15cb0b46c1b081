/*
 * Reads and writes a directory block's fields directly in its raw bytes, so what is in memory is
 * exactly what the pack stores. The slot accessors find their slot through `SlotBase` and move
 * integers with `Load` and `Store`, which work byte by byte and so do not depend on the host's
 * byte order. The integer readers hand back whatever is stored, valid or not; judging a slot is
 * left to `SlotReadFault`.
 */
#include "pack/pack_format.h"

#include <algorithm>
#include <cassert>

#include "common/messages.h"

namespace kelo {
namespace {

// 51 slots of 120 bytes put `Count` at offset 6120.
constexpr std::size_t kCountOffset = kMaxEntries * kSlotSize;
constexpr std::size_t kNextPositionOffset = 104;
constexpr std::size_t kSizeOffset = 112;

std::size_t SlotBase(int slot) {
    assert(slot >= 0 && slot < kMaxEntries);
    return static_cast<std::size_t>(slot) * kSlotSize;
}

template <typename T>
T Load(const std::uint8_t* at) {
    // Gathered unsigned and then narrowed to T, so a sign survives: FF FF FF FF read as an int32
    // is 4294967295 here and -1 when returned.
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    }
    return static_cast<T>(value);
}

template <typename T>
void Store(std::uint8_t* at, T value) {
    const auto raw = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        at[i] = static_cast<std::uint8_t>(raw >> (8 * i));
    }
}

}  // namespace

std::int32_t TPackDirectory::Count() const {
    return Load<std::int32_t>(&bytes[kCountOffset]);
}

std::uint8_t TPackDirectory::NameLength(int slot) const {
    return bytes[SlotBase(slot)];
}

std::string_view TPackDirectory::FileName(int slot) const {
    // The length byte can say up to 255; the cap keeps the view inside bytes 1 to 103 of the slot,
    // short of `NextPosition`. The view points into `bytes`, so it must not outlive the directory.
    const std::size_t length = std::min<std::size_t>(NameLength(slot), kMaxNameLength);
    return {reinterpret_cast<const char*>(&bytes[SlotBase(slot) + 1]), length};
}

std::int32_t TPackDirectory::NextPosition(int slot) const {
    return Load<std::int32_t>(&bytes[SlotBase(slot) + kNextPositionOffset]);
}

std::int64_t TPackDirectory::Size(int slot) const {
    return Load<std::int64_t>(&bytes[SlotBase(slot) + kSizeOffset]);
}

void TPackDirectory::SetCount(std::int32_t count) {
    Store(&bytes[kCountOffset], count);
}

void TPackDirectory::SetSlot(int slot, std::string_view name, std::int32_t nextPosition,
                             std::int64_t size) {
    assert(name.size() <= kMaxNameLength);
    const std::size_t base = SlotBase(slot);
    bytes[base] = static_cast<std::uint8_t>(name.size());
    // Bytes from the name's end up to offset 104 keep what they held before.
    std::copy(name.begin(), name.end(), &bytes[base + 1]);
    Store(&bytes[base + kNextPositionOffset], nextPosition);
    Store(&bytes[base + kSizeOffset], size);
}

void TPackDirectory::SetNameLength(int slot, std::uint8_t length) {
    bytes[SlotBase(slot)] = length;
}

std::optional<std::string> SlotReadFault(const TPackDirectory& directory, int slot,
                                         std::int64_t dataStart, std::int64_t packSize) {
    if (directory.NameLength(slot) > kMaxNameLength) {
        return TrFormat(
            "FileName's length byte is {1}, more than {2}",
            {std::to_string(directory.NameLength(slot)), std::to_string(kMaxNameLength)});
    }
    const std::int64_t size = directory.Size(slot);
    if (size < 0) {
        return TrFormat("Size is {1}, below 0", {std::to_string(size)});
    }
    // An int32 cannot exceed the upper limit, so testing the sign is enough.
    if (directory.NextPosition(slot) < 0) {
        return TrFormat(
            "NextPosition is {1}, outside 0 to {2}",
            {std::to_string(directory.NextPosition(slot)), std::to_string(kMaxDataOffset)});
    }
    // An empty entry reads nothing, so it may start anywhere.
    if (size > 0 && (dataStart > packSize || size > packSize - dataStart)) {
        // `Size` was compared with the bytes left after `dataStart`, because adding the two could
        // overflow when `Size` is huge.
        return TrFormat(
            "its {1} bytes of data at offset {2} run past the end of the pack ({3} bytes)",
            {std::to_string(size), std::to_string(dataStart), std::to_string(packSize)});
    }
    return std::nullopt;
}

}  // namespace kelo
