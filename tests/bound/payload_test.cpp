#include "bound/payload.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/error.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

TEST(CopyPayloadTest, CopiesEveryByteAfterTheImage) {
    TempFolder folder;
    const std::string image(943616, 'I');
    for (const std::size_t payloadSize : {std::size_t{0}, std::size_t{1}, std::size_t{3 << 20}}) {
        std::string payload(payloadSize, '\0');
        for (std::size_t i = 0; i < payloadSize; ++i) {
            payload[i] = static_cast<char>(i * 131 + 7);
        }
        WriteFile(folder / "exe", image + payload);
        CopyPayload(folder / "exe", image.size(), folder / "mzrpak.pak");
        EXPECT_EQ(ReadFile(folder / "mzrpak.pak"), payload) << payloadSize;
    }
}

TEST(CopyPayloadTest, ReplacesAnOlderPackFile) {
    TempFolder folder;
    WriteFile(folder / "exe", "imagePAY");
    WriteFile(folder / "mzrpak.pak", "a much longer older pack");
    CopyPayload(folder / "exe", 5, folder / "mzrpak.pak");
    EXPECT_EQ(ReadFile(folder / "mzrpak.pak"), "PAY");
}

TEST(CopyPayloadTest, ExecutableShorterThanItsImageLeavesNoPack) {
    TempFolder folder;
    WriteFile(folder / "exe", "tiny");
    EXPECT_THROW(CopyPayload(folder / "exe", 943616, folder / "mzrpak.pak"), ReadError);
    EXPECT_FALSE(std::filesystem::exists(folder / "mzrpak.pak"));
    EXPECT_THROW(CopyPayload(folder / "missing", 0, folder / "mzrpak.pak"), OpenError);
    EXPECT_FALSE(std::filesystem::exists(folder / "mzrpak.pak"));
}

TEST(CopyPayloadTest, UnwritablePackIsACreateError) {
    TempFolder folder;
    WriteFile(folder / "exe", "imagePAY");
    EXPECT_THROW(CopyPayload(folder / "exe", 5, folder / "no/such/folder/mzrpak.pak"), CreateError);
}

}  // namespace
}  // namespace kelo
