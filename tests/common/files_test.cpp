#include "common/files.h"

#include <gtest/gtest.h>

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
    const std::string bytes("a\0b\r\n\xff\xfe|@IY@\r\n", 14);
    test::WriteFile(folder / "filelist.txt", bytes);
    EXPECT_EQ(ReadTextFile(folder / "filelist.txt"), bytes);
    test::WriteFile(folder / "empty", "");
    EXPECT_EQ(ReadTextFile(folder / "empty"), "");
    EXPECT_THROW(ReadTextFile(folder / "missing.txt"), OpenError);
}

}  // namespace
}  // namespace kelo
