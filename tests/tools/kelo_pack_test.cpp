#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "bound/image_size.h"
#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "pack/file_pack.h"
#include "picture/picture.h"
#include "picture/picture_encoder.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/desktop_entry.h"
#include "tools/kelo_pack/manifest.h"

namespace kelo::packtool {
namespace {

using test::ListFolder;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
using namespace std::string_literals;

TCreateOptions FromManifest(const std::string& manifest, const std::string& output) {
    TCreateOptions options;
    options.manifest = manifest;
    options.output = output;
    return options;
}

// Movies the player can open: an uncompressed and a zlib-compressed one.
const std::string kMovie = test::Fws(test::MovieBody());
const std::string kMovie2 = test::Cws(test::MovieBody(10));

// A player as the build leaves it: an ELF image that records its own size. Returns the image.
std::string WritePlayer(const std::string& path) {
    const std::string head =
        "\x7F"
        "ELF player image ";
    const std::string image = head + test::ImageSizeStamp(0) + " rest";
    WriteFile(path, head + test::ImageSizeStamp(image.size()) + " rest");
    return image;
}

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
    WriteFile(folder / "mzrpak.pak", "GIF89a");
    WriteFile(folder / "MZRPAK.PAK", kMovie);
    std::string longName;
    for (int i = 0; i < 52; ++i) {
        longName += "长";  // two bytes each in GBK
    }
    WriteFile(folder / (longName + ".swf"), kMovie);
    WriteFile(folder / "huge.swf", kMovie);
    std::filesystem::resize_file(folder / "huge.swf", std::int64_t{kMaxDataOffset} + 1);  // sparse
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
        {"missing file", game("a", "gone.swf", "snake.jpg"),
         "games.manifest:2: game 1 \"a\", field movie: no file \"gone.swf\" in the manifest's "
         "folder"},
        {"data past what a pack can address", game("a", "huge.swf", "snake.jpg"),
         "game 1 \"a\" on: put the games into two packs"},
        {"path in a file name", game("a", "../snake.swf", "snake.jpg"), "field movie"},
        {"catalogue's own name", game("a", "snake.swf", "filelist.txt"), "field picture"},
        // The player unpacks its pack under this name; an entry of that name would replace it.
        {"the player's own pack name", game("a", "snake.swf", "mzrpak.pak"),
         "field picture: \"mzrpak.pak\" is"},
        {"the pack name in other letters", game("a", "MZRPAK.PAK", "snake.jpg"),
         "field movie: \"MZRPAK.PAK\" is"},
        {"game without a picture", "name: a\nmovie: snake.swf\n", "picture"},
        {"unknown field", "name: a\ncolour: red\n", "games.manifest:2"},
        {"two games without a blank line between them",
         "name: a\nmovie: snake.swf\npicture: snake.jpg\nname: b\nmovie: ball.swf\n",
         "games.manifest:4: \"name:\" is given twice for one game: separate games with a blank "
         "line"},
        {"an empty name", "name:\nmovie: snake.swf\npicture: snake.jpg\n",
         "game 1 \"\", field name: the name is empty"},
        {"NUL in a name", game("a\0b"s, "snake.swf", "snake.jpg"),
         "field name: holds the control character 0x00 at byte 1"},
        {"DEL in a name", game("a\x7F", "snake.swf", "snake.jpg"),
         "field name: holds the control character 0x7F"},
        {"ESC in a description", game("a", "snake.swf", "snake.jpg", "description: \x1B[1mbold\n"),
         "field description: holds the control character 0x1B at byte 0"},
        // The player would open on an empty list.
        {"an empty manifest", "", "holds no game"},
        {"a manifest of comments and blank lines", "# games to come\n\n\n# later\n",
         "holds no game"},
    };
    for (const auto& c : cases) {
        const std::string message = CreateError(c.manifest);
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
    }
}

TEST_F(KeloPackTest, BindThenPayloadCopyGivesThePackBack) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    const std::string image = WritePlayer(folder / "player");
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
    const std::string catalogue = "a|x|d|a.swf|p.gif@IY@\r\n";
    const auto size = static_cast<std::int32_t>(catalogue.size());
    // Every slot's data starts at 0: three entries out of the bytes of one.
    const std::string overlapping = test::MakeRawPack(
        catalogue, {{"filelist.txt", 0, size}, {"a.swf", 0, size}, {"p.gif", 0, size}}, 3);
    const std::string gif = ReadFile(folder / "ball.gif");
    const std::string notGbk = test::MakePack(
        {{"filelist.txt", "\xFF\xFE" + catalogue}, {"a.swf", kMovie}, {"p.gif", gif}});
    const std::string packName = test::MakePack(
        {{"filelist.txt", catalogue}, {"a.swf", kMovie}, {"mzrpak.pak", "x"}, {"p.gif", "GIF89a"}});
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
        {"picture gives no thumbnail", badPicture, false, "no thumbnail"},
        {"entry named as the player's pack file", packName, false, "slot 2 \"mzrpak.pak\""},
        // Sound but for its movie and picture, which are the catalogue's bytes.
        {"entries overlap", overlapping, false, "writes 69 bytes"},
        {"catalogue text not GBK", notGbk, true, "not GBK"},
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
    EXPECT_FALSE(std::filesystem::exists(folder / "evil"));
    EXPECT_FALSE(std::filesystem::exists(folder / "escape"));
}

TEST_F(KeloPackTest, ThumbnailIsThePpmOfWhatTheListShows) {
    const std::optional<std::string> warning =
        WriteThumbnail(folder / "ball.gif", folder / "t.ppm");
    const std::string ppm = ReadFile(folder / "t.ppm");
    EXPECT_EQ(ppm.substr(0, 14), "P6\n120 70\n255\n");
    EXPECT_EQ(ppm.size(), 14u + 120 * 70 * 3);
    EXPECT_EQ(warning, std::nullopt);
    EXPECT_THROW(WriteThumbnail(folder / "snake.swf", folder / "u.ppm"), Error);
}

// The command line: help everywhere, one clear line and a non-zero status on failure.
// Runs a shell command line; returns its status and what it printed on both outputs.
std::pair<int, std::string> RunShell(const std::string& commandLine) {
    const std::string command = commandLine + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) {
        output.append(buffer, got);
    }
    const int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

std::pair<int, std::string> RunKeloPack(const std::string& arguments) {
    return RunShell(std::string(KELO_PACK_PATH) + " " + arguments);
}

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

std::string Quoted(const std::string& path) {
    return "'" + path + "'";  // test paths hold no quote
}

// A pack whose first bytes are those of a program is still a pack, unless it is a player that
// records its image size.
TEST_F(KeloPackTest, PackThatBeginsLikeAProgramIsReadAsAPack) {
    // The first entry's bytes open the pack; a catalogue cannot begin so (a DEL is no name).
    for (const std::string head : {"MZ Racer",
                                   "\x7F"
                                   "ELF Racer"}) {
        WriteFile(folder / "out.pak",
                  test::MakePack({{"readme", head},
                                  {"filelist.txt", "racer|x|d|snake.swf|snake.jpg@IY@\r\n"},
                                  {"snake.swf", kMovie},
                                  {"snake.jpg", ReadFile(folder / "snake.jpg")}}));
        ASSERT_EQ(ReadFile(folder / "out.pak").substr(0, 2), head.substr(0, 2));
        const std::string pack = Quoted(folder / "out.pak");
        const auto [listed, list] = RunKeloPack("list " + pack);
        EXPECT_EQ(listed, 0) << head << ": " << list;
        EXPECT_NE(list.find("Game pack of"), std::string::npos) << head << ": " << list;
        const auto [verified, report] = RunKeloPack("verify " + pack);
        EXPECT_EQ(verified, 0) << head << ": " << report;
        const auto [extracted, names] =
            RunKeloPack("extract --force " + pack + " -o " + Quoted(folder / "unpacked"));
        EXPECT_EQ(extracted, 0) << head << ": " << names;
        EXPECT_EQ(ReadFile(folder / "unpacked/snake.swf"), kMovie) << head;
    }
}

TEST_F(KeloPackTest, CreateNeverWritesOverItsOwnInputs) {
    const std::string manifest = Manifest(kTwoGames);
    ASSERT_EQ(::link((folder / "ball.gif").c_str(), (folder / "ball-link.gif").c_str()), 0);
    WriteFile(folder / "filelist.txt", "a|x|d|snake.swf|snake.jpg@IY@\r\n");
    const struct {
        const char* what;
        std::string source;  // the manifest, or --catalogue and a catalogue
        std::string output;
    } cases[] = {
        {"a movie", Quoted(manifest), folder / "snake.swf"},
        {"a picture spelled another way", Quoted(manifest), folder / "./snake.jpg"},
        {"a hard link to a picture", Quoted(manifest), folder / "ball-link.gif"},
        {"the manifest", Quoted(manifest), manifest},
        {"the catalogue", "--catalogue " + Quoted(folder / "filelist.txt"),
         folder / "filelist.txt"},
    };
    std::map<std::string, std::string> before;
    for (const std::string& name : ListFolder(folder.Path())) {
        before[name] = ReadFile(folder / name);
    }
    for (const auto& c : cases) {
        const auto [status, output] = RunKeloPack("create " + c.source + " -o " + Quoted(c.output));
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(output.find("'" + c.output + "' is an input"), std::string::npos)
            << c.what << ": " << output;
        EXPECT_EQ(ListFolder(folder.Path()).size(), before.size()) << c.what;
        for (const auto& [name, bytes] : before) {
            EXPECT_TRUE(ReadFile(folder / name) == bytes) << c.what << ": " << name << " changed";
        }
        for (const auto& [name, bytes] : before) {
            WriteFile(folder / name,
                      bytes);  // the next case starts afresh even when this one failed
        }
    }
}

