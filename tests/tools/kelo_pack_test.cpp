#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "app/payload.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/gbk.h"
#include "pack/file_pack.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"
#include "tools/kelo_pack/commands.h"

namespace kelo::packtool {
namespace {

using test::ListFolder;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

TCreateOptions FromManifest(const std::string& manifest, const std::string& output) {
    TCreateOptions options;
    options.manifest = manifest;
    options.output = output;
    return options;
}

const std::string kMovie = "FWS\x0a fake movie body";
const std::string kMovie2 = "CWS\x0a compressed movie body";

// A folder with two games' files and a manifest naming them.
class KeloPackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(folder / "snake.swf", kMovie);
        WriteFile(folder / "ball.swf", kMovie2);
        WriteFile(folder / "snake.jpg", test::EncodeJpeg(test::Pattern(130, 80)));
        WriteFile(
            folder / "ball.gif",
            test::EncodeGif({20, 10, test::Palette256(), {test::PatternFrame(0, 0, 20, 10, 256)}}));
    }
    std::string Manifest(const std::string& text) {
        WriteFile(folder / "games.manifest", text);
        return folder / "games.manifest";
    }
    std::string CreateError(const std::string& manifest) {
        try {
            CreatePack(FromManifest(Manifest(manifest), folder / "out.pak"));
        } catch (const Error& error) {
            EXPECT_FALSE(std::filesystem::exists(folder / "out.pak"));
            EXPECT_FALSE(std::filesystem::exists(folder / "out.pak.part"));
            return error.what();
        }
        ADD_FAILURE() << "created a pack";
        return {};
    }

    TempFolder folder;
};

const char kTwoGames[] = R"(# two games
name: 贪吃蛇
movie: snake.swf
picture: snake.jpg
description: 第一行
description: 第二行

name: 弹球
extra: kept
movie: ball.swf
picture: ball.gif
description: 打球
)";

TEST_F(KeloPackTest, CreatedPackUnpacksToTheManifestsGames) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "out.pak"));
    TempFolder run;
    TFilePack().ExtractAll(folder / "out.pak", run.Path());
    EXPECT_EQ(ListFolder(run.Path()),
              (std::vector<std::string>{"ball.gif", "ball.swf", "filelist.txt", "snake.jpg",
                                        "snake.swf"}));
    for (const char* name : {"ball.gif", "ball.swf", "snake.jpg", "snake.swf"}) {
        EXPECT_EQ(ReadFile(run / name), ReadFile(folder / name)) << name;
    }
    const auto list = SplitString(ReadTextFile(run / "filelist.txt"), kRecordSeparator);
    ASSERT_EQ(list.size(), 3u);
    const TGameInfo first = ParseGameInfo(RemoveSeparatorRemnants(list[0]), 0);
    const TGameInfo second = ParseGameInfo(RemoveSeparatorRemnants(list[1]), 1);
    EXPECT_EQ(GbkToUtf8(first.Name), "贪吃蛇");
    EXPECT_EQ(GbkToUtf8(first.Description), "第一行\r\n第二行");
    EXPECT_EQ(first.MovieFile, "snake.swf");
    EXPECT_EQ(first.PictureFile, "snake.jpg");
    EXPECT_EQ(GbkToUtf8(second.Name), "弹球");
    EXPECT_EQ(SplitString(RemoveSeparatorRemnants(list[1]), "|")[1], "kept");
    EXPECT_EQ(second.MovieFile, "ball.swf");
    EXPECT_TRUE(VerifyPack(folder / "out.pak").Sound());
}

TEST_F(KeloPackTest, ReadyCatalogueIsPackedByteForByte) {
    const std::string catalogue = Utf8ToGbk("贪吃蛇|x|说明|snake.swf|snake.jpg") + "@IY@\r\n";
    WriteFile(folder / "filelist.txt", catalogue);
    TCreateOptions options;
    options.catalogue = folder / "filelist.txt";
    options.output = folder / "out.pak";
    CreatePack(options);
    TempFolder run;
    TFilePack().ExtractAll(folder / "out.pak", run.Path());
    EXPECT_EQ(ReadFile(run / "filelist.txt"), catalogue);
    EXPECT_EQ(ReadFile(run / "snake.swf"), kMovie);
}

