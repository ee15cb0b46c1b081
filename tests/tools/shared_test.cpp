// What the writing commands share: outputs kept off inputs and special files, put in place
// whole or not at all, and the summary line of what was written.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "common/error.h"
#include "common/platform.h"
#include "common/run_folder.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"
#include "tests/tools/kelo_pack_fixture.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/manifest.h"
#include "tools/kelo_pack/shared.h"

namespace kelo::packtool {
namespace {

using namespace std::string_literals;

// An output onto somebody's channel or device is refused before anything is written, and the
// node stays as it was; a link to one is refused just the same.
TEST_F(KeloPackTest, OutputOntoAFifoOrADeviceIsRefusedAndLeftAsItIs) {
    // Each command below gets sound inputs, a manifest, a player, a pack and a bound player, so
    // that only its output path is left to refuse.
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    BindPack(folder / "player", folder / "games.pak", folder / "bound");
    const std::string nodes = folder / "nodes/";
    std::filesystem::create_directory(nodes);
    ASSERT_EQ(::mkfifo((nodes + "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(nodes + "fifo", nodes + "fifo-link");
    std::filesystem::create_directory(nodes + "folder");
    // The map serves twice: its keys are the nodes that stand in the folder and its values the
    // words each refusal must contain. Its size is therefore also the number of names the folder
    // must still hold after a command.
    std::map<std::string, std::string> refusals = {{"fifo", "it is a FIFO"},
                                                   {"fifo-link", "it is a symbolic link to a FIFO"},
                                                   {"folder", "it is a folder"}};
    // A device node of the test's own, never one of the system's: only root may make one.
    const bool root = ::mknod((nodes + "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    if (root) {
        refusals["device"] = "it is a character device";
    }
    // lstat looks at the link itself, where stat would follow it to the FIFO and miss a link
    // replaced by a file. The mode carries the node's type along with its permissions, and st_rdev
    // tells one device from another.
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
        // The output path comes last in each command, but thumbnail takes it as a plain argument
        // without -o.
        for (const std::string& command :
             {"create " + Quoted(folder / "games.manifest") + " -o " + output,
              "bind " + Quoted(folder / "player") + " " + Quoted(folder / "games.pak") + " -o " +
                  output,
              "unbind " + Quoted(folder / "bound") + " -o " + output,
              "extract --payload " + Quoted(folder / "bound") + " -o " + output,
              "thumbnail " + Quoted(folder / "snake.jpg") + " " + output}) {
            // Opening a FIFO for writing waits until somebody reads it, and nobody does here, so a
            // command that opened its output before checking it would hang instead of returning 1.
            const auto [status, said] = RunKeloPack(command);
            EXPECT_EQ(status, 1) << command;
            EXPECT_NE(said.find("'" + nodes + name + "': " + refusal), std::string::npos)
                << command << ": " << said;
            // An unfinished file left beside the output would raise this count even if the nodes
            // themselves were unchanged.
            EXPECT_EQ(ListFolder(nodes).size(), refusals.size()) << command;
            for (const auto& [node, was] : before) {
                EXPECT_EQ(state(node), was) << command << ": " << node << " changed";
            }
        }
    }
    // The skip comes last, so without root the FIFO, the link and the folder have still been tried
    // before the test is reported as skipped.
    if (!root) {
        GTEST_SKIP() << "not root: no character device to try";
    }
}

// The FIFO has no writer, so a plain blocking open for reading would wait forever; the input's
// type has to be found out without that. In the bind command the player is good and the bad input
// stands in the pack's place.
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
    // True only if a whole line came from the child and the file it names could be examined;
    // otherwise mode stays 0 as well.
    bool paused = false;
    mode_t mode = 0;
    // Stays 0 when the program exited by itself, whatever its exit status.
    int endedBy = 0;
};

// The child runs with a preloaded library and the number of a pipe's write end in its environment.
// The parent waits for one line on that pipe, takes it as the path of the unfinished file, reads
// its mode and only then sends the signal. This relies on the child standing still once the line
// is written.
TInterrupted InterruptBeforeRename(const std::vector<std::string>& arguments, int signal) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        throw std::runtime_error("no pipe");
    }
    const pid_t child = ::fork();
    // The variables are set after the fork, so the test's own environment does not change. The
    // pipe's write end stays open across execv because pipe() does not mark it close-on-exec.
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::setenv("LD_PRELOAD", KELO_PAUSE_AT_RENAME, 1);
        ::setenv("KELO_TEST_RENAME_FD", std::to_string(pipeEnds[1]).c_str(), 1);
        // AddressSanitizer stops a program at its start when another library is preloaded ahead of
        // its runtime, so that check is turned off. Options already set are kept in front, joined
        // by a colon.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv(
            "ASAN_OPTIONS",
            ((asan != nullptr ? std::string(asan) + ":" : "") + "verify_asan_link_order=0").c_str(),
            1);
        // The pointers refer to the caller's strings, which outlive the call to execv; the casts
        // are there because execv takes non-const pointers.
        std::vector<char*> argv{const_cast<char*>(KELO_PACK_PATH)};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(KELO_PACK_PATH, argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    // The parent has closed its own write end by now. Otherwise a child that ended without writing
    // would leave the read below waiting forever instead of reporting end of file.
    std::string partial;
    char c = 0;
    // c keeps the last byte read, so a newline in it afterwards means the line was complete; if
    // the child wrote nothing it is still 0.
    while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
        partial += c;
    }
    ::close(pipeEnds[0]);
    TInterrupted result;
    struct stat info {};
    if (c == '\n' && ::stat(partial.c_str(), &info) == 0) {
        result.paused = true;
        // The mask drops the file type and keeps the permission bits: 0100644 becomes 0644.
        result.mode = info.st_mode & 07777;
    }
    ::kill(child, signal);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A program that catches the signal, cleans up and then exits normally counts as 0 here, so
    // the test demands that it still die of the signal.
    result.endedBy = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

TEST_F(KeloPackTest, InterruptedOutputIsRemovedAndHadItsFinalModeThroughout) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    BindPack(folder / "player", folder / "games.pak", folder / "bound");
    std::filesystem::create_directory(folder / "out");
    // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
    // packs are expected at 0666 & ~022 = 0644, while a bound player is expected at 0755 exactly.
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
            // Leftovers are cleared after being reported, so that one failure does not spread: the
            // next run expects an empty folder, and extract without --force refuses one that holds
            // files.
            for (const std::string& name : ListFolder(folder / "out")) {
                std::filesystem::remove(folder / ("out/" + name));
            }
        }
    }
}

