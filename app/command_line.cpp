/*
 * Sorts the player's arguments in one pass from left to right into an action, at most one file and
 * the words meant for Qt, and holds the usage text. Two tables of Qt option names decide which
 * words are passed on, and whether the next argument goes with them. A misuse ends the pass at
 * once, while the other outcomes let it run to the last argument.
 */
#include "app/command_line.h"

#include "common/messages.h"

#include <algorithm>
#include <string_view>

namespace kelo {
namespace {

// Qt's own options, which the application object reads: these take a value (as the next
// argument, or after "="), the others stand alone.
constexpr std::string_view kQtOptionsWithValue[] = {"-platform",        "-platformpluginpath",
                                                    "-platformtheme",   "-plugin",
                                                    "-qwindowgeometry", "-qwindowicon",
                                                    "-qwindowtitle",    "-display",
                                                    "-geometry",        "-style",
                                                    "-stylesheet",      "-session"};
// Compared as whole words, so "-sync=1" or "--sync" is not found here and ends as an unknown
// option.
constexpr std::string_view kQtFlags[] = {"-reverse", "-nograb", "-dograb", "-sync", "-widgetcount"};

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::string_view (&words)[N]) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Starts from a fresh result, so a file or Qt arguments gathered before the mistake are dropped.
TPlayerCommandLine Misuse(std::string what) {
    TPlayerCommandLine line;
    line.action = TPlayerCommandLine::TAction::Misuse;
    line.misuse = std::move(what);
    return line;
}

}  // namespace

TPlayerCommandLine ParsePlayerCommandLine(const std::vector<std::string>& arguments) {
    using TAction = TPlayerCommandLine::TAction;
    TPlayerCommandLine line;
    if (!arguments.empty() && arguments.front() == kCheckGamesOption) {
        line.action = TAction::CheckGames;
        // Handed over unparsed: not even "--" has a meaning among these.
        line.checkArguments.assign(arguments.begin() + 1, arguments.end());
        return line;
    }
    // Only "--" turns this off, not a file name: "a.pak --help" still asks for help, and a second
    // "--" is taken as a file.
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (options && word == "--") {
            options = false;
        } else if (options && (word == "--help" || word == "-h")) {
            // No return here, so the rest is still checked: "--help --version" ends as Version,
            // and "--help --bogus" as Misuse.
            line.action = TAction::Help;
        } else if (options && word == "--version") {
            line.action = TAction::Version;
        } else if (options && word == "--licences") {
            line.action = TAction::Licences;
        } else if (options && word == "--verbose") {
            // Taken care of before; harmless here.
        } else if (options && IsOneOf(word.substr(0, word.find('=')), kQtOptionsWithValue)) {
            // The name was matched up to any "=", but the word is kept whole: "-style=fusion" adds
            // one entry, "-style fusion" two.
            line.qtArguments.push_back(word);
            if (word.find('=') == std::string::npos) {
                if (i + 1 == arguments.size()) {
                    return Misuse(TrFormat("the option {1} needs a value", {word}));
                }
                // The increment takes the value out of the loop's sight, whatever it looks like;
                // otherwise "fusion" would be read as the file.
                line.qtArguments.push_back(arguments[++i]);
            }
        } else if (options && IsOneOf(word, kQtFlags)) {
            line.qtArguments.push_back(word);
        } else if (options && word.size() > 1 && word.front() == '-') {
            // The length test lets a lone "-" through as a file name, and keeps front() off an
            // empty word.
            return Misuse(TrFormat(
                "unknown option {1} (a file whose name begins with - goes after --)", {word}));
        } else if (line.file) {
            return Misuse(TrFormat("one file at a time: {1} and {2}", {*line.file, word}));
        } else if (word.empty()) {
            return Misuse(Tr("an empty file name"));
        } else {
            line.file = word;
        }
    }
    return line;
}

std::string PlayerUsage(const std::string& program) {
    return TrFormat(
        "Usage: {1} [--verbose] [--] [PACK.pak | MOVIE.swf]\n"
        "       {1} --help | --version | --licences\n"
        "Plays the Flash games packed into this program, or the game pack or Flash movie named:\n"
        "double-click a game, or choose it with the arrow keys and press Enter; F11 shows the "
        "game\nalone on the whole screen. A pack may also be a Kelo player carrying one.\n"
        "  --verbose   print the web engine's reports too (as KELO_DEBUG=1 does)\n"
        "  --help      print this and end\n"
        "  --version   print the player's version and end\n"
        "  --licences  print the licences of Kelo and of what it carries, and end\n"
        "  --          what follows is a file, even when its name begins with -\n",
        {program});
}

}  // namespace kelo