TEST_F(KeloPackTest, CreateRefusesWhatThePlayerWouldMisread) {
    WriteFile(folder / "picture.png", "\x89PNG\r\n\x1a\n");
    std::string longName;
    for (int i = 0; i < 52; ++i) {
        longName += "长";  // two bytes each in GBK
    }
    WriteFile(folder / (longName + ".swf"), kMovie);
    std::string manyGames;
    for (int i = 0; i < 26; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(folder / ("m" + n + ".swf"), kMovie);
        WriteFile(folder / ("p" + n + ".gif"), "GIF89a");
        manyGames += "name: g" + n + "\nmovie: m" + n + ".swf\npicture: p" + n + ".gif\n\n";
    }
    const auto game = [](const std::string& name, const std::string& movie,
                         const std::string& picture, const std::string& more = "") {
        return "name: " + name + "\nmovie: " + movie + "\npicture: " + picture + "\n" + more + "\n";
    };
    const struct {
        const char* what;
        std::string manifest;
        const char* mentions;
    } cases[] = {
        {"26 games are 53 entries", manyGames, "at most 51"},
        {"file name over 103 bytes in GBK", game("a", longName + ".swf", "snake.jpg"),
         "field movie"},
        {"text GBK cannot hold", game("snake 🐍", "snake.swf", "snake.jpg"), "field name"},
        {"'|' in a field", game("a|b", "snake.swf", "snake.jpg"), "field name"},
        {"GBK character with a '|' byte", game("亅", "snake.swf", "snake.jpg"), "byte \"|\""},
        {"record separator in a record",
         game("a", "snake.swf", "snake.jpg", "description: x@IY@\ndescription: y\n"),
         "field description"},
        {"movie that is not Flash", game("a", "snake.jpg", "ball.gif"), "not a Flash movie"},
        {"picture neither JPEG nor GIF", game("a", "snake.swf", "picture.png"),
         "neither a JPEG nor a GIF"},
        {"game name used twice",
         game("a", "snake.swf", "snake.jpg") + game("a", "ball.swf", "ball.gif"),
         "game 2 \"a\", field name"},
        {"file used twice",
         game("a", "snake.swf", "snake.jpg") + game("b", "snake.swf", "ball.gif"),
         "game 2 \"b\", field movie"},
        {"missing file", game("a", "gone.swf", "snake.jpg"), "gone.swf"},
        {"path in a file name", game("a", "../snake.swf", "snake.jpg"), "field movie"},
        {"catalogue's own name", game("a", "snake.swf", "filelist.txt"), "field picture"},
        {"game without a picture", "name: a\nmovie: snake.swf\n", "picture"},
        {"unknown field", "name: a\ncolour: red\n", "games.manifest:2"},
    };
    for (const auto& c : cases) {
        const std::string message = CreateError(c.manifest);
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
    }
}

TEST_F(KeloPackTest, BindThenPayloadCopyGivesThePackBack) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    const std::string image =
        "\x7F"
        "ELF player image " +
        test::ImageSizeStamp(0) + " rest";
    WriteFile(folder / "player", image);
    // As the build does: the player records its own size.
    WriteFile(folder / "player",
              "\x7F"
              "ELF player image " +
                  test::ImageSizeStamp(image.size()) + " rest");
    BindPack(folder / "player", folder / "games.pak", folder / "bound");
    struct stat info {};
    ASSERT_EQ(::stat((folder / "bound").c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IXUSR);
    CopyPayload(folder / "bound", image.size(), folder / "mzrpak.pak");
    EXPECT_EQ(ReadFile(folder / "mzrpak.pak"), ReadFile(folder / "games.pak"));
    UnbindPack(folder / "bound", folder / "unbound.pak");
    EXPECT_EQ(ReadFile(folder / "unbound.pak"), ReadFile(folder / "games.pak"));
    EXPECT_TRUE(VerifyPack(folder / "bound").Sound());

    // A player changed after the build, or one that carries a pack already, is refused.
    EXPECT_THROW(BindPack(folder / "bound", folder / "games.pak", folder / "twice"), Error);
    WriteFile(folder / "stripped", ReadFile(folder / "player").substr(1));
    EXPECT_THROW(BindPack(folder / "stripped", folder / "games.pak", folder / "x"), Error);
    EXPECT_FALSE(std::filesystem::exists(folder / "twice"));
    EXPECT_FALSE(std::filesystem::exists(folder / "x"));
}

