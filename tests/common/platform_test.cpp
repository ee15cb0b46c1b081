// How a caught termination signal stops the long copies. Each case runs in a child process of
// its own: the signal handler and what it notes stay with the process.
#include "common/platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "common/error.h"
#include "common/files.h"
#include "pack/file_pack.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using platform::TFile;

// Must equal the step the copy really uses: the expected texts below spell it out as 16777216
// bytes, and the source file is sized as three of them.
constexpr std::int64_t kStep = 16 << 20;  // CopyInSteps' step

/// Runs `work` in this (child) process with termination signals caught, and ends it telling on
/// standard error whether `work` was stopped and what `report` then says.
[[noreturn]] void RunCaught(const std::function<void()>& work,
                            const std::function<std::string()>& report) {
    // Has to come before the work, since a signal raised with default handling would kill the
    // child before it could report.
    platform::CatchTerminationSignals();
    try {
        work();
        std::cerr << "not stopped; " << report() << '\n';
    } catch (const InterruptedError&) {
        std::cerr << "stopped; " << report() << '\n';
    }
    // Ends the child without running destructors of the enclosing test, so its copy of the
    // TempFolder object does not delete the folder the parent still uses. Standard error is
    // unbuffered, so the report is already out.
    std::_Exit(0);
}

// The source is three steps long, so a stop that comes too late shows as a larger byte count or as
// "not stopped". A signal before the copy leaves 0 bytes; one raised by the progress call after
// the first step leaves exactly that step, 16777216 bytes.
TEST(TerminationSignalTest, StopsTheCopyBeforeItsNextStep) {
    struct TCase {
        const char* name;
        bool caughtBefore;  ///< the signal came before the copy; else after its first step
        const char* expected;
    };
    const TCase cases[] = {
        {"caught before the copy", true, "stopped; 0 bytes written"},
        {"caught during the first step", false, "stopped; 16777216 bytes written"},
    };
    test::TempFolder folder;
    test::WriteFile(folder / "source", std::string(3 * kStep, 'x'));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = folder / "copy";
        EXPECT_EXIT(
            RunCaught(
                [&] {
                    const TFile source = TFile::Open(folder / "source", TFile::TMode::Read);
                    // Opened inside the work so that both files are destroyed before the report
                    // reads the size, and replaced so that the second case does not start from the
                    // first one's copy.
                    TFile out = TFile::Open(output, TFile::TMode::CreateReplace);
                    if (c.caughtBefore) {
                        // A raised signal is handled before raise returns, so it is already noted
                        // when the copy begins.
                        std::raise(SIGTERM);
                    }
                    platform::CopyInSteps(out, source, 0, source.Size(),
                                          [](std::int64_t) { std::raise(SIGTERM); });
                },
                [&] { return std::to_string(test::ReadFile(output).size()) + " bytes written"; }),
            ::testing::ExitedWithCode(0), c.expected);
    }
}

// The first progress call raises SIGINT, so of three entries just a.swf may be in the folder. The
// newline in the expected text ends the list of names; without it, further names after a.swf would
// still match.
TEST(TerminationSignalTest, StopsTheUnpackingBeforeTheNextEntry) {
    test::TempFolder folder;
    test::WriteFile(folder / "pack.pak",
                    test::MakePack({{"a.swf", "FWS-a"}, {"b.swf", "FWS-b"}, {"c.jpg", "c"}}));
    const std::string dest = folder / "out/";
    EXPECT_EXIT(RunCaught(
                    [&] {
                        platform::MakeFolders(dest);
                        const TFile pack = TFile::Open(folder / "pack.pak", TFile::TMode::Read);
                        TExtractOptions options;
                        options.progress = [](std::int64_t) { std::raise(SIGINT); };
                        ExtractEntries(pack, {0, pack.Size()}, dest, options);
                    },
                    [&] {
                        std::string names;
                        for (const std::string& name : test::ListFolder(dest)) {
                            names += " " + name;
                        }
                        return "unpacked:" + names;
                    }),
                ::testing::ExitedWithCode(0), "stopped; unpacked: a.swf\n");
}

// A program that catches the signals itself (the player, which saves games' files through new
// files put in place) keeps its own ending: the signal is noted, not fatal.
TEST(TerminationSignalTest, AFileRemovedOnInterruptLeavesACatchingProgramItsOwnEnding) {
    // Shows that making and committing an output leaves the caught signals caught. If default
    // handling had been put back, SIGTERM would kill the child at the raise and the exit code
    // check would fail; instead the noted signal becomes an InterruptedError at the next check.
    test::TempFolder folder;
    EXPECT_EXIT(RunCaught(
                    [&] {
                        {
                            TOutputFile out(folder / "save");
                            out.Commit();
                        }
                        std::raise(SIGTERM);
                        platform::StopIfTerminationCaught();
                    },
                    [] { return std::string("alive"); }),
                ::testing::ExitedWithCode(0), "stopped; alive\n");
}

