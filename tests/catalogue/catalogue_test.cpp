#include "catalogue/catalogue.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using Texts = std::vector<std::string>;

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

TEST(SplitStringTest, OneByteDelimiterIsAnOrdinarySplit) {
    EXPECT_EQ(SplitString("a||b|", "|"), (Texts{"a", "", "b", ""}));
    EXPECT_EQ(SplitString("|", "|"), (Texts{"", ""}));
}

TEST(ParseGameInfoTest, TakesFields0234AndNamesTheMissingPosition) {
    const struct {
        std::string record;
        TGameInfo expected;
        int missing;  // -1: parses
    } cases[] = {
        {"a|b|c|d|e", {7, "a", "c", "", "e", "d"}, -1},
        {"a|b|c|d|e|f|g", {7, "a", "c", "", "e", "d"}, -1},
        {"||||", {7, "", "", "", "", ""}, -1},
        {"name|x|line 1\r\nline 2|m.swf|p.jpg",
         {7, "name", "line 1\r\nline 2", "", "p.jpg", "m.swf"},
         -1},
        // 0xB1 0x7C is one GBK character whose second byte is '|': the cut falls inside it.
        {"\xb1\x7c|b|c|d|e", {7, "\xb1", "b", "", "d", "c"}, -1},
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

TEST(RemoveSeparatorRemnantsTest, TakesOutEveryRemnant) {
    EXPECT_EQ(RemoveSeparatorRemnants("IY@\r\n"), "");
    EXPECT_EQ(RemoveSeparatorRemnants("IY@\r\na|b|c|d|e"), "a|b|c|d|e");
    EXPECT_EQ(RemoveSeparatorRemnants("aIY@\r\nbIY@\r\n"), "ab");
    EXPECT_EQ(RemoveSeparatorRemnants("IY@\r"), "IY@\r");
}

TEST(ReadTextFileTest, ReturnsEveryByteUnconverted) {
    test::TempFolder folder;
    const std::string bytes("a\0b\r\n\xff\xfe|@IY@\r\n", 14);
    test::WriteFile(folder / "filelist.txt", bytes);
    EXPECT_EQ(ReadTextFile(folder / "filelist.txt"), bytes);
    test::WriteFile(folder / "empty", "");
    EXPECT_EQ(ReadTextFile(folder / "empty"), "");
    EXPECT_THROW(ReadTextFile(folder / "missing.txt"), OpenError);
}

}  // namespace
}  // namespace kelo
