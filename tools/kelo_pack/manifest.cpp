#include "tools/kelo_pack/manifest.h"

#include <set>

#include "catalogue/catalogue_writer.h"
#include "common/error.h"
#include "common/gbk.h"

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

std::vector<TGameInfo> ToCatalogueGames(const std::vector<TManifestGame>& games) {
    std::vector<TGameInfo> converted;
    for (std::size_t i = 0; i < games.size(); ++i) {
        const TManifestGame& game = games[i];
        const auto gbk = [&](const char* field, const std::string& utf8) {
            try {
                return Utf8ToGbk(utf8);
            } catch (const Error& error) {
                RaiseWithContext(error, GameLabel(i, game.name) + ", field " + field + ": ");
            }
        };
        TGameInfo& info = converted.emplace_back();
        info.Index = static_cast<std::int32_t>(i);
        info.Name = gbk("name", game.name);
        info.Extra = gbk("extra", game.extra);
        info.Description = gbk("description", game.description);
        info.MovieFile = gbk("movie", game.movie);
        info.PictureFile = gbk("picture", game.picture);
    }
    CheckCatalogueGames(converted);
    return converted;
}

}  // namespace kelo::packtool