TEST_F(KeloPackTest, BindTakesOnlyASoundPack) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    BindPack(folder / "player", folder / "games.pak", folder / "bound");
    WriteFile(folder / "no-movie.pak",
              test::MakePack({{"filelist.txt", "a|x|d|gone.swf|snake.jpg@IY@\r\n"},
                              {"snake.jpg", ReadFile(folder / "snake.jpg")}}));
    const struct {
        const char* what;
        std::string pack;
        const char* mentions;
    } cases[] = {
        {"a pack that lacks a movie", folder / "no-movie.pak", "gone.swf"},
    };
    for (const auto& c : cases) {
        const auto [status, output] = RunKeloPack("bind " + Quoted(folder / "player") + " " +
                                                  Quoted(c.pack) + " -o " + Quoted(folder / "out"));
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << c.what << ": " << output;
        EXPECT_FALSE(std::filesystem::exists(folder / "out")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.part")) << c.what;
    }
}

// The publisher's site goes into the bound player's stamp, never into its pack: list and verify
// show it, unbind gives back the same pack, and a bound player is bound again for another site.
TEST_F(KeloPackTest, BindRecordsThePublishersSiteAndBindsABoundPlayerAgain) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    const std::string pack = ReadFile(folder / "games.pak");
    const std::string image = WritePlayer(folder / "player");
    const auto siteOf = [](const std::string& path) {
        return ReadRecordedSiteAddress(platform::TFile::Open(path, platform::TFile::TMode::Read));
    };
    const std::string player = Quoted(folder / "player");

    auto [status, output] =
        RunKeloPack("bind " + player + " " + Quoted(folder / "games.pak") +
                    " --site https://games.example.com/ -o " + Quoted(folder / "bound"));
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(siteOf(folder / "bound"), "https://games.example.com");
    EXPECT_EQ(ReadFile(folder / "bound").substr(image.size()), pack);
    EXPECT_EQ(siteOf(folder / "player"), "");  // the player itself is left as built
    std::tie(status, output) = RunKeloPack("list " + Quoted(folder / "bound"));
    EXPECT_NE(output.find("Site: https://games.example.com\n"), std::string::npos) << output;
    std::tie(status, output) = RunKeloPack("verify " + Quoted(folder / "bound"));
    EXPECT_NE(output.find("site: https://games.example.com\n"), std::string::npos) << output;
    EXPECT_EQ(status, 0);

    std::tie(status, output) =
        RunKeloPack("bind " + player + " " + Quoted(folder / "bound") +
                    " --site http://127.0.0.1:8080/kelo -o " + Quoted(folder / "rebound"));
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(siteOf(folder / "rebound"), "http://127.0.0.1:8080/kelo");
    UnbindPack(folder / "rebound", folder / "unbound.pak");
    EXPECT_EQ(ReadFile(folder / "unbound.pak"), pack);
    // Without --site, the player's own address: none in this one.
    std::tie(status, output) = RunKeloPack("bind " + player + " " + Quoted(folder / "rebound") +
                                           " -o " + Quoted(folder / "plain"));
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(siteOf(folder / "plain"), "");
    EXPECT_EQ(ReadFile(folder / "plain"), ReadFile(folder / "player") + pack);
}

TEST_F(KeloPackTest, BindTakesOnlyASiteAPlayerCanSafelyUse) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    const struct {
        const char* what;
        std::string site;
        const char* mentions;
    } cases[] = {
        {"another scheme", "ftp://games.example.com", "only http:// and https://"},
        {"a script", "'javascript:alert(1)'", "only http:// and https://"},
        {"a user and password", "https://me:secret@games.example.com", "user name or password"},
        {"a space", "'https://games example.com'", "a space, a control character"},
        {"a query", "'https://games.example.com/?ref=1'", "\"?\""},
        {"no host", "https:///more", "names no host"},
        {"port 0", "http://games.example.com:0", "port"},
        {"too long", "https://" + std::string(250, 'a') + ".com", "longer than 255"},
    };
    for (const auto& c : cases) {
        const auto [status, output] =
            RunKeloPack("bind " + Quoted(folder / "player") + " " + Quoted(folder / "games.pak") +
                        " --site " + c.site + " -o " + Quoted(folder / "out"));
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(output.find("cannot be the site"), std::string::npos) << c.what << ": " << output;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << c.what << ": " << output;
        EXPECT_FALSE(std::filesystem::exists(folder / "out")) << c.what;
    }
}

// The catalogue's text rules hold for a ready catalogue as for a manifest, and verify reports
// what they refuse as errors.
TEST_F(KeloPackTest, CatalogueTextWithoutANameOrWithControlCharactersIsRefused) {
    const struct {
        const char* what;
        std::string record;
        const char* mentions;  // none: accepted
    } cases[] = {
        {"an empty name", "|x|d|snake.swf|snake.jpg", "field name: the name is empty"},
        {"NUL in the name", "a\0|x|d|snake.swf|snake.jpg"s,
         "field name: holds the control character 0x00 at byte 1"},
        {"ESC in the name", "\x1B[31ma|x|d|snake.swf|snake.jpg",
         "field name: holds the control "
         "character 0x1B at byte 0"},
        {"DEL in the name", "a\x7F|x|d|snake.swf|snake.jpg",
         "field name: holds the control "
         "character 0x7F at byte 1"},
        {"NUL in the description", "a|x|d\0|snake.swf|snake.jpg"s,
         "field description: holds the control character 0x00 at byte 1"},
        {"ESC in the description", "a|x|d\x1B|snake.swf|snake.jpg", "field description: holds"},
        {"DEL in the description", "a|x|d\x7F|snake.swf|snake.jpg", "field description: holds"},
        {"a line feed alone in the description", "a|x|one\ntwo|snake.swf|snake.jpg",
         "field description: holds the control character 0x0A at byte 3"},
        {"a tab in the extra field", "a|x\ty|d|snake.swf|snake.jpg", "field extra: holds"},
        {"CR LF line breaks in the description", "a|x|one\r\ntwo\r\n|snake.swf|snake.jpg", nullptr},
    };
    const std::string jpeg = ReadFile(folder / "snake.jpg");
    for (const auto& c : cases) {
        const std::string catalogue = c.record + "@IY@\r\n";
        WriteFile(folder / "filelist.txt", catalogue);
        const auto [status, output] =
            RunKeloPack("create --catalogue " + Quoted(folder / "filelist.txt") + " -o " +
                        Quoted(folder / "out.pak"));
        WriteFile(folder / "made.pak",
                  test::MakePack(
                      {{"filelist.txt", catalogue}, {"snake.swf", kMovie}, {"snake.jpg", jpeg}}));
        const TVerifyReport report = VerifyPack(folder / "made.pak");
        if (c.mentions == nullptr) {
            EXPECT_EQ(status, 0) << c.what << ": " << output;
            EXPECT_TRUE(report.Sound()) << c.what << ": " << report.errors.front();
            continue;
        }
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(output.find(std::string("game 1 \"")), std::string::npos) << c.what << output;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << c.what << ": " << output;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pak")) << c.what;
        ASSERT_EQ(report.errors.size(), 1u) << c.what;
        EXPECT_NE(report.errors[0].find(c.mentions), std::string::npos)
            << c.what << ": " << report.errors[0];
    }
}

