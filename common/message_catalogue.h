#pragma once

// A compiled gettext catalogue (a .mo file) read in place from memory: the Chinese messages are
// built into the programs.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kelo {

class TMessageCatalogue {
  public:
    struct TEntry {
        std::string_view original;
        std::string_view translation;
    };

    /// The catalogue in `bytes`, which must outlive it; an empty one for bytes that are no
    /// little-endian .mo file or whose tables point outside them.
    explicit TMessageCatalogue(std::span<const std::uint8_t> bytes);

    /// The translation of `original`; none when the catalogue has none, or only an empty one.
    std::optional<std::string_view> Find(std::string_view original) const;

    /// Every message but the header (the empty original), in the catalogue's order.
    const std::vector<TEntry>& Entries() const { return entries_; }

  private:
    std::vector<TEntry> entries_;  ///< sorted by original, as msgfmt writes them
};

/// The Chinese catalogue compiled from po/zh_CN.po.
const TMessageCatalogue& ChineseCatalogue();

}  // namespace kelo
