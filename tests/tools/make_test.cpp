// kelo-pack init and the report page of kelo-pack make; make itself, which plays every game in
// the player, is tried in the window suites.
#include <gtest/gtest.h>

#include "common/messages.h"
#include "common/platform.h"
#include "tests/tools/kelo_pack_fixture.h"
#include "tools/kelo_pack/manifest.h"
#include "tools/kelo_pack/report.h"

namespace kelo::packtool {
namespace {

// Every movie of the folder, in the order of the names, with the picture of its stem where there
// is one (of any kind and letter case), else "auto"; what is no movie, and a movie whose name is
// no UTF-8 text, are left out. The manifest reads back as the games it lists.
TEST_F(KeloPackTest, InitWritesAManifestOfEveryMovieInTheFolder) {
    const std::string games = folder / "games";
    platform::MakeFolders(games);
    for (const char* name : {"飞机大战.SWF", "飞机大战.JPG", "ball.swf", "ball.gif.bak", "ball.txt",
                             "zoo.swf", "zoo.jpeg", "notes.txt", "\xff\xfe.swf"}) {
        WriteFile(games + "/" + name, kMovie);
    }
    platform::MakeFolders(games + "/level.swf");  // a folder, not a movie
    const auto [status, output] = RunKeloPack("init " + Quoted(games));
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("games.manifest: 3 games, 1 of them without a picture of its own"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("is left out: its name is not UTF-8 text"), std::string::npos) << output;
    const std::vector<TManifestGame> read =
        ParseManifest(ReadFile(games + "/games.manifest"), "games.manifest");
    ASSERT_EQ(read.size(), 3u);
    const std::tuple<std::string, std::string, std::string> expected[] = {
        {"ball", "ball.swf", "auto"},
        {"zoo", "zoo.swf", "zoo.jpeg"},
        {"飞机大战", "飞机大战.SWF", "飞机大战.JPG"},
    };
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(
            std::tie(read[i].name, read[i].movie, read[i].picture),
            std::tie(std::get<0>(expected[i]), std::get<1>(expected[i]), std::get<2>(expected[i])));
    }

