#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelo::packtool {

/// One game of a pack manifest, as the publisher wrote it (UTF-8).
struct TManifestGame {
    std::string name;
    std::string extra;        ///< the catalogue's uninterpreted second field
    std::string description;  ///< lines joined with CR LF
    std::string movie;
    std::string picture;
    int line = 0;         ///< where the game's block starts
    int movieLine = 0;    ///< where its "movie:" line is
    int pictureLine = 0;  ///< where its "picture:" line is
};

/// Reads a manifest: one game a block, blocks separated by blank lines, "#" comment lines, and
/// "name:", "movie:", "picture:" (once each), "description:" (repeatable, one line each) and
/// "extra:" (optional). Raises kelo::Error naming `source` and the line.
std::vector<TManifestGame> ParseManifest(std::string_view text, const std::string& source);

/// One game as it goes into the catalogue: GBK bytes.
struct TCatalogueGame {
    std::string name;
    std::string extra;
    std::string description;
    std::string movie;
    std::string picture;
};

/// Converts the games to GBK and checks that the player will read them back as written:
/// every text representable in GBK, no "|" byte in a field (a GBK character whose second byte
/// is "|" included), no record separator or its remnant in a field, movie and picture names
/// that are plain file names of at most 103 bytes, no game name or file name used twice.
/// Raises kelo::Error naming the game and the field.
std::vector<TCatalogueGame> ToCatalogueGames(const std::vector<TManifestGame>& games);

/// Checks games read from a ready catalogue by the same rules (they are GBK already).
void CheckCatalogueGames(const std::vector<TCatalogueGame>& games);

/// The catalogue file's bytes: each game's record followed by the record separator.
std::string BuildCatalogue(const std::vector<TCatalogueGame>& games);

/// The games of a catalogue file, read as the player reads them.
std::vector<TCatalogueGame> ReadCatalogueGames(std::string_view catalogue);

}  // namespace kelo::packtool
