#include "common/run_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/platform.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using test::ListFolder;
using test::TempFolder;

// Unpadded fields cannot be told apart again: 11 January and 1 November 2026 both begin with
// 2026111. The name is therefore good for being unlikely to repeat, not for reading the time back.
TEST(RunFolderNameTest, JoinsTheDigitsWithoutLeadingZeros) {
    // 5 July, 09:03:04.056, r = 321.
    EXPECT_EQ(FormatRunFolderName({2026, 7, 5, 9, 3, 4, 56}, 321),
              "202675934"
              "56"
              "321");
    // The longest case: 14 digits of date and time, 3 of milliseconds and 4 of r make 21, the
    // upper bound of the pattern in the next test.
    EXPECT_EQ(FormatRunFolderName({2026, 12, 31, 23, 59, 59, 999}, 9998),
              "20261231235959"
              "999"
              "9998");
    // The shortest case: 9 digits of date and time and two single zeros make 11, the lower bound.
    EXPECT_EQ(FormatRunFolderName({2026, 1, 1, 0, 0, 0, 0}, 0),
              "202611000"
              "00");
}

TEST(RunFolderNameTest, FreshNamesAreDigitsAndDiffer) {
    const std::string first = MakeRunFolderName();
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{11,21}"))) << first;
    bool differs = false;
    // Two names made close together may coincide by chance, so one equal pair is no failure; only
    // 20 in a row are.
    for (int i = 0; i < 20 && !differs; ++i) {
        differs = MakeRunFolderName() != first;
    }
    EXPECT_TRUE(differs);
}

TEST(GetTempDirTest, UsesTheSystemTempFolderEndingInASeparator) {
    const char* saved = std::getenv("TMPDIR");
    // Copied before the first setenv, because the pointer from getenv may no longer be valid once
    // the variable changes.
    const std::string restore = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(GetTempDir(), "/some/where/");
    ::setenv("TMPDIR", "/else/", 1);
    // A separator that is already there is not doubled.
    EXPECT_EQ(GetTempDir(), "/else/");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(GetTempDir(), "/tmp/");
    // Left unset if it was unset before, so that later tests see the environment they started
    // with.
    if (saved != nullptr) {
        ::setenv("TMPDIR", restore.c_str(), 1);
    }
}

