/*
 * Checks what happens to a program file with a pack appended: copying the pack out, and telling
 * such a file from a bare pack. CopyPayload is told the image size and writes what follows it to a
 * separate file. OpenPack gets only the path and works out from the bytes where the pack starts,
 * or throws. The tests build their files from strings in a TempFolder of their own.
 */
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
            // 131 is odd, so the low byte takes all 256 values before it repeats: 7, 138, 13 and
            // so on. Zero and line-feed bytes are among them, so a copy made as text could not
            // pass unnoticed.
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
    // 5 is the length of "image". The old pack is longer than "PAY", so its tail would remain if
    // the file were overwritten without being emptied first.
    CopyPayload(folder / "exe", 5, folder / "mzrpak.pak");
    EXPECT_EQ(ReadFile(folder / "mzrpak.pak"), "PAY");
}

TEST(CopyPayloadTest, ExecutableShorterThanItsImageLeavesNoPack) {
    TempFolder folder;
    WriteFile(folder / "exe", "tiny");
    EXPECT_THROW(CopyPayload(folder / "exe", 943616, folder / "mzrpak.pak"), ReadError);
    EXPECT_FALSE(std::filesystem::exists(folder / "mzrpak.pak"));
    // With an image size of 0 the source cannot be too short, so this error has to come from
    // opening it.
    EXPECT_THROW(CopyPayload(folder / "missing", 0, folder / "mzrpak.pak"), OpenError);
    EXPECT_FALSE(std::filesystem::exists(folder / "mzrpak.pak"));
}

TEST(CopyPayloadTest, UnwritablePackIsACreateError) {
    TempFolder folder;
    WriteFile(folder / "exe", "imagePAY");
    EXPECT_THROW(CopyPayload(folder / "exe", 5, folder / "no/such/folder/mzrpak.pak"), CreateError);
}

// A player image as the build leaves it, recording `recorded` as its size (by default its own).
std::string PlayerImage(std::int64_t recorded = -1) {
    const std::string head =
        "\x7F"
        "ELF player ";
    // The stamp is measured with 0 before the real size is known, which works only if a stamp is
    // equally long for both numbers. The 4 stands for "rest".
    const std::size_t size = head.size() + test::ImageSizeStamp(0).size() + 4;
    return head + test::ImageSizeStamp(recorded < 0 ? size : static_cast<std::uint64_t>(recorded)) +
           "rest";
}

TEST(OpenPackTest, TellsABoundPlayersPayloadFromAPack) {
    TempFolder folder;
    const std::string pack = test::MakePack({{"a", "1"}});
    const std::string programLike = test::MakePack({{"a",
                                                     "\x7F"
                                                     "ELF, but a pack"}});
    const std::string image = PlayerImage();
    const struct {
        const char* what;
        std::string bytes;
        bool bound;
        std::int64_t offset;  // where the pack starts
        const char* refusal;  // nullptr: opens
    } cases[] = {
        {"a pack", pack, false, 0, nullptr},
        {"a pack that begins like a program", programLike, false, 0, nullptr},
        {"a bound player", image + pack, true, static_cast<std::int64_t>(image.size()), nullptr},
        {"a program that is no player",
         "\x7F"
         "ELF program",
         false, 0, "is a program but no Kelo player"},
        {"a player without a pack", image, false, 0, "is a Kelo player that carries no pack"},
        {"a player shorter than its image", PlayerImage(1 << 20), false, 0,
         "shorter than the player image it records"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(folder / "file", c.bytes);
        try {
            const TOpenedPack opened = OpenPack(folder / "file");
            EXPECT_EQ(c.refusal, nullptr);
            EXPECT_EQ(opened.bound, c.bound);
            EXPECT_EQ(opened.where.offset, c.offset);
            EXPECT_EQ(opened.where.size, static_cast<std::int64_t>(c.bytes.size()) - c.offset);
        } catch (const Error& error) {
            // An unexpected refusal has to end the test here, because the search below must not be
            // given a null pointer.
            ASSERT_NE(c.refusal, nullptr) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace kelo
