#include "common/messages.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "common/message_catalogue.h"

namespace kelo {
namespace {

// The language is chosen as gettext chooses it: LC_ALL, LC_MESSAGES, LANG give the locale, and
// LANGUAGE's list goes first unless the locale is C.
TEST(MessagesTest, TheLanguageIsChosenAsLinuxProgramsChooseIt) {
    using V = std::optional<std::string>;
    const struct {
        V language, lcAll, lcMessages, lang;
        TLanguage chosen;
    } cases[] = {
        {{}, {}, {}, "zh_CN.UTF-8", TLanguage::Chinese},
        {{}, {}, {}, "zh_TW.UTF-8", TLanguage::Chinese},
        {{}, {}, {}, "C.UTF-8", TLanguage::English},
        {{}, {}, {}, {}, TLanguage::English},
        {{}, {}, {}, "de_DE.UTF-8", TLanguage::English},
        {{}, "C", {}, "zh_CN.UTF-8", TLanguage::English},
        {{}, "", "zh_CN.UTF-8", "en_GB.UTF-8", TLanguage::Chinese},
        {{}, "en_US.UTF-8", "zh_CN.UTF-8", {}, TLanguage::English},
        {"zh_CN:en", {}, {}, "en_US.UTF-8", TLanguage::Chinese},
        {"de:en:zh", {}, {}, "zh_CN.UTF-8", TLanguage::English},
        {"fr", {}, {}, "zh_CN.UTF-8", TLanguage::Chinese},
        // With the C locale, LANGUAGE is not read at all.
        {"zh_CN", {}, {}, "C.UTF-8", TLanguage::English},
        {"zh_CN", {}, {}, {}, TLanguage::English},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageOf(c.language, c.lcAll, c.lcMessages, c.lang), c.chosen)
            << c.language.value_or("-") << " " << c.lcAll.value_or("-") << " "
            << c.lcMessages.value_or("-") << " " << c.lang.value_or("-");
    }
}

TEST(MessagesTest, PlaceholdersTakeTheirValuesInAnyOrder) {
    EXPECT_EQ(Format("{1} of {2}", {"a", "b"}), "a of b");
    EXPECT_EQ(Format("{2}的{1}", {"a", "b"}), "b的a");
    EXPECT_EQ(Format("{1}{1}", {"x"}), "xx");
    // What is no placeholder of the values stays as written.
    EXPECT_EQ(Format("{3} {} {x} {1", {"a", "b"}), "{3} {} {x} {1");
    EXPECT_EQ(Format("{1}", {"{2}", "b"}), "{2}") << "a value is not read again";
}

// Every Chinese message says what its English one says with the same values: a placeholder lost
// or added in a translation would drop a file's name or print "{2}" to the user.
TEST(MessagesTest, EveryTranslationHasItsMessagesPlaceholders) {
    const std::regex placeholder(R"(\{[0-9]{1,2}\})");
    const auto placeholders = [&](std::string_view text) {
        std::set<std::string> found;
        const std::string copy(text);
        for (auto it = std::sregex_iterator(copy.begin(), copy.end(), placeholder);
             it != std::sregex_iterator(); ++it) {
            found.insert(it->str());
        }
        return found;
    };
    ASSERT_FALSE(ChineseCatalogue().Entries().empty());
    for (const TMessageCatalogue::TEntry& entry : ChineseCatalogue().Entries()) {
        EXPECT_EQ(placeholders(entry.original), placeholders(entry.translation)) << entry.original;
    }
}

TEST(MessagesTest, AMessageIsSaidInTheUsersLanguage) {
    const char* damaged =
        "The game pack inside this player is damaged and cannot be played.\n\n{1}\n\nGet a new "
        "copy of the player from where this one came from.";
    SetUserLanguage(TLanguage::Chinese);
    EXPECT_EQ(TrFormat(damaged, {"x"}).substr(0, 9), "这个播");
    EXPECT_STREQ(Tr("a text no catalogue has"), "a text no catalogue has");
    SetUserLanguage(TLanguage::English);
    EXPECT_EQ(TrFormat(damaged, {"x"}).substr(0, 8), "The game");
}

// A catalogue whose tables point past its end, or that is no catalogue, reads as empty.
TEST(MessagesTest, ABrokenCatalogueHoldsNothing) {
    const std::uint8_t noCatalogue[] = {1, 2, 3};
    EXPECT_TRUE(TMessageCatalogue(noCatalogue).Entries().empty());
    std::uint8_t pastItsEnd[28] = {0xde, 0x12, 0x04, 0x95, 0, 0, 0, 0, 1, 0, 0, 0, 28, 0};
    EXPECT_TRUE(TMessageCatalogue(pastItsEnd).Entries().empty());
    EXPECT_EQ(TMessageCatalogue(pastItsEnd).Find("x"), std::nullopt);
}

}  // namespace
}  // namespace kelo
