#include "bound/image_size.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using test::ImageSizeStamp;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

TEST(ImageSizeTest, StampRecordsTheFileSize) {
    TempFolder folder;
    const std::string exe = std::string(1000, 'x') + ImageSizeStamp(0) + std::string(5000, 'y');
    WriteFile(folder / "exe", exe);
    StampImageSize(folder / "exe");
    EXPECT_EQ(ReadRecordedImageSize(folder / "exe"), exe.size());
    EXPECT_EQ(ReadFile(folder / "exe"),
              std::string(1000, 'x') + ImageSizeStamp(exe.size()) + std::string(5000, 'y'));
}

TEST(ImageSizeTest, StampAcrossTheReadChunkBoundaryIsFound) {
    TempFolder folder;
    WriteFile(folder / "exe", std::string((1 << 20) - 7, 'x') + ImageSizeStamp(77) + "tail");
    EXPECT_EQ(ReadRecordedImageSize(folder / "exe"), 77u);
}

TEST(ImageSizeTest, NoStampOrTwoStampsAreRefused) {
    TempFolder folder;
    WriteFile(folder / "none", "no mark here");
    EXPECT_THROW(ReadRecordedImageSize(folder / "none"), Error);
    WriteFile(folder / "two", ImageSizeStamp(1) + "between" + ImageSizeStamp(2));
    EXPECT_THROW(StampImageSize(folder / "two"), Error);
}

}  // namespace
}  // namespace kelo