// An output onto somebody's channel or device is refused before anything is written, and the
// node stays as it was; a link to one is refused just the same.
TEST_F(KeloPackTest, OutputOntoAFifoOrADeviceIsRefusedAndLeftAsItIs) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    BindPack(folder / "player", folder / "games.pak", folder / "bound");
    const std::string nodes = folder / "nodes/";
    std::filesystem::create_directory(nodes);
    ASSERT_EQ(::mkfifo((nodes + "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(nodes + "fifo", nodes + "fifo-link");
    std::filesystem::create_directory(nodes + "folder");
    std::map<std::string, std::string> refusals = {{"fifo", "it is a FIFO"},
                                                   {"fifo-link", "it is a symbolic link to a FIFO"},
                                                   {"folder", "it is a folder"}};
    // A device node of the test's own, never one of the system's: only root may make one.
    const bool root = ::mknod((nodes + "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (root) {
        refusals["device"] = "it is a character device";
    }
    const auto state = [&](const std::string& name) {
        struct stat info {};
        EXPECT_EQ(::lstat((nodes + name).c_str(), &info), 0) << name;
        return std::pair(info.st_mode, info.st_rdev);
    };
    std::map<std::string, std::pair<mode_t, dev_t>> before;
    for (const auto& [name, refusal] : refusals) {
        before[name] = state(name);
    }
    for (const auto& [name, refusal] : refusals) {
        const std::string output = Quoted(nodes + name);
        for (const std::string& command :
             {"create " + Quoted(folder / "games.manifest") + " -o " + output,
              "bind " + Quoted(folder / "player") + " " + Quoted(folder / "games.pak") + " -o " +
                  output,
              "unbind " + Quoted(folder / "bound") + " -o " + output,
              "extract --payload " + Quoted(folder / "bound") + " -o " + output,
              "thumbnail " + Quoted(folder / "snake.jpg") + " " + output}) {
            const auto [status, said] = RunKeloPack(command);
            EXPECT_EQ(status, 1) << command;
            EXPECT_NE(said.find("'" + nodes + name + "': " + refusal), std::string::npos)
                << command << ": " << said;
            EXPECT_EQ(ListFolder(nodes).size(), refusals.size()) << command;
            for (const auto& [node, was] : before) {
                EXPECT_EQ(state(node), was) << command << ": " << node << " changed";
            }
        }
    }
    if (!root) {
        GTEST_SKIP() << "not root: no character device to try";
    }
}

TEST_F(KeloPackTest, ExtractReplacesWhatStandsAtANameWithoutWritingThroughIt) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    std::filesystem::create_directory(folder / "unpacked");
    WriteFile(folder / "precious", "kept as it is");
    ASSERT_EQ(::link((folder / "precious").c_str(), (folder / "unpacked/snake.swf").c_str()), 0);
    std::filesystem::create_symlink(folder / "precious", folder / "unpacked/ball.swf");
    ExtractPack(folder / "games.pak", folder / "unpacked", true);
    EXPECT_EQ(ReadFile(folder / "precious"), "kept as it is");
    EXPECT_EQ(ReadFile(folder / "unpacked/snake.swf"), kMovie);
    EXPECT_EQ(ReadFile(folder / "unpacked/ball.swf"), kMovie2);
    EXPECT_FALSE(std::filesystem::is_symlink(folder / "unpacked/ball.swf"));
    EXPECT_EQ(ListFolder(folder / "unpacked"),
              (std::vector<std::string>{"ball.gif", "ball.swf", "filelist.txt", "snake.jpg",
                                        "snake.swf"}));

    // Unpacked beside itself, a pack holding an entry of its own name stays whole, and nothing
    // else is written either.
    const std::string pack = test::MakePack({{"a", "1"}, {"self.pak", "2"}, {"b", "3"}});
    WriteFile(folder / "self.pak", pack);
    EXPECT_THROW(ExtractPack(folder / "self.pak", folder.Path(), true), Error);
    EXPECT_EQ(ReadFile(folder / "self.pak"), pack);
    EXPECT_FALSE(std::filesystem::exists(folder / "a"));
}

// The whole pack is checked before the first file is written: a broken later slot leaves the
// folder as it was, a new one not made at all.
TEST_F(KeloPackTest, ExtractOfAPackBrokenInALaterSlotWritesNothing) {
    const std::string data = "ABCD";
    const struct {
        const char* what;
        std::string pack;
        const char* mentions;
    } cases[] = {
        {"a path for a name",
         test::MakeRawPack(data, {{"a", 1, 1}, {"b", 2, 1}, {"../c", 3, 1}}, 3), "slot 2"},
        {"data past the end",
         test::MakeRawPack(data, {{"a", 1, 1}, {"b", 2, 1}, {"c", 3, 9999}}, 3), "slot 2"},
        {"an empty name", test::MakeRawPack(data, {{"a", 1, 1}, {"b", 2, 1}, {"", 3, 1}}, 3),
         "slot 2"},
        {"more entries than slots", test::MakeRawPack(data, {{"a", 1, 1}}, 99), "99"},
    };
    std::filesystem::create_directory(folder / "empty");
    for (const auto& c : cases) {
        WriteFile(folder / "broken.pak", c.pack);
        for (const std::string& into : {folder / "new/deeper", folder / "empty"}) {
            const auto [status, output] =
                RunKeloPack("extract " + Quoted(folder / "broken.pak") + " -o " + Quoted(into));
            EXPECT_EQ(status, 1) << c.what;
            EXPECT_NE(output.find(c.mentions), std::string::npos) << c.what << ": " << output;
            EXPECT_NE(output.find("nothing was extracted"), std::string::npos) << output;
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "new")) << c.what;
        EXPECT_EQ(ListFolder(folder / "empty"), std::vector<std::string>{}) << c.what;
    }
}

// A folder that holds files is extracted into only with --force, which replaces the files of
// the pack's names and leaves the others; a failure part-way takes back what the run wrote.
TEST_F(KeloPackTest, ExtractIntoAFolderThatHoldsFilesTakesForce) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    const std::string pack = Quoted(folder / "games.pak");
    const std::string into = folder / "into";
    const auto fill = [&] {
        std::filesystem::remove_all(into);
        std::filesystem::create_directory(into);
        WriteFile(into + "/snake.swf", "old movie");
        WriteFile(into + "/notes.txt", "mine");
    };
    fill();
    const auto [refused, refusal] = RunKeloPack("extract " + pack + " -o " + Quoted(into));
    EXPECT_EQ(refused, 1);
    EXPECT_NE(refusal.find("'" + into + "' is not empty"), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("--force"), std::string::npos) << refusal;
    EXPECT_EQ(ListFolder(into), (std::vector<std::string>{"notes.txt", "snake.swf"}));
    EXPECT_EQ(ReadFile(into + "/snake.swf"), "old movie");

    const auto [forced, names] = RunKeloPack("extract --force " + pack + " -o " + Quoted(into));
    ASSERT_EQ(forced, 0) << names;
    EXPECT_EQ(names, "filelist.txt\nsnake.swf\nsnake.jpg\nball.swf\nball.gif\n");
    EXPECT_EQ(ReadFile(into + "/snake.swf"), kMovie);
    EXPECT_EQ(ReadFile(into + "/notes.txt"), "mine");
    EXPECT_EQ(ListFolder(into).size(), 6u);

    // A FIFO at one of the names is found before the first file is written.
    fill();
    ASSERT_EQ(::mkfifo((into + "/ball.gif").c_str(), 0600), 0);
    const auto [blocked, why] = RunKeloPack("extract --force " + pack + " -o " + Quoted(into));
    EXPECT_EQ(blocked, 1);
    EXPECT_NE(why.find("'" + into + "/ball.gif': it is a FIFO"), std::string::npos) << why;
    EXPECT_EQ(ListFolder(into), (std::vector<std::string>{"ball.gif", "notes.txt", "snake.swf"}));
    EXPECT_EQ(ReadFile(into + "/snake.swf"), "old movie");

    // The disk fills at the second file (writes past 8 KiB fail): the catalogue written first
    // goes again, and what was there before stays.
    WriteFile(folder / "snake.swf", test::Fws(test::MovieBody(64 << 10)));
    CreatePack(FromManifest(folder / "games.manifest", folder / "big.pak"));
    fill();
    const auto [full, message] =
        RunShell("trap '' XFSZ; ulimit -f 16; " + std::string(KELO_PACK_PATH) +
                 " extract --force " + Quoted(folder / "big.pak") + " -o " + Quoted(into));
    EXPECT_EQ(full, 1) << message;
    EXPECT_EQ(ListFolder(into), (std::vector<std::string>{"notes.txt", "snake.swf"}));
    EXPECT_EQ(ReadFile(into + "/notes.txt"), "mine");
    EXPECT_EQ(ReadFile(into + "/snake.swf"), "old movie");  // its replacement never came
}

TEST_F(KeloPackTest, NonRegularFilesAreRefusedAtOnce) {
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(folder / "folder");
    WritePlayer(folder / "player");
    for (const char* input : {"fifo", "folder"}) {
        const std::string path = Quoted(folder / input);
        for (const std::string& command :
             {"list " + path, "verify " + path, "extract " + path + " -o " + Quoted(folder / "x"),
              "unbind " + path + " -o " + Quoted(folder / "y"),
              "bind " + Quoted(folder / "player") + " " + path + " -o " + Quoted(folder / "z")}) {
            const auto [status, output] = RunKeloPack(command);
            EXPECT_EQ(status, 1) << command;
            EXPECT_NE(output.find("is not a regular file"), std::string::npos)
                << command << ": " << output;
        }
    }
    for (const char* output : {"x", "y", "z"}) {
        EXPECT_FALSE(std::filesystem::exists(folder / output)) << output;
    }
}

// Runs kelo-pack with `arguments` until it is about to put an output in place, then sends it
// `signal`. Returns the mode of the unfinished file and the signal that ended the program.
struct TInterrupted {
    bool paused = false;
    mode_t mode = 0;
    int endedBy = 0;
};