TEST_F(KeloPackTest, VerifySaysWhatIsWrongWithDamagedPacks) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "good.pak"));
    const std::string good = ReadFile(folder / "good.pak");
    const std::string noMovie =
        test::MakePack({{"filelist.txt", Utf8ToGbk("a|x|d|gone.swf|snake.jpg@IY@\r\n")},
                        {"snake.jpg", ReadFile(folder / "snake.jpg")}});
    const std::string badPicture = test::MakePack({{"filelist.txt", "a|x|d|a.swf|p.gif@IY@\r\n"},
                                                   {"a.swf", kMovie},
                                                   {"p.gif", "GIF89a broken"}});
    std::string pastEnd = good;
    pastEnd[pastEnd.size() - 6133 + 120 + 116] = '\x7F';  // slot 1's Size, far past the end
    const struct {
        const char* what;
        std::string pack;
        bool sound;
        const char* mentions;
    } cases[] = {
        {"truncated", good.substr(0, good.size() - 100), false, "mzrpk"},
        {"wrong trailer", good.substr(0, good.size() - 5) + "MZRPK", false, "mzrpk"},
        {"slot past the end", pastEnd, false, "slot 1"},
        {"no catalogue", test::MakePack({{"a.swf", kMovie}}), false, "no catalogue"},
        {"catalogue names a missing movie", noMovie, false, "gone.swf"},
        {"picture gives no thumbnail", badPicture, true, "no thumbnail"},
    };
    for (const auto& c : cases) {
        WriteFile(folder / "damaged.pak", c.pack);
        const TVerifyReport report = VerifyPack(folder / "damaged.pak");
        EXPECT_EQ(report.Sound(), c.sound) << c.what;
        std::string all;
        for (const auto& line : report.errors) {
            all += line + "\n";
        }
        for (const auto& line : report.warnings) {
            all += line + "\n";
        }
        EXPECT_NE(all.find(c.mentions), std::string::npos) << c.what << ": " << all;
    }
}

TEST_F(KeloPackTest, ExtractWritesUtf8NamesAndKeepsThemInside) {
    WriteFile(folder / "游戏.swf", kMovie);
    CreatePack(FromManifest(Manifest("name: 游戏\nmovie: 游戏.swf\npicture: snake.jpg\n"),
                            folder / "out.pak"));
    const auto names = ExtractPack(folder / "out.pak", folder / "unpacked");
    EXPECT_EQ(names, (std::vector<std::string>{"filelist.txt", "游戏.swf", "snake.jpg"}));
    EXPECT_EQ(ReadFile(folder / "unpacked/游戏.swf"), kMovie);

    WriteFile(folder / "evil.pak", test::MakeRawPack("AB", {{"ok", 1, 1}, {"../escape", 2, 1}}, 2));
    EXPECT_THROW(ExtractPack(folder / "evil.pak", folder / "evil"), Error);
    EXPECT_EQ(ListFolder(folder / "evil"), std::vector<std::string>{"ok"});
    EXPECT_FALSE(std::filesystem::exists(folder / "escape"));
}

TEST_F(KeloPackTest, ThumbnailIsThePpmOfWhatTheListShows) {
    std::string warning;
    WriteThumbnail(folder / "ball.gif", folder / "t.ppm", warning);
    const std::string ppm = ReadFile(folder / "t.ppm");
    EXPECT_EQ(ppm.substr(0, 14), "P6\n120 70\n255\n");
    EXPECT_EQ(ppm.size(), 14u + 120 * 70 * 3);
    EXPECT_EQ(warning, "");
    EXPECT_THROW(WriteThumbnail(folder / "snake.swf", folder / "u.ppm", warning), Error);
}

// The command line: help everywhere, one clear line and a non-zero status on failure.
std::pair<int, std::string> RunKeloPack(const std::string& arguments) {
    const std::string command = std::string(KELO_PACK_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(KeloPackCommandLineTest, EveryCommandHasHelpAndFailuresAreOneLine) {
    for (const char* command :
         {"", "create", "list", "verify", "extract", "bind", "unbind", "thumbnail"}) {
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
}

}  // namespace
}  // namespace kelo::packtool
