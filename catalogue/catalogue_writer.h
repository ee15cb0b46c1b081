#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace kelo {

// Writing a catalogue, for the tools: what the player reads back exactly as it was written.

/// Checks that the player will read the games back as written: no "|" byte in a field (a GBK
/// character whose second byte is "|" included), no record separator or its remnant in a field,
/// movie and picture names that are plain file names of at most 103 bytes and neither the
/// catalogue's nor the run folder's pack file's (in any letter case), no game name or file name
/// used twice. Raises kelo::Error naming the game and the field.
void CheckCatalogueGames(const std::vector<TGameInfo>& games);

/// The catalogue file's bytes: each game's record (`Name`, `Extra`, `Description`, `MovieFile`,
/// `PictureFile`) followed by the record separator.
std::string BuildCatalogue(const std::vector<TGameInfo>& games);

}  // namespace kelo
