/*
 * Takes a run folder through its life: a name is put together from date, time and a number, TMPDIR
 * decides where it goes, creation must make a new directory, and cleaning empties and removes it.
 * The tests that touch the disk work inside a TempFolder of their own, while the TMPDIR test
 * changes the environment of the whole process and puts it back before it returns.
 */
#include "app/run_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "common/error.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using test::ListFolder;
using test::TempFolder;

TEST(RunFolderNameTest, JoinsTheDigitsWithoutLeadingZeros) {
    // 5 July, 09:03:04.056, r = 321.
    EXPECT_EQ(FormatRunFolderName({2026, 7, 5, 9, 3, 4, 56}, 321),
              "202675934"
              "56"
              "321");
    EXPECT_EQ(FormatRunFolderName({2026, 12, 31, 23, 59, 59, 999}, 9998),
              "20261231235959"
              "999"
              "9998");
    // A zero still gives a digit: 2026, 1, 1, 0, 0, 0 become "202611000", then 0 milliseconds and
    // number 0 add "00", 11 digits in all.
    EXPECT_EQ(FormatRunFolderName({2026, 1, 1, 0, 0, 0, 0}, 0),
              "202611000"
              "00");
}

TEST(RunFolderNameTest, FreshNamesAreDigitsAndDiffer) {
    const std::string first = MakeRunFolderName();
    // 11 is the length with one digit for each part after a four-digit year; 21 is 14 digits down
    // to the second, 3 of milliseconds and a 4-digit number.
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9]{11,21}"))) << first;
    bool differs = false;
    for (int i = 0; i < 20 && !differs; ++i) {
        differs = MakeRunFolderName() != first;
    }
    EXPECT_TRUE(differs);
}

TEST(GetTempDirTest, UsesTheSystemTempFolderEndingInASeparator) {
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, since setenv may overwrite or free what getenv pointed to.
    const std::string restore = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(GetTempDir("/exe/"), "/some/where/");
    ::setenv("TMPDIR", "/else/", 1);
    EXPECT_EQ(GetTempDir("/exe/"), "/else/");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(GetTempDir("/exe/"), "/tmp/");
    if (saved != nullptr) {
        ::setenv("TMPDIR", restore.c_str(), 1);
    }
}

TEST(FolderOfTest, KeepsEverythingUpToTheLastSeparator) {
    EXPECT_EQ(FolderOf("/opt/kelo/kelo"), "/opt/kelo/");
    EXPECT_EQ(FolderOf("kelo"), "");
}

TEST(CreateRunFolderTest, CreatesAPrivateFolder) {
    TempFolder top;
    CreateRunFolder(top / "run/");
    struct stat info {};
    // lstat does not follow a link, so this proves that the name itself is a directory.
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
    for (const char* name : {"dir/", "file/", "link/", "dangling/", "missing/parent/"}) {
        try {
            CreateRunFolder(top / name);
            ADD_FAILURE() << name << " was created";
        } catch (const CreateError& error) {
            EXPECT_NE(error.SystemCode(), 0) << name;
            EXPECT_NE(std::string(error.what()).find("error " + std::to_string(error.SystemCode())),
                      std::string::npos)
                << error.what();
        }
    }
    // Nothing was made through either link: the folder behind "link" is still empty and "dangling"
    // did not bring "nowhere" into being.
    EXPECT_EQ(test::ListFolder(top / "target"), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(top / "nowhere"));
}

TEST(CleanRunFolderTest, DeletesFilesThenTheFolder) {
    TempFolder top;
    CreateRunFolder(top / "run/");
    test::WriteFile(top / "run/a", "1");
    test::WriteFile(top / "run/.hidden", "2");
    CleanRunFolder(top / "run/");
    EXPECT_FALSE(std::filesystem::exists(top / "run"));
}

TEST(CleanRunFolderTest, LeavesSubfoldersAndWhatLinksPointTo) {
    TempFolder top;
    CreateRunFolder(top / "run/");
    std::filesystem::create_directory(top / "run/sub");
    test::WriteFile(top / "run/sub/kept", "1");
    test::WriteFile(top / "outside", "2");
    ASSERT_EQ(::symlink((top / "outside").c_str(), (top / "run/link").c_str()), 0);
    test::WriteFile(top / "run/gone", "3");
    // The link itself and "gone" are deleted, but "sub" is not entered, and a folder that still
    // holds an entry cannot be removed, so the run folder stays too.
    CleanRunFolder(top / "run/");
    EXPECT_EQ(ListFolder(top / "run"), std::vector<std::string>{"sub"});
    EXPECT_EQ(test::ReadFile(top / "outside"), "2");
    CleanRunFolder(top / "no-such-folder/");  // nothing to do, nothing raised
}

}  // namespace
}  // namespace kelo
