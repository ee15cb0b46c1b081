// kelo-pack bind, unbind and thumbnail: a pack bound to the player and taken back out, and the
// pictures the list shows.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "bound/image_size.h"
#include "bound/payload.h"
#include "bound/player_texts.h"
#include "bound/site_address.h"
#include "common/error.h"
#include "picture/picture.h"
#include "picture/picture_encoder.h"
#include "picture/picture_fit.h"
#include "tests/support/test_files.h"
#include "tests/tools/kelo_pack_fixture.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/manifest.h"

namespace kelo::packtool {
namespace {

using namespace std::string_literals;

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

TEST_F(KeloPackTest, ThumbnailIsThePpmOfWhatTheListShows) {
    const std::optional<std::string> warning =
        WriteThumbnail(folder / "ball.gif", folder / "t.ppm");
    const std::string ppm = ReadFile(folder / "t.ppm");
    EXPECT_EQ(ppm.substr(0, 14), "P6\n120 70\n255\n");
    EXPECT_EQ(ppm.size(), 14u + 120 * 70 * 3);
    EXPECT_EQ(warning, std::nullopt);
    EXPECT_THROW(WriteThumbnail(folder / "snake.swf", folder / "u.ppm"), Error);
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

// A game's file may hold any bytes, the player's own stamp mark included: created, bound, verified,
// bound again for a site and unbound as any other, giving back the very pack.
TEST_F(KeloPackTest, APackCarryingTheStampMarkBindsAndUnbindsAsAnyOther) {
    WriteFile(folder / "level.dat", "level " + test::ImageSizeStamp(0) + " end");
    CreatePack(
        FromManifest(Manifest(std::string(kTwoGames) + "file: level.dat\n"), folder / "games.pak"));
    const std::string pack = ReadFile(folder / "games.pak");
    const std::string image = WritePlayer(folder / "player");
    const std::string player = Quoted(folder / "player");
    auto [status, output] = RunKeloPack("bind " + player + " " + Quoted(folder / "games.pak") +
                                        " -o " + Quoted(folder / "bound"));
    ASSERT_EQ(status, 0) << output;
    std::tie(status, output) = RunKeloPack("verify " + Quoted(folder / "bound"));
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(FindRecordedImageSize(
                  platform::TFile::Open(folder / "bound", platform::TFile::TMode::Read)),
              image.size());
    std::tie(status, output) =
        RunKeloPack("bind " + player + " " + Quoted(folder / "bound") +
                    " --site https://games.example.com -o " + Quoted(folder / "rebound"));
    ASSERT_EQ(status, 0) << output;
    for (const char* bound : {"bound", "rebound"}) {
        std::tie(status, output) = RunKeloPack("unbind " + Quoted(folder / bound) + " -o " +
                                               Quoted(folder / (bound + ".pak"s)));
        ASSERT_EQ(status, 0) << bound << ": " << output;
        EXPECT_EQ(ReadFile(folder / (bound + ".pak"s)), pack) << bound;
    }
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

/// The width and height a PNG's header gives.
std::pair<int, int> PngSize(const std::string& png) {
    const auto number = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = value << 8 | static_cast<unsigned char>(png.at(at + i));
        }
        return value;
    };
    return {number(16), number(20)};
}

// bind --desktop writes the entry and the icon beside the bound player, named by the player's
// title, and replaces neither without --force.
TEST_F(KeloPackTest, BindForTheDesktopWritesAnEntryAndAnIcon) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    const std::string output = folder / "my \"best\" games";
    BindPackForDesktop(folder / "player", folder / "games.pak", output, {}, {});
    EXPECT_EQ(ReadFile(output), ReadFile(folder / "player") + ReadFile(folder / "games.pak"));
    const std::string entry = ReadFile(output + ".desktop");
    EXPECT_NE(entry.find("\nName=Kelo小游戏\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nExec=\"" + folder.Path() + R"(my \\"best\\" games")" + "\n"),
              std::string::npos)
        << entry;
    EXPECT_NE(entry.find("\nIcon=" + output + ".png\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nCategories=Game;\n"), std::string::npos) << entry;
    // The icon is the first game's 130 x 80 picture, whole, in the middle of a white square.
    const TPictureResult picture = LoadPictureFile(folder / "snake.jpg", kWholePicture);
    ASSERT_TRUE(picture.bitmap);
    TBitmap square(130, 130);
    for (int y = 0; y < 80; ++y) {
        std::copy_n(picture.bitmap->Row(y), 130 * 3, square.Row(25 + y));
    }
    EXPECT_EQ(ReadFile(output + ".png"), EncodePng(square));

