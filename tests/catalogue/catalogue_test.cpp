/*
 * Follows a catalogue from raw text to a list of games whose files may be shown. The text is split
 * at the record separator, which leaves part of the separator at the head of the next element;
 * those remnants are removed, and each element that is not empty is then parsed into a TGameInfo.
 * ReadCatalogueElements notes a fault and goes on, while ReadCatalogueGames throws at the first
 * one and CountListedGames stops counting there. CatalogueFilesFault comes last and compares the
 * parsed file names with the unpacked files.
 */
#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "common/gbk.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using Texts = std::vector<std::string>;

// The whole separator "@IY@\r\n" has to match, but only its first byte is dropped, so the other
// five begin the next element. "rec1@IY@\r\n" therefore gives "rec1" and "IY@\r\n". In
// "a@b@IY@IY@\r\n" the first two '@' do not start a full separator, so the cut falls at the third.
// Empty text gives no element at all, not one empty element.
TEST(SplitStringTest, CutsAtEveryDelimiterKeepingTheRemnant) {
    const std::string sep(kRecordSeparator);
    const struct {
        const char* what;
        std::string text;
        Texts expected;
    } cases[] = {
        {"empty text", "", {}},
        {"no separator", "a|b|c|d|e", {"a|b|c|d|e"}},
        {"one record", "rec1" + sep, {"rec1", "IY@\r\n"}},
        {"two records", "rec1" + sep + "rec2" + sep, {"rec1", "IY@\r\nrec2", "IY@\r\n"}},
        {"two separators in a row", "rec1" + sep + sep, {"rec1", "IY@\r\n", "IY@\r\n"}},
        {"separator alone", sep, {"", "IY@\r\n"}},
        {"text after the last separator",
         "r1" + sep + "r2" + sep + "r3",
         {"r1", "IY@\r\nr2", "IY@\r\nr3"}},
        {"separator cut short at the end", "rec@IY@\r", {"rec@IY@\r"}},
        {"'@' inside a record", "a@b@IY" + sep, {"a@b@IY", "IY@\r\n"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SplitString(c.text, kRecordSeparator), c.expected) << c.what;
    }
}

// A delimiter of one byte leaves no remnant, but a delimiter at the end still opens a last, empty
// element.
TEST(SplitStringTest, OneByteDelimiterIsAnOrdinarySplit) {
    EXPECT_EQ(SplitString("a||b|", "|"), (Texts{"a", "", "b", ""}));
    EXPECT_EQ(SplitString("|", "|"), (Texts{"", ""}));
}

// In "a|b|c|d|e" the name is a, the description c, the movie d and the picture e; b goes to the
// last member, and later fields are ignored. Fields may be empty but not absent: "a|b" has
// positions 0 and 1, so 2 is reported. The cut works on bytes, so "\xb1\x7c|b|c|d|e" becomes
// "\xb1", "", "b", "c", "d", "e" and each value after the name moves up one place.
TEST(ParseGameInfoTest, TakesFields0To4AndNamesTheMissingPosition) {
    const struct {
        std::string record;
        TGameInfo expected;
        int missing;  // -1: parses
    } cases[] = {
        {"a|b|c|d|e", {7, "a", "c", "", "e", "d", "b"}, -1},
        {"a|b|c|d|e|f|g", {7, "a", "c", "", "e", "d", "b"}, -1},
        {"||||", {7, "", "", "", "", "", ""}, -1},
        {"name|x|line 1\r\nline 2|m.swf|p.jpg",
         {7, "name", "line 1\r\nline 2", "", "p.jpg", "m.swf", "x"},
         -1},
        // 0xB1 0x7C is one GBK character whose second byte is '|': the cut falls inside it.
        {"\xb1\x7c|b|c|d|e", {7, "\xb1", "b", "", "d", "c", ""}, -1},
        {"", {}, 0},
        {"a|b", {}, 2},
        {"a|b|c", {}, 3},
        {"a|b|c|d", {}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        if (c.missing < 0) {
            EXPECT_EQ(ParseGameInfo(c.record, 7), c.expected);
            continue;
        }
        try {
            ParseGameInfo(c.record, 7);
            ADD_FAILURE() << "parsed";
        } catch (const IndexError& error) {
            EXPECT_NE(std::string(error.what()).find("position " + std::to_string(c.missing)),
                      std::string::npos)
                << error.what();
        }
    }
}

// A remnant is removed wherever it stands, but only when all five bytes are there.
TEST(RemoveSeparatorRemnantsTest, TakesOutEveryRemnant) {
    EXPECT_EQ(RemoveSeparatorRemnants("IY@\r\n"), "");
    EXPECT_EQ(RemoveSeparatorRemnants("IY@\r\na|b|c|d|e"), "a|b|c|d|e");
    EXPECT_EQ(RemoveSeparatorRemnants("aIY@\r\nbIY@\r\n"), "ab");
    EXPECT_EQ(RemoveSeparatorRemnants("IY@\r"), "IY@\r");
}

TEST(ReadCatalogueElementsTest, SkipsEmptyElementsCountsTheirPositionsAndKeepsGoingPastFaults) {
    const std::string sep(kRecordSeparator);
    // Three games around a record cut short and an empty record, then the closing remnant.
    const std::string text = "a|x|da|a.swf|a.jpg" + sep + sep + "bIY@\r\n|x|db|b.swf|b.gif" + sep +
                             "c|x|dc" + sep + "d|x|dd|d.swf|d.jpg" + sep;
    const std::vector<TCatalogueElement> elements =
        ReadCatalogueElements(SplitString(text, kRecordSeparator));
    // The loop below indexes both lists, so a wrong length has to end the test here. The six
    // elements are a, a bare remnant, b, the short record c, d and the closing remnant.
    ASSERT_EQ(elements.size(), 6u);
    const struct {
        const char* name;  // nullptr: no game
        bool skipped;
    } expected[] = {{"a", false},     {nullptr, true}, {"b", false},
                    {nullptr, false}, {"d", false},    {nullptr, true}};
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i].position, static_cast<std::int32_t>(i));
        // Skipped and faulty are different states: elements 1 and 5 are empty once the remnant is
        // gone, while element 3 has text that does not parse. None of the three holds a game.
        EXPECT_EQ(elements[i].IsSkipped(), expected[i].skipped);
        if (expected[i].name) {
            ASSERT_TRUE(elements[i].game);
            EXPECT_EQ(elements[i].game->Name, expected[i].name);
            // Index is the place among all elements, not among the games, so a, b and d get 0, 2
            // and 4.
            EXPECT_EQ(elements[i].game->Index, static_cast<std::int32_t>(i));
        } else {
            EXPECT_FALSE(elements[i].game);
        }
    }
    // The remnant inside a field is gone before parsing; the raw record keeps field 1.
    EXPECT_EQ(elements[2].record, "b|x|db|b.swf|b.gif");
    // "c|x|dc" ends after field 2, so the movie at position 3 is the first field missing.
    ASSERT_TRUE(elements[3].fault);
    EXPECT_NE(elements[3].fault->find("position 3"), std::string::npos) << *elements[3].fault;
    EXPECT_TRUE(ReadCatalogueElements({}).empty());
}

