/*
 * Reads the text of a manifest, blocks of "field: value" lines parted by blank lines, into a list
 * of games, and turns that list into the GBK records and file names that go into a pack. Parsing
 * goes through the text once and gathers one block at a time, which Finish checks and closes at a
 * blank line, at a second name and at the end of the text. Mistakes are collected on the way and
 * thrown as one Error, so a caller gets the whole list or none of it. The conversions run later on
 * the parsed list and stop at the first fault. They name a game by its position, so the list must
 * keep its order between the calls.
 */
#include "tools/kelo_pack/manifest.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <vector>

#include "catalogue/catalogue_writer.h"
#include "common/error.h"
#include "common/gbk.h"
#include "common/messages.h"
#include "tools/kelo_pack/commands.h"

namespace kelo::packtool {
namespace {

// The result is a view into the caller's text and must not outlive it.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == text.npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kFullWidthColon = "\xEF\xBC\x9A";  // U+FF1A, from a CJK keyboard
// The fields that a misspelt one is compared with. ParseManifest handles each by name and the
// message in UnknownField lists them again, so a new field has to be added in all three places.
constexpr std::array<std::string_view, 7> kFields = {"name", "description", "movie",  "picture",
                                                     "file", "extra",       "seconds"};

// Only A to Z change, whatever the locale; the bytes of UTF-8 letters beyond ASCII pass through
// untouched.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

/// Edits (insert, delete, replace, swap two neighbours) that make `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    // d[i][j] is the distance between the first i bytes of `a` and the first j bytes of `b`; the
    // answer is in the last cell. Bytes are counted, not characters, so one Chinese character
    // weighs as several edits.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) {
        for (std::size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                // Against an empty text the distance is the length of the other one; one of i and
                // j is 0, so the sum is that length.
                d[i][j] = i + j;
                continue;
            }
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1,
                                d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Two neighbours swapped cost one edit instead of two replacements: for "moive" and
            // "movie", d[4][4] becomes d[2][2] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

/// What to say of a field name that is none of the manifest's: the field meant, where a slip
/// of the keys or of the letter case explains it (`nearest`, empty where none does).
std::string UnknownField(const std::string& key, std::string_view& nearest) {
    const std::string lower = Lower(key);
    // The view is set to one of the literals in kFields, so it stays valid after this call, unlike
    // one into `key` might.
    nearest = {};
    std::size_t best = 3;  // more edits than this and it is some other word
    for (const std::string_view field : kFields) {
        const std::size_t distance = EditDistance(lower, field);
        // As `best` starts at 3, two edits at most are taken for a slip. The strict comparison
        // keeps the earlier field of kFields where two are equally near.
        if (distance < best && distance < field.size()) {
            best = distance;
            nearest = field;
        }
    }
    // ParseManifest calls this only for keys it does not know, so a distance of 0 means that
    // nothing but the case differs, as in "Name".
    if (best == 0) {
        return TrFormat("unknown field \"{1}\": field names are lower case: did you mean \"{2}\"?",
                        {key, nearest});
    }
    if (!nearest.empty()) {
        return TrFormat("unknown field \"{1}\": did you mean \"{2}\"?", {key, nearest});
    }
    return TrFormat(
        "unknown field \"{1}\" (known: name, description, movie, picture, file, extra, seconds)",
        {key});
}

// The game being read, with what its lines have shown so far. Finish puts a fresh one in its place
// whenever it closes a block.
struct TBlock {
    TManifestGame game;
    // The keys met so far, for finding repeats and missing fields. An unknown key is taken out
    // again, so for Finish a block without any known field is empty.
    std::set<std::string> seen;
    /// The fields that lines of the block misspelt: their absence is said already.
    std::set<std::string, std::less<>> misspelt;
};

// Closes the block: a complete game moves to `games`, an incomplete one is dropped. Each drop has
// a mistake behind it, said here or at the misspelt line, so ParseManifest throws and no game is
// lost silently.
void Finish(std::vector<TManifestGame>& games, TBlock& block, const std::string& source,
            std::vector<std::string>& mistakes) {
    // Several blank lines in a row end here, as do blocks with only comments or only misspelt
    // fields, whose mistakes have been said at their lines.
    if (block.seen.empty()) {
        block = TBlock{};
        return;
    }
    bool complete = true;
    for (const char* required : {"name", "movie", "picture"}) {
        if (!block.seen.contains(required)) {
            complete = false;
            // With "moive: a.swf" the set holds "movie": the game is still incomplete, but only
            // the misspelling is reported. A field given with an empty value counts as present.
            if (!block.misspelt.contains(required)) {
                mistakes.push_back(TrFormat("{1}:{2}: the game has no \"{3}:\" line",
                                            {source, std::to_string(block.game.line), required}));
            }
        }
    }
    if (complete) {
        games.push_back(std::move(block.game));
    }
    block = TBlock{};
}

}  // namespace

// `source` is not opened; it only goes before the line numbers in the mistakes. The games come
// back in the order of the text.
std::vector<TManifestGame> ParseManifest(std::string_view text, const std::string& source) {
    std::vector<TManifestGame> games;
    // Every mistake of the manifest is said at once, each on a line of its own, so that a
    // publisher mends them all in one go.
    std::vector<std::string> mistakes;
    TBlock block;
    int lineNumber = 0;
    // Windows editors begin a UTF-8 file with a byte-order mark; it is no part of the text.
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
    }
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // The last line may lack its newline. Then `end` is npos and the rest of the text is
        // dropped whole; npos + 1 would wrap to 0 and the loop would not end.
        text.remove_prefix(end == text.npos ? text.size() : end + 1);
        ++lineNumber;
        if (line.empty()) {
            Finish(games, block, source, mistakes);
            continue;
        }
        // A comment line does not close the block, so it may stand between the fields of one game.
        // Only a "#" at the start of a line counts: "name: Game #1" keeps its own.
        if (line.front() == '#') {
            continue;
        }
        // The line of the game is that of its first field, known or misspelt, and messages about
        // missing fields point to it.
        if (block.seen.empty() && block.misspelt.empty()) {
            block.game.line = lineNumber;
        }
        // Only the first colon parts field and value, so "description: in 4:3" keeps "in 4:3".
        const auto colon = line.find(':');
        const std::string where = source + ":" + std::to_string(lineNumber) + ": ";
        // A mistake of this line, said after where it is.
        const auto at = [&where](const std::string& mistake) { return where + mistake; };
        // A full-width colon in a value is fine, as it comes after the ASCII one. Without an ASCII
        // colon `colon` is npos, the largest value, so the comparison holds then too.
        if (const auto wide = line.find(kFullWidthColon); wide != line.npos && wide < colon) {
            const std::string key(Trim(line.substr(0, wide)));
            mistakes.push_back(
                at(TrFormat("expected \"field: value\", and the colon after "
                            "\"{1}\" is a full-width one (\"：\"): write the "
                            "ASCII colon \":\"",
                            {key})));
            // Noted under the name as written, so that "name：Pong" does not also bring the mistake
            // of a missing name.
            block.misspelt.insert(key);
            continue;
        }
        if (colon == line.npos) {
            mistakes.push_back(at(Tr("expected \"field: value\"")));
            continue;
        }
        const std::string key(Trim(line.substr(0, colon)));
        const std::string value(Trim(line.substr(colon + 1)));
        if (key == "name" && block.seen.contains("name")) {
            // A second name is, far more often than not, the next game without its blank line:
            // it is read as the next game, so that its own lines are not taken for mistakes.
            mistakes.push_back(
                at(Tr("\"name:\" is given twice for one game: separate games "
                      "with a blank line")));
            Finish(games, block, source, mistakes);
            // Finish has put a fresh block in place, and with it went the line set above.
            block.game.line = lineNumber;
        }
        const bool repeated = !block.seen.insert(key).second;
        if (key == "description") {
            // Repeated description lines are joined by CRLF: "A" and then "B" give "A\r\nB", and
            // an empty line of the field leaves an empty line in the text.
            block.game.description += (repeated ? "\r\n" : "") + value;
            continue;
        }
        if (key == "file") {
            if (value.empty()) {
                mistakes.push_back(at(Tr("\"file:\" names no file")));
                continue;
            }
            // `files` and `fileLines` run in parallel, so both grow together, and an empty value
            // adds to neither.
            block.game.files.push_back(value);
            block.game.fileLines.push_back(lineNumber);
            continue;
        }
        if (key == "seconds") {
            int seconds = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (repeated) {
                // A repeat is reported before its value is looked at, so one line does not bring
                // two mistakes.
                mistakes.push_back(at(Tr("\"seconds:\" is given twice for one game")));
            } else if (value.empty() || error != std::errc() ||
                       end != value.data() + value.size() || seconds < 1 ||
                       seconds > kMaxPictureSeconds) {
                mistakes.push_back(
                    at(TrFormat("\"seconds:\" takes a whole number of seconds from 1 to {1}, "
                                "not \"{2}\"",
                                {std::to_string(kMaxPictureSeconds), value})));
            } else {
                block.game.seconds = seconds;
            }
            continue;
        }
        std::string* field = key == "name"      ? &block.game.name
                             : key == "movie"   ? &block.game.movie
                             : key == "picture" ? &block.game.picture
                             : key == "extra"   ? &block.game.extra
                                                : nullptr;
        if (field == nullptr) {
            std::string_view nearest;
            mistakes.push_back(at(UnknownField(key, nearest)));
            // Left in, the key would make Finish take a block of unknown fields for a game and
            // report its missing lines as well.
            block.seen.erase(key);
            // `nearest` may be empty. That entry matches no required field, but it still marks the
            // block as begun, so the line of the game stays where it is.
            block.misspelt.insert(std::string(nearest));
            continue;
        }
        if (repeated) {
            mistakes.push_back(at(TrFormat("\"{1}:\" is given twice for one game", {key})));
            continue;
        }
        *field = value;
        if (key == "movie") {
            block.game.movieLine = lineNumber;
        } else if (key == "picture") {
            block.game.pictureLine = lineNumber;
        }
    }
    // The last game often has no blank line after it; where it has one, the block is empty and
    // this does nothing.
    Finish(games, block, source, mistakes);
    if (!mistakes.empty()) {
        std::string all = mistakes.front();
        for (std::size_t i = 1; i < mistakes.size(); ++i) {
            all += "\n" + mistakes[i];
        }
        throw Error(all);
    }
    return games;
}