    // Nothing is replaced, not even the bound player, unless told to.
    WriteFile(output + ".desktop", "mine");
    WriteFile(folder / "other.png", "mine too");
    for (const std::string& taken : {output, folder / "other"}) {
        std::filesystem::remove(taken);
        try {
            BindPackForDesktop(folder / "player", folder / "games.pak", taken, {}, {});
            ADD_FAILURE() << taken << ": bound";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find("--force"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(taken));
    }
    EXPECT_EQ(ReadFile(output + ".desktop"), "mine");
    EXPECT_EQ(ReadFile(folder / "other.png"), "mine too");
    EXPECT_FALSE(std::filesystem::exists(folder / "other.desktop"));
    BindPackForDesktop(folder / "player", folder / "games.pak", output, {}, {.force = true});
    EXPECT_EQ(ReadFile(output + ".desktop"), entry);
}

// The entry is named by --name, else by the title the bound player shows: the one given, the
// one the bound pack records, Kelo's own. The icon is square whatever the picture's shape, and
// no larger than a desktop needs.
TEST_F(KeloPackTest, BindForTheDesktopNamesTheEntryAsTheWindowAndSquaresTheIcon) {
    WriteFile(
        folder / "wide.gif",
        test::EncodeGif({600, 90, test::Palette256(), {test::PatternFrame(0, 0, 600, 90, 256)}}));
    WriteFile(folder / "tall.jpg", test::EncodeJpeg(test::Pattern(50, 70)));
    const auto packOf = [&](const std::string& picture) {
        const std::string path = folder / (picture + ".pak");
        CreatePack(FromManifest(
            Manifest("name: 游戏\nmovie: snake.swf\npicture: " + picture + "\n"), path));
        return Quoted(path);
    };
    WritePlayer(folder / "player");
    const std::string bind = "bind " + Quoted(folder / "player") + " ";
    ASSERT_EQ(
        RunKeloPack(bind + packOf("snake.jpg") + " --title 星星 -o " + Quoted(folder / "titled"))
            .first,
        0);
    const struct {
        const char* what;
        std::string arguments;
        const char* name;
        std::pair<int, int> icon;
    } cases[] = {
        {"Kelo's own title", packOf("snake.jpg"), "Kelo小游戏", {130, 130}},
        {"the title given", packOf("snake.jpg") + " --title 'My games'", "My games", {130, 130}},
        {"the title the bound pack records", Quoted(folder / "titled"), "星星", {130, 130}},
        {"--name", Quoted(folder / "titled") + " --name '星星 游戏'", "星星 游戏", {130, 130}},
        {"a wide picture", packOf("wide.gif"), "Kelo小游戏", {256, 256}},
        {"a tall picture", packOf("tall.jpg"), "Kelo小游戏", {70, 70}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = folder / "out";
        const auto [status, printed] =
            RunKeloPack(bind + c.arguments + " --desktop --force -o " + Quoted(output));
        ASSERT_EQ(status, 0) << printed;
        const std::string entry = ReadFile(output + ".desktop");
        EXPECT_NE(entry.find("\nName=" + std::string(c.name) + "\n"), std::string::npos) << entry;
        EXPECT_EQ(PngSize(ReadFile(output + ".png")), c.icon);
    }
}

// A pack without games is named by the title too, with the installed player's icon.
TEST_F(KeloPackTest, BindForTheDesktopWithoutGames) {
    WritePlayer(folder / "player");
    WriteFile(folder / "empty.pak", test::MakePack({{"filelist.txt", ""}}));
    const std::string output = folder / "游戏盒";
    BindPackForDesktop(folder / "player", folder / "empty.pak", output, {}, {});
    const std::string entry = ReadFile(output + ".desktop");
    EXPECT_NE(entry.find("\nName=Kelo小游戏\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=kelo\n"), std::string::npos) << entry;
    EXPECT_FALSE(std::filesystem::exists(output + ".png"));
}

// The publisher's title, status and banner go into the bound player's stamp, never into its
// pack: list and verify show them, unbind gives back the very pack, and a bound player bound
// again keeps those not given anew.
TEST_F(KeloPackTest, BindRecordsThePublishersTextsAndKeepsThemWhenBoundAgain) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    const std::string pack = ReadFile(folder / "games.pak");
    const std::string image = WritePlayer(folder / "player");
    const std::string bind = "bind " + Quoted(folder / "player") + " ";
    const auto textsOf = [](const std::string& path) {
        return ReadRecordedPlayerTexts(platform::TFile::Open(path, platform::TFile::TMode::Read));
    };
    const auto shows = [](const std::string& printed, const std::string& line) {
        return printed.find(line + "\n") != std::string::npos;
    };

    // Without texts, nothing is recorded: the bound player is the player and the pack, byte for
    // byte, and shows Kelo's own.
    auto [status, printed] =
        RunKeloPack(bind + Quoted(folder / "games.pak") + " -o " + Quoted(folder / "plain"));
    ASSERT_EQ(status, 0) << printed;
    EXPECT_EQ(ReadFile(folder / "plain"), ReadFile(folder / "player") + pack);
    EXPECT_EQ(textsOf(folder / "plain"), TPlayerTexts{});
    std::tie(status, printed) = RunKeloPack("list " + Quoted(folder / "plain"));
    EXPECT_TRUE(shows(printed, "Title: Kelo's own (Kelo小游戏)")) << printed;
    EXPECT_TRUE(shows(printed, "Status: Kelo's own (Kelo游戏 快乐游戏)")) << printed;
    EXPECT_TRUE(shows(printed, "Banner: Kelo's own (" + std::string(kKeloBanner) + ")")) << printed;

    std::tie(status, printed) = RunKeloPack(
        bind + Quoted(folder / "games.pak") +
        " --title '星星游戏 Stars' --status '星星游戏盒' --banner '下载 \"星星\" 完整版' -o " +
        Quoted(folder / "bound"));
    ASSERT_EQ(status, 0) << printed;
    const TPlayerTexts branded{"星星游戏 Stars", "星星游戏盒", "下载 \"星星\" 完整版"};
    EXPECT_EQ(textsOf(folder / "bound"), branded);
    EXPECT_EQ(ReadFile(folder / "bound").substr(image.size()), pack);
    EXPECT_EQ(textsOf(folder / "player"), TPlayerTexts{});  // the player itself is left as built
    std::tie(status, printed) = RunKeloPack("list " + Quoted(folder / "bound"));
    EXPECT_TRUE(shows(printed, "Title: 星星游戏 Stars")) << printed;
    EXPECT_TRUE(shows(printed, "Status: 星星游戏盒")) << printed;
    EXPECT_TRUE(shows(printed, "Banner: 下载 \"星星\" 完整版")) << printed;
    std::tie(status, printed) = RunKeloPack("verify " + Quoted(folder / "bound"));
    EXPECT_EQ(status, 0) << printed;
    EXPECT_TRUE(shows(printed, "title: 星星游戏 Stars")) << printed;
    EXPECT_TRUE(shows(printed, "status: 星星游戏盒")) << printed;
    EXPECT_TRUE(shows(printed, "banner: 下载 \"星星\" 完整版")) << printed;
    std::tie(status, printed) =
        RunKeloPack("unbind " + Quoted(folder / "bound") + " -o " + Quoted(folder / "back.pak"));
    ASSERT_EQ(status, 0) << printed;
    EXPECT_EQ(ReadFile(folder / "back.pak"), pack);

    // Bound again: what is given replaces, the rest stays; an empty banner or status is none.
    const struct {
        const char* what;
        const char* options;
        TPlayerTexts texts;
        const char* listed;
    } rebinds[] = {
        {"nothing given", "", branded, "Banner: 下载 \"星星\" 完整版"},
        {"another title",
         " --title 月亮",
         {"月亮", "星星游戏盒", "下载 \"星星\" 完整版"},
         "Title: 月亮"},
        {"--no-banner",
         " --no-banner",
         {"星星游戏 Stars", "星星游戏盒", ""},
         "Banner: none (the upgrade sheet shows the site's page alone)"},
        {"an empty banner", " --banner ''", {"星星游戏 Stars", "星星游戏盒", ""}, "Banner: none"},
        {"an empty status",
         " --status ''",
         {"星星游戏 Stars", "", "下载 \"星星\" 完整版"},
         "Status: none (the status bar shows the site's address alone)"},
        {"for another site", " --site https://games.example.com", branded,
         "Site: https://games.example.com"},
    };
    for (const auto& c : rebinds) {
        SCOPED_TRACE(c.what);
        std::tie(status, printed) = RunKeloPack(bind + Quoted(folder / "bound") + c.options +
                                                " -o " + Quoted(folder / "rebound"));
        ASSERT_EQ(status, 0) << printed;
        EXPECT_EQ(textsOf(folder / "rebound"), c.texts);
        std::tie(status, printed) = RunKeloPack("list " + Quoted(folder / "rebound"));
        EXPECT_NE(printed.find(c.listed), std::string::npos) << printed;
        std::tie(status, printed) = RunKeloPack("unbind " + Quoted(folder / "rebound") + " -o " +
                                                Quoted(folder / "back.pak"));
        ASSERT_EQ(status, 0) << printed;
        EXPECT_EQ(ReadFile(folder / "back.pak"), pack);
        std::filesystem::remove(folder / "rebound");
        std::filesystem::remove(folder / "back.pak");
    }
}

// A text the window could not show as given is refused before anything is written, saying which
// and why; one at its limit is taken. A player built before texts were recorded takes none,
// since its stamp ends where its code goes on.
TEST_F(KeloPackTest, BindRefusesTextsThePlayerCannotShowAndWritesNothing) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    const auto repeated = [](const std::string& text, std::size_t times) {
        std::string result;
        for (std::size_t i = 0; i < times; ++i) {
            result += text;
        }
        return result;
    };
    const struct {
        const char* what;
        std::string options;
        const char* mentions;  // empty: taken
    } cases[] = {
        {"a title at its limit", "--title " + repeated("游", 40), ""},
        {"a title too long", "--title " + repeated("游", 41), "the title \""},
        {"a title too long, in letters", "--title " + repeated("a", 41), "41 characters"},
        {"a blank title", "--title '  '", "cannot be blank"},
        {"an empty title", "--title ''", "cannot be blank"},
        {"a title of two lines", "--title \"$(printf 'a\\nb')\"", "line break"},
        {"a title that is not UTF-8", "--title \"$(printf '\\323\\316')\"", "not UTF-8"},
        {"a status with a tab", "--status \"$(printf 'a\\tb')\"", "the status \"a\\x09b\""},
        {"a status too long", "--status " + repeated("x", 41), "more than the 40"},
        {"a banner at its limit", "--banner " + repeated("载", 80), ""},
        {"a banner too long", "--banner " + repeated("载", 81), "more than the 80"},
        {"a banner with a line separator", "--banner \"$(printf 'a\\342\\200\\250b')\"",
         "line break"},
        {"a banner with a C1 control", "--banner \"$(printf 'a\\302\\205b')\"", "line break"},
        {"a banner and no banner", "--banner x --no-banner", "excludes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* desktop : {"", " --desktop"}) {
            const auto [status, printed] = RunKeloPack(
                "bind " + Quoted(folder / "player") + " " + Quoted(folder / "games.pak") + " " +
                c.options + desktop + " -o " + Quoted(folder / "out"));
            if (std::string(c.mentions).empty()) {
                EXPECT_EQ(status, 0) << printed;
            } else {
                EXPECT_NE(status, 0) << desktop;
                EXPECT_NE(printed.find(c.mentions), std::string::npos) << printed;
                EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
                EXPECT_EQ(ListFolder(folder.Path()).size(), 7u) << desktop << ": something written";
            }
            for (const char* written : {"out", "out.desktop", "out.png"}) {
                std::filesystem::remove(folder / written);
            }
        }
    }