TEST(CreateRunFolderTest, CreatesAPrivateFolder) {
    TempFolder top;
    CreateRunFolder(top / "run/");
    struct stat info {};
    // The path has no trailing separator here, so that a link in the folder's place would be seen
    // as a link and not followed.
    ASSERT_EQ(::lstat((top / "run").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(CreateRunFolderTest, RefusesAnyExistingNameWithTheSystemsError) {
    TempFolder top;
    std::filesystem::create_directory(top / "dir");
    test::WriteFile(top / "file", "x");
    std::filesystem::create_directory(top / "target");
    ASSERT_EQ(::symlink((top / "target").c_str(), (top / "link").c_str()), 0);
    ASSERT_EQ(::symlink((top / "nowhere").c_str(), (top / "dangling").c_str()), 0);
    // "link/" leads to an existing folder and must still be refused, or a run would work in a
    // folder someone else chose. "missing/parent/" fails because parent folders are not made along
    // the way.
    for (const char* name : {"dir/", "file/", "link/", "dangling/", "missing/parent/"}) {
        try {
            CreateRunFolder(top / name);
            ADD_FAILURE() << name << " was created";
        } catch (const CreateError& error) {
            // The system's code must be available to callers and also appear in the message as
            // "error N".
            EXPECT_NE(error.SystemCode(), 0) << name;
            EXPECT_NE(std::string(error.what()).find("error " + std::to_string(error.SystemCode())),
                      std::string::npos)
                << error.what();
        }
    }
    // The refusals went no further than the links: nothing was put into the folder one leads to,
    // nor was the missing target of the other created.
    EXPECT_EQ(test::ListFolder(top / "target"), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(top / "nowhere"));
}

TEST(CleanRunFolderTest, DeletesEveryKindOfFileThenTheFolder) {
    TempFolder top;
    CreateRunFolder(top / "run/");
    // Hidden names, GBK bytes and spaces are files like any other.
    for (const char* name : {"mzrpak.pak", ".hidden", "..also-hidden",
                             "\xCC\xB0\xB3\xD4\xC9\xDF.swf", "with space.jpg", "filelist.txt"}) {
        test::WriteFile(top / "run/" + name, "x");
    }
    // The marker made by CreateRunFolder has to go as well, or the folder would not be empty and
    // could not be removed.
    CleanRunFolder(top / "run/");
    EXPECT_FALSE(std::filesystem::exists(top / "run"));
}

TEST(CleanRunFolderTest, LeavesSubfoldersAndRemovesLinksAsLinks) {
    TempFolder top;
    CreateRunFolder(top / "run/");
    std::filesystem::create_directory(top / "run/sub");
    test::WriteFile(top / "run/sub/kept", "1");
    test::WriteFile(top / "outside", "2");
    std::filesystem::create_directory(top / "outside-folder");
    test::WriteFile(top / "outside-folder/kept", "3");
    ASSERT_EQ(::symlink((top / "outside").c_str(), (top / "run/link").c_str()), 0);
    ASSERT_EQ(::symlink((top / "outside-folder").c_str(), (top / "run/folder-link").c_str()), 0);
    ASSERT_EQ(::symlink((top / "nowhere").c_str(), (top / "run/dangling").c_str()), 0);
    test::WriteFile(top / "run/gone", "4");
    CleanRunFolder(top / "run/");
    // The marker stays with the subfolder: a later sweep knows the folder for a dead run's.
    EXPECT_EQ(ListFolder(top / "run"), (std::vector<std::string>{kRunMarkerName, "sub"}));
    EXPECT_EQ(ListFolder(top / "run/sub"), std::vector<std::string>{"kept"});
    EXPECT_EQ(test::ReadFile(top / "outside"), "2");
    EXPECT_EQ(ListFolder(top / "outside-folder"), std::vector<std::string>{"kept"});
}

// The run's runtime folder goes whole, whatever the libraries left in it; what its links lead
// to stays.
TEST(CleanRunFolderTest, RemovesTheRuntimeFolderWhole) {
    TempFolder top;
    CreateRunFolder(top / "run/");
    std::filesystem::create_directories(top / "run/.kelo-runtime/pulse/deeper");
    test::WriteFile(top / "run/.kelo-runtime/pulse/deeper/pid", "1");
    test::WriteFile(top / "outside", "2");
    ASSERT_EQ(::symlink((top / "outside").c_str(), (top / "run/.kelo-runtime/pulse/link").c_str()),
              0);
    // This link leads back to the folder that holds the run; following it while deleting would
    // take "outside" too.
    ASSERT_EQ(::symlink(top.Path().c_str(), (top / "run/.kelo-runtime/top").c_str()), 0);
    CleanRunFolder(top / "run/");
    EXPECT_FALSE(std::filesystem::exists(top / "run"));
    EXPECT_EQ(test::ReadFile(top / "outside"), "2");
}

TEST(CleanRunFolderTest, MissingFolderIsNothingToDo) {
    TempFolder top;
    CleanRunFolder(top / "no-such-folder/");  // nothing raised
    EXPECT_EQ(ListFolder(top.Path()), std::vector<std::string>{});
}

// A file the system refuses to delete (held open elsewhere, or protected) stays, and so does
// the folder; every other file is still deleted, whether listed before or after it. Running as
// root, no file-system permission refuses, so the remover refuses the file it is asked about at
// a given turn of the listing: the first, one in the middle, the last.
TEST(CleanRunFolderTest, AFileThatCannotBeDeletedStopsNothing) {
    constexpr int kFiles = 7;
    // With seven files the refused turns are 0, 3 and 6.
    for (const int refusedTurn : {0, kFiles / 2, kFiles - 1}) {
        SCOPED_TRACE("refused at turn " + std::to_string(refusedTurn));
        TempFolder top;
        // Made without CreateRunFolder, which would add a marker file and make the remover's turns
        // eight instead of seven.
        platform::MakePrivateFolder(top / "run/");
        for (int i = 0; i < kFiles; ++i) {
            test::WriteFile(top / "run/file" + std::to_string(i), "x");
        }
        int turn = 0;
        std::string refused;
        CleanRunFolder(top / "run/", [&](const std::string& path) {
            if (turn++ == refusedTurn) {
                // The order of a listing is not fixed, so the refused path is noted here and
                // compared below, not assumed from the turn.
                refused = path;
                return false;
            }
            return platform::RemoveFile(path);
        });
        EXPECT_EQ(turn, kFiles);  // every file was tried
        ASSERT_FALSE(refused.empty());
        EXPECT_EQ(ListFolder(top / "run"),
                  std::vector<std::string>{std::filesystem::path(refused).filename().string()});
    }
}

// However a run's cleaning goes wrong, what it leaves is a dead run's folder to the next sweep,
// which takes it away: the marker goes last, and stays while anything else does. The cleaning
// is cut short before each of its removals in turn (its program ended there), a file refuses
// to go, or the run writes a file while the folder is cleaned.
TEST(CleanRunFolderTest, WhatACleaningLeavesTheNextSweepTakesAway) {
    constexpr int kFiles = 3;
    struct TEnded {};
    const auto cutShortAt = [](int removal) {
        return [removal, turn = 0](const std::string& path) mutable -> bool {
            if (turn++ == removal) {
                throw TEnded{};
            }
            return platform::RemoveFile(path);
        };
    };
    std::vector<std::pair<std::string, TFileRemover>> cases;
    for (int removal = 0; removal <= kFiles; ++removal) {  // the marker's is the last
        cases.emplace_back("ended at removal " + std::to_string(removal), cutShortAt(removal));
    }
    cases.emplace_back("a file refused", [](const std::string& path) {
        return path.ends_with("file1") ? false : platform::RemoveFile(path);
    });
    cases.emplace_back("a file written meanwhile", [](const std::string& path) {
        if (path.ends_with("file0")) {
            test::WriteFile(std::filesystem::path(path).parent_path() / "late", "x");
        }
        return platform::RemoveFile(path);
    });
    for (const auto& [what, remover] : cases) {
        SCOPED_TRACE(what);
        TempFolder top;
        {
            const platform::TFile lock = CreateRunFolder(top / "111/");
            for (int i = 0; i < kFiles; ++i) {
                test::WriteFile(top / "111/file" + std::to_string(i), "x");
            }
            try {
                CleanRunFolder(top / "111/", remover);
            } catch (const TEnded&) {
            }
        }
        EXPECT_TRUE(std::filesystem::exists(top / "111/" + kRunMarkerName));
        RemoveDeadRunFolders(top.Path());
        EXPECT_EQ(ListFolder(top.Path()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace kelo

namespace kelo {
namespace {

TEST(CreateRunFolderTest, HoldsTheMarkersLockWhileTheRunLives) {
    TempFolder top;
    {
        const platform::TFile lock = CreateRunFolder(top / "1/");
        EXPECT_EQ(ListFolder(top / "1/"), std::vector<std::string>{kRunMarkerName});
        // Unlike a record lock, this one also turns away a second attempt from the same process,
        // so no child is needed.
        EXPECT_FALSE(platform::TFile::TryLock(top / "1/" + kRunMarkerName));
    }
    // The marker file outlives the lock; a free lock on a marker that is still there is what tells
    // a dead run.
    EXPECT_TRUE(platform::TFile::TryLock(top / "1/" + kRunMarkerName));
}

TEST(RemoveDeadRunFoldersTest, TakesAwayOnlyFoldersOfRunsThatAreGone) {
    TempFolder top;
    const auto runFolder = [&](const std::string& name) {
        // Returning the file hands the lock to the caller: a caller that ignores the result frees
        // it at the end of that statement.
        platform::TFile lock = CreateRunFolder(top / name + "/");
        test::WriteFile(top / name + "/mzrpak.pak", "pack");
        return lock;
    };
    runFolder("111");  // its lock goes at once: a run that was killed
    // Kept in a variable until the test ends, so this run counts as alive during the removal.
    const platform::TFile live = runFolder("222");
    std::filesystem::create_directory(top / "333");  // a run-folder name, but no marker
    test::WriteFile(top / "333/keep", "x");
    // Its marker is free, as with 111, so the name alone is what saves it.
    runFolder("dead-but-not-a-run-name");
    std::filesystem::create_directory(top / "444");  // the marker is a link to a dead run's
    // The lock behind this link is free, so a check that followed it would take 444 for a dead
    // run.
    ASSERT_EQ(
        ::symlink((top / "111/" + kRunMarkerName).c_str(), (top / "444/" + kRunMarkerName).c_str()),
        0);
    ASSERT_EQ(::symlink((top / "111").c_str(), (top / "555").c_str()), 0);  // a linked folder

    RemoveDeadRunFolders(top.Path());

    // Only 111 passes all the conditions: a name of digits, a real folder, a marker of its own and
    // a free lock.
    EXPECT_EQ(ListFolder(top.Path()),
              (std::vector<std::string>{"222", "333", "444", "555", "dead-but-not-a-run-name"}));
    EXPECT_EQ(ListFolder(top / "222"), (std::vector<std::string>{kRunMarkerName, "mzrpak.pak"}));
    EXPECT_EQ(ListFolder(top / "333"), std::vector<std::string>{"keep"});
    // The marker and the pack are both still there, so the folder was not partly emptied.
    EXPECT_EQ(ListFolder(top / "dead-but-not-a-run-name").size(), 2u);
}

}  // namespace
}  // namespace kelo
