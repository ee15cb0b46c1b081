/*
 * Checks how the player's command line is read: which action it asks for, which file it names,
 * what is passed on to Qt and what is said about misuse. The first test runs a table of argument
 * lists through ParsePlayerCommandLine, the second covers the check mode, whose arguments are
 * taken as they come, and the last looks for the usage line in PlayerUsage.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

using TAction = TPlayerCommandLine::TAction;

// Each row gives the arguments without the program's name. After "--" even "--help" is a file, and
// "--version" wins over a file named before it, though that file is still reported.
TEST(ParsePlayerCommandLineTest, TellsFilesOptionsAndMisuseApart) {
    const struct {
        std::vector<std::string> arguments;
        TAction action;
        std::optional<std::string> file;
        std::vector<std::string> qt;
        std::string misuse;  ///< a part of what is said
    } cases[] = {
        {{}, TAction::Play, std::nullopt, {}, ""},
        {{"games.pak"}, TAction::Play, "games.pak", {}, ""},
        {{"/home/u/My Games/贪吃蛇.swf"}, TAction::Play, "/home/u/My Games/贪吃蛇.swf", {}, ""},
        {{"--", "-x.pak"}, TAction::Play, "-x.pak", {}, ""},
        {{"--", "--help"}, TAction::Play, "--help", {}, ""},
        {{"-"}, TAction::Play, "-", {}, ""},
        // Qt's own options go to Qt, never a file named like one.
        {{"-platform", "offscreen", "g.pak"},
         TAction::Play,
         "g.pak",
         {"-platform", "offscreen"},
         ""},
        {{"-style=fusion", "-reverse"},
         TAction::Play,
         std::nullopt,
         {"-style=fusion", "-reverse"},
         ""},
        {{"--", "-platform"}, TAction::Play, "-platform", {}, ""},
        {{"--help"}, TAction::Help, std::nullopt, {}, ""},
        {{"-h"}, TAction::Help, std::nullopt, {}, ""},
        {{"g.pak", "--version"}, TAction::Version, "g.pak", {}, ""},
        {{"--licences"}, TAction::Licences, std::nullopt, {}, ""},
        {{"--foo"}, TAction::Misuse, std::nullopt, {}, "unknown option --foo"},
        {{"-x.pak"}, TAction::Misuse, std::nullopt, {}, "goes after --"},
        {{"--help=yes"}, TAction::Misuse, std::nullopt, {}, "unknown option"},
        {{"a.pak", "b.swf"}, TAction::Misuse, std::nullopt, {}, "one file at a time"},
        {{""}, TAction::Misuse, std::nullopt, {}, "empty"},
        {{"-platform"}, TAction::Misuse, std::nullopt, {}, "needs a value"},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Brackets show where each argument begins and ends, which spaces in a path would blur:
        // [-platform][offscreen][g.pak].
        for (const std::string& argument : c.arguments) {
            shown += "[" + argument + "]";
        }
        SCOPED_TRACE(shown);
        const TPlayerCommandLine line = ParsePlayerCommandLine(c.arguments);
        EXPECT_EQ(line.action, c.action);
        // For misuse only a part of the message is compared, so its wording can change around that
        // part; file and Qt arguments are left unchecked.
        if (c.action == TAction::Misuse) {
            EXPECT_NE(line.misuse.find(c.misuse), std::string::npos) << line.misuse;
            continue;
        }
        EXPECT_EQ(line.file, c.file);
        EXPECT_EQ(line.qtArguments, c.qt);
    }
}

// The option itself is not among checkArguments, and "--odd", which looks like an unknown option,
// is passed through instead of being refused. Behind a file name the same option is misuse.
TEST(ParsePlayerCommandLineTest, TheCheckModeTakesEverythingAfterItsOption) {
    const TPlayerCommandLine line =
        ParsePlayerCommandLine({kCheckGamesOption, "/p/games.pak", "0", "5", "--odd", "ppm"});
    EXPECT_EQ(line.action, TAction::CheckGames);
    EXPECT_EQ(line.checkArguments,
              (std::vector<std::string>{"/p/games.pak", "0", "5", "--odd", "ppm"}));
    // Only as the first argument.
    EXPECT_EQ(ParsePlayerCommandLine({"g.pak", kCheckGamesOption}).action, TAction::Misuse);
}

// The name handed in must appear in the usage line, along with both kinds of file; the text around
// that line is free to change.
TEST(PlayerUsageTest, NamesWhatCanBeOpened) {
    const std::string usage = PlayerUsage("kelo");
    EXPECT_NE(usage.find("Usage: kelo [--verbose] [--] [PACK.pak | MOVIE.swf]"), std::string::npos);
}

}  // namespace
}  // namespace kelo