TInterrupted InterruptBeforeRename(const std::vector<std::string>& arguments, int signal) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        throw std::runtime_error("no pipe");
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::setenv("LD_PRELOAD", KELO_PAUSE_AT_RENAME, 1);
        ::setenv("KELO_TEST_RENAME_FD", std::to_string(pipeEnds[1]).c_str(), 1);
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv(
            "ASAN_OPTIONS",
            ((asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0").c_str(),
            1);
        std::vector<char*> argv{const_cast<char*>(KELO_PACK_PATH)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(KELO_PACK_PATH, argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string partial;
    char c = 0;
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        partial += c;
    }
    ::close(pipeEnds[0]);
    TInterrupted result;
    struct stat info {};
    if (c == '\n' && ::stat(partial.c_str(), &info) == 0) {
        result.paused = true;
        result.mode = info.st_mode & 07777;
    }
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    result.endedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

TEST_F(KeloPackTest, InterruptedOutputIsRemovedAndHadItsFinalModeThroughout) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    BindPack(folder / "player", folder / "games.pak", folder / "bound");
    std::filesystem::create_directory(folder / "out");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        mode_t mode;
    } cases[] = {
        {"create",
         {"create", folder / "games.manifest", "-o", folder / "out/new.pak"},
         0666 & ~mask},
        {"bind", {"bind", folder / "player", folder / "games.pak", "-o", folder / "out/new"}, 0755},
        {"unbind", {"unbind", folder / "bound", "-o", folder / "out/new.pak"}, 0666 & ~mask},
        {"extract", {"extract", folder / "games.pak", "-o", folder / "out"}, 0666 & ~mask},
    };
    for (const auto& c : cases) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const TInterrupted run = InterruptBeforeRename(c.arguments, signal);
            EXPECT_TRUE(run.paused) << c.what << " never put an output in place";
            EXPECT_EQ(run.mode, c.mode) << c.what;
            EXPECT_EQ(run.endedBy, signal) << c.what;
            EXPECT_EQ(ListFolder(folder / "out"), std::vector<std::string>{})
                << c.what << ", signal " << signal;
            for (const std::string& name : ListFolder(folder / "out")) {
                std::filesystem::remove(folder / ("out/" + name));
            }
        }
    }
}

// Outputs are written under a temporary name; the messages name the one the user gave.
TEST_F(KeloPackTest, FailedOutputLeavesNothingAndNamesWhatTheUserWrote) {
    WriteFile(folder / "snake.swf", test::Fws(test::MovieBody(64 << 10)));
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    BindPack(folder / "player", folder / "games.pak", folder / "bound");
    std::filesystem::create_directory(folder / "taken");
    // Writes past 16 blocks (8 KiB or more, by the shell) fail with EFBIG instead of a signal.
    const std::string limited = "trap '' XFSZ; ulimit -f 16; " + std::string(KELO_PACK_PATH) + " ";
    const std::string manifest = Quoted(folder / "games.manifest");
    const std::string pack = Quoted(folder / "games.pak");
    const struct {
        const char* what;
        std::string command;
        std::string named;
    } cases[] = {
        {"create onto a folder",
         std::string(KELO_PACK_PATH) + " create " + manifest + " -o " + Quoted(folder / "taken"),
         folder / "taken"},
        {"create, the disk full",
         limited + "create " + manifest + " -o " + Quoted(folder / "x.pak"), folder / "x.pak"},
        {"bind, the disk full",
         limited + "bind " + Quoted(folder / "player") + " " + pack + " -o " + Quoted(folder / "y"),
         folder / "y"},
        {"unbind, the disk full",
         limited + "unbind " + Quoted(folder / "bound") + " -o " + Quoted(folder / "z.pak"),
         folder / "z.pak"},
        {"extract, the disk full", limited + "extract " + pack + " -o " + Quoted(folder / "out"),
         folder / "out/snake.swf"},
    };
    for (const auto& c : cases) {
        const auto [status, output] = RunShell(c.command);
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(output.find("'" + c.named + "'"), std::string::npos) << c.what << ": " << output;
        EXPECT_EQ(output.find(".part"), std::string::npos) << c.what << ": " << output;
        EXPECT_FALSE(std::filesystem::exists(c.named + ".part")) << c.what;
        if (c.named != folder / "taken") {
            EXPECT_FALSE(std::filesystem::exists(c.named)) << c.what;
        }
    }
    // The extraction made the folder: it goes with the files written before the disk filled.
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

TEST(KeloPackSummaryTest, CountsAreGroupedByThousandsAndSingularForOne) {
    const struct {
        TPackSummary summary;
        const char* line;
    } cases[] = {
        {{3, 7, 38711, 0}, "games.pak: 3 games, 7 entries, 38,711 bytes"},
        {{1, 3, 999, 0}, "games.pak: 1 game, 3 entries, 999 bytes"},
        {{0, 1, 6133, 0}, "games.pak: 0 games, 1 entry, 6,133 bytes"},
        {{25, 51, 1000000, 0}, "games.pak: 25 games, 51 entries, 1,000,000 bytes"},
        {{2, 5, 2147483647, 0}, "games.pak: 2 games, 5 entries, 2,147,483,647 bytes"},
        {{3, 7, 52345678, 52306967},
         "games.pak: 3 games, 7 entries, 52,345,678 bytes (player 52,306,967 + pack 38,711)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeWritten("games.pak", c.summary), c.line);
    }
}

std::int64_t FileSize(const std::string& path) {
    return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

// create, bind and unbind name what they wrote, as the user wrote it, in one line on standard
// output; --quiet keeps them silent.
TEST_F(KeloPackTest, WritingCommandsSayWhatTheyWrote) {
    Manifest(kTwoGames);
    // Pictures of the thumbnail's size: nothing to warn of.
    WriteFile(folder / "snake.jpg", test::EncodeJpeg(test::Pattern(120, 70)));
    WriteFile(folder / "ball.gif", test::EncodeGif(test::Pattern(120, 70)));
    const std::int64_t playerSize =
        static_cast<std::int64_t>(WritePlayer(folder / "player").size());
    // "./" kept in the line shows the name is the user's, not a path made from it.
    const std::string pack = folder / "./games.pak";
    const std::string bound = folder / "./bound";
    const std::string unbound = folder / "./unbound.pak";
    const struct {
        const char* what;
        std::string arguments;
        std::string output;
        bool boundPlayer;
    } cases[] = {
        {"create", "create " + Quoted(folder / "games.manifest") + " -o " + Quoted(pack), pack,
         false},
        {"bind", "bind " + Quoted(folder / "player") + " " + Quoted(pack) + " -o " + Quoted(bound),
         bound, true},
        {"unbind", "unbind " + Quoted(bound) + " -o " + Quoted(unbound), unbound, false},
    };
    for (const auto& c : cases) {
        // Quiet after the command, or before it as a global option.
        for (const char* quiet : {"", " --quiet", " -q", "--quiet ", "-q "}) {
            const bool before = *quiet == '-';
            const auto [status, output] =
                RunKeloPack(before ? quiet + c.arguments : c.arguments + quiet);
            ASSERT_EQ(status, 0) << c.what << quiet << ": " << output;
            const std::int64_t size = FileSize(c.output);
            const std::string line =
                DescribeWritten(c.output, {2, 5, size, c.boundPlayer ? playerSize : 0});
            EXPECT_EQ(output, *quiet != '\0' ? "" : line + "\n") << c.what << quiet;
        }
    }
    EXPECT_EQ(ReadFile(unbound), ReadFile(pack));
}

// The summary counts the games of the player's list, not the catalogue's elements.
TEST_F(KeloPackTest, UnbindCountsTheGamesThePlayerLists) {
    const std::string gif = ReadFile(folder / "ball.gif");
    const std::string pack = test::MakePack(
        {{"filelist.txt", "a|x|d|a.swf|a.gif@IY@\r\n@IY@\r\nc|x|d|c.swf|c.gif@IY@\r\n"},
         {"a.swf", kMovie},
         {"a.gif", gif},
         {"c.swf", kMovie},
         {"c.gif", gif}});
    WritePlayer(folder / "player");
    WriteFile(folder / "bound", ReadFile(folder / "player") + pack);
    const TPackSummary summary = UnbindPack(folder / "bound", folder / "back.pak");
    EXPECT_EQ(summary.games, 2);
    EXPECT_EQ(summary.entries, 5);
    EXPECT_EQ(summary.bytes, static_cast<std::int64_t>(pack.size()));
}

// unbind writes only a pack that verify calls sound: a bound player cut short anywhere, or one
// whose pack the player could not play, gives no output.
TEST_F(KeloPackTest, UnbindOfADamagedPlayerWritesNothing) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    const std::string image = ReadFile(folder / "player");
    const std::string bound = image + ReadFile(folder / "games.pak");
    const std::string broken =
        test::MakePack({{"filelist.txt", "a|x|d|a.swf|a.gif@IY@\r\nbroken@IY@\r\n"},
                        {"a.swf", kMovie},
                        {"a.gif", ReadFile(folder / "ball.gif")}});
    const struct {
        const char* what;
        std::string file;
        const char* mentions;
    } cases[] = {
        {"cut inside the player", bound.substr(0, image.size() - 3), "shorter than the player"},
        {"cut where the player ends", bound.substr(0, image.size()), "carries no pack"},
        {"cut inside the games' data", bound.substr(0, image.size() + 40), "mzrpk"},
        {"cut inside the directory", bound.substr(0, bound.size() - 100), "mzrpk"},
        {"the last byte gone", bound.substr(0, bound.size() - 1), "mzrpk"},
        {"a record that does not parse", image + broken, "catalogue entry 1"},
    };
    for (const auto& c : cases) {
        WriteFile(folder / "bound", c.file);
        for (const char* command : {"unbind", "extract --payload"}) {
            const auto [status, output] =
                RunKeloPack(std::string(command) + " " + Quoted(folder / "bound") + " -o " +
                            Quoted(folder / "back.pak"));
            EXPECT_EQ(status, 1) << c.what << ", " << command;
            EXPECT_NE(output.find(c.mentions), std::string::npos) << c.what << ": " << output;
            EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1)
                << c.what << ": " << output;
            EXPECT_EQ(ListFolder(folder.Path()).size(), 8u) << c.what << ": something was written";
            EXPECT_FALSE(std::filesystem::exists(folder / "back.pak")) << c.what;
        }
    }
}

// A ready catalogue is packed even without games (a measure of the bare window needs one), with
// a warning; a manifest without games is refused (see CreateRefusesWhatThePlayerWouldMisread).
TEST_F(KeloPackTest, CatalogueWithoutGamesIsPackedWithAWarning) {
    for (const std::string catalogue : {"", "@IY@\r\n"}) {
        WriteFile(folder / "filelist.txt", catalogue);
        TCreateOptions options;
        options.catalogue = folder / "filelist.txt";
        options.output = folder / "empty.pak";
        const TCreated created = CreatePack(options);
        ASSERT_EQ(created.warnings.size(), 1u);
        EXPECT_NE(created.warnings[0].find("the player will show an empty list"), std::string::npos)
            << created.warnings[0];
        EXPECT_EQ(created.summary.games, 0);
        EXPECT_EQ(created.summary.entries, 1);
        EXPECT_EQ(created.summary.bytes, FileSize(folder / "empty.pak"));
        EXPECT_TRUE(VerifyPack(folder / "empty.pak").Sound());
    }
    const auto [status, output] =
        RunKeloPack("create --catalogue " + Quoted(folder / "filelist.txt") + " -o " +
                    Quoted(folder / "empty.pak"));
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("kelo-pack: warning: "), std::string::npos) << output;
}

