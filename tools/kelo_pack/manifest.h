#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"

namespace kelo::packtool {

/// One game of a pack manifest, as the publisher wrote it (UTF-8).
struct TManifestGame {
    std::string name;
    std::string extra;        ///< the catalogue's uninterpreted second field
    std::string description;  ///< lines joined with CR LF
    std::string movie;
    std::string picture;
    /// Further files the game loads by name beside its movie (levels, sounds, a loaded movie):
    /// packed with it, named by no catalogue field.
    std::vector<std::string> files;
    /// How long its movie plays for its picture ("picture: auto"); 0: as long as create's
    /// --seconds say.
    int seconds = 0;
    int line = 0;                ///< where the game's block starts
    int movieLine = 0;           ///< where its "movie:" line is
    int pictureLine = 0;         ///< where its "picture:" line is
    std::vector<int> fileLines;  ///< where each "file:" line is
};

/// Reads a manifest: one game a block, blocks separated by blank lines, "#" comment lines, and
/// "name:", "movie:", "picture:" (once each), "description:" (repeatable, one line each),
/// "file:" (repeatable, one file each), "extra:" and "seconds:" (optional). Raises kelo::Error with
/// every mistake of the manifest, one a line, each naming `source` and its line.
std::vector<TManifestGame> ParseManifest(std::string_view text, const std::string& source);

/// Whether the game names "picture: auto": its picture is to be made from its movie's screen,
/// packed as the movie's name with ".jpg".
bool IsAutoPicture(const TManifestGame& game);

/// The games as they go into the catalogue: GBK bytes, each with its position as `Index`,
/// checked by the catalogue's rules (`CheckCatalogueGames`). Raises kelo::Error naming the game
/// and the field, for a text that GBK cannot hold too.
std::vector<TGameInfo> ToCatalogueGames(const std::vector<TManifestGame>& games);

/// The "file:" names of game `index` in GBK, each checked as a packed file name
/// (`CheckPackedFileName`), none given twice in one game. Raises kelo::Error naming the game.
std::vector<std::string> GameFilesInGbk(const std::vector<TManifestGame>& games, std::size_t index);

}  // namespace kelo::packtool