// Record locks belong to a process and never conflict with its own, so the holder has to be a
// forked child. The "ready" pipe tells the parent that the lock is taken, and the "release" pipe
// keeps the child alive until the parent has looked.
TEST(RecordLockTest, SeesTheLockOfAnotherProcessOnly) {
    test::TempFolder folder;
    const std::string path = folder / "LOCK";
    test::WriteFile(path, "");
    EXPECT_FALSE(platform::IsRecordLockedByAnotherProcess(path));
    EXPECT_FALSE(platform::IsRecordLockedByAnotherProcess(folder / "missing"));

    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    // The child first closes its copy of the write end of "release"; while it held that open, its
    // own read below would never meet the end of the pipe and the parent would wait for it
    // forever.
    if (child == 0) {
        ::close(release[1]);
        const int fd = ::open(path.c_str(), O_RDWR);
        // Start and length stay zero, which locks from the beginning to the end of the file,
        // however long it grows.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        char byte = ::fcntl(fd, F_SETLK, &lock) == 0 ? 'y' : 'n';
        [[maybe_unused]] auto put = ::write(ready[1], &byte, 1);
        // Blocks until the parent closes its write end; nothing is ever written to this pipe.
        [[maybe_unused]] auto got = ::read(release[0], &byte, 1);
        std::_Exit(0);
    }
    char byte = 0;
    // Waits for the child's answer, so the check below cannot run before the lock exists; 'n'
    // means the child failed to get it.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    EXPECT_TRUE(platform::IsRecordLockedByAnotherProcess(path));
    ::close(release[1]);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for, so the system has already dropped its lock.
    EXPECT_FALSE(platform::IsRecordLockedByAnotherProcess(path));
}

// The first holder is another process, killed outright while it holds the lock; the next ones
// are threads of this one.
TEST(LockFileTest, ExcludesOthersUntilItsHolderLetsGoOrEndsHoweverItEnds) {
    using platform::TLockFile;
    using std::chrono::milliseconds;
    test::TempFolder folder;
    const std::string path = folder / "game.lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child takes the free lock without waiting and then sleeps until it is killed, so the
        // lock object's destructor never runs there.
        const auto lock = TLockFile::Take(path, milliseconds(0));
        char byte = 'y';
        [[maybe_unused]] auto put = ::write(ready[1], &byte, 1);
        ::pause();
        std::_Exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The child still holds the lock, so a wait of 50 ms runs out and is reported as a
    // CreateError.
    EXPECT_THROW(TLockFile::Take(path, milliseconds(50)), CreateError);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The killed holder could not tidy up, so the lock file is still there. The next Take gets the
    // lock at once all the same: a file left behind does not count as a held lock.
    EXPECT_EQ(test::ListFolder(folder.Path()), std::vector<std::string>{"game.lock"});

    std::atomic<bool> waiterHasIt = false;
    // Declared outside the block so that the join comes after the lock is let go; joining while it
    // is held would make the waiter sit out its 60 seconds.
    std::thread waiter;
    {
        const auto lock = TLockFile::Take(path, milliseconds(0));
        waiter = std::thread([&] {
            const auto waited = TLockFile::Take(path, milliseconds(60'000));
            waiterHasIt = true;
        });
        // Gives the waiter time to try. A slow thread cannot fail the check below, which trips
        // only if the waiter got in while the lock was held.
        std::this_thread::sleep_for(milliseconds(100));
        EXPECT_FALSE(waiterHasIt);
    }
    waiter.join();
    EXPECT_TRUE(waiterHasIt);
    // A holder that ends in the ordinary way removes the lock file, unlike the killed one above.
    EXPECT_TRUE(test::ListFolder(folder.Path()).empty());
}

TEST(LockFileTest, RefusesWhatIsNotAPlainFileAndLeavesItThere) {
    test::TempFolder folder;
    test::WriteFile(folder / "target", "kept");
    ASSERT_EQ(::symlink((folder / "target").c_str(), (folder / "link").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0700), 0);
    for (const char* name : {"link", "fifo", "folder"}) {
        EXPECT_THROW(platform::TLockFile::Take(folder / name, std::chrono::milliseconds(0)),
                     CreateError)
            << name;
    }
    // The listing shows both that the refused entries are still there and that no lock file was
    // made beside them.
    EXPECT_EQ(test::ListFolder(folder.Path()),
              (std::vector<std::string>{"fifo", "folder", "link", "target"}));
    EXPECT_EQ(test::ReadFile(folder / "target"), "kept");
}

TEST(PathTest, LinksAreToldApartAndResolvedToWhereTheyLead) {
    test::TempFolder folder;
    test::WriteFile(folder / "file", "x");
    ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0700), 0);
    ASSERT_EQ(::symlink("file", (folder / "near").c_str()), 0);
    // The target is relative to the link's own folder, so this goes from sub up to "near" and from
    // there to "file": two links in a row.
    ASSERT_EQ(::symlink("../near", (folder / "sub/chain").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (folder / "dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", (folder / "loop").c_str()), 0);
    // The temporary folder may itself lie behind a link, so the expected paths are built from its
    // resolved form.
    const std::string real = *platform::ResolvedPath(folder.Path());
    const struct {
        const char* name;
        bool link;
        std::optional<std::string> resolved;
    } cases[] = {
        {"file", false, real + "/file"},     {"near", true, real + "/file"},
        {"sub/chain", true, real + "/file"}, {"sub/../file", false, real + "/file"},
        {"sub", false, real + "/sub"},       {"dangling", true, std::nullopt},
        {"loop", true, std::nullopt},        {"nothing", false, std::nullopt},
    };
    // The two answers are independent: "dangling" and "loop" are links that resolve to nothing,
    // while "sub/../file" is no link but still has its path shortened.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::IsSymbolicLink(folder / c.name), c.link) << c.name;
        EXPECT_EQ(platform::ResolvedPath(folder / c.name), c.resolved) << c.name;
    }
}