// A missing file's message names the manifest's line and the folder searched.
TEST_F(KeloPackTest, MissingFileNamesTheLineAndTheFolderSearched) {
    TempFolder elsewhere;
    WriteFile(elsewhere / "snake.swf", kMovie);
    const std::string manifest =
        Manifest("name: a\nmovie: snake.swf\ndescription: d\npicture: gone.jpg\n");
    const struct {
        const char* what;
        std::string files;  // --files
        std::string mentions;
        bool suggestsFiles;
    } cases[] = {
        {"beside the manifest", "", "the manifest's folder '" + folder.Path() + "'", true},
        {"in the --files folder", elsewhere.Path(), "the --files folder '" + elsewhere.Path() + "'",
         false},
    };
    for (const auto& c : cases) {
        TCreateOptions options = FromManifest(manifest, folder / "out.pak");
        options.folder = c.files;
        try {
            CreatePack(options);
            ADD_FAILURE() << c.what << ": created a pack";
        } catch (const Error& error) {
            const std::string message = error.what();
            EXPECT_EQ(message.rfind(manifest + ":4: game 1 \"a\", field picture: no file "
                                               "\"gone.jpg\" in ",
                                    0),
                      0u)
                << c.what << ": " << message;
            EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
            EXPECT_EQ(message.find("name their folder with --files") != std::string::npos,
                      c.suggestsFiles)
                << c.what << ": " << message;
        }
    }
}

TEST_F(KeloPackTest, BindTakesOnlyThePlayerAsBuilt) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    BindPack(folder / "player", folder / "games.pak", folder / "bound");
    WriteFile(folder / "stripped", ReadFile(folder / "player").substr(1));
    const struct {
        const char* what;
        std::string player;
        const char* mentions;
    } cases[] = {
        {"a player that carries a pack", folder / "bound",
         "carries a pack already: bind the player as built"},
        {"the pack named first", folder / "games.pak", "is a game pack, not the player"},
        {"a player changed after the build", folder / "stripped", "changed after the build"},
        {"no player at all", folder / "snake.swf", "is not a Kelo player"},
    };
    for (const auto& c : cases) {
        const auto [status, output] =
            RunKeloPack("bind " + Quoted(c.player) + " " + Quoted(folder / "games.pak") + " -o " +
                        Quoted(folder / "out"));
        EXPECT_EQ(status, 1) << c.what;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << c.what << ": " << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << c.what << ": " << output;
        EXPECT_FALSE(std::filesystem::exists(folder / "out")) << c.what;
    }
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

// Without a player named, bind takes the one beside kelo-pack in the build tree, else the one in
// an installed tree's lib/kelo.
TEST_F(KeloPackTest, BindFindsThePlayerInstalledWithTheTool) {
    const struct {
        const char* what;
        std::vector<std::string> players;
        std::string found;  // empty: none
    } cases[] = {
        {"build tree", {"bin/kelo"}, "bin/kelo"},
        {"installed", {"lib/kelo/kelo"}, "bin/../lib/kelo/kelo"},
        {"both: the one beside first", {"bin/kelo", "lib/kelo/kelo"}, "bin/kelo"},
        {"none", {}, ""},
        {"a player in the wrong place", {"bin/lib/kelo/kelo", "kelo"}, ""},
    };
    for (const auto& c : cases) {
        TempFolder tree;
        std::filesystem::create_directories(tree / "bin");
        for (const std::string& player : c.players) {
            std::filesystem::create_directories(std::filesystem::path(tree / player).parent_path());
            WritePlayer(tree / player);
        }
        if (!c.found.empty()) {
            EXPECT_EQ(FindPlayerBeside(tree / "bin/kelo-pack"), tree / c.found) << c.what;
            continue;
        }
        try {
            FindPlayerBeside(tree / "bin/kelo-pack");
            ADD_FAILURE() << c.what << ": found a player";
        } catch (const Error& error) {
            const std::string message = error.what();
            for (const std::string& place : {tree / "bin/kelo", tree / "bin/../lib/kelo/kelo",
                                             std::string("kelo-pack bind PLAYER PACK -o")}) {
                EXPECT_NE(message.find(place), std::string::npos) << c.what << ": " << message;
            }
        }
    }

    // The tool looks beside its own executable, wherever it is run from.
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    std::filesystem::create_directories(folder / "prefix/bin");
    std::filesystem::create_directories(folder / "prefix/lib/kelo");
    std::filesystem::copy_file(KELO_PACK_PATH, folder / "prefix/bin/kelo-pack");
    const std::string tool = Quoted(folder / "prefix/bin/kelo-pack");
    const std::string bind =
        " bind " + Quoted(folder / "games.pak") + " -o " + Quoted(folder / "my-games");
    const auto [missing, refusal] = RunShell(tool + bind);
    EXPECT_EQ(missing, 1) << refusal;
    EXPECT_NE(refusal.find("no player named"), std::string::npos) << refusal;
    EXPECT_FALSE(std::filesystem::exists(folder / "my-games"));

    WritePlayer(folder / "prefix/lib/kelo/kelo");
    const std::string player = ReadFile(folder / "prefix/lib/kelo/kelo");
    const auto [status, output] = RunShell(tool + bind);
    ASSERT_EQ(status, 0) << output;
    EXPECT_TRUE(ReadFile(folder / "my-games") == player + ReadFile(folder / "games.pak"));
    EXPECT_NE(output.find("(player " + std::to_string(player.size())), std::string::npos) << output;

    // Without the pack either, bind says what it misses.
    const auto [nothing, usage] = RunKeloPack("bind -o " + Quoted(folder / "x"));
    EXPECT_NE(nothing, 0);
    EXPECT_NE(usage.find("pack is required"), std::string::npos) << usage;
}

#if defined(KELO_PLAYER_PATH) && defined(KELO_DEMO_DIR)
/// For the players kelo-pack starts: their web engine runs as root here only without its
/// sandbox, and their window layer keeps some of the GL stack's memory to its end, which is no
/// fault of theirs.
void LetThePlayerRunHere() {
    ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    ::setenv("ASAN_OPTIONS", "new_delete_type_mismatch=0:detect_leaks=0", 1);
}

// Every game tried in the player itself, on a virtual screen of its own: the demo games play;
// a movie whose script fails as it starts, one the runtime cannot read and one that draws
// nothing are each named for what they do.
TEST_F(KeloPackTest, VerifyPlayTriesEveryGameInThePlayer) {
    LetThePlayerRunHere();
    const std::string demo = std::string(KELO_DEMO_DIR) + "/";
    const std::string movies = std::string(KELO_TEST_MOVIES_DIR) + "/";
    const std::string picture = ReadFile(demo + "snake.jpg");
    const auto record = [](const std::string& name) {
        return name + "|x|d|" + name + ".swf|" + name + ".jpg" + std::string(kRecordSeparator);
    };
    WriteFile(folder / "demo.pak", ReadFile(demo + "games.pak"));
    WriteFile(folder / "mixed.pak",
              test::MakePack({{"filelist.txt", record("snake") + record("thrower") +
                                                   record("broken") + record("blank")},
                              {"snake.swf", ReadFile(demo + "snake.swf")},
                              {"thrower.swf", ReadFile(movies + "thrower.swf")},
                              {"broken.swf", "CWS\x0a\x40\x00\x00\x00garbage, not zlib"s},
                              {"blank.swf", ReadFile(movies + "blank.swf")},
                              {"snake.jpg", picture},
                              {"thrower.jpg", picture},
                              {"broken.jpg", picture},
                              {"blank.jpg", picture}}));

    auto [status, output] =
        RunKeloPack("verify --play --seconds 3 --shots " + Quoted(folder / "shots") + " " +
                    Quoted(folder / "mixed.pak"));
    EXPECT_EQ(status, 1) << output;
    for (const char* expected :
         {"play: game \"snake\": plays\n", "play: game \"thrower\": the runtime's error: ",
          "play: game \"broken\": the runtime's error: ", "play: game \"blank\": draws nothing\n",
          "NOT every game plays\n"}) {
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    }
    EXPECT_EQ(ListFolder(folder / "shots"),
              (std::vector<std::string>{"01.png", "02.png", "03.png", "04.png"}));

    std::tie(status, output) =
        RunKeloPack("verify --play --seconds 3 " + Quoted(folder / "demo.pak"));
    EXPECT_EQ(status, 0) << output;
    std::size_t playing = 0;
    for (std::size_t at = output.find("\": plays\n"); at != std::string::npos;
         at = output.find("\": plays\n", at + 1)) {
        ++playing;
    }
    EXPECT_EQ(playing, 3u) << output;
    EXPECT_NE(output.find("\nevery game plays\n"), std::string::npos) << output;
}

