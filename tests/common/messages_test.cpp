#include "common/messages.h"

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <set>

#include "bound/image_size.h"
#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "common/message_catalogue.h"
#include "movie/flash_movie.h"
#include "picture/picture.h"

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

/// What `make` raises, or the empty text when it raises nothing.
std::string ErrorOf(const std::function<void()>& make) {
    try {
        make();
    } catch (const Error& error) {
        return error.what();
    }
    return {};
}

std::vector<std::uint8_t> BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// The faults users meet most, as the core words them: in Chinese for a Chinese user, with the
// values in their place, and in English exactly as before.
TEST(MessagesTest, TheCoresFaultsAreSaidInTheUsersLanguage) {
    const struct {
        const char* what;
        std::function<std::string()> fault;
        const char* english;
        const char* chinese;
    } cases[] = {
        {"a movie that is no movie",
         [] { return FlashMovieFault(BytesOf("GIF89a, not a movie")).value_or(""); },
         "it is not a Flash movie (it does not begin with FWS, CWS or ZWS)",
         "它不是 Flash 动画（它不以 FWS、CWS 或 ZWS 开头）"},
        {"a movie cut short",
         [] { return FlashMovieFault(BytesOf(std::string("FWS\x0A\x64\0\0\0", 8))).value_or(""); },
         "FWS movie: its header declares 100 bytes but the file ends after 8 bytes (cut short?)",
         "FWS 动画：它的文件头声明有 100 字节，但文件在 8 字节后就结束了（被截断了？）"},
        {"a picture that is neither JPEG nor GIF",
         [] { return DecodePicture(BytesOf("BM, a bitmap"), kThumbnailClip).problem.value_or(""); },
         "neither a JPEG nor a GIF picture (it begins with bytes other than FF D8 or \"GI\")",
         "既不是 JPEG 图片也不是 GIF 图片（它不以 FF D8 或“GI”开头）"},
        {"a file name with a folder in it",
         [] { return PlainFileNameFault("games/a.swf").value_or(""); },
         "the name holds a path separator at byte 5", "名字的第 5 个字节是路径分隔符"},
        {"a site address with a space",
         [] { return ErrorOf([] { SiteField("http://my site.example"); }); },
         "'http://my site.example' cannot be the site: it holds a space, a control character or "
         "a character beyond ASCII",
         "“http://my site.example”不能作为网站：它含有空格、控制字符或 ASCII 以外的字符"},
        {"a name GBK cannot hold",
         [] { return ErrorOf([] { Utf8ToGbk("Kelo \xF0\x9F\x98\x80.swf"); }); },
         "The text cannot be written in GBK: \"\xF0\x9F\x98\x80\" at byte 5",
         "这段文字无法用 GBK 写出：第 5 个字节处的“\xF0\x9F\x98\x80”"},
    };
    struct TBackToEnglish {
        ~TBackToEnglish() { SetUserLanguage(TLanguage::English); }
    } backToEnglish;
    for (const auto& c : cases) {
        SetUserLanguage(TLanguage::Chinese);
        EXPECT_EQ(c.fault(), c.chinese) << c.what;
        SetUserLanguage(TLanguage::English);
        EXPECT_EQ(c.fault(), c.english) << c.what;
    }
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