    // The stamp of an older player: its image size and site, then code.
    const std::string head =
        "\x7F"
        "ELF older player ";
    const std::size_t stamp = 16 + 8 + kMaxSiteAddressLength + 1;
    const std::string rest = " code that goes on";
    const std::size_t size = head.size() + stamp + rest.size();
    WriteFile(folder / "older", head + test::ImageSizeStamp(size).substr(0, stamp) + rest);
    auto [status, printed] =
        RunKeloPack("bind " + Quoted(folder / "older") + " " + Quoted(folder / "games.pak") +
                    " --title 星星 -o " + Quoted(folder / "out"));
    EXPECT_EQ(status, 1);
    EXPECT_NE(printed.find("was built before"), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
    std::tie(status, printed) =
        RunKeloPack("bind " + Quoted(folder / "older") + " " + Quoted(folder / "games.pak") +
                    " -o " + Quoted(folder / "out"));
    ASSERT_EQ(status, 0) << printed;
    EXPECT_EQ(ReadFile(folder / "out"),
              ReadFile(folder / "older") + ReadFile(folder / "games.pak"));
    std::tie(status, printed) = RunKeloPack("list " + Quoted(folder / "out"));
    EXPECT_NE(printed.find("Title: Kelo's own"), std::string::npos) << printed;
}

}  // namespace
}  // namespace kelo::packtool
