#pragma once

#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace kelo {

// Writing a catalogue, for the tools: what the player reads back exactly as it was written.

/// Why a game's texts would not show as their publisher wrote them, naming the field, or none:
/// an empty name, or a control character (a byte 0x00 to 0x1F, or 0x7F) in any field but the
/// CR LF line breaks of the description. "field name: the name is empty".
std::optional<std::string> GameTextFault(const TGameInfo& game);

/// Checks that the player will read the games back as written: texts that `GameTextFault`
/// accepts, no "|" byte in a field (a GBK character whose second byte is "|" included), no
/// record separator or its remnant in a field, movie and picture names that are plain file
/// names of at most 103 bytes and neither the catalogue's nor the run folder's pack file's (in
/// any letter case), no game name or file name used twice. Raises kelo::Error naming the game
/// and the field.
void CheckCatalogueGames(const std::vector<TGameInfo>& games);

/// Checks a name the pack gives a file as the player unpacks it: a plain file name of at most
/// 103 bytes in GBK without control characters, neither the catalogue's nor the run folder's
/// pack file's (in any letter case). Raises kelo::Error beginning with `where` ("game 2
/// (Snake), field file").
void CheckPackedFileName(const std::string& where, const std::string& gbk);

/// The catalogue file's bytes: each game's record (`Name`, `Extra`, `Description`, `MovieFile`,
/// `PictureFile`) followed by the record separator.
std::string BuildCatalogue(const std::vector<TGameInfo>& games);

}  // namespace kelo
