/*
 * Reads a compiled gettext catalogue without copying its text: the entries are views into the
 * caller's bytes. The constructor checks the header and both string tables, collects the pairs and
 * sorts them by original; Find then does a binary search on that order. Damaged input leaves the
 * catalogue empty rather than partly filled, so lookups simply find nothing.
 */
#include "common/message_catalogue.h"

#include <algorithm>

namespace kelo {
namespace {

constexpr std::uint32_t kMagic = 0x950412de;

std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

TMessageCatalogue::TMessageCatalogue(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 20 || Word(bytes, 0) != kMagic) {
        return;
    }
    const std::uint64_t count = Word(bytes, 8);
    const std::uint64_t originals = Word(bytes, 12);
    const std::uint64_t translations = Word(bytes, 16);
    // Each table row takes 8 bytes, a length and then an offset. The sums are made in 64 bits, so
    // 32-bit values from the file cannot wrap past this check.
    if (originals + count * 8 > bytes.size() || translations + count * 8 > bytes.size()) {
        return;
    }
    const auto text = [&](std::uint64_t table, std::uint64_t i) -> std::optional<std::string_view> {
        const std::uint64_t length = Word(bytes, table + i * 8);
        const std::uint64_t offset = Word(bytes, table + i * 8 + 4);
        // A string is followed by its NUL, which is no part of it, and which lets a translation
        // be handed out as a C string.
        if (offset + length >= bytes.size() || bytes[offset + length] != 0) {
            return std::nullopt;
        }
        return std::string_view(reinterpret_cast<const char*>(bytes.data() + offset), length);
    };
    std::vector<TEntry> entries;
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto original = text(originals, i);
        const auto translation = text(translations, i);
        if (!original || !translation) {
            return;
        }
        if (!original->empty()) {
            entries.push_back({*original, *translation});
        }
    }
    // Find's binary search relies on this order, whatever order the file has.
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.original < b.original; });
    // Handed over only once every string has passed, so an early return above leaves no partial
    // list.
    entries_ = std::move(entries);
}

std::optional<std::string_view> TMessageCatalogue::Find(std::string_view original) const {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), original,
        [](const TEntry& entry, std::string_view wanted) { return entry.original < wanted; });
    if (found == entries_.end() || found->original != original || found->translation.empty()) {
        return std::nullopt;
    }
    return found->translation;
}

}  // namespace kelo
