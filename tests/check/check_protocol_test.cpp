/*
 * Checks the text formats used to run a check of games and to report its results. Options become
 * command-line arguments and are parsed back. Results travel as single lines of tab-separated
 * fields, whose first word gives the kind of line, and are parsed into the matching type or into
 * nothing. CheckField cleans values so that they cannot break this line format. Two further
 * helpers take the message out of a runtime's log line and the host out of a failed load.
 */
#include "check/check_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.h"

namespace kelo {
namespace {

using namespace std::string_literals;

TEST(CheckLineTest, EveryKindOfLineReadsBackAsItWasWritten) {
    // The values include " | " and non-ASCII text, which must pass through untouched, since only
    // tabs and line breaks have a meaning in a line.
    const TCheckLine lines[] = {
        TCheckStartLine{"the catalogue lists no game"},
        TCheckGameLine{TCheckVerdict::Plays, "贪吃蛇", "", ""},
        TCheckGameLine{TCheckVerdict::Blank, "Blank", "", "unimplemented: filters"},
        TCheckGameLine{TCheckVerdict::Error, "a | b", "TypeError: x is null | again", "sound"},
        TCheckGameLine{TCheckVerdict::Hangs, "", "", ""},
        TCheckGameLine{TCheckVerdict::Plays, "TD", "", "",
                       "http://candystand.com/games/stinger.swf | https://b.example/i.swf?a=1"},
        TCheckGameLine{TCheckVerdict::Error, "x", "d", "", "http://a.invalid/intro.swf"},
        TCheckGameLine{TCheckVerdict::Plays, "drawer", "", "", "", "wgpu-webgl"},
        TCheckGameLine{TCheckVerdict::Plays, "both", "", "", "http://a.invalid/i.swf",
                       "wgpu-webgl"},
        TCheckGameLine{TCheckVerdict::Plays, "ads", "", "", "", "",
                       "server.cpmstar.com | ads.example"},
        TCheckPlayingLine{2, 8, "贪吃蛇"},
        TCheckPlayingLine{1, 1, ""},
    };
    for (const TCheckLine& line : lines) {
        const std::string text = FormatCheckLine(line);
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        EXPECT_EQ(ParseCheckLine(text), line) << text;
        // A carriage return left at the end by a reader that cuts at "\n" must not become part of
        // the last field.
        EXPECT_EQ(ParseCheckLine(text + "\r"), line) << text;
    }
    // Empty fields at the end are still written, so the line has its full eight fields and seven
    // tabs. The exact text is pinned because a round trip alone would not notice the format
    // changing on both sides.
    EXPECT_EQ(FormatCheckLine(TCheckGameLine{TCheckVerdict::Error, "n", "d", "u", "s"}),
              "game\terror\tn\td\tu\ts\t\t");
    EXPECT_EQ(FormatCheckLine(TCheckGameLine{TCheckVerdict::Plays, "n", "", "", "", "wgpu-webgl"}),
              "game\tplays\tn\t\t\t\twgpu-webgl\t");
    EXPECT_EQ(FormatCheckLine(TCheckStartLine{"no runtime"}), "start\tno runtime");
}

TEST(CheckLineTest, FieldsKeepNoTabOrLineBreakAndAreCutAtTheirLimit) {
    // A run of tabs and line breaks becomes one space, and both ends are trimmed: "a\tb\r\n\tc"
    // gives "a b c". Ordinary spaces inside are kept, so a line break followed by four spaces
    // leaves five.
    const struct {
        std::string text;
        std::string field;
    } cases[] = {
        {"plain", "plain"},
        {"  spaced  ", "spaced"},
        {"a\tb\r\n\tc", "a b c"},
        {"\n\tError: x\n    at f (player.js:1)\n", "Error: x     at f (player.js:1)"},
        {"名字\t里有\n制表符", "名字 里有 制表符"},
        {std::string(kMaxCheckFieldLength + 100, 'x'), std::string(kMaxCheckFieldLength, 'x')},
        // Characters, not bytes: a Chinese name is cut at as many characters, never inside one.
        {[] {
             std::string text;
             // The <= makes the input one character longer than the limit, and the expected text
             // below stops exactly at it. The character takes three bytes in UTF-8, so a limit
             // counted in bytes would keep only about a third.
             for (std::size_t i = 0; i <= kMaxCheckFieldLength; ++i) {
                 text += "游";
             }
             return text;
         }(),
         [] {
             std::string text;
             for (std::size_t i = 0; i < kMaxCheckFieldLength; ++i) {
                 text += "游";
             }
             return text;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckField(c.text), c.field) << c.text;
        // A name with a tab or a line break still gives one line of eight fields.
        const std::string line = FormatCheckLine(
            TCheckGameLine{TCheckVerdict::Plays, c.text, c.text, c.text, c.text, c.text});
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 7) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        // What comes back is the cleaned field, not the text put in, so only values that
        // CheckField leaves alone survive a round trip unchanged.
        EXPECT_EQ(ParseCheckLine(line),
                  TCheckLine(TCheckGameLine{TCheckVerdict::Plays, c.field, c.field, c.field,
                                            c.field, c.field}));
    }
}

// What the runtime logs as an error, as the web engine hands it over: the message alone, without
// the place it was logged, the styles of its marks or the stack trace after it, however long.
TEST(RuntimeErrorMessageTest, IsTheMessageWithoutPlaceStylesOrStack) {
    // Each %c in a console message takes one style, and here the styles follow the message as
    // plain text. There are three, for the level, the place and the return to normal.
    const std::string styles =
        " color: red; background: #444 color: gray; font-style: italic color: inherit";
    const std::string fetch =
        "Error during movie loading of http://server.cpmstar.com/adviewas3.swf?a=1: "
        "FetchError(\"Failed to fetch\")";
    // The level decides first: a WARN line or plain text gives nothing. The message then ends at
    // its first line break, so "TypeError: Error #1009" loses its stack. The place may be absent,
    // and a message that itself ends in "color: red" keeps those words when no styles follow it.
    const struct {
        std::string line;
        std::optional<std::string> message;
    } cases[] = {
        {"%cERROR%c core/src/loader.rs:2280%c " + fetch + styles, fetch},
        {"%cERROR%c core/src/loader.rs:2280%c " + fetch + std::string(500, ' ') + styles, fetch},
        {"%cERROR%c avm2.rs:12%c TypeError: Error #1009\n    at Main()" + styles,
         "TypeError: Error #1009"},
        {"%cERROR%c no place here color: red; background: #444 color: inherit", "no place here"},
        {"%cERROR%c a.rs:1%c set the color: red", "set the color: red"},
        {"%cERROR%c a.rs:1%c " + fetch, fetch},
        {"%cWARN%c a.rs:1%c not an error" + styles, std::nullopt},
        {"plain text", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RuntimeErrorMessage(c.line), c.message) << c.line;
    }
}

// A movie the network could not give is a failed load from its host; anything else the runtime
// says, an answer from the host included, is not.
TEST(FailedNetworkLoadHostTest, IsTheHostOfAFetchThatFailed) {
    // Three things have to come together: the wording of a failed load, a full address and
    // FetchError. The port is dropped, so "ads.example:8443" gives "ads.example". A relative name
    // such as level2.swf has no host to report, and a TypeError that merely mentions FetchError
    // and an address is not a load.
    const struct {
        const char* message;
        std::optional<std::string> host;
    } cases[] = {
        {"Error during movie loading of http://server.cpmstar.com/adviewas3.swf?x=1: "
         "FetchError(\"Failed to fetch\")",
         "server.cpmstar.com"},
        {"Error during movie loading of https://ads.example:8443/a.swf: FetchError", "ads.example"},
        {"Error during URLLoader load of \"http://127.0.0.1:1/levels.xml\": "
         "FetchError(\"Got JS error\")",
         "127.0.0.1"},
        {"Error during movie loading of http://a.example/a.swf: HttpNotOk(404)", std::nullopt},
        {"Error during movie loading of level2.swf: FetchError", std::nullopt},
        {"TypeError: Error #1009 FetchError http://x.example/", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailedNetworkLoadHost(c.message), c.host) << c.message;
    }
}

// Other output can be mixed in with these lines, so an unknown line gives nothing and does not
// throw. Matching is exact: "GAME" and a leading space are not accepted, "wins" is no verdict, and
// a game line needs at least its verdict and name.
TEST(CheckLineTest, LinesOfOtherKindsOrShapesAreLetBe) {
    for (const std::string& line :
         {""s, "plays"s, "game"s, "game\tplays"s, "game\twins\tsnake"s, "start"s,
          "Fontconfig warning: ignoring UTF-8"s, "GAME\tplays\tsnake"s, " game\tplays\tsnake"s}) {
        EXPECT_EQ(ParseCheckLine(line), std::nullopt) << line;
    }
    // The fields after the name may be left out, as a player that knows fewer writes them.
    EXPECT_EQ(ParseCheckLine("game\tblank\tsnake"),
              TCheckLine(TCheckGameLine{TCheckVerdict::Blank, "snake", "", ""}));
    // Missing fields at the end are read as empty, from the seventh one back to the fourth.
    EXPECT_EQ(ParseCheckLine("game\terror\tsnake\td\tu"),
              TCheckLine(TCheckGameLine{TCheckVerdict::Error, "snake", "d", "u", ""}));
    EXPECT_EQ(ParseCheckLine("game\tplays\tsnake\t\tsound\thttp://a.invalid/i.swf"),
              TCheckLine(TCheckGameLine{TCheckVerdict::Plays, "snake", "", "sound",
                                        "http://a.invalid/i.swf"}));
}

TEST(CheckVerdictTest, EveryVerdictHasItsOwnWord) {
    // Each verdict, and whether the game counts as playing with it.
    const std::pair<TCheckVerdict, bool> verdicts[] = {
        {TCheckVerdict::Plays, true},  {TCheckVerdict::Error, false}, {TCheckVerdict::Blank, false},
        {TCheckVerdict::Hangs, false}, {TCheckVerdict::Waits, true},  {TCheckVerdict::Still, true},
    };
    for (const auto& [verdict, playing] : verdicts) {
        // Going to the word and back shows that no two verdicts share a word, since one of them
        // would then come back as the other.
        EXPECT_EQ(CheckVerdictOfWord(CheckVerdictWord(verdict)), verdict);
        EXPECT_EQ(IsPlayingVerdict(verdict), playing) << CheckVerdictWord(verdict);
    }
    // The words are part of the line format, so some are spelled out here; the round trip above
    // would still pass if two of them were swapped.
    EXPECT_EQ(CheckVerdictWord(TCheckVerdict::Plays), "plays");
    EXPECT_EQ(CheckVerdictWord(TCheckVerdict::Waits), "waits");
    EXPECT_EQ(CheckVerdictWord(TCheckVerdict::Hangs), "hangs");
    EXPECT_EQ(CheckVerdictOfWord("Plays"), std::nullopt);
}

TEST(CheckArgumentsTest, OptionsGoThroughTheCommandLineUnchanged) {
    // Arguments are told apart by position, so a file called "-x.pak" or a folder called "--odd"
    // is not taken for an option. 123456789012 does not fit in 32 bits and shows that the offset
    // is wider.
    const TCheckOptions cases[] = {
        {"/p/games.pak", 0, 5, "", TShotsFormat::Png},
        {"/p/my games", 123456789012, kMaxCheckSeconds, "/tmp/shots", TShotsFormat::Ppm},
        {"-x.pak", 7, kMinCheckSeconds, "--odd", TShotsFormat::Png},
        {"/p/游戏\t.pak", 1, 30, "/tmp/屏幕\n", TShotsFormat::Ppm},
        {"/p/g.pak", 0, 5, "/tmp/looks", TShotsFormat::Ppm, kMaxCheckLooks},
    };
    for (const TCheckOptions& options : cases) {
        const std::vector<std::string> arguments = CheckGamesArguments(options);
        ASSERT_FALSE(arguments.empty());
        EXPECT_EQ(arguments.front(), kCheckGamesOption);
        // The parser expects only what follows the option word, so the first argument is left off.
        const TCheckOptions back =
            ParseCheckGamesArguments({arguments.begin() + 1, arguments.end()});
        EXPECT_EQ(back.source, options.source);
        EXPECT_EQ(back.offset, options.offset);
        EXPECT_EQ(back.seconds, options.seconds);
        EXPECT_EQ(back.shotsFolder, options.shotsFolder);
        EXPECT_EQ(back.shotsFormat, options.shotsFormat);
        EXPECT_EQ(back.looks, options.looks);
    }
    // Without a folder for the screens the picture kind is left out too, so the Ppm given here is
    // lost and would be read back as PNG.
    EXPECT_EQ(CheckGamesArguments({"g.pak", 0, 5, "", TShotsFormat::Ppm}),
              (std::vector<std::string>{kCheckGamesOption, "g.pak", "0", "5"}));
    // A folder without a kind gives PNG.
    EXPECT_EQ(ParseCheckGamesArguments({"g.pak", "0", "5", "shots"}).shotsFormat,
              TShotsFormat::Png);
}

TEST(CheckArgumentsTest, BadArgumentsAreRefusedNamingTheOneAtFault) {
    // Numbers must be plain decimal digits: signs, spaces, fractions and trailing letters are
    // refused. The offset ends at 9223372036854775807, the largest signed 64-bit value, so one
    // more is too much; seconds run from 1 to 3600 and looks from 1 to 60. An empty folder is an
    // error when given, which is why the writing side omits the argument.
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{}, "takes 3 to 6 arguments, not 0"},
        {{"g.pak", "0"}, "not 2"},
        {{"g.pak", "0", "5", "shots", "ppm", "5", "more"}, "not 7"},
        {{"g.pak", "0", "5", "shots", "ppm", "0"}, "looks '0'"},
        {{"g.pak", "0", "5", "shots", "ppm", "61"}, "from 1 to 60"},
        {{"", "0", "5"}, "empty name"},
        {{"g.pak", "zero", "5"}, "offset 'zero'"},
        {{"g.pak", "-1", "5"}, "offset '-1'"},
        {{"g.pak", "+1", "5"}, "offset '+1'"},
        {{"g.pak", "", "5"}, "offset ''"},
        {{"g.pak", "12x", "5"}, "offset '12x'"},
        {{"g.pak", " 1", "5"}, "offset ' 1'"},
        {{"g.pak", "99999999999999999999", "5"}, "offset '99999999999999999999'"},
        {{"g.pak", "9223372036854775808", "5"}, "offset '9223372036854775808'"},
        {{"g.pak", "0", "99999999999"}, "seconds '99999999999'"},
        {{"g.pak", "0", "0"}, "from 1 to 3600"},
        {{"g.pak", "0", "3601"}, "seconds '3601'"},
        {{"g.pak", "0", "-5"}, "seconds '-5'"},
        {{"g.pak", "0", "five"}, "seconds 'five'"},
        {{"g.pak", "0", "5.5"}, "seconds '5.5'"},
        {{"g.pak", "0", "5", ""}, "screens is an empty name"},
        {{"g.pak", "0", "5", "shots", "gif"}, "picture kind 'gif'"},
        {{"g.pak", "0", "5", "shots", "PPM"}, "picture kind 'PPM'"},
    };
    for (const auto& c : cases) {
        try {
            ParseCheckGamesArguments(c.arguments);
            // Reached only if nothing was thrown; without it a bad argument that is accepted would
            // pass the test.
            ADD_FAILURE() << "taken: " << c.said;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos)
                << error.what() << " (expected: " << c.said << ")";
        }
    }
    // The largest offset a file can have is taken.
    EXPECT_EQ(ParseCheckGamesArguments({"g.pak", "9223372036854775807", "5"}).offset,
              9223372036854775807u);
}

}  // namespace
}  // namespace kelo
