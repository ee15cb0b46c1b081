#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelo {

/// The catalogue "filelist.txt": records, each ended by "@IY@" CR LF, of "|"-separated fields
/// (name, extra, description, movie file, picture file). GBK bytes throughout.
inline constexpr char kCatalogueFileName[] = "filelist.txt";
inline constexpr std::string_view kRecordSeparator = "@IY@\r\n";
inline constexpr std::string_view kFieldSeparator = "|";
/// What stays of a record separator at the start of every catalogue element after the first.
inline constexpr std::string_view kSeparatorRemnant = "IY@\r\n";

/// How much of a catalogue the player takes. A pack holds at most 51 files, so a catalogue whose
/// games each bring their own movie and picture lists at most 25 games, in a few kilobytes: the
/// limits leave room eighty times over for packs whose games share their files, and stop a
/// catalogue that names the same few files for tens of thousands of games from taking the
/// player's time and memory. Past `kMaxListedGames` the list shows the first ones and leaves the
/// rest out; a catalogue larger than `kMaxCatalogueBytes` (2,000 games with descriptions of
/// several hundred characters each) is refused.
inline constexpr std::int64_t kMaxListedGames = 2000;
inline constexpr std::int64_t kMaxCatalogueBytes = std::int64_t{2} << 20;

/// Why the player refuses a catalogue of `bytes` bytes; none up to `kMaxCatalogueBytes`.
std::optional<std::string> CatalogueBytesFault(std::int64_t bytes);

/// What the player leaves out of a catalogue that lists `games` games (counted to the first
/// record that does not parse); none up to `kMaxListedGames`.
std::optional<std::string> GamesLeftOut(std::int64_t games);

/// One game of the catalogue, GBK bytes: the player's record, and what a tool that writes a
/// catalogue needs besides.
struct TGameInfo {
    std::int32_t Index = 0;  ///< the record's position in the catalogue list
    std::string Name;
    std::string Description;
    std::string Reserved;  ///< always empty: the record has it, nothing fills it
    std::string PictureFile;
    std::string MovieFile;
    /// The record's second field: the player never reads it, but a tool that writes the
    /// catalogue back keeps it.
    std::string Extra;
    friend bool operator==(const TGameInfo&, const TGameInfo&) = default;
};

/// How messages name a game: "game 3 \"贪吃蛇\"", its position in the catalogue list counted
/// from 1 and its name in UTF-8, control characters written out ("\x1B").
std::string GameLabel(std::size_t index, std::string_view utf8Name);

/// Bytes 0x00 to 0x1F and 0x7F: no catalogue text may hold them but a description's CR LF.
/// A GBK character's second byte is never below 0x40, so such a byte is a character of its own.
inline bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

/// `text` with each control byte written out as \xNN, for a message: a NUL would cut it short,
/// an ESC would talk to the terminal.
std::string ShowControlBytes(std::string_view text);

/// Cuts `text` at every occurrence of `delimiter`, found left to right by plain byte
/// comparison, removing only the delimiter's first byte: every element after the first begins
/// with the rest of the delimiter. k occurrences give k + 1 elements, the last possibly empty;
/// an empty text gives none.
std::vector<std::string> SplitString(std::string_view text, std::string_view delimiter);

/// A catalogue element with every separator remnant taken out; empty means it is no game.
std::string RemoveSeparatorRemnants(std::string_view element);

/// The game in one record: fields 0, 2, 3 and 4 become `Name`, `Description`, `MovieFile` and
/// `PictureFile`, and field 1 `Extra`. Raises IndexError naming the first of positions 0, 2, 3
/// and 4 the record lacks (a record with field 2 has field 1).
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

/// The catalogue list: a catalogue's text split at the record separator.
std::vector<std::string> SplitCatalogue(std::string_view catalogueText);

/// The games of the player's list for a catalogue's text: the player's walk of its elements, up
/// to the first element with a fault, where the player stops.
std::int64_t CountListedGames(std::string_view catalogueText);

/// The catalogue list of a run: "filelist.txt" of `runFolder` (which ends in the path
/// separator), read whole and split. Raises OpenError when it cannot be opened, and ReadError
/// (saying so) when it is larger than `kMaxCatalogueBytes`, before reading it.
std::vector<std::string> ReadCatalogue(const std::string& runFolder);

/// Whether the player starts a game at once, without a game list: exactly two entries, one
/// record ended by its separator, mean one game.
inline bool IsSingleGame(const std::vector<std::string>& catalogueList) {
    return catalogueList.size() == 2;
}

/// Why the player must not show `games`, naming the first game and field at fault; none when
/// every movie and picture they name is one plain file name (not empty, no path separator, no
/// "..", no control character) among `unpackedNames`, the files this run's pack unpacked.
std::optional<std::string> CatalogueFilesFault(const std::vector<TGameInfo>& games,
                                               const std::vector<std::string>& unpackedNames);

/// The games of a catalogue list in order, read as the game list reads them. Raises IndexError
/// at the first record that does not parse.
std::vector<TGameInfo> ReadCatalogueListGames(const std::vector<std::string>& catalogueList);

/// The games the player lists, and how many it leaves out.
struct TListedGames {
    std::vector<TGameInfo> games;  ///< at most `kMaxListedGames`
    std::int64_t leftOut = 0;      ///< the games after those, up to a record that does not parse
};

/// The games of a catalogue list as the player lists them: the first `kMaxListedGames`, read as
/// `ReadCatalogueListGames` reads them (a record among them that does not parse raises
/// IndexError); the games after those are only counted.
TListedGames ReadListedGames(const std::vector<std::string>& catalogueList);

/// The games of a catalogue's text in order, read as the game list reads them. Raises
/// IndexError at the first record that does not parse.
std::vector<TGameInfo> ReadCatalogueGames(std::string_view catalogueText);

}  // namespace kelo
