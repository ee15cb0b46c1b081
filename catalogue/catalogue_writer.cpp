/*
 * Checks games and joins them into catalogue text that the reader splits back into the same
 * fields. CheckCatalogueGames goes through the games in order and throws at the first problem,
 * using the field, text and file name checks and two maps that remember the names already taken.
 * BuildCatalogue does no checking of its own, so the check has to come first: a stray separator in
 * a field would shift or cut the fields that follow.
 */
#include "catalogue/catalogue_writer.h"

#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "pack/pack_format.h"

namespace kelo {
namespace {

// Works on bytes, as the reader does when it splits. The second byte of a GBK character can be
// 0x7C, the same as "|", and the reader would cut the character there.
void CheckField(const std::string& label, const char* field, const std::string& gbk) {
    const auto fail = [&](const std::string& why) {
        throw Error(label + ", field " + field + ": " + why);
    };
    if (gbk.find('|') != std::string::npos) {
        const std::string utf8 = GbkToUtf8(gbk);
        // In UTF-8 the byte 0x7C occurs only as a real "|", so the converted text tells which of
        // the two messages fits.
        fail(utf8.find('|') != std::string::npos
                 ? "holds \"|\", which separates the catalogue's fields"
                 : "holds a character whose GBK form contains the byte \"|\", which would cut the "
                   "field in two");
    }
    // The remnant alone is refused too, because RemoveSeparatorRemnants takes it out anywhere:
    // "aIY@\r\nb" would come back as "ab".
    if (gbk.find(kRecordSeparator) != std::string::npos ||
        gbk.find(kSeparatorRemnant) != std::string::npos) {
        fail("holds the catalogue's record separator \"@IY@\" CR LF or its end \"IY@\" CR LF");
    }
}

/// Why `text` holds a control character, or none; `lineBreaks` lets CR LF pairs through.
std::optional<std::string> ControlCharacterFault(std::string_view text, bool lineBreaks) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!IsControlByte(text[at])) {
            continue;
        }
        // Only the exact pair passes, and the extra step skips its LF. A lone CR, a lone LF or LF
        // CR is reported, with its byte position counted from 0.
        if (lineBreaks && text.substr(at, 2) == "\r\n") {
            ++at;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(text[at]));
        return "holds the control character " + std::string(code) + " at byte " +
               std::to_string(at) + (lineBreaks ? " (only CR LF line breaks may stand in it)" : "");
    }
    return std::nullopt;
}

void CheckFileName(const std::string& label, const char* field, const std::string& gbk) {
    CheckPackedFileName(label + ", field " + field, gbk);
}

}  // namespace

// The checks run in a fixed order and the first that fails is the one reported. The length is
// counted in GBK bytes, so a two-byte character counts twice.
void CheckPackedFileName(const std::string& where, const std::string& gbk) {
    if (gbk.size() > static_cast<std::size_t>(kMaxNameLength)) {
        throw Error(where + ": the file name is " + std::to_string(gbk.size()) +
                    " bytes long in GBK, more than " + std::to_string(kMaxNameLength));
    }
    if (const auto why = PlainFileNameFault(gbk)) {
        throw Error(where + ": " + *why);
    }
    if (const auto why = ControlCharacterFault(gbk, false)) {
        throw Error(where + ": " + *why);
    }
    if (gbk == kCatalogueFileName) {
        throw Error(where + ": \"filelist.txt\" is the catalogue's own name");
    }
    // Letter case aside: where names ignore it, the file would meet the pack just the same.
    if (EqualIgnoringLetterCase(gbk, kPackFileName)) {
        throw Error(where + ": \"" + gbk + "\" is" +
                    (gbk == kPackFileName ? "" : ", letter case aside,") +
                    " the name the player keeps the pack itself under while it unpacks");
    }
}

std::optional<std::string> GameTextFault(const TGameInfo& game) {
    if (game.Name.empty()) {
        return "field name: the name is empty, and the list would show the game without one";
    }
    for (const auto& [field, value] : {std::pair{"name", &game.Name},
                                       {"extra", &game.Extra},
                                       {"description", &game.Description},
                                       {"movie", &game.MovieFile},
                                       {"picture", &game.PictureFile}}) {
        // Compares addresses, not texts: only the description field itself may hold line breaks,
        // even if another field has the same content.
        const bool lineBreaks = value == &game.Description;
        if (auto why = ControlCharacterFault(*value, lineBreaks)) {
            return std::string("field ") + field + ": " + *why;
        }
    }
    return std::nullopt;
}

void CheckCatalogueGames(const std::vector<TGameInfo>& games) {
    std::map<std::string, std::size_t> names;
    std::map<std::string, std::string> files;  // file name -> who uses it
    for (std::size_t i = 0; i < games.size(); ++i) {
        const TGameInfo& game = games[i];
        // Labels count places in `games`, not the Index stored in each game.
        const std::string label = GameLabel(i, GbkToUtf8(game.Name));
        for (const auto& [field, value] : {std::pair{"name", &game.Name},
                                           {"extra", &game.Extra},
                                           {"description", &game.Description},
                                           {"movie", &game.MovieFile},
                                           {"picture", &game.PictureFile}}) {
            CheckField(label, field, *value);
        }
        if (const auto why = GameTextFault(game)) {
            throw Error(label + ", " + *why);
        }
        CheckFileName(label, "movie", game.MovieFile);
        CheckFileName(label, "picture", game.PictureFile);
        // emplace leaves an existing entry alone and returns it, so the message can name the game
        // that took the name first.
        if (const auto [at, added] = names.emplace(game.Name, i); !added) {
            throw Error(label + ", field name: the name is used twice (also by game " +
                        std::to_string(at->second + 1) + ")");
        }
        for (const auto& [field, file] :
             {std::pair{"movie", &game.MovieFile}, {"picture", &game.PictureFile}}) {
            const std::string user = label + ", field " + field;
            // Movies and pictures share one map, so a game that names the same file for both is
            // refused as well.
            if (const auto [at, added] = files.emplace(*file, user); !added) {
                throw Error(user + ": the file \"" + GbkToUtf8(*file) +
                            "\" is used twice (also by " + at->second + ")");
            }
        }
    }
}

std::string BuildCatalogue(const std::vector<TGameInfo>& games) {
    std::string catalogue;
    for (const TGameInfo& game : games) {
        // This order must match the positions ParseGameInfo reads: 0 name, 1 extra, 2 description,
        // 3 movie. The picture, position 4, follows without a "|".
        for (const std::string* field :
             {&game.Name, &game.Extra, &game.Description, &game.MovieFile}) {
            catalogue += *field;
            catalogue += kFieldSeparator;
        }
        catalogue += game.PictureFile;
        // The last record gets its separator too. One game therefore splits into two elements, the
        // record and a bare remnant, which is the count IsSingleGame looks for.
        catalogue += kRecordSeparator;
    }
    return catalogue;
}

}  // namespace kelo
