#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelo {

/// The catalogue "filelist.txt": records, each ended by "@IY@" CR LF, of "|"-separated fields
/// (name, unused, description, movie file, picture file). GBK bytes throughout.
inline constexpr char kCatalogueFileName[] = "filelist.txt";
inline constexpr std::string_view kRecordSeparator = "@IY@\r\n";
inline constexpr std::string_view kFieldSeparator = "|";
/// What stays of a record separator at the start of every catalogue element after the first.
inline constexpr std::string_view kSeparatorRemnant = "IY@\r\n";

/// One game of the catalogue.
struct TGameInfo {
    std::int32_t Index = 0;
    std::string Name;
    std::string Description;
    std::string Reserved;
    std::string PictureFile;
    std::string MovieFile;
    friend bool operator==(const TGameInfo&, const TGameInfo&) = default;
};

/// Cuts `text` at every occurrence of `delimiter`, found left to right by plain byte
/// comparison, removing only the delimiter's first byte: every element after the first begins
/// with the rest of the delimiter. k occurrences give k + 1 elements, the last possibly empty;
/// an empty text gives none.
std::vector<std::string> SplitString(std::string_view text, std::string_view delimiter);

/// A catalogue element with every separator remnant taken out; empty means it is no game.
std::string RemoveSeparatorRemnants(std::string_view element);

/// The game in one record: fields 0, 2, 3 and 4 become `Name`, `Description`, `MovieFile` and
/// `PictureFile`. Raises IndexError naming the first of those positions the record lacks.
TGameInfo ParseGameInfo(std::string_view recordText, std::int32_t index);

/// What one element of the catalogue list turned out to be, in the order the list holds them.
struct TCatalogueElement {
    std::int32_t position = 0;  ///< in the catalogue list, skipped elements counted
    std::string record;         ///< the element with its separator remnants taken out
    /// The game, or none: for an element that is empty once the remnants are out (skipped
    /// silently) and for one that does not parse (`fault` says why).
    std::optional<TGameInfo> game;
    std::optional<std::string> fault;

    bool IsSkipped() const { return !game && !fault; }
};

/// Every element of the catalogue list as the game list reads it: remnants removed, empty
/// elements skipped, the rest parsed with their position. The player stops at the first
/// element with a fault; a pack checker goes on and reports them all.
std::vector<TCatalogueElement> ReadCatalogueElements(const std::vector<std::string>& catalogueList);

}  // namespace kelo