// Outputs are written under a temporary name; the messages name the one the user gave.
TEST_F(KeloPackTest, FailedOutputLeavesNothingAndNamesWhatTheUserWrote) {
    // A movie body of 65,536 bytes takes the outputs well past the limit set below, whether the
    // shell counts 16 blocks as 8 or 16 KiB. The inputs are made in the test's own process, where
    // that limit does not apply.
    WriteFile(folder / "snake.swf", test::Fws(test::MovieBody(64 << 10)));
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "games.pak"));
    WritePlayer(folder / "player");
    BindPack(folder / "player", folder / "games.pak", folder / "bound");
    std::filesystem::create_directory(folder / "taken");
    // Writes past 16 blocks (8 KiB or more, by the shell) fail with EFBIG instead of a signal.
    const std::string limited = "trap '' XFSZ; ulimit -f 16; " + std::string(KELO_PACK_PATH) + " ";
    const std::string manifest = Quoted(folder / "games.manifest");
    const std::string pack = Quoted(folder / "games.pak");
    // `named` is the path the message must quote. For extract it is the movie inside the folder,
    // because the small catalogue before it still fits under the limit.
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
        // The closing quote matters: a message quoting the name with a suffix added would not
        // match.
        EXPECT_NE(output.find("'" + c.named + "'"), std::string::npos) << c.what << ": " << output;
        EXPECT_EQ(output.find(".part"), std::string::npos) << c.what << ": " << output;
        EXPECT_FALSE(std::filesystem::exists(c.named + ".part")) << c.what;
        // The folder was there before the command and has to stay, so it is left out of this
        // check.
        if (c.named != folder / "taken") {
            EXPECT_FALSE(std::filesystem::exists(c.named)) << c.what;
        }
    }
    // The extraction made the folder: it goes with the files written before the disk filled.
    EXPECT_FALSE(std::filesystem::exists(folder / "out"));
}

