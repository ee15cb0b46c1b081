/*
 * Defines the text forms that a check of games is started with and reports in: command arguments,
 * names of picture files and tab-separated lines. Options and lines each have a writer and a
 * parser that must be changed together, since fields are recognised by position and the kind of a
 * line by its first word. CheckField keeps tabs and line breaks out of the written texts, which is
 * what lets ParseCheckLine split a line at its tabs. Two further functions pick the message out of
 * a styled runtime error line and the host out of a failed network load. Input that does not fit
 * raises an Error for arguments and gives no value for lines, words and messages.
 */
#include "check/check_protocol.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "common/error.h"
#include "common/messages.h"

namespace kelo {
namespace {

constexpr std::string_view kStartKind = "start";
constexpr std::string_view kGameKind = "game";
constexpr std::string_view kPlayingKind = "playing";

// CheckVerdictOfWord searches this list, so a verdict that is missing here could be written but
// not read back.
constexpr TCheckVerdict kVerdicts[] = {TCheckVerdict::Plays, TCheckVerdict::Error,
                                       TCheckVerdict::Blank, TCheckVerdict::Hangs,
                                       TCheckVerdict::Waits, TCheckVerdict::Still};
constexpr TShotsFormat kShotsFormats[] = {TShotsFormat::Png, TShotsFormat::Ppm};

bool IsBreak(char c) {
    return c == '\t' || c == '\r' || c == '\n';
}

/// Whether `c` begins a character in UTF-8 (is no continuation byte).
bool BeginsCharacter(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// Keeps empty fields: k tabs give k + 1 fields, and an empty line gives one empty field. The views
// point into `line` and must not outlive its text.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        // Without a further tab, npos - start is still larger than what remains, and substr cuts
        // it to the end of the line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

/// `text` as a number of `TNumber`, all of it decimal digits; none otherwise or when too large.
template <typename TNumber>
std::optional<TNumber> WholeNumber(const std::string& text) {
    TNumber value{};
    const char* last = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), last, value);
    // The test of the first character refuses "-5", which from_chars would accept for a signed
    // type. A stop before the end refuses "12a", and `error` covers numbers too large for TNumber.
    if (text.empty() || text.front() < '0' || text.front() > '9' || error != std::errc() ||
        stop != last) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string_view ShotsFormatWord(TShotsFormat format) {
    switch (format) {
        case TShotsFormat::Png:
            return "png";
        case TShotsFormat::Ppm:
            return "ppm";
    }
    return "png";
}

std::string TwoDigits(int number) {
    // Pads 0 to 9 only: 7 gives "07", while 100 and negative numbers are written as they are.
    return (number >= 0 && number < 10 ? "0" : "") + std::to_string(number);
}

std::string ShotFileName(int game, TShotsFormat format) {
    return TwoDigits(game) + "." + std::string(ShotsFormatWord(format));
}

// The second number keeps several looks at one game apart: game 3, look 2 as PNG is "03-02.png",
// beside "03.png" and "03-card.png" from the neighbouring functions.
std::string LookFileName(int game, int look, TShotsFormat format) {
    return TwoDigits(game) + "-" + TwoDigits(look) + "." + std::string(ShotsFormatWord(format));
}

std::string CardFileName(int game, TShotsFormat format) {
    return TwoDigits(game) + "-card." + std::string(ShotsFormatWord(format));
}

// The list starts with the option word, which ParseCheckGamesArguments does not expect: its
// arguments[0] is already the source.
std::vector<std::string> CheckGamesArguments(const TCheckOptions& options) {
    std::vector<std::string> arguments{kCheckGamesOption, options.source,
                                       std::to_string(options.offset),
                                       std::to_string(options.seconds)};
    // Arguments are known by position, so the format and the looks can only follow a folder.
    // Without a folder both are dropped, whatever the options say.
    if (!options.shotsFolder.empty()) {
        arguments.push_back(options.shotsFolder);
        arguments.emplace_back(ShotsFormatWord(options.shotsFormat));
        // A count of 1 is left out, and the parser then keeps the value a new TCheckOptions starts
        // with.
        if (options.looks != 1) {
            arguments.push_back(std::to_string(options.looks));
        }
    }
    return arguments;
}

TCheckOptions ParseCheckGamesArguments(const std::vector<std::string>& arguments) {
    if (arguments.size() < 3 || arguments.size() > 6) {
        throw Error(TrFormat("{1} takes 3 to 6 arguments, not {2}",
                             {kCheckGamesOption, std::to_string(arguments.size())}));
    }
    TCheckOptions options;
    options.source = arguments[0];
    if (options.source.empty()) {
        throw Error(Tr("the pack to check is an empty name"));
    }
    const auto offset = WholeNumber<std::uint64_t>(arguments[1]);
    // Reads 64 unsigned bits but stops at the signed maximum: 9223372036854775807 is accepted and
    // the next number refused.
    if (!offset || *offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw Error(TrFormat("the offset '{1}' is no byte count", {arguments[1]}));
    }
    options.offset = *offset;
    const auto seconds = WholeNumber<int>(arguments[2]);
    if (!seconds || *seconds < kMinCheckSeconds || *seconds > kMaxCheckSeconds) {
        throw Error(TrFormat(
            "the seconds '{1}' are not a whole number from {2} to {3}",
            {arguments[2], std::to_string(kMinCheckSeconds), std::to_string(kMaxCheckSeconds)}));
    }
    options.seconds = *seconds;
    if (arguments.size() >= 4) {
        options.shotsFolder = arguments[3];
        if (options.shotsFolder.empty()) {
            throw Error(Tr("the folder for the screens is an empty name"));
        }
    }
    if (arguments.size() >= 5) {
        bool known = false;
        for (const TShotsFormat format : kShotsFormats) {
            // Compares with the words CheckGamesArguments writes, letter case included, so "PNG"
            // is refused.
            if (arguments[4] == ShotsFormatWord(format)) {
                options.shotsFormat = format;
                known = true;
            }
        }
        if (!known) {
            throw Error(TrFormat("the picture kind '{1}' is neither png nor ppm", {arguments[4]}));
        }
    }
    if (arguments.size() == 6) {
        const auto looks = WholeNumber<int>(arguments[5]);
        if (!looks || *looks < 1 || *looks > kMaxCheckLooks) {
            throw Error(TrFormat("the looks '{1}' are not a whole number from 1 to {2}",
                                 {arguments[5], std::to_string(kMaxCheckLooks)}));
        }
        options.looks = *looks;
    }
    return options;
}

std::string CheckGamesUsage(const std::string& program) {
    return TrFormat("Usage: {1} {2} SOURCE OFFSET SECONDS [SHOTS [png | ppm [LOOKS]]]\n",
                    {program, kCheckGamesOption});
}

bool IsPlayingVerdict(TCheckVerdict verdict) {
    return verdict == TCheckVerdict::Plays || verdict == TCheckVerdict::Waits ||
           verdict == TCheckVerdict::Still;
}

std::string_view CheckVerdictWord(TCheckVerdict verdict) {
    switch (verdict) {
        case TCheckVerdict::Plays:
            return "plays";
        case TCheckVerdict::Error:
            return "error";
        case TCheckVerdict::Blank:
            return "blank";
        case TCheckVerdict::Hangs:
            return "hangs";
        case TCheckVerdict::Waits:
            return "waits";
        case TCheckVerdict::Still:
            return "still";
    }
    return "error";
}

std::optional<TCheckVerdict> CheckVerdictOfWord(std::string_view word) {
    for (const TCheckVerdict verdict : kVerdicts) {
        if (word == CheckVerdictWord(verdict)) {
            return verdict;
        }
    }
    return std::nullopt;
}

// Makes a text fit for one field of a line: a run of tabs and line breaks becomes one space,
// spaces at both ends go, and the length is limited in characters, not bytes. "\ta\r\n\tb\n"
// becomes "a b".
std::string CheckField(std::string_view text) {
    std::string field;
    bool inBreak = false;
    for (const char c : text) {
        if (IsBreak(c)) {
            inBreak = true;
            continue;
        }
        // The space is written only when another character follows, so a break at the end of the
        // text leaves nothing behind.
        if (inBreak) {
            field += ' ';
            inBreak = false;
        }
        field += c;
    }
    const std::size_t first = field.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    field = field.substr(first, field.find_last_not_of(' ') + 1 - first);
    std::size_t characters = 0;
    for (std::size_t at = 0; at < field.size(); ++at) {
        // Counts the first byte of each character and cuts where the first one too many begins, so
        // a UTF-8 character is not split. With a limit of 3, "abcd" reaches d with the count at 3
        // and is resized to 3 bytes.
        if (BeginsCharacter(field[at]) && characters++ == kMaxCheckFieldLength) {
            field.resize(at);
            break;
        }
    }
    return field;
}

namespace {

/// Whether `declarations` are CSS declarations only ("color: red; background: #444"), each
/// value one word, ";" and spaces between them.
bool IsStyle(std::string_view declarations) {
    // Takes one declaration per round. In "color: red; background: #444" the first ends at 10,
    // giving the name "color" and the value "red"; then the ";" and the space go. A space before
    // ";" fails, as the value would hold it. An empty text passes.
    while (!declarations.empty()) {
        const std::size_t end = std::min(declarations.find(';'), declarations.size());
        const std::string_view declaration = declarations.substr(0, end);
        const std::size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) {
            return false;
        }
        const std::string_view name = declaration.substr(0, colon);
        std::string_view value = declaration.substr(colon + 1);
        // find_first_not_of gives npos when only spaces are left; min turns that into the whole
        // length, so the value becomes empty and is refused below.
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        if (name.empty() ||
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string_view::npos ||
            value.empty() || value.find(' ') != std::string_view::npos) {
            return false;
        }
        declarations.remove_prefix(std::min(end + 1, declarations.size()));
        declarations.remove_prefix(
            std::min(declarations.find_first_not_of(' '), declarations.size()));
    }
    return true;
}

/// Where the style of a %c mark that ends `text` starts ("… color: gray; font-style: italic");
/// none where `text` ends otherwise.
std::optional<std::size_t> TrailingStyleAt(std::string_view text) {
    std::size_t at = text.rfind("color:");
    // Steps left past matches inside a longer word, such as the end of "background-color:",
    // because a style must begin at the start of the text or after a space.
    while (at != std::string_view::npos && at > 0 && text[at - 1] != ' ') {
        at = text.rfind("color:", at - 1);
    }
    // Only the last match that stands as a word of its own is tried. In "boom color: gray;
    // font-style: italic" it is at 5, and everything from there on must be declarations.
    if (at == std::string_view::npos || !IsStyle(text.substr(at))) {
        return std::nullopt;
    }
    return at;
}

}  // namespace

// Undoes the layout of a styled log line: the mark, an optional place, the message, then one style
// for each %c. "%cERROR%c core.js:12%c boom color: red color: gray color: blue" gives "boom". A
// line without the mark in front gives none.
std::optional<std::string> RuntimeErrorMessage(std::string_view line) {
    constexpr std::string_view kMark = "%cERROR%c";
    if (line.substr(0, kMark.size()) != kMark) {
        return std::nullopt;
    }
    std::string_view rest = line.substr(kMark.size());
    // Keeps the first line only; when there is no line break, npos leaves the text whole.
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
    // Where it was logged, "<source>:<line>", and the mark that ends its style.
    const std::size_t place = rest.find_first_of(" %");
    const std::string_view source = rest.substr(0, place);
    const std::size_t colon = source.rfind(':');
    // The word counts as a place only if digits alone follow its last colon: "core.js:12" is
    // removed, while "TypeError:" has nothing after the colon and stays in the message.
    if (colon != std::string_view::npos && colon + 1 < source.size() &&
        source.find_first_not_of("0123456789", colon + 1) == std::string_view::npos) {
        rest.remove_prefix(source.size());
    }
    // The two %c of the opening mark need a style each; a third right after the place raises the
    // number to be taken off the end.
    int marks = 2;
    if (rest.substr(0, 2) == "%c") {
        rest.remove_prefix(2);
        ++marks;
    }
    // The styles last, one a mark; a message that only ends like one keeps its end.
    std::string_view message = rest;
    for (; marks > 0; --marks) {
        const std::optional<std::size_t> style = TrailingStyleAt(message);
        if (!style) {
            break;
        }
        message = message.substr(0, *style);
        // When only spaces are left, npos + 1 wraps to 0 and the whole message is removed.
        message.remove_suffix(message.size() -
                              std::min(message.find_last_not_of(' ') + 1, message.size()));
    }
    // Fewer styles than marks means the endings found may be part of the message, so the stripping
    // is undone completely.
    if (marks > 0) {
        message = rest;
    }
    message.remove_prefix(std::min(message.find_first_not_of(' '), message.size()));
    return std::string(message);
}

std::optional<std::string> FailedNetworkLoadHost(std::string_view message) {
    // The runtime's words for a movie or a file it could not fetch at all ("Error during movie
    // loading of http://...", "Error during URLLoader load of \"http://...\""); an answer of any
    // kind, a "not found" too, is no FetchError.
    constexpr std::string_view kDuring = "Error during ";
    constexpr std::string_view kOf = " of ";
    const std::size_t of = message.find(kOf);
    // "FetchError" is searched from the first " of " onwards, so one that stands earlier in the
    // message does not count.
    if (message.substr(0, kDuring.size()) != kDuring || of == std::string_view::npos ||
        message.find("FetchError", of) == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view address = message.substr(of + kOf.size());
    if (!address.empty() && address.front() == '"') {
        address.remove_prefix(1);
    }
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (address.substr(0, scheme.size()) == scheme) {
            address.remove_prefix(scheme.size());
            // The host ends at the first character that cannot belong to it, which drops a port, a
            // path and a closing quote. An empty host gives none.
            const std::string_view host = address.substr(0, address.find_first_of("/:?#\") "));
            if (!host.empty()) {
                return std::string(host);
            }
        }
    }
    return std::nullopt;
}

// Writes the kind first and the fields in the order ParseCheckLine reads them, without a line end.
// Free texts go through CheckField, since a tab in one would shift the fields after it.
std::string FormatCheckLine(const TCheckLine& line) {
    if (const auto* start = std::get_if<TCheckStartLine>(&line)) {
        return std::string(kStartKind) + '\t' + CheckField(start->reason);
    }
    if (const auto* playing = std::get_if<TCheckPlayingLine>(&line)) {
        return std::string(kPlayingKind) + '\t' + std::to_string(playing->number) + '\t' +
               std::to_string(playing->count) + '\t' + CheckField(playing->name);
    }
    const auto& game = std::get<TCheckGameLine>(line);
    return std::string(kGameKind) + '\t' + std::string(CheckVerdictWord(game.verdict)) + '\t' +
           CheckField(game.name) + '\t' + CheckField(game.detail) + '\t' +
           CheckField(game.unsupported) + '\t' + CheckField(game.standIns) + '\t' +
           CheckField(game.renderer) + '\t' + CheckField(game.network);
}

std::optional<TCheckLine> ParseCheckLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() >= 2 && fields[0] == kStartKind) {
        return TCheckStartLine{std::string(fields[1])};
    }
    // Needs exactly four fields, while the other two kinds ignore surplus ones. A count that is
    // negative or no number makes the whole line invalid.
    if (fields.size() == 4 && fields[0] == kPlayingKind) {
        const auto number = WholeNumber<int>(std::string(fields[1]));
        const auto count = WholeNumber<int>(std::string(fields[2]));
        if (!number || !count) {
            return std::nullopt;
        }
        return TCheckPlayingLine{*number, *count, std::string(fields[3])};
    }
    if (fields.size() >= 3 && fields[0] == kGameKind) {
        const std::optional<TCheckVerdict> verdict = CheckVerdictOfWord(fields[1]);
        if (!verdict) {
            return std::nullopt;
        }
        TCheckGameLine game{*verdict, std::string(fields[2]), {}, {}, {}};
        // Fields after the name are optional and filled as far as the line goes: with five fields,
        // detail and unsupported are set and the rest stay empty.
        if (fields.size() > 3) {
            game.detail = fields[3];
        }
        if (fields.size() > 4) {
            game.unsupported = fields[4];
        }
        if (fields.size() > 5) {
            game.standIns = fields[5];
        }
        if (fields.size() > 6) {
            game.renderer = fields[6];
        }
        if (fields.size() > 7) {
            game.network = fields[7];
        }
        return game;
    }
    return std::nullopt;
}

}  // namespace kelo