// The games a pack lists, as kelo-pack counts them in its summaries: the player's list stops
// at the first element that does not parse.
TEST(CountListedGamesTest, CountsTheGamesUpToTheFirstFault) {
    const std::string sep(kRecordSeparator);
    // Empty elements are passed over without ending the count: with two separators between a and b
    // both games count. A record cut short does end it, so "cut|x" between a and b leaves 1, and
    // "cut" in front leaves 0.
    const struct {
        std::string text;
        std::int64_t games;
    } cases[] = {
        {"", 0},
        {"a|x|d|a.swf|a.jpg" + sep, 1},
        {"a|x|d|a.swf|a.jpg", 1},
        {"a|x|d|a.swf|a.jpg" + sep + sep + "b|x|d|b.swf|b.jpg" + sep, 2},
        {"a|x|d|a.swf|a.jpg" + sep + "cut|x" + sep + "b|x|d|b.swf|b.jpg" + sep, 1},
        {"cut" + sep + "a|x|d|a.swf|a.jpg" + sep, 0},
        {sep + sep, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CountListedGames(c.text), c.games) << c.text;
    }
}

// A record with its separator splits into two elements, the record and the remnant. Two such
// records give three elements, and empty text gives none.
TEST(IsSingleGameTest, OneRecordEndedByItsSeparatorIsOneGame) {
    const std::string sep(kRecordSeparator);
    const struct {
        std::string text;
        bool single;
    } cases[] = {
        {"a|x|d|a.swf|a.jpg" + sep, true},
        {"a|x|d|a.swf|a.jpg" + sep + "b|x|d|b.swf|b.jpg" + sep, false},
        {"a|x|d|a.swf|a.jpg", false},  // no separator: one element, the game list
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsSingleGame(SplitCatalogue(c.text)), c.single) << c.text;
    }
}

