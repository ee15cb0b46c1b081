// kelo-pack verify --play and thumbnail --from-movie: games played in the player itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "catalogue/catalogue.h"
#include "common/desktop_session.h"
#include "common/error.h"
#include "common/platform.h"
#include "picture/picture.h"
#include "tests/support/test_files.h"
#include "tests/tools/kelo_pack_fixture.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/manifest.h"

namespace kelo::packtool {
namespace {

using namespace std::string_literals;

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
// nothing are each named for what they do; a game whose sponsor's intro is out of reach plays,
// with a warning naming the intro's address, and so does one whose levels could not be had from
// the network, with a warning naming their host; a game that stands still until it is clicked
// waits for a click, which is no failure. A movie that the runtime's canvas renderer cannot
// draw (the virtual screen's OpenGL is software) plays once started again with WebGL, which is
// said. The games play on a virtual screen of their own, never on the desktop.
TEST_F(KeloPackTest, VerifyPlayTriesEveryGameInThePlayer) {
    LetThePlayerRunHere();
    const std::string demo = std::string(KELO_DEMO_DIR) + "/";
    const std::string movies = std::string(KELO_TEST_MOVIES_DIR) + "/";
    const std::string picture = ReadFile(demo + "snake.jpg");
    const auto record = [](const std::string& name) {
        return name + "|x|d|" + name + ".swf|" + name + ".jpg" + std::string(kRecordSeparator);
    };
    WriteFile(folder / "demo.pak", ReadFile(demo + "games.pak"));
    WriteFile(
        folder / "mixed.pak",
        test::MakePack({{"filelist.txt", record("snake") + record("thrower") + record("broken") +
                                             record("blank") + record("sponsor") + record("ads") +
                                             record("waiter")},
                        {"snake.swf", ReadFile(demo + "snake.swf")},
                        {"thrower.swf", ReadFile(movies + "thrower.swf")},
                        {"broken.swf", "CWS\x0a\x40\x00\x00\x00garbage, not zlib"s},
                        {"blank.swf", ReadFile(movies + "blank.swf")},
                        {"sponsor.swf", ReadFile(movies + "sponsor-intros.swf")},
                        {"ads.swf", ReadFile(movies + "sponsor.swf")},
                        {"ads.jpg", picture},
                        {"waiter.swf", ReadFile(movies + "waiter.swf")},
                        {"waiter.jpg", picture},
                        {"snake.jpg", picture},
                        {"thrower.jpg", picture},
                        {"broken.jpg", picture},
                        {"blank.jpg", picture},
                        {"sponsor.jpg", picture}}));

    auto [status, output] =
        RunKeloPack("verify --play --seconds 5 --shots " + Quoted(folder / "shots") + " " +
                    Quoted(folder / "mixed.pak"));
    EXPECT_EQ(status, 1) << output;
    for (const char* expected :
         {"play: game \"thrower\": the runtime's error: ",
          "play: game \"broken\": the runtime's error: ", "play: game \"blank\": draws nothing\n",
          "play: game \"sponsor\": plays\nplay:   warning: movies it loads could not be had from "
          "the network, blank movies stood in for them: http://127.0.0.1:1/intro.swf",
          "play: game \"ads\": plays\nplay:   warning: reaches the network: 127.0.0.1 (an "
          "advert?); plays offline\n",
          "play: game \"waiter\": waits for a click or a key (its screen stood still until one "
          "came)\n",
          "NOT every game plays\n"}) {
        EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
    }
    EXPECT_TRUE(output.find("play: game \"snake\": plays\n") != std::string::npos ||
                output.find("play: game \"snake\": waits for a click or a key") !=
                    std::string::npos)
        << output;
    EXPECT_EQ(ListFolder(folder / "shots"),
              (std::vector<std::string>{"01.png", "02.png", "03.png", "04.png", "05.png", "06.png",
                                        "07.png"}));

    // On a desktop too the games go to a virtual screen of their own: here the desktop's
    // displays are not there, so a window meant for either would not open.
    ::setenv("DISPLAY", ":987", 1);
    ::setenv("WAYLAND_DISPLAY", "kelo-no-such-desktop", 1);
    std::tie(status, output) =
        RunKeloPack("verify --play --seconds 5 " + Quoted(folder / "demo.pak"));
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(status, 0) << output;
    // The demo games show their title until a key is pressed: whether their screens changed by
    // themselves within the time depends on when they were looked at.
    std::size_t playing = 0;
    for (const char* verdict : {"\": plays\n", "\": waits for a click or a key"}) {
        for (std::size_t at = output.find(verdict); at != std::string::npos;
             at = output.find(verdict, at + 1)) {
            ++playing;
        }
    }
    EXPECT_EQ(playing, 3u) << output;
    EXPECT_NE(output.find("\nevery game plays\n"), std::string::npos) << output;

    // Time enough for the second start, WebGL's shaders made on a loaded processor included.
    WriteFile(folder / "drawer.pak",
              test::MakePack({{"filelist.txt", record("drawer")},
                              {"drawer.swf", ReadFile(movies + "drawer.swf")},
                              {"drawer.jpg", picture}}));
    std::tie(status, output) =
        RunKeloPack("verify --play --seconds 10 " + Quoted(folder / "drawer.pak"));
    EXPECT_EQ(status, 0) << output;
    // It draws once and then stands still, which is said too.
    EXPECT_NE(output.find(" once started again with the runtime's wgpu-webgl renderer (the first "
                          "could not draw it)\n"),
              std::string::npos)
        << output;
}

/// kelo-pack with `arguments`, started and left running; its output goes to `log`.
pid_t StartKeloPack(const std::vector<std::string>& arguments, const std::string& log) {
    std::vector<std::string> words{KELO_PACK_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = 0;
    EXPECT_EQ(::posix_spawn(&child, argv.front(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

/// Whether a run folder in `temp`, or in a work folder of kelo-pack's there, holds an unpacked
/// pack, within `limit`.
bool WaitForUnpackedRun(const std::string& temp, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto unpacked = [](const std::filesystem::path& folder) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (std::filesystem::exists(entry.path() / "filelist.txt", error)) {
                return true;
            }
        }
        return false;
    };
    while (std::chrono::steady_clock::now() < deadline) {
        if (unpacked(temp)) {
            return true;
        }
        for (const std::string& name : ListFolder(temp)) {
            if (unpacked(std::filesystem::path(temp) / name)) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The links a game follows while it is checked (a sponsor's buttons, or one the check's click
// hits) open nothing on the desktop: the user's browser is never started.
TEST_F(KeloPackTest, TheCheckOpensNoLinkOnTheDesktop) {
    LetThePlayerRunHere();
    const std::string bin = folder / "bin";
    platform::MakeFolders(bin);
    const std::string opened = folder / "opened";
    WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$@\" >> " + Quoted(opened) + "\n");
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const TScopedVariable path("PATH", bin + ":" + std::getenv("PATH"));
    const std::string movies = std::string(KELO_TEST_MOVIES_DIR) + "/";
    WriteFile(folder / "links.pak",
              test::MakePack({{"filelist.txt",
                               "links|x|d|links.swf|links.jpg" + std::string(kRecordSeparator)},
                              {"links.swf", ReadFile(movies + "links.swf")},
                              {"links.jpg", ReadFile(std::string(KELO_DEMO_DIR) + "/snake.jpg")}}));
    // The movie follows a link a second, four of them to web addresses.
    const auto [status, output] =
        RunKeloPack("verify --play --seconds 7 " + Quoted(folder / "links.pak"));
    EXPECT_NE(output.find("play: game \"links\": "), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(opened)) << ReadFile(opened);
}

// However it ends, a check leaves nothing in the temporary folder: run to its end where the
// session names no runtime folder, or stopped by Ctrl+C or a TERM while the player plays, neither
// the player's run folder, nor kelo-pack's pack of a movie, nor the libraries' runtime files
// stay. A stopped kelo-pack ends as the signal ends a program.
TEST_F(KeloPackTest, TheCheckLeavesNothingInTheTemporaryFolder) {
    LetThePlayerRunHere();
    const std::string temp = folder / "tmp";
    std::filesystem::create_directory(temp);
    const TScopedVariable tempFolder("TMPDIR", temp);
    const TScopedVariable noRuntimeFolder("XDG_RUNTIME_DIR", std::nullopt);
    const std::string snake = std::string(KELO_DEMO_DIR) + "/snake.swf";
    const std::string demo = std::string(KELO_DEMO_DIR) + "/games.pak";

    const auto [status, output] = RunKeloPack("thumbnail --from-movie --seconds 6 " +
                                              Quoted(snake) + " " + Quoted(folder / "snake.jpg"));
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(ListFolder(temp), std::vector<std::string>{});

    const struct {
        std::vector<std::string> arguments;
        int signal;
    } stops[] = {
        {{"thumbnail", "--from-movie", "--seconds", "600", snake, folder / "late.jpg"}, SIGINT},
        {{"verify", "--play", "--seconds", "600", demo}, SIGTERM},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.arguments.front() + " stopped by " + ::strsignal(stop.signal));
        const pid_t keloPack = StartKeloPack(stop.arguments, folder / "log");
        ASSERT_TRUE(WaitForUnpackedRun(temp, std::chrono::seconds(300)))
            << ReadFile(folder / "log");
        ASSERT_EQ(::kill(keloPack, stop.signal), 0);
        int ended = 0;
        ASSERT_EQ(::waitpid(keloPack, &ended, 0), keloPack);
        EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == stop.signal)
            << ended << "\n"
            << ReadFile(folder / "log");
        EXPECT_EQ(ListFolder(temp), std::vector<std::string>{}) << ReadFile(folder / "log");
        EXPECT_FALSE(std::filesystem::exists(folder / "late.jpg"));
    }
}

// As root, the player's web engine refuses to start with its sandbox on: kelo-pack says so and
// what to do, instead of blaming the movie.
TEST_F(KeloPackTest, AsRootTheCheckExplainsWhyThePlayerCannotStart) {
    if (!WebEngineRefusesToStart(::geteuid() == 0, std::nullopt, std::nullopt)) {
        GTEST_SKIP() << "only the administrator meets the engine's refusal";
    }
    const TScopedVariable sandboxOn("QTWEBENGINE_DISABLE_SANDBOX", std::nullopt);
    const TScopedVariable noEngineFlags("QTWEBENGINE_CHROMIUM_FLAGS", std::nullopt);
    const std::string snake = std::string(KELO_DEMO_DIR) + "/snake.swf";
    for (const std::string& command :
         {"thumbnail --from-movie --seconds 1 " + Quoted(snake) + " " + Quoted(folder / "s.jpg"),
          "verify --play --seconds 1 " + Quoted(std::string(KELO_DEMO_DIR) + "/games.pak")}) {
        const auto [status, output] = RunKeloPack(command);
        EXPECT_EQ(status, 1) << output;
        EXPECT_NE(output.find("does not run as root"), std::string::npos) << output;
        EXPECT_NE(output.find("QTWEBENGINE_DISABLE_SANDBOX=1"), std::string::npos) << output;
        EXPECT_EQ(output.find("could not play it"), std::string::npos) << output;
    }
}

// A game without a picture gets one from its own screen; a movie that shows nothing gets none.
// The demo game's first frame, its device text drawn by the web engine's canvas, can take a few
// seconds on a loaded machine.
TEST_F(KeloPackTest, ThumbnailFromMovieIsItsScreenBroughtDown) {
    LetThePlayerRunHere();
    const std::string snake = Quoted(std::string(KELO_DEMO_DIR) + "/snake.swf");
    auto [status, output] = RunKeloPack("thumbnail --from-movie --seconds 6 " + snake + " " +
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
    const std::string step = "game 1 of 3 \"snake\": taking its picture from its screen";
    EXPECT_EQ(output.find(step), std::string::npos) << "no terminal, no progress: " << output;
    ExtractPack(folder / "auto.pak", folder / "auto/");
    EXPECT_EQ(ReadFile(folder / "auto/demo-snake.jpg").substr(0, 2), "\xFF\xD8");
    const TPictureResult packed = LoadPictureFile(folder / "auto/demo-snake.jpg");
    ASSERT_TRUE(packed.bitmap);
    EXPECT_EQ(packed.bitmap->width, 120);

    // On a terminal (a pseudo-terminal of script's) the step under way is shown while it lasts;
    // --quiet shows none.
    for (const bool quiet : {false, true}) {
        std::tie(status, output) = RunShell("script -qec " +
                                            Quoted(std::string(KELO_PACK_PATH) + " create --fit " +
                                                   (quiet ? "--quiet " : "") + manifest + " -o " +
                                                   (folder / "auto-terminal.pak")) +
                                            " /dev/null");
        ASSERT_EQ(status, 0) << output;
        EXPECT_EQ(output.find(step) != std::string::npos, !quiet) << output;
        std::filesystem::remove(folder / "auto-terminal.pak");
    }
}
// "picture: auto" looks at the movie over its first seconds and keeps its telling screen: a game
// that opens on a loading screen gets its title, filled into the whole box with --fit=fill; a
// movie that draws nothing does not stop the pack but gets a title card of its name, with a
// warning.
TEST_F(KeloPackTest, APictureMadeFromTheScreenShowsTheTitleOrACardOfTheName) {
    LetThePlayerRunHere();
    const std::string movies = std::string(KELO_TEST_MOVIES_DIR) + "/";
    WriteFile(folder / "loading.swf", ReadFile(movies + "loading.swf"));
    WriteFile(folder / "blank.swf", ReadFile(movies + "blank.swf"));
    const std::string manifest = Manifest(
        "name: loads first\nmovie: loading.swf\npicture: auto\n\n"
        "name: 空白游戏\nmovie: blank.swf\npicture: auto\nseconds: 3\n");
    const auto [status, output] =
        RunKeloPack("create --fit=fill " + Quoted(manifest) + " -o " + Quoted(folder / "a.pak"));
    ASSERT_EQ(status, 0) << output;
    EXPECT_NE(output.find("game 2 \"空白游戏\", field picture: its movie shows nothing to make a "
                          "picture of (it draws nothing in its first 3 seconds): its picture is a "
                          "title card of its name"),
              std::string::npos)
        << output;
    ExtractPack(folder / "a.pak", folder / "a/");

    // The title's red and yellow squares fill the box, corners too; nothing of the loading
    // screen's dark blue is left.
    const TPictureResult title = LoadPictureFile(folder / "a/loading.jpg");
    ASSERT_TRUE(title.bitmap);
    const auto isTitle = [](const std::uint8_t* p) { return p[0] > 180 && p[2] < 100; };
    int titlePixels = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 120; ++x) {
            titlePixels += isTitle(title.bitmap->Row(y) + x * 3) ? 1 : 0;
        }
    }
    EXPECT_GT(titlePixels, 120 * 70 * 9 / 10);
    for (const auto& [x, y] : {std::pair{1, 1}, {118, 68}}) {
        EXPECT_TRUE(isTitle(title.bitmap->Row(y) + x * 3)) << x << ", " << y;
    }

    // The card: a plain colour with the name written on it in white.
    const TPictureResult card = LoadPictureFile(folder / "a/blank.jpg");
    ASSERT_TRUE(card.bitmap);
    int light = 0;
    for (int y = 0; y < 70; ++y) {
        for (int x = 0; x < 120; ++x) {
            light += card.bitmap->Row(y)[x * 3 + 1] > 200 ? 1 : 0;
        }
    }
    const std::uint8_t* corner = card.bitmap->Row(0);
    EXPECT_LT(corner[0], 150) << "a dark background";
    EXPECT_GT(light, 60) << "letters";
    EXPECT_LT(light, 120 * 70 / 3) << "letters";
}
#endif

}  // namespace
}  // namespace kelo::packtool