    // A manifest there is kept, unless --force; a folder of no movie gets none.
    WriteFile(games + "/games.manifest", "name: mine\n");
    auto [again, said] = RunKeloPack("init " + Quoted(games));
    EXPECT_EQ(again, 1);
    EXPECT_NE(said.find("is there already: edit it, or give --force"), std::string::npos) << said;
    EXPECT_EQ(ReadFile(games + "/games.manifest"), "name: mine\n");
    std::tie(again, said) = RunKeloPack("init --force " + Quoted(games));
    EXPECT_EQ(again, 0) << said;
    EXPECT_NE(ReadFile(games + "/games.manifest").find("name: zoo\n"), std::string::npos);
    platform::MakeFolders(folder / "empty");
    std::tie(again, said) = RunKeloPack("init " + Quoted(folder / "empty"));
    EXPECT_EQ(again, 1);
    EXPECT_NE(said.find("holds no Flash movie"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(folder / "empty/games.manifest"));
}

// make keeps going past a game it cannot pack, but not when it can pack none: then it says so
// before a player is started, and writes nothing.
TEST_F(KeloPackTest, MakeWithNoGameToPackMakesNothing) {
    const std::string games = folder / "broken";
    platform::MakeFolders(games);
    WriteFile(games + "/a.swf", std::string("CWS\x0a\x40\x00\x00\x00garbage", 15));
    const auto [status, output] =
        RunKeloPack("make " + Quoted(games) + " -o " + Quoted(folder / "player"));
    EXPECT_EQ(status, 1);
    EXPECT_NE(output.find("no game could be packed: "), std::string::npos) << output;
    EXPECT_NE(output.find("a.swf' cannot be played"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(folder / "player"));
    EXPECT_FALSE(std::filesystem::exists(folder / "player-report"));
}

// The page shows each game as the publisher named it, never as markup, with its verdict and the
// totals; a game left out has neither pictures nor a size.
TEST(ReportPageTest, EveryGameIsShownWithItsVerdictAndEveryTextEscaped) {
    TReport report;
    report.player = "my <player>";
    report.playerBytes = 8'500'000;
    report.packBytes = 70'000;
    report.games = {
        {"<script>alert(1)</script>",
         "01-list.png",
         "01-screen.png",
         TReportVerdict::Plays,
         "plays",
         {},
         12'345},
        {"广告 & \"more\"",
         "02-list.png",
         "02-screen.png",
         TReportVerdict::Warned,
         "plays",
         {"warning: reaches the network: ads.example (an advert?); plays offline"},
         1},
        {"thrower", "03-list.png", "", TReportVerdict::Broken, "the runtime's error: x", {}, 2},
        {"broken", "", "", TReportVerdict::LeftOut, "not in the player", {"cannot be played"}, 0},
    };
    const std::string page = ReportPage(report);
    for (const char* shown : {
             "<html lang=\"en\">",
             "<title>my &lt;player&gt;: the games it plays</title>",
             "<h1>my &lt;player&gt;</h1>",
             "3 games in the player: 1 plays, 1 plays, with warnings, 1 does not play; 1 left out.",
             "8,500,000 bytes, its pack 70,000 of them",
             "&lt;script&gt;alert(1)&lt;/script&gt;",
             "广告 &amp; &quot;more&quot;",
             "<div class=\"verdict warned\">plays, with warnings</div>",
             "<li>warning: reaches the network: ads.example (an advert?); plays offline</li>",
             "<img class=\"list\" src=\"03-list.png\"",
             "<div class=\"screen none\">no screen</div>",
             "<div class=\"verdict left-out\">left out</div>",
             "12,345 bytes",
         }) {
        EXPECT_NE(page.find(shown), std::string::npos) << shown;
    }
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("0 bytes</div>\n</section>\n</div>"), std::string::npos)
        << "no size for a game left out";
}

// A Chinese user reads the page in Chinese: its language, its title, the totals, the verdicts,
// the places of missing pictures and the sizes; the publisher's names stay as written.
TEST(ReportPageTest, SpeaksChineseToAChineseUser) {
    TReport report;
    report.player = "游戏盒";
    report.playerBytes = 8'500'000;
    report.packBytes = 70'000;
    report.games = {
        {"贪吃蛇", "01-list.png", "", TReportVerdict::Warned, "能玩", {}, 12'345},
        {"弹球", "", "", TReportVerdict::LeftOut, "不在播放器中", {}, 0},
    };
    SetUserLanguage(TLanguage::Chinese);
    const std::string page = ReportPage(report);
    SetUserLanguage(TLanguage::English);
    for (const char* shown : {
             "<html lang=\"zh-CN\">",
             "<title>游戏盒：它能玩的游戏</title>",
             "<p class=\"totals\">播放器中有 1 个游戏：能玩 0 个，能玩但有警告 1 个，不能玩 0 "
             "个；被略去 1 个。播放器共 8,500,000 字节，其中游戏包占 70,000 字节。</p>",
             "<h2 lang=\"zh-CN\">贪吃蛇</h2>",
             "<div class=\"verdict warned\">能玩但有警告</div>",
             "<div class=\"verdict left-out\">被略去</div>",
             "<div class=\"screen none\">没有画面</div>",
             "<div class=\"list none\">没有图片</div>",
             "<div class=\"size\">12,345 字节</div>",
         }) {
        EXPECT_NE(page.find(shown), std::string::npos) << shown << "\n" << page;
    }
    for (const char* english : {"lang=\"en\"", "the games it plays", "in the player", "plays,",
                                "left out", "no screen", "no picture", " bytes"}) {
        EXPECT_EQ(page.find(english), std::string::npos) << english << "\n" << page;
    }
}

}  // namespace
}  // namespace kelo::packtool
