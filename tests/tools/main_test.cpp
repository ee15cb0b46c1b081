// kelo-pack's command line: help, version, licences, and one clear line for a mistaken input.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "common/error.h"
#include "pack/file_pack.h"
#include "tests/support/test_files.h"
#include "tests/tools/kelo_pack_fixture.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/manifest.h"

namespace kelo::packtool {
namespace {

using namespace std::string_literals;

// The command line: help everywhere, one clear line and a non-zero status on failure.
TEST(KeloPackCommandLineTest, EveryCommandHasHelpAndFailuresAreOneLine) {
    for (const char* command :
         {"", "create", "list", "verify", "extract", "bind", "unbind", "thumbnail", "licences"}) {
        const auto [status, output] = RunKeloPack(std::string(command) + " --help");
        EXPECT_EQ(status, 0) << command;
        EXPECT_NE(output.find("Usage"), std::string::npos) << command;
    }
    for (const char* failing : {"list /no/such.pak", "create", "frobnicate", "bind a b"}) {
        const auto [status, output] = RunKeloPack(failing);
        EXPECT_NE(status, 0) << failing;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << failing << ": " << output;
    }
    // verify reports, line by line; its status says whether the pack is sound.
    EXPECT_NE(RunKeloPack("verify /no/such.pak").first, 0);
    EXPECT_EQ(RunKeloPack("--version"), std::pair(0, std::string("kelo-pack " KELO_VERSION "\n")));
}

TEST(KeloPackCommandLineTest, CreateHelpTellsTheManifestsFieldsAndThePacksLimits) {
    const std::string help = RunKeloPack("create --help").second;
    for (const std::string& told :
         {std::string("name:"), std::string("movie:"), std::string("picture:"),
          std::string("description:"), std::string("extra:"), std::string("file:"),
          std::to_string(kMaxEntries) + " entries", std::to_string(kMaxNameLength) + " bytes",
          std::to_string((kMaxEntries - 1) / 2) + " games"}) {
        EXPECT_NE(help.find(told), std::string::npos) << told << " in:\n" << help;
    }
}

// A licence text with its line breaks and indentation left out, and the "." lines of a Debian
// copyright file: the notices may wrap a text differently from where it was taken.
std::string Words(std::string_view text) {
    std::string words;
    std::size_t at = 0;
    while ((at = text.find_first_not_of(" \t\r\n", at)) != text.npos) {
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", at), text.size());
        if (const std::string_view word = text.substr(at, end - at); word != ".") {
            words += words.empty() ? "" : " ";
            words += word;
        }
        at = end;
    }
    return words;
}

// The licence in a component's own copyright file, from its first words to its last.
std::string LicenceIn(const std::string& path, std::string_view first, std::string_view last) {
    const std::string text = ReadFile(path);
    const std::size_t start = text.find(first);
    const std::size_t end = text.find(last, start);
    EXPECT_NE(end, std::string::npos) << path;
    return end == std::string::npos ? text : text.substr(start, end + last.size() - start);
}

// Everything the programs carry is named with the full text of its licence, as the component
// ships it; the player carries the same files.
TEST(KeloPackLicencesTest, EveryCarriedComponentIsNamedWithItsLicenceText) {
    const std::string ruffle = KELO_SOURCE_DIR "/node_modules/@ruffle-rs/ruffle/";
    // The runtime's own licence files come with its npm package, which a build without the
    // window layer may not have fetched.
    for (const char* file : {"LICENSE_MIT", "LICENSE_APACHE"}) {
        if (!std::filesystem::exists(ruffle + file)) {
            GTEST_SKIP() << "the Flash runtime's " << file << " is not in " << ruffle
                         << " (npm ci puts it there)";
        }
    }
    const struct {
        const char* name;  ///< as the printed text names it
        std::vector<std::string> licences;
    } components[] = {
        {"the Kelo developers", {ReadFile(KELO_SOURCE_DIR "/LICENSE")}},
        {"### Ruffle", {ReadFile(ruffle + "LICENSE_MIT"), ReadFile(ruffle + "LICENSE_APACHE")}},
        {"### Noto Sans",
         {LicenceIn("/usr/share/doc/libgraphite2-3/copyright", "SIL OPEN FONT LICENSE Version 1.1",
                    "OTHER DEALINGS IN THE FONT SOFTWARE.")}},
        {"### CLI11",
         {LicenceIn("/usr/share/doc/libcli11-dev/copyright", "Redistribution and use",
                    "SUCH DAMAGE.")}},
        {"### The Haxe standard library",
         {LicenceIn("/usr/share/doc/haxe/copyright", "Permission is hereby granted",
                    "OTHER DEALINGS IN THE SOFTWARE.")}},
    };
    const auto [status, output] = RunKeloPack("licences");
    EXPECT_EQ(status, 0);
    const std::string printed = Words(output);
    for (const auto& component : components) {
        EXPECT_NE(output.find(component.name), std::string::npos) << component.name;
        for (const std::string& licence : component.licences) {
            EXPECT_NE(printed.find(Words(licence)), std::string::npos)
                << component.name << "'s licence:\n"
                << licence.substr(0, 200);
        }
    }
#ifdef KELO_PLAYER_PATH
    // The player prints the same files from its own resources, with no display needed.
    const auto [playerStatus, playerOutput] = RunShell(KELO_PLAYER_PATH " --licences");
    EXPECT_EQ(playerStatus, 0);
    for (const char* file : {"/LICENSE", "/THIRD-PARTY-NOTICES.md"}) {
        EXPECT_NE(playerOutput.find(ReadFile(KELO_SOURCE_DIR + std::string(file))),
                  std::string::npos)
            << file;
    }
#endif
}

// A command given the wrong kind of file says what the file is, in one line.
TEST_F(KeloPackTest, MistakenInputsAreNamedForWhatTheyAre) {
    const std::string manifest = Quoted(Manifest(kTwoGames));
    CreatePack(FromManifest(folder / "games.manifest", folder / "games.pak"));
    WriteFile(folder / "filelist.txt", "");
    const struct {
        const char* what;
        std::string arguments;
        std::string mentions;
    } cases[] = {
        {"unbind a pack", "unbind " + Quoted(folder / "games.pak") + " -o " + Quoted(folder / "x"),
         "is a game pack already"},
        {"extract into a file",
         "extract " + Quoted(folder / "games.pak") + " -o " + Quoted(folder / "snake.jpg"),
         "Cannot create folder '" + folder / "snake.jpg" + "'"},
        {"create from a manifest and a catalogue",
         "create " + manifest + " --catalogue " + Quoted(folder / "filelist.txt") + " -o " +
             Quoted(folder / "x"),
         "not both"},
    };
    for (const auto& c : cases) {
        const auto [status, output] = RunKeloPack(c.arguments);
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << c.what << ": " << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << c.what << ": " << output;
        EXPECT_FALSE(std::filesystem::exists(folder / "x")) << c.what;
    }
}

// kelo-pack says its own words in Chinese to a user of a Chinese locale, in English otherwise;
// what it says does not change what it does.
TEST_F(KeloPackTest, SpeaksChineseToAChineseUserAndEnglishToOthers) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    const std::string pack = ReadFile(folder / "games.pak");
    WriteFile(folder / "cut.pak", pack.substr(0, pack.size() / 2));
    WriteFile(folder / "typo.manifest", "name: 贪吃蛇\nmoive: snake.swf\npicture: snake.jpg\n");
    WriteFile(folder / "lacking.manifest", "name: 贪吃蛇\nmovie: snake.swf\npicture: none.jpg\n");
    WritePlayer(folder / "player");
    std::filesystem::create_directories(folder / "full");
    WriteFile(folder / "full/kept.txt", "kept");
    const struct {
        const char* what;
        std::string arguments;
        std::string chinese;
        std::string english;
    } cases[] = {
        {"help", "--help", "制作、检查并绑定 Kelo 游戏包",
         "makes, checks and binds Kelo game packs"},
        {"help's own words", "create --help", "用法", "Usage"},
        {"a pack cut short", "verify " + Quoted(folder / "cut.pak"), "已损坏", "NOT sound"},
        {"a misspelt field",
         "create " + Quoted(folder / "typo.manifest") + " -o " + Quoted(folder / "x.pak"),
         "未知字段 \"moive\"：是不是想写 \"movie\"？",
         "unknown field \"moive\": did you mean \"movie\"?"},
        {"a mistaken command line", "create --fit=round", "（见 kelo-pack --help）",
         "(see kelo-pack --help)"},
        {"a game's file that is not there",
         "create " + Quoted(folder / "lacking.manifest") + " -o " + Quoted(folder / "x.pak"),
         "第 1 个游戏“贪吃蛇”，字段 picture：", "game 1 \"贪吃蛇\", field picture: "},
        {"a pack's games", "list " + Quoted(folder / "games.pak"),
         "2 个游戏：\n  1. 贪吃蛇（动画 snake.swf，图片 snake.jpg）\n",
         "2 games:\n  1. 贪吃蛇 (movie snake.swf, picture snake.jpg)\n"},
        {"a pack's entries", "list " + Quoted(folder / "games.pak"),
         "5 个条目：\n  槽位        偏移        大小  名称\n     0 ",
         "5 entries:\n  slot      offset        size  name\n     0 "},
        {"a pack to unbind",
         "unbind " + Quoted(folder / "games.pak") + " -o " + Quoted(folder / "x"),
         "不是已绑定的 Kelo 播放器：它本身就是游戏包",
         "is not a bound Kelo player: it is a game pack"},
        {"a pack for the player",
         "bind " + Quoted(folder / "games.pak") + " " + Quoted(folder / "games.pak") + " -o " +
             Quoted(folder / "x"),
         "是游戏包，不是播放器：请先指定播放器", "is a game pack, not the player: name the player"},
        {"a pack cut short to bind",
         "bind " + Quoted(folder / "player") + " " + Quoted(folder / "cut.pak") + " -o " +
             Quoted(folder / "x"),
         "不是完好的游戏包：", "is not a sound game pack: "},
        {"a folder that is not empty",
         "extract " + Quoted(folder / "games.pak") + " -o " + Quoted(folder / "full"),
         "不是空的：请解包到新的或空的文件夹", "is not empty: extract into a new or empty folder"},
        {"a thumbnail of what is no picture",
         "thumbnail " + Quoted(folder / "typo.manifest") + " " + Quoted(folder / "x.ppm"),
         "得不到缩略图：", "gives no thumbnail: "},
        {"a picture of what is no movie",
         "thumbnail --from-movie " + Quoted(folder / "typo.manifest") + " " +
             Quoted(folder / "x.jpg"),
         "不是播放器能显示的动画：", "is no movie the player can show: "},
    };
    for (const auto& c : cases) {
        const auto [chineseStatus, chinese] = RunKeloPackIn("zh_CN.UTF-8", c.arguments);
        const auto [englishStatus, english] = RunKeloPackIn("C.UTF-8", c.arguments);
        EXPECT_NE(chinese.find(c.chinese), std::string::npos) << c.what << ":\n" << chinese;
        EXPECT_EQ(chinese.find(c.english), std::string::npos) << c.what << ":\n" << chinese;
        EXPECT_NE(english.find(c.english), std::string::npos) << c.what << ":\n" << english;
        EXPECT_EQ(english.find(c.chinese), std::string::npos) << c.what << ":\n" << english;
        EXPECT_EQ(chineseStatus, englishStatus) << c.what;
    }
    // The manifest init writes opens with comments in the user's language, which create reads
    // past as it reads past any comment.
    for (const auto& [locale, games, comment] :
         {std::tuple{"zh_CN.UTF-8", "zh", "# 本文件夹中的游戏，每个游戏一段"},
          std::tuple{"C.UTF-8", "en", "# The games of this folder, one block a game"}}) {
        const std::string movies = folder / games;
        std::filesystem::create_directories(movies);
        WriteFile(movies + "/snake.swf", kMovie);
        WriteFile(movies + "/snake.jpg", ReadFile(folder / "snake.jpg"));
        const auto [initStatus, initOutput] = RunKeloPackIn(locale, "init " + Quoted(movies));
        ASSERT_EQ(initStatus, 0) << locale << ": " << initOutput;
        const std::string manifest = ReadFile(movies + "/games.manifest");
        EXPECT_TRUE(manifest.starts_with(comment)) << locale << ":\n" << manifest;
        const auto [status, output] =
            RunKeloPackIn(locale, "create " + Quoted(movies + "/games.manifest") + " -o " +
                                      Quoted(movies + "/games.pak"));
        EXPECT_EQ(status, 0) << locale << ": " << output;
    }
}

}  // namespace
}  // namespace kelo::packtool