// A game without a picture gets one from its own screen; a movie that shows nothing gets none.
TEST_F(KeloPackTest, ThumbnailFromMovieIsItsScreenBroughtDown) {
    LetThePlayerRunHere();
    const std::string snake = Quoted(std::string(KELO_DEMO_DIR) + "/snake.swf");
    auto [status, output] = RunKeloPack("thumbnail --from-movie --seconds 2 " + snake + " " +
                                        Quoted(folder / "snake.jpg"));
    ASSERT_EQ(status, 0) << output;
    const TPictureResult picture = LoadPictureFile(folder / "snake.jpg");
    ASSERT_TRUE(picture.bitmap) << output;
    EXPECT_EQ(PictureKindOf(std::span(
                  reinterpret_cast<const std::uint8_t*>(ReadFile(folder / "snake.jpg").data()), 4)),
              TPictureKind::Jpeg);
    EXPECT_EQ(picture.bitmap->width, 120);
    EXPECT_EQ(picture.bitmap->height, 70);

    std::tie(status, output) =
        RunKeloPack("thumbnail --from-movie --seconds 2 " +
                    Quoted(std::string(KELO_TEST_MOVIES_DIR) + "/blank.swf") + " " +
                    Quoted(folder / "blank.jpg"));
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("draws nothing in its first 2 seconds"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(folder / "blank.jpg"));

    // A manifest's "picture: auto": with --fit, the pack carries the movie's screen under the
    // movie's name; without, create says what it takes.
    WriteFile(folder / "demo-snake.swf", ReadFile(std::string(KELO_DEMO_DIR) + "/snake.swf"));
    const std::string manifest =
        Manifest("name: snake\nmovie: demo-snake.swf\npicture: auto\n\n" + std::string(kTwoGames));
    std::tie(status, output) =
        RunKeloPack("create " + Quoted(manifest) + " -o " + Quoted(folder / "auto.pak"));
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("field picture: \"auto\" makes the picture from the movie's screen"),
              std::string::npos)
        << output;
    std::tie(status, output) =
        RunKeloPack("create --fit " + Quoted(manifest) + " -o " + Quoted(folder / "auto.pak"));
    ASSERT_EQ(status, 0) << output;
    ExtractPack(folder / "auto.pak", folder / "auto/");
    EXPECT_EQ(ReadFile(folder / "auto/demo-snake.jpg").substr(0, 2), "\xFF\xD8");
    const TPictureResult packed = LoadPictureFile(folder / "auto/demo-snake.jpg");
    ASSERT_TRUE(packed.bitmap);
    EXPECT_EQ(packed.bitmap->width, 120);
}
#endif

// A screenshot as publishers have them: a grey-blue picture with a red corner, bottom right.
TBitmap ScreenshotWithRedCorner(int width, int height) {
    TBitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.Row(y) + x * 3;
            const bool corner = x >= width * 7 / 8 && y >= height * 7 / 8;
            p[0] = corner ? 255 : 60;
            p[1] = corner ? 0 : 90;
            p[2] = corner ? 0 : 150;
        }
    }
    return picture;
}

/// Expects the pixel at (x, y) within `tolerance` of (r, g, b) in each channel: JPEG's colours.
void ExpectNear(const TBitmap& bitmap, int x, int y, std::vector<int> rgb, int tolerance = 40) {
    const std::uint8_t* p = bitmap.Row(y) + x * 3;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(p[c], rgb[static_cast<std::size_t>(c)], tolerance)
            << "channel " << c << " at (" << x << ", " << y << ")";
    }
}

TPictureResult DecodeBytes(const std::string& bytes) {
    return DecodePicture(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        kWholePicture);
}

std::string OneGame(const std::string& movie, const std::string& picture) {
    return "name: a\nmovie: " + movie + "\npicture: " + picture + "\n";
}

TEST_F(KeloPackTest, PicturesNotOfTheThumbnailsSizeAreSaidOrFitted) {
    const struct {
        const char* file;
        std::string bytes;
        bool gif;
    } pictures[] = {
        {"shot.jpg", test::EncodeJpeg(ScreenshotWithRedCorner(640, 480)), false},
        {"shot.gif", test::EncodeGif(ScreenshotWithRedCorner(640, 480)), true},
    };
    for (const auto& [file, bytes, gif] : pictures) {
        WriteFile(folder / file, bytes);
        const std::string manifest = Manifest(OneGame("snake.swf", file));
        // As it is: packed byte for byte, with a warning naming the game.
        const TCreated asItIs = CreatePack(FromManifest(manifest, folder / "as-it-is.pak"));
        ASSERT_EQ(asItIs.warnings.size(), 1u) << file;
        EXPECT_NE(asItIs.warnings[0].find("game 1 \"a\", field picture"), std::string::npos)
            << asItIs.warnings[0];
        EXPECT_NE(asItIs.warnings[0].find("640 x 480: shown cropped to its top-left 120 x 70"),
                  std::string::npos)
            << asItIs.warnings[0];
        // Fitted, through the command line: the whole picture, small, of the same kind.
        const auto [status, output] = RunKeloPack("create --fit " + Quoted(manifest) + " -o " +
                                                  Quoted(folder / "fitted.pak") + " --quiet");
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "") << file;
        EXPECT_EQ(ReadFile(folder / file), bytes) << "the manifest's file changed";
        TempFolder run;
        TFilePack().ExtractAll(folder / "fitted.pak", run.Path());
        const std::string packed = ReadFile(run / file);
        EXPECT_EQ(packed.substr(0, 2), gif ? "GI" : "\xFF\xD8") << file;
        const TPictureResult fitted = DecodeBytes(packed);
        ASSERT_TRUE(fitted.bitmap) << file;
        EXPECT_EQ(fitted.problem, std::nullopt);
        EXPECT_EQ(fitted.bitmap->width, kThumbnailWidth);
        EXPECT_EQ(fitted.bitmap->height, kThumbnailHeight);
        // 640 x 480 fits as 93 x 70 from x = 13: the red corner shows at its bottom right,
        // the picture's body left of it, white on either side.
        ExpectNear(*fitted.bitmap, 100, 66, {255, 0, 0});
        ExpectNear(*fitted.bitmap, 50, 30, {60, 90, 150});
        ExpectNear(*fitted.bitmap, 5, 35, {255, 255, 255});
        ExpectNear(*fitted.bitmap, 114, 35, {255, 255, 255});
        // The thumbnail command shows the same.
        ASSERT_EQ(RunKeloPack("thumbnail --fit " + Quoted(folder / file) + " " +
                              Quoted(folder / "fitted.ppm"))
                      .first,
                  0);
        const std::string ppm = ReadFile(folder / "fitted.ppm");
        ASSERT_EQ(ppm.substr(0, 14), "P6\n120 70\n255\n");
        TBitmap shown(kThumbnailWidth, kThumbnailHeight);
        std::copy(ppm.begin() + 14, ppm.end(), shown.pixels.begin());
        EXPECT_EQ(shown, *fitted.bitmap) << file;
    }
}

TEST_F(KeloPackTest, PicturesOfTheThumbnailsSizeArePackedByteForByteEvenWithFit) {
    const std::string jpeg = test::EncodeJpeg(test::Pattern(120, 70));
    WriteFile(folder / "exact.jpg", jpeg);
    TCreateOptions options =
        FromManifest(Manifest(OneGame("snake.swf", "exact.jpg")), folder / "out.pak");
    options.fit = true;
    const TCreated created = CreatePack(options);
    EXPECT_TRUE(created.warnings.empty());
    TempFolder run;
    TFilePack().ExtractAll(folder / "out.pak", run.Path());
    EXPECT_EQ(ReadFile(run / "exact.jpg"), jpeg);
}

