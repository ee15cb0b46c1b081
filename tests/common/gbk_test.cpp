#include "common/gbk.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace kelo {
namespace {

TEST(GbkTest, ConvertsBothWays) {
    const std::string utf8 = "贪吃蛇 game";
    const std::string gbk = "\xcc\xb0\xb3\xd4\xc9\xdf game";
    EXPECT_EQ(Utf8ToGbk(utf8), gbk);
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
    EXPECT_EQ(GbkToUtf8(""), "");
}

TEST(GbkTest, BytesThatAreNotGbkShowAsReplacementCharacters) {
    EXPECT_EQ(GbkToUtf8("a\xff"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(GbkToUtf8("\xcc"), "\xEF\xBF\xBD");  // a lead byte cut off at the end
}

TEST(GbkTest, TextThatGbkCannotHoldIsRefused) {
    EXPECT_THROW(Utf8ToGbk("emoji \xF0\x9F\x98\x80"), Error);
    EXPECT_THROW(Utf8ToGbk("bad \xff utf-8"), Error);
}

TEST(GbkTest, CharacterLengthSeesTrailBytesAsPartOfTheirCharacter) {
    const struct {
        std::string text;
        std::size_t position;
        std::size_t length;
    } cases[] = {
        {"\x95\x5c", 0, 2},  // second byte is '\'
        {"\xb1\x7c", 0, 2},  // second byte is '|'
        {"\x95/", 0, 1},     // '/' is no trail byte
        {"\x95", 0, 1},      // lead byte at the end
        {"\x95\x7f", 0, 1},  // 0x7F is no trail byte
        {"a\\", 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GbkCharacterLength(c.text, c.position), c.length) << c.text;
    }
}

}  // namespace
}  // namespace kelo
