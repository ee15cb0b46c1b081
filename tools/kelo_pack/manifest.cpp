#include "tools/kelo_pack/manifest.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "pack/pack_format.h"

namespace kelo::packtool {
namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == text.npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

struct TBlock {
    TManifestGame game;
    std::set<std::string> seen;
};

void Finish(std::vector<TManifestGame>& games, TBlock& block, const std::string& source) {
    if (block.seen.empty()) {
        return;
    }
    for (const char* required : {"name", "movie", "picture"}) {
        if (!block.seen.contains(required)) {
            throw Error(source + ":" + std::to_string(block.game.line) + ": the game has no \"" +
                        required + ":\" line");
        }
    }
    games.push_back(std::move(block.game));
    block = TBlock{};
}

// A game's label in messages: its position and name as the publisher wrote it.
std::string Label(std::size_t index, std::string_view shownName) {
    return "game " + std::to_string(index + 1) + " \"" + std::string(shownName) + "\"";
}

void CheckField(const std::string& label, const char* field, const std::string& gbk) {
    const auto fail = [&](const std::string& why) {
        throw Error(label + ", field " + field + ": " + why);
    };
    if (gbk.find('|') != std::string::npos) {
        const std::string utf8 = GbkToUtf8(gbk);
        fail(utf8.find('|') != std::string::npos
                 ? "holds \"|\", which separates the catalogue's fields"
                 : "holds a character whose GBK form contains the byte \"|\", which would cut the "
                   "field in two");
    }
    if (gbk.find(kRecordSeparator) != std::string::npos ||
        gbk.find(kSeparatorRemnant) != std::string::npos) {
        fail("holds the catalogue's record separator \"@IY@\" CR LF or its end \"IY@\" CR LF");
    }
}

void CheckFileName(const std::string& label, const char* field, const std::string& gbk) {
    if (gbk.size() > static_cast<std::size_t>(kMaxNameLength)) {
        throw Error(label + ", field " + field + ": the file name is " +
                    std::to_string(gbk.size()) + " bytes long in GBK, more than " +
                    std::to_string(kMaxNameLength));
    }
    if (const auto why = PlainFileNameFault(gbk)) {
        throw Error(label + ", field " + field + ": " + *why);
    }
    if (gbk == kCatalogueFileName) {
        throw Error(label + ", field " + field + ": \"filelist.txt\" is the catalogue's own name");
    }
    // Letter case aside: where names ignore it, the file would meet the pack just the same.
    if (std::ranges::equal(gbk, std::string_view(kPackFileName), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        })) {
        throw Error(label + ", field " + field + ": \"" + gbk + "\" is" +
                    (gbk == kPackFileName ? "" : ", letter case aside,") +
                    " the name the player keeps the pack itself under while it unpacks");
    }
}

void CheckGames(const std::vector<TCatalogueGame>& games) {
    std::map<std::string, std::size_t> names;
    std::map<std::string, std::string> files;  // file name -> who uses it
    for (std::size_t i = 0; i < games.size(); ++i) {
        const TCatalogueGame& game = games[i];
        const std::string label = Label(i, GbkToUtf8(game.name));
        for (const auto& [field, value] : {std::pair{"name", &game.name},
                                           {"extra", &game.extra},
                                           {"description", &game.description},
                                           {"movie", &game.movie},
                                           {"picture", &game.picture}}) {
            CheckField(label, field, *value);
        }
        CheckFileName(label, "movie", game.movie);
        CheckFileName(label, "picture", game.picture);
        if (const auto [at, added] = names.emplace(game.name, i); !added) {
            throw Error(label + ", field name: the name is used twice (also by game " +
                        std::to_string(at->second + 1) + ")");
        }
        for (const auto& [field, file] :
             {std::pair{"movie", &game.movie}, {"picture", &game.picture}}) {
            const std::string user = label + ", field " + field;
            if (const auto [at, added] = files.emplace(*file, user); !added) {
                throw Error(user + ": the file \"" + GbkToUtf8(*file) +
                            "\" is used twice (also by " + at->second + ")");
            }
        }
    }
}

}  // namespace

std::vector<TManifestGame> ParseManifest(std::string_view text, const std::string& source) {
    std::vector<TManifestGame> games;
    TBlock block;
    int lineNumber = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty()) {
            Finish(games, block, source);
            continue;
        }
        if (line.front() == '#') {
            continue;
        }
        const auto colon = line.find(':');
        const std::string where = source + ":" + std::to_string(lineNumber) + ": ";
        if (colon == line.npos) {
            throw Error(where + "expected \"field: value\"");
        }
        const std::string key(Trim(line.substr(0, colon)));
        const std::string value(Trim(line.substr(colon + 1)));
        if (block.seen.empty()) {
            block.game.line = lineNumber;
        }
        const bool repeated = !block.seen.insert(key).second;
        if (key == "description") {
            block.game.description += (repeated ? "\r\n" : "") + value;
            continue;
        }
        std::string* field = key == "name"      ? &block.game.name
                             : key == "movie"   ? &block.game.movie
                             : key == "picture" ? &block.game.picture
                             : key == "extra"   ? &block.game.extra
                                                : nullptr;
        if (field == nullptr) {
            throw Error(where + "unknown field \"" + key +
                        "\" (known: name, description, movie, picture, extra)");
        }
        if (repeated) {
            // A second name is, far more often than not, the next game without its blank line.
            throw Error(where + "\"" + key + ":\" is given twice for one game" +
                        (key == "name" ? ": separate games with a blank line" : ""));
        }
        *field = value;
        if (key == "movie") {
            block.game.movieLine = lineNumber;
        } else if (key == "picture") {
            block.game.pictureLine = lineNumber;
        }
    }
    Finish(games, block, source);
    return games;
}

std::vector<TCatalogueGame> ToCatalogueGames(const std::vector<TManifestGame>& games) {
    std::vector<TCatalogueGame> converted;
    for (std::size_t i = 0; i < games.size(); ++i) {
        const TManifestGame& game = games[i];
        const auto gbk = [&](const char* field, const std::string& utf8) {
            try {
                return Utf8ToGbk(utf8);
            } catch (const Error& error) {
                throw Error(Label(i, game.name) + ", field " + field + ": " + error.what());
            }
        };
        converted.push_back({gbk("name", game.name), gbk("extra", game.extra),
                             gbk("description", game.description), gbk("movie", game.movie),
                             gbk("picture", game.picture)});
    }
    CheckGames(converted);
    return converted;
}

void CheckCatalogueGames(const std::vector<TCatalogueGame>& games) {
    CheckGames(games);
}

std::string BuildCatalogue(const std::vector<TCatalogueGame>& games) {
    std::string catalogue;
    for (const TCatalogueGame& game : games) {
        for (const std::string* field : {&game.name, &game.extra, &game.description, &game.movie}) {
            catalogue += *field;
            catalogue += kFieldSeparator;
        }
        catalogue += game.picture;
        catalogue += kRecordSeparator;
    }
    return catalogue;
}

std::vector<TCatalogueGame> ReadCatalogueGames(std::string_view catalogue) {
    std::vector<TCatalogueGame> games;
    for (const TCatalogueElement& element :
         ReadCatalogueElements(SplitString(catalogue, kRecordSeparator))) {
        if (element.fault) {
            throw IndexError(*element.fault);
        }
        if (const auto& info = element.game) {
            const std::vector<std::string> fields = SplitString(element.record, kFieldSeparator);
            games.push_back(
                {info->Name, fields[1], info->Description, info->MovieFile, info->PictureFile});
        }
    }
    return games;
}

}  // namespace kelo::packtool