// The player reads the files a catalogue names on the window's thread and hands them to the
// web page: only the files its own pack unpacked may be named, never a path out of the run.
TEST(CatalogueFilesFaultTest, AcceptsOnlyPlainNamesOfUnpackedFiles) {
    const Texts unpacked = {"filelist.txt", "good.swf", "good.jpg", "other.swf"};
    // Whether a name is plain is tested before whether the pack has it, so "../x.swf" is reported
    // for its separator although it is also not in the list. Names are compared with their letter
    // case. Control characters appear escaped in the message, and byte positions count from 0.
    const struct {
        const char* what;
        std::string movie;
        std::string picture;
        std::optional<std::string> fault;
    } cases[] = {
        {"files of the pack", "good.swf", "good.jpg", std::nullopt},
        {"a parent folder", "../x.swf", "good.jpg",
         "game 2 \"甲\": its movie \"../x.swf\" is not a plain file name: the name holds a path "
         "separator at byte 2"},
        {"an absolute path", "good.swf", "/etc/passwd",
         "game 2 \"甲\": its picture \"/etc/passwd\" is not a plain file name: the name holds a "
         "path separator at byte 0"},
        {"a file of the system", "/proc/self/pagemap", "good.jpg",
         "game 2 \"甲\": its movie \"/proc/self/pagemap\" is not a plain file name: the name "
         "holds a path separator at byte 0"},
        {"the parent folder itself", "..", "good.jpg",
         "game 2 \"甲\": its movie \"..\" is not a plain file name: the name \"..\" names a "
         "folder"},
        {"a control character", "good.swf", "go\x1bod.jpg",
         "game 2 \"甲\": its picture \"go\\x1Bod.jpg\" is not a plain file name: it holds a "
         "control character at byte 2"},
        {"DEL", "good\x7f.swf", "good.jpg",
         "game 2 \"甲\": its movie \"good\\x7F.swf\" is not a plain file name: it holds a "
         "control character at byte 4"},
        {"an empty name", "", "good.jpg",
         "game 2 \"甲\": its movie \"\" is not a plain file name: the name is empty"},
        {"a name the pack lacks", "good.swf", "missing.jpg",
         "game 2 \"甲\": its picture \"missing.jpg\" is not a file of this pack"},
        {"another letter case", "GOOD.swf", "good.jpg",
         "game 2 \"甲\": its movie \"GOOD.swf\" is not a file of this pack"},
        {"the pack copy in the run folder", "mzrpak.pak", "good.jpg",
         "game 2 \"甲\": its movie \"mzrpak.pak\" is not a file of this pack"},
    };
    for (const auto& c : cases) {
        // The first game is in order, so a fault has to be traced to the second. Messages number
        // games from 1, which turns Index 1 into "game 2".
        TGameInfo good;
        good.Name = "a";
        good.MovieFile = "other.swf";
        good.PictureFile = "good.jpg";
        TGameInfo game;
        game.Index = 1;
        // Game texts are held in GBK, whereas the expected messages are UTF-8, so the name has to
        // be converted on its way into the message.
        game.Name = Utf8ToGbk("甲");
        game.MovieFile = c.movie;
        game.PictureFile = c.picture;
        EXPECT_EQ(CatalogueFilesFault({good, game}, unpacked), c.fault) << c.what;
    }
}

// Nothing was unpacked (a pack cut short unpacks nothing): no game can be shown.
TEST(CatalogueFilesFaultTest, NamesTheFirstGameAtFault) {
    TGameInfo first;
    first.Name = "a";
    first.MovieFile = "a.swf";
    first.PictureFile = "a.jpg";
    // The copy shares both file names, so both games are at fault in both fields. The message must
    // name the lowest game, and its movie before its picture.
    TGameInfo second = first;
    second.Index = 1;
    second.Name = "b";
    EXPECT_EQ(CatalogueFilesFault({first, second}, {}),
              "game 1 \"a\": its movie \"a.swf\" is not a file of this pack");
    EXPECT_EQ(CatalogueFilesFault({}, {}), std::nullopt);
}

TEST(ReadCatalogueGamesTest, GivesTheGamesInOrderAndStopsAtTheFirstFault) {
    const std::string sep(kRecordSeparator);
    const std::vector<TGameInfo> games =
        ReadCatalogueGames("a|x|da|a.swf|a.jpg" + sep + sep + "b||db|b.swf|b.gif" + sep);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0], (TGameInfo{0, "a", "da", "", "a.jpg", "a.swf", "x"}));
    // The doubled separator leaves an empty element at position 1, so b keeps Index 2 although it
    // is the second game in the list.
    EXPECT_EQ(games[1], (TGameInfo{2, "b", "db", "", "b.gif", "b.swf", ""}));
    EXPECT_THROW(ReadCatalogueGames("a|x|da|a.swf|a.jpg" + sep + "b|x" + sep), IndexError);
}

}  // namespace
}  // namespace kelo
