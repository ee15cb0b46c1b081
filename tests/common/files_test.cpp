/*
 * Checks path splitting on plain strings, and whole-file reading and output replacement on real
 * files in a temporary folder. The output test first lays out the kinds of entry an output path
 * may meet, then takes the table's names through either open, write and commit or a refusal. Its
 * closing look at the folder depends on those earlier steps: a leftover temporary file or a
 * changed link target would show there.
 */
#include "common/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

TEST(FolderOfTest, KeepsEverythingUpToTheLastSeparator) {
    EXPECT_EQ(FolderOf("/opt/kelo/kelo"), "/opt/kelo/");
    EXPECT_EQ(FolderOf("kelo"), "");
}

TEST(ReadTextFileTest, ReturnsEveryByteUnconverted) {
    test::TempFolder folder;
    // The length is passed because the literal holds a zero byte; without it the string would end
    // after "a" and the test would cover one byte instead of 14.
    const std::string bytes("a\0b\r\n\xff\xfe|@IY@\r\n", 14);
    test::WriteFile(folder / "filelist.txt", bytes);
    EXPECT_EQ(ReadTextFile(folder / "filelist.txt"), bytes);
    test::WriteFile(folder / "empty", "");
    EXPECT_EQ(ReadTextFile(folder / "empty"), "");
    EXPECT_THROW(ReadTextFile(folder / "missing.txt"), OpenError);
}

// Only nothing, a regular file or a link to one gives way to an output, the link itself and not
// what it leads to; anything else is refused before a file is made, and stays.
TEST(TOutputFileTest, ReplacesOnlyARegularFileOrALinkToOne) {
    test::TempFolder folder;
    test::WriteFile(folder / "file", "old");
    test::WriteFile(folder / "target", "kept");
    ASSERT_EQ(::symlink((folder / "target").c_str(), (folder / "link").c_str()), 0);
    // Replacing "nowhere" must not create "gone", which is why the final listing lacks that name.
    ASSERT_EQ(::symlink((folder / "gone").c_str(), (folder / "nowhere").c_str()), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink((folder / "fifo").c_str(), (folder / "fifo-link").c_str()), 0);
    ASSERT_EQ(::mkdir((folder / "folder").c_str(), 0700), 0);
    const struct {
        const char* name;
        const char* refusal;  // none: replaced
    } cases[] = {
        {"new", nullptr},
        {"file", nullptr},
        {"link", nullptr},
        {"nowhere", nullptr},
        {"fifo", "it is a FIFO"},
        {"fifo-link", "it is a symbolic link to a FIFO"},
        {"folder", "it is a folder"},
    };
    for (const auto& c : cases) {
        const std::string path = folder / c.name;
        if (c.refusal == nullptr) {
            TOutputFile output(path);
            output.Handle().Write("new", 3);
            output.Commit();
            EXPECT_EQ(test::ReadFile(path), "new") << c.name;
            // Both ids agree only if the path itself is now the file; writing through the link
            // would pass the content check above but leave them different.
            EXPECT_EQ(platform::IdOfPath(path), platform::IdOfTarget(path)) << c.name << ": a link";
            continue;
        }
        try {
            TOutputFile output(path);
            ADD_FAILURE() << c.name << ": taken as an output";
        } catch (const CreateError& error) {
            EXPECT_NE(std::string(error.what()).find("'" + path + "': " + c.refusal),
                      std::string::npos)
                << c.name << ": " << error.what();
        }
    }
    EXPECT_EQ(test::ReadFile(folder / "target"), "kept");
    EXPECT_EQ(test::ListFolder(folder.Path()),
              (std::vector<std::string>{"fifo", "fifo-link", "file", "folder", "link", "new",
                                        "nowhere", "target"}));
    EXPECT_EQ(platform::KindOfTarget(folder / "fifo"), platform::TFileKind::Fifo);
}

}  // namespace
}  // namespace kelo