// A program run gets this program's environment with the changes asked for: one variable set
// anew, one taken away, one added; the others as they are.
TEST(RunProgramTest, GivesTheProgramThisEnvironmentWithTheChangesMade) {
    ::setenv("KELO_TEST_KEPT", "kept", 1);
    ::setenv("KELO_TEST_SET", "old", 1);
    ::setenv("KELO_TEST_GONE", "here", 1);
    ::unsetenv("KELO_TEST_NEW");
    // The form ${NAME-none} prints "none" only for an unset variable, so one merely emptied would
    // show as a blank. A change without '=' takes the variable away, and the value starts after
    // the first '=', so KELO_TEST_NEW becomes "a=b".
    const platform::TProgramRun run = platform::RunProgram(
        {"sh", "-c",
         "echo \"${KELO_TEST_KEPT-none} ${KELO_TEST_SET-none} ${KELO_TEST_GONE-none} "
         "${KELO_TEST_NEW-none}\""},
        {"KELO_TEST_SET=new", "KELO_TEST_GONE", "KELO_TEST_NEW=a=b"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "kept new none a=b\n");
    EXPECT_STREQ(std::getenv("KELO_TEST_SET"), "old") << "this program's own is unchanged";
    for (const char* name : {"KELO_TEST_KEPT", "KELO_TEST_SET", "KELO_TEST_GONE"}) {
        ::unsetenv(name);
    }
}

// The output reaches the caller while the program runs: the program here goes on only once the
// caller has seen its first line (or gives up after 20 s, and says so).
TEST(RunProgramTest, HandsOverTheOutputAsItComes) {
    const std::filesystem::path seen =
        std::filesystem::temp_directory_path() / ("kelo-seen-" + std::to_string(::getpid()));
    // A file left by an earlier run with the same process id would let the program go on before
    // its first line was seen.
    std::filesystem::remove(seen);
    std::string pieces;
    // The argument after the script becomes $0, here the path the shell polls for. If output were
    // handed over only at the end, the file would not appear within the 400 turns of 0.05 s and
    // the second line would be "late".
    const platform::TProgramRun run = platform::RunProgram(
        {"sh", "-c",
         "echo first; i=0; while [ ! -e \"$0\" ] && [ $i -lt 400 ]; do sleep 0.05; "
         "i=$((i+1)); done; if [ -e \"$0\" ]; then echo second; else echo late; fi",
         seen.string()},
        {}, [&](std::string_view piece) {
            pieces += piece;
            // Searches all the text so far, since a line may arrive split over several pieces.
            if (pieces.find("first\n") != std::string::npos) {
                // Opening the temporary stream creates the empty file the program is waiting for.
                std::ofstream{seen};
            }
        });
    std::filesystem::remove(seen);
    EXPECT_EQ(run.output, "first\nsecond\n");
    EXPECT_EQ(pieces, run.output);
}

}  // namespace
}  // namespace kelo