// Only this exact word counts; "Auto" is taken for the name of a file.
bool IsAutoPicture(const TManifestGame& game) {
    return game.picture == "auto";
}

std::vector<TGameInfo> ToCatalogueGames(const std::vector<TManifestGame>& games) {
    std::vector<TGameInfo> converted;
    for (std::size_t i = 0; i < games.size(); ++i) {
        const TManifestGame& game = games[i];
        // Adds the game and the field to a failed conversion. The lambda relies on
        // RaiseWithContext not returning, as it has no value to give after the catch.
        const auto gbk = [&](const char* field, const std::string& utf8) {
            try {
                return Utf8ToGbk(utf8);
            } catch (const Error& error) {
                RaiseWithContext(error, GameLabel(i, game.name) + ", field " + field + ": ");
            }
        };
        TGameInfo& info = converted.emplace_back();
        // Counted from 0, in the order of the manifest.
        info.Index = static_cast<std::int32_t>(i);
        info.Name = gbk("name", game.name);
        info.Extra = gbk("extra", game.extra);
        info.Description = gbk("description", game.description);
        info.MovieFile = gbk("movie", game.movie);
        info.PictureFile = gbk("picture", game.picture);
        if (IsAutoPicture(game)) {
            // The picture made from the movie's screen goes by the movie's name.
            info.PictureFile = info.MovieFile.substr(0, info.MovieFile.rfind('.')) + ".jpg";
        }
    }
    // Runs last, so that the picture names derived from movies are checked as well.
    CheckCatalogueGames(converted);
    return converted;
}

std::vector<std::string> GameFilesInGbk(const std::vector<TManifestGame>& games,
                                        std::size_t index) {
    // `index` is not checked here and must be within `games`.
    const TManifestGame& game = games[index];
    const std::string label = GameLabel(index, game.name) + ", field file";
    std::vector<std::string> names;
    for (const std::string& file : game.files) {
        std::string gbk;
        try {
            gbk = Utf8ToGbk(file);
        } catch (const Error& error) {
            RaiseWithContext(error, label + ": ");
        }
        // The check is of the GBK form, as that is the name that goes into the pack.
        CheckPackedFileName(label, gbk);
        // Only the files of this one game are compared, byte for byte, so names differing in case
        // count as two. The message shows the UTF-8 name, as the manifest has it.
        if (std::find(names.begin(), names.end(), gbk) != names.end()) {
            throw Error(TrFormat("{1}: \"{2}\" is given twice", {label, file}));
        }
        names.push_back(std::move(gbk));
    }
    return names;
}

}  // namespace kelo::packtool