// A JPEG of 12 bits a sample: the SOF0 precision byte says so, which the player's decoder does
// not take.
std::string TwelveBitJpeg() {
    std::string jpeg = test::EncodeJpeg(test::Pattern(120, 70));
    const auto frame = jpeg.find("\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    jpeg[frame + 4] = 12;
    return jpeg;
}

TEST_F(KeloPackTest, MoviesAndPicturesThePlayerCannotShowAreRefusedAndReported) {
    const std::string body = test::MovieBody(2000);
    std::string damagedZws = test::Zws(body);
    damagedZws[damagedZws.size() / 2] ^= 0x55;
    const std::string picture = ReadFile(folder / "snake.jpg");
    const struct {
        const char* what;
        const char* field;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"12-bit JPEG", "picture", TwelveBitJpeg(), "Unsupported JPEG data precision 12"},
        {"CWS with a garbage body", "movie", test::Fws(body).replace(0, 3, "CWS").substr(0, 200),
         "zlib body is damaged"},
        {"ZWS damaged", "movie", damagedZws, "LZMA body is damaged"},
        {"FWS cut short", "movie", test::Fws(body).substr(0, 1000), "the file ends after 1000"},
    };
    for (const auto& [what, field, bytes, says] : cases) {
        const bool movie = std::string(field) == "movie";
        WriteFile(folder / (movie ? "bad.swf" : "bad.jpg"), bytes);
        const std::string movieName = movie ? "bad.swf" : "snake.swf";
        const std::string pictureName = movie ? "snake.jpg" : "bad.jpg";
        // create names the game and the field, where the manifest writes it.
        const std::string error = CreateError(OneGame(movieName, pictureName));
        const std::string at =
            std::string("games.manifest:") + (movie ? "2" : "3") + ": game 1 \"a\", field " + field;
        EXPECT_NE(error.find(at), std::string::npos) << what << ": " << error;
        EXPECT_NE(error.find(says), std::string::npos) << what << ": " << error;
        // verify reports the same in a pack made without those checks.
        WriteFile(
            folder / "raw.pak",
            test::MakePack({{"filelist.txt", "a|x|d|" + movieName + "|" + pictureName + "@IY@\r\n"},
                            {movieName, movie ? bytes : kMovie},
                            {pictureName, movie ? picture : bytes}}));
        const TVerifyReport report = VerifyPack(folder / "raw.pak");
        ASSERT_EQ(report.errors.size(), 1u) << what;
        EXPECT_NE(report.errors[0].find("game 1 \"a\": its " + std::string(field) + " \"" +
                                        (movie ? movieName : pictureName) + "\""),
                  std::string::npos)
            << what << ": " << report.errors[0];
        EXPECT_NE(report.errors[0].find(says), std::string::npos) << report.errors[0];
        const auto [status, output] = RunKeloPack("verify " + Quoted(folder / "raw.pak"));
        EXPECT_EQ(status, 1) << what;
        EXPECT_NE(output.find("NOT sound"), std::string::npos) << output;
    }
}

TEST_F(KeloPackTest, MoviesOfEachCompressionArePackedAndSound) {
    const std::string body = test::MovieBody(100 << 10);
    for (const auto& movie : {test::Fws(body), test::Cws(body), test::Zws(body)}) {
        WriteFile(folder / "m.swf", movie);
        CreatePack(FromManifest(Manifest(OneGame("m.swf", "snake.jpg")), folder / "out.pak"));
        const TVerifyReport report = VerifyPack(folder / "out.pak");
        EXPECT_TRUE(report.Sound()) << movie.substr(0, 3) << ": " << report.errors.front();
    }
}

TEST(KeloPackManifestTest, SlipsOfTheKeyboardAreNamedWithTheirFix) {
    const std::string game = "movie: m.swf\npicture: p.jpg\n";
    const struct {
        const char* what;
        std::string text;
        const char* error;  ///< empty: the manifest is read
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBFname: a\n" + game, ""},
        {"full-width colon", "name\xEF\xBC\x9A a\n" + game,
         "m:1: expected \"field: value\", and the colon after \"name\" is a full-width one "
         "(\"\xEF\xBC\x9A\"): write the ASCII colon \":\""},
        {"full-width colon before an ASCII one",
         "name: a\ndescription\xEF\xBC\x9Atime: 10 s\n" + game,
         "m:2: expected \"field: value\", and the colon after \"description\" is a full-width one"},
        {"two letters swapped", "name: a\nmoive: m.swf\npicture: p.jpg\n",
         "m:2: unknown field \"moive\": did you mean \"movie\"?"},
        {"a letter left out", "name: a\ndescripton: d\n" + game,
         "m:2: unknown field \"descripton\": did you mean \"description\"?"},
        {"a letter too many", "name: a\n" + game + "pictures: p.jpg\n",
         "m:4: unknown field \"pictures\": did you mean \"picture\"?"},
        {"capitals", "Name: a\n" + game,
         "m:1: unknown field \"Name\": field names are lower case: did you mean \"name\"?"},
        {"capitals and a slip", "name: a\nMoive: m.swf\n",
         "m:2: unknown field \"Moive\": did you mean \"movie\"?"},
        {"some other word", "name: a\ncolour: red\n",
         "m:2: unknown field \"colour\" (known: name, description, movie, picture, file, extra)"},
    };
    for (const auto& [what, text, error] : cases) {
        if (*error == '\0') {
            const auto games = ParseManifest(text, "m");
            ASSERT_EQ(games.size(), 1u) << what;
            EXPECT_EQ(games[0].name, "a") << what;
            continue;
        }
        try {
            ParseManifest(text, "m");
            ADD_FAILURE() << what << ": read";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(error).size()), error)
                << what << ": " << e.what();
        }
    }
}