// What a player run in kelo-pack's work folder left there goes with the folder once the
// player has ended: a run folder it had no time to clean, and one whose cleaning was cut short
// after its marker went; so does the folder of its screens. The run folder of a run still alive
// stays, and with it the work folder, which the next sweep takes away with what it holds once that
// run has ended too.
TEST(KeloPackWorkFolderTest, TakesAwayWhatAnEndedPlayerLeftInIt) {
    TempFolder temp;
    const TScopedVariable tempFolder("TMPDIR", temp.Path());
    std::optional<platform::TFile> live;
    std::string workFolder;
    {
        const TWorkFolder work;
        workFolder = work.Path();
        const auto leftRun = [&](const std::string& name) {
            const std::string run = work.Path() + name + "/";
            platform::TFile lock = CreateRunFolder(run);
            WriteFile(run + "mzrpak.pak", "pack");
            std::filesystem::create_directories(run + kRuntimeFolderName + "/pulse");
            WriteFile(run + kRuntimeFolderName + "/pulse/pid", "1");
            return lock;
        };
        leftRun("111");  // its lock goes at once: a player that ended
        leftRun("222");
        ASSERT_TRUE(platform::RemoveFile(work.Path() + "222/" + kRunMarkerName));
        live = leftRun("333");
        WriteFile(work.Path() + "Xauthority", "key");
        std::filesystem::create_directories(work.Path() + "shots");  // the player's screens
        WriteFile(work.Path() + "shots/01.png", "png");
    }
    EXPECT_EQ(ListFolder(workFolder), (std::vector<std::string>{kRunMarkerName, "333"}));
    live.reset();
    { const TWorkFolder next; }
    EXPECT_EQ(ListFolder(temp.Path()), std::vector<std::string>{});
}

TEST(KeloPackSummaryTest, CountsAreGroupedByThousandsAndSingularForOne) {
    const struct {
        // The values are games, entries, bytes of the whole file and bytes of the player; a player
        // size of 0 leaves out the part in brackets. In the last case the pack's share is the
        // difference, 52,345,678 - 52,306,967 = 38,711.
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

// create, bind and unbind name what they wrote, as the user wrote it, in one line on standard
// output; --quiet keeps them silent.
TEST_F(KeloPackTest, WritingCommandsSayWhatTheyWrote) {
    // Called for the files it leaves in the folder, not for its result: create reads
    // games.manifest from there.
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
    // The order of the rows matters: bind reads the pack that create wrote, and unbind the player
    // that bind wrote. Each row runs five times onto the same path, so the later runs replace an
    // existing output.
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
            // The strings carry their own space, and one that starts with a dash goes in front of
            // the command: "-q " gives "-q create ...", " -q" gives "create ... -q". The empty
            // string is simply appended.
            const bool before = *quiet == '-';
            const auto [status, output] =
                RunKeloPack(before ? quiet + c.arguments : c.arguments + quiet);
            ASSERT_EQ(status, 0) << c.what << quiet << ": " << output;
            const std::int64_t size = FileSize(c.output);
            // Two games make five entries: the catalogue, two movies and two pictures. The size is
            // read back from the file, so the line is held to what is really on disk.
            const std::string line =
                DescribeWritten(c.output, {2, 5, size, c.boundPlayer ? playerSize : 0});
            // The output is compared whole, so one extra line in it would fail the case.
            EXPECT_EQ(output, *quiet != '\0' ? "" : line + "\n") << c.what << quiet;
        }
    }
    // Binding a pack and unbinding it again must give back the same bytes.
    EXPECT_EQ(ReadFile(unbound), ReadFile(pack));
}

}  // namespace
}  // namespace kelo::packtool
