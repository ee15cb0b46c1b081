// kelo-pack list, verify and extract: a pack read the way the player reads it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/gbk.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_files.h"
#include "tests/tools/kelo_pack_fixture.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/manifest.h"

namespace kelo::packtool {
namespace {

using namespace std::string_literals;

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

// A catalogue that names the same two files for 10,000 games: verify says the player lists only
// the first ones, and create, which would make it, refuses it; one the player refuses outright
// is no sound pack.
TEST_F(KeloPackTest, AHugeCatalogueIsSaidByVerifyAndRefusedByCreate) {
    std::string huge;
    for (int i = 0; i < 10000; ++i) {
        huge += "G" + std::to_string(i) + "|x|d|snake.swf|snake.jpg@IY@\r\n";
    }
    const std::string tooLong = "a|x|d|snake.swf|snake.jpg@IY@\r\n" +
                                std::string(static_cast<std::size_t>(kMaxCatalogueBytes), ' ');
    const struct {
        const char* what;
        std::string catalogue;
        bool sound;
        const char* mentions;
    } cases[] = {
        {"10,000 games", huge, true,
         "the catalogue lists 10000 games; the player lists the first 2000 and leaves the other "
         "8000 out"},
        {"a catalogue over the size the player reads", tooLong, false,
         "bytes long, more than the 2097152 the player reads"},
    };
    for (const auto& c : cases) {
        WriteFile(folder / "huge.pak",
                  test::MakePack({{"filelist.txt", c.catalogue},
                                  {"snake.swf", kMovie},
                                  {"snake.jpg", ReadFile(folder / "snake.jpg")}}));
        const TVerifyReport report = VerifyPack(folder / "huge.pak");
        EXPECT_EQ(report.Sound(), c.sound) << c.what;
        const std::vector<std::string>& said = c.sound ? report.warnings : report.errors;
        EXPECT_TRUE(std::ranges::any_of(said, [&](const std::string& line) {
            return line.find(c.mentions) != line.npos;
        })) << c.what;

        WriteFile(folder / "filelist.txt", c.catalogue);
        TCreateOptions options;
        options.catalogue = folder / "filelist.txt";
        options.output = folder / "out.pak";
        try {
            CreatePack(options);
            ADD_FAILURE() << c.what << ": created";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.sound ? "lists 10000 games" : c.mentions),
                      std::string::npos)
                << c.what << ": " << error.what();
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pak")) << c.what;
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