// What a desktop reads back from an Exec line or a string value follows the desktop entry rules:
// string escapes first, then the Exec quoting, and '%' doubled for the field codes.
TEST(DesktopEntryTest, QuotesAndEscapesAsTheDesktopEntryRulesSay) {
    const struct {
        std::string argument;
        std::string exec;  ///< as it stands in the file, after the string escapes
    } execCases[] = {
        {"/usr/games/my-games", "/usr/games/my-games"},
        {"/home/u/My Games/play", R"("/home/u/My Games/play")"},
        {R"(/tmp/a "quoted" name)", R"("/tmp/a \\"quoted\\" name")"},
        {R"(/tmp/back\slash)", R"("/tmp/back\\\\slash")"},
        {"/tmp/$HOME`x`", R"("/tmp/\\$HOME\\`x\\`")"},
        {"/tmp/100%", "/tmp/100%%"},
        {"/tmp/50% off;", R"("/tmp/50%% off;")"},
        {"/tmp/it's", R"("/tmp/it's")"},
        {"/tmp/新游戏/贪吃蛇", "/tmp/新游戏/贪吃蛇"},
        {"/tmp/two\nlines", R"("/tmp/two\nlines")"},
        {"/tmp/(a)|b&c<d>e~f*g?h#i", R"("/tmp/(a)|b&c<d>e~f*g?h#i")"},
    };
    for (const auto& c : execCases) {
        EXPECT_EQ(DesktopString(ExecArgument(c.argument)), c.exec) << c.argument;
    }
    const struct {
        std::string text;
        std::string value;
    } stringCases[] = {
        {"贪吃蛇", "贪吃蛇"},
        {" leading space", R"(\sleading space)"},
        {"tab\tand\\", R"(tab\tand\\)"},
        {"a=b;c", "a=b;c"},
    };
    for (const auto& c : stringCases) {
        EXPECT_EQ(DesktopString(c.text), c.value) << c.text;
    }
    for (const std::string& bad : std::vector<std::string>{"bell\a", std::string("nul\0", 4),
                                                           "\xB0\xA1 gbk", "\xED\xA0\x80"}) {
        EXPECT_THROW(DesktopString(bad), Error) << bad;
    }
    EXPECT_EQ(DesktopEntryText({"贪吃蛇", "/opt/my games/snake", "/opt/my games/snake.png"}),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Version=1.4\n"
              "Name=贪吃蛇\n"
              "Exec=\"/opt/my games/snake\"\n"
              "Icon=/opt/my games/snake.png\n"
              "Terminal=false\n"
              "Categories=Game;\n");
}

// bind --desktop writes the entry and the icon beside the bound player, named after the first
// game, and replaces neither without --force.
TEST_F(KeloPackTest, BindForTheDesktopWritesAnEntryAndAnIcon) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    const std::string output = folder / "my \"best\" games";
    BindPackForDesktop(folder / "player", folder / "games.pak", output, "", false);
    EXPECT_EQ(ReadFile(output), ReadFile(folder / "player") + ReadFile(folder / "games.pak"));
    const std::string entry = ReadFile(output + ".desktop");
    EXPECT_NE(entry.find("\nName=贪吃蛇\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=\"" + folder.Path() + R"(my \\"best\\" games")" + "\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nIcon=" + output + ".png\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nCategories=Game;\n"), std::string::npos) << entry;
    // The icon is the first game's thumbnail as the player's list shows it.
    const TPictureResult thumbnail = LoadThumbnail(folder / "snake.jpg");
    ASSERT_TRUE(thumbnail.bitmap);
    EXPECT_EQ(ReadFile(output + ".png"), EncodePng(*thumbnail.bitmap));

    // Nothing is replaced, not even the bound player, unless told to.
    WriteFile(output + ".desktop", "mine");
    WriteFile(folder / "other.png", "mine too");
    for (const std::string& taken : {output, folder / "other"}) {
        std::filesystem::remove(taken);
        try {
            BindPackForDesktop(folder / "player", folder / "games.pak", taken, "", false);
            ADD_FAILURE() << taken << ": bound";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("--force"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(taken));
    }
    EXPECT_EQ(ReadFile(output + ".desktop"), "mine");
    EXPECT_EQ(ReadFile(folder / "other.png"), "mine too");
    EXPECT_FALSE(std::filesystem::exists(folder / "other.desktop"));
    BindPackForDesktop(folder / "player", folder / "games.pak", output, "", true);
    EXPECT_EQ(ReadFile(output + ".desktop"), entry);
}

// A pack without games is named by the output's file name, with the installed player's icon.
TEST_F(KeloPackTest, BindForTheDesktopWithoutGames) {
    WritePlayer(folder / "player");
    WriteFile(folder / "empty.pak", test::MakePack({{"filelist.txt", ""}}));
    const std::string output = folder / "游戏盒";
    BindPackForDesktop(folder / "player", folder / "empty.pak", output, "", false);
    const std::string entry = ReadFile(output + ".desktop");
    EXPECT_NE(entry.find("\nName=游戏盒\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=kelo\n"), std::string::npos) << entry;
    EXPECT_FALSE(std::filesystem::exists(output + ".png"));
}

// A game's further files ("file:" lines) go into the pack right after its movie and picture,
// once each however many games name them, under the same name rules as movies and pictures.
TEST_F(KeloPackTest, FileLinesPackAGamesFurtherFilesBesideItsMovie) {
    WriteFile(folder / "levels.xml", "<levels/>");
    WriteFile(folder / "music.mp3", "ID3 music");
    const std::string snake = "name: a\nmovie: snake.swf\npicture: snake.jpg\n";
    const std::string ball = "name: b\nmovie: ball.swf\npicture: ball.gif\n";
    const struct {
        const char* what;
        std::string manifest;
        std::vector<std::string> entries;  // in pack order
    } cases[] = {
        {"two files of one game",
         snake + "file: levels.xml\nfile: music.mp3\n\n" + ball,
         {"filelist.txt", "snake.swf", "snake.jpg", "levels.xml", "music.mp3", "ball.swf",
          "ball.gif"}},
        {"a file two games share",
         snake + "file: levels.xml\n\n" + ball + "file: levels.xml\n",
         {"filelist.txt", "snake.swf", "snake.jpg", "levels.xml", "ball.swf", "ball.gif"}},
        {"another game's movie, loaded by name",
         snake + "\n" + ball + "file: snake.swf\n",
         {"filelist.txt", "snake.swf", "snake.jpg", "ball.swf", "ball.gif"}},
        {"a later game's movie, loaded by name",
         snake + "file: ball.swf\n\n" + ball,
         {"filelist.txt", "snake.swf", "snake.jpg", "ball.swf", "ball.gif"}},
        {"the game's own movie again",
         snake + "file: snake.swf\n",
         {"filelist.txt", "snake.swf", "snake.jpg"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string pack = folder / ("out" + std::to_string(++n) + ".pak");
        const TCreated created = CreatePack(FromManifest(Manifest(c.manifest), pack));
        EXPECT_EQ(created.summary.entries, static_cast<std::int64_t>(c.entries.size())) << c.what;
        const std::string unpacked = folder / ("unpacked" + std::to_string(n));
        EXPECT_EQ(ExtractPack(pack, unpacked), c.entries) << c.what;
        for (const std::string& name : c.entries) {
            if (name != "filelist.txt") {
                EXPECT_EQ(ReadFile(unpacked + "/" + name), ReadFile(folder / name)) << c.what;
            }
        }
        // The catalogue is as it was: the further files have no field in it.
        EXPECT_EQ(ReadFile(unpacked + "/filelist.txt").find("levels"), std::string::npos);
        EXPECT_TRUE(VerifyPack(pack).Sound()) << c.what;
    }
}

TEST_F(KeloPackTest, FileLinesThePlayerCouldNotUnpackAreRefused) {
    WriteFile(folder / "levels.xml", "<levels/>");
    std::string longName(kMaxNameLength + 1, 'x');
    WriteFile(folder / longName, "x");
    const std::string snake = "name: a\nmovie: snake.swf\npicture: snake.jpg\n";
    // 25 games are 51 entries: one file more is one too many.
    std::string fullPack;
    for (int i = 0; i < 24; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(folder / ("m" + n + ".swf"), kMovie);
        WriteFile(folder / ("p" + n + ".gif"), "GIF89a");
        fullPack += "name: g" + n + "\nmovie: m" + n + ".swf\npicture: p" + n + ".gif\n\n";
    }
    const struct {
        const char* what;
        std::string manifest;
        const char* mentions;
    } cases[] = {
        {"a missing file", snake + "file: gone.xml\n",
         "games.manifest:4: game 1 \"a\", field file: no file \"gone.xml\""},
        {"a path", snake + "file: ../levels.xml\n", "game 1 \"a\", field file: "},
        {"a subfolder", snake + "file: data/levels.xml\n", "game 1 \"a\", field file: "},
        {"the catalogue's name", snake + "file: filelist.txt\n", "the catalogue's own name"},
        {"the player's pack name", snake + "file: Mzrpak.pak\n",
         "field file: \"Mzrpak.pak\" is, letter case aside,"},
        {"a name over 103 bytes", snake + "file: " + longName + "\n",
         "field file: the file name is 104 bytes long"},
        {"a name GBK cannot hold", snake + "file: 🐍.xml\n", "game 1 \"a\", field file: "},
        {"a file twice in one game", snake + "file: levels.xml\nfile: levels.xml\n",
         "field file: \"levels.xml\" is given twice"},
        {"no name", snake + "file:\n", "games.manifest:4: \"file:\" names no file"},
        {"one entry too many",
         "name: x\nmovie: snake.swf\npicture: snake.jpg\nfile: levels.xml\n\n" + fullPack,
         "52 entries (the catalogue and two files for each of 25 games, and 1 further file)"},
        {"a slip in the field's name", snake + "flie: levels.xml\n",
         "unknown field \"flie\": did you mean \"file\"?"},
    };
    for (const auto& c : cases) {
        const std::string message = CreateError(c.manifest);
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
    }
}

// The player unpacks one file of each name: a name two games use for different bytes (here a
// picture that create fits, and the file as it is, before or after it) is refused.
TEST_F(KeloPackTest, AFileNameForTwoDifferentContentsIsRefused) {
    const std::string snake = "name: a\nmovie: snake.swf\npicture: snake.jpg\n";
    const struct {
        const char* what;
        std::string manifest;
        const char* mentions;
    } cases[] = {
        {"a further file after the fitted picture",
         snake + "\nname: b\nmovie: ball.swf\npicture: ball.gif\nfile: snake.jpg\n",
         "games.manifest:8: game 2 \"b\", field file: \"snake.jpg\" is packed for game 1 \"a\" "
         "with other bytes"},
        {"the fitted picture after a further file",
         "name: b\nmovie: ball.swf\npicture: ball.gif\nfile: snake.jpg\n\n" + snake,
         "games.manifest:8: game 2 \"a\", field picture: \"snake.jpg\" is packed for game 1 "
         "\"b\" with other bytes"},
    };
    for (const auto& c : cases) {
        TCreateOptions options = FromManifest(Manifest(c.manifest), folder / "out.pak");
        options.fit = true;
        try {
            CreatePack(options);
            ADD_FAILURE() << c.what << ": created a pack";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos)
                << c.what << ": " << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pak")) << c.what;
        options.fit = false;  // then it is the same file, packed once
        EXPECT_EQ(CreatePack(options).summary.entries, 5) << c.what;
        std::filesystem::remove(folder / "out.pak");
    }
}

// The catalogue says nothing of which game loads which further file, so list and verify show
// them as the pack's: verify warns of each, as of any entry no game names, and the pack is sound.
TEST_F(KeloPackTest, ListAndVerifyShowTheFilesNoGameNames) {
    WriteFile(folder / "levels.xml", "<levels/>");
    WriteFile(folder / "music.mp3", "ID3 music");
    CreatePack(
        FromManifest(Manifest("name: a\nmovie: snake.swf\npicture: snake.jpg\nfile: levels.xml\n"
                              "file: music.mp3\n\nname: b\nmovie: ball.swf\npicture: ball.gif\n"),
                     folder / "out.pak"));
    const auto [listed, list] = RunKeloPack("list " + Quoted(folder / "out.pak"));
    EXPECT_EQ(listed, 0) << list;
    EXPECT_NE(list.find("2 games:\n  1. a (movie snake.swf, picture snake.jpg)\n"
                        "  2. b (movie ball.swf, picture ball.gif)\n"
                        "2 further files, which games may load by name:\n  levels.xml\n"
                        "  music.mp3\n"),
              std::string::npos)
        << list;
    const auto [verified, report] = RunKeloPack("verify " + Quoted(folder / "out.pak"));
    EXPECT_EQ(verified, 0) << report;
    EXPECT_NE(report.find("warning: slot 3 \"levels.xml\": no game of the catalogue names it"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("warning: slot 4 \"music.mp3\": no game of the catalogue names it"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("slot 1 \"snake.swf\": no game"), std::string::npos) << report;

    // A pack without further files lists none and warns of none.
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "plain.pak"));
    EXPECT_EQ(RunKeloPack("list " + Quoted(folder / "plain.pak")).second.find("further"),
              std::string::npos);
    EXPECT_EQ(RunKeloPack("verify " + Quoted(folder / "plain.pak")).second.find("no game"),
              std::string::npos);
}

}  // namespace
}  // namespace kelo::packtool
