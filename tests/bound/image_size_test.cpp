/*
 * Works on the stamp inside a player image: a mark of 16 bytes, the image's size in 8, then the
 * site address and the publisher's texts. Stamping writes the file's size into the one stamp it
 * finds, in place, and from then on that size tells where the image ends and an appended pack
 * begins. The tests build small files around ImageSizeStamp, write fields at the offsets that
 * SiteFieldOffset and TextsFieldOffset give, and read the file back.
 */
#include "bound/image_size.h"
#include "bound/site_address.h"

#include <gtest/gtest.h>

#include <optional>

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
    // The mark begins 7 bytes before 1 MiB, so reading in chunks of that size splits it, and a
    // search of single chunks would miss it. The 77 is not the real file size: reading gives back
    // what is recorded.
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

TEST(ImageSizeTest, MarksInThePayloadAreNoStamps) {
    // A pack may carry the mark's bytes in any of its files; appended after the image, they
    // are no second stamp. Within the image, or before the size is written, they are.
    const std::string head = std::string(1000, 'x');
    // The 4 is for "tail", so the image ends where the second mark starts, the closest a mark can
    // come and still be outside.
    const std::size_t image = head.size() + ImageSizeStamp(0).size() + 4;
    // The 1 is for "t". With secondMark + 5 recorded, the image ends 5 bytes into the second mark;
    // a mark that begins inside counts as a second stamp.
    const std::size_t secondMark = head.size() + ImageSizeStamp(0).size() + 1;
    const struct {
        const char* what;
        std::string file;
        std::optional<std::uint64_t> recorded;  ///< none: refused as carrying two stamps
    } cases[] = {
        {"a mark in the payload", head + ImageSizeStamp(image) + "tail" + ImageSizeStamp(0), image},
        {"a mark across the image's end",
         head + ImageSizeStamp(secondMark + 5) + "t" + ImageSizeStamp(0), std::nullopt},
        {"two marks before the size is written",
         head + ImageSizeStamp(0) + "tail" + ImageSizeStamp(0), std::nullopt},
        {"a payload larger than a read",
         head + ImageSizeStamp(image) + "tail" + std::string(3 << 20, 'p') + ImageSizeStamp(9),
         image},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(folder / "exe", c.file);
        const auto file = platform::TFile::Open(folder / "exe", platform::TFile::TMode::Read);
        if (c.recorded) {
            EXPECT_EQ(FindRecordedImageSize(file), c.recorded);
            EXPECT_EQ(ReadRecordedImageSize(folder / "exe"), *c.recorded);
            // 24 is 16 bytes of mark and 8 of size; the offset belongs to the image's own stamp,
            // not to the one in the payload.
            EXPECT_EQ(SiteFieldOffset(file), static_cast<std::int64_t>(head.size() + 24));
        } else {
            EXPECT_THROW(FindRecordedImageSize(file), Error);
        }
    }
}

TEST(SiteAddressTest, SitesAPlayerCanUse) {
    const struct {
        const char* address;
        bool taken;
    } cases[] = {
        {"https://games.example.com", true},
        {"http://127.0.0.1:47807", true},
        {"https://games.example.com/kelo/", true},
        {"http://[::1]:8080", true},
        {"https://xn--fiqs8s.example", true},
        {"HTTPS://games.example.com", false},  // the player appends paths to it as it stands
        {"https://games.example.com/a b", false},
        {"https://games.example.com\x7F", false},
        {"https://games.example.com/#top", false},
        {"https://games.example.com\\x", false},
        {"https://@games.example.com", false},
        {"https://games.example.com:99999", false},
        {"https://games.example.com:", false},
        {"https://games_example.com", false},
        {"http://[::1", false},
        {"https://\xE6\xB8\xB8\xE6\x88\x8F.example", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // No fault means the address is taken. A port of 99999 is over 65535 and an empty port is
        // refused too; a name outside ASCII has to come in its xn-- form.
        EXPECT_EQ(!SiteAddressFault(c.address), c.taken) << c.address;
    }
}

TEST(SiteAddressTest, TheStampKeepsTheSiteBesideTheImageSize) {
    TempFolder folder;
    const std::string exe = "head" + ImageSizeStamp(0) + "tail";
    WriteFile(folder / "exe", exe);
    const auto siteOf = [&] {
        return ReadRecordedSiteAddress(
            platform::TFile::Open(folder / "exe", platform::TFile::TMode::Read));
    };
    EXPECT_EQ(siteOf(), "");
    const std::string field = SiteField("https://games.example.com/");
    {
        auto file = platform::TFile::Open(folder / "exe", platform::TFile::TMode::Update);
        file.WriteAt(SiteFieldOffset(file), field.data(), field.size());
    }
    StampImageSize(folder / "exe");
    // The slash at the end is gone, and stamping the size afterwards has not touched the site.
    EXPECT_EQ(siteOf(), "https://games.example.com");
    EXPECT_EQ(ReadRecordedImageSize(folder / "exe"), exe.size());
    EXPECT_EQ(ReadFile(folder / "exe").size(), exe.size());
    EXPECT_THROW(SiteField("ftp://x"), Error);
    // A stamp cut short has no room for a site: nothing is written past it.
    WriteFile(folder / "short", "head" + ImageSizeStamp(0).substr(0, 30));
    // 30 bytes hold mark and size, 24 together, and 6 bytes of the site field.
    EXPECT_THROW(
        SiteFieldOffset(platform::TFile::Open(folder / "short", platform::TFile::TMode::Read)),
        Error);
}

// The publisher's texts lie beside the site, each recorded or not; a field bind did not write
// (a stamp edited by hand, an older player's code where the texts would be) records none.
TEST(PlayerTextsTest, TheStampKeepsThePublishersTextsOrNone) {
    TempFolder folder;
    WriteFile(folder / "exe", "head" + ImageSizeStamp(0) + "tail");
    const auto textsOf = [&] {
        return ReadRecordedPlayerTexts(
            platform::TFile::Open(folder / "exe", platform::TFile::TMode::Read));
    };
    const auto write = [&](const std::string& field, std::size_t from = 0) {
        auto file = platform::TFile::Open(folder / "exe", platform::TFile::TMode::Update);
        file.WriteAt(TextsFieldOffset(file) + static_cast<std::int64_t>(from), field.data(),
                     field.size());
    };
    EXPECT_EQ(textsOf(), TPlayerTexts{});
    const TPlayerTexts cases[] = {
        {"星星游戏", std::nullopt, std::nullopt},
        {std::nullopt, "", ""},
        {std::string(160, 'a').substr(0, 40), "状态", std::string(80, 'b')},
    };
    // The cases go over one another in the same file, so a longer text left from before must not
    // show through. A text recorded as empty has to come back as empty, not as none.
    for (const TPlayerTexts& texts : cases) {
        write(TextsField(texts));
        EXPECT_EQ(textsOf(), texts);
    }
    const std::string field = TextsField({"星星", "状态", "横幅"});
    write(field);
    write("\x09", 0);  // a bit bind never sets
    EXPECT_EQ(textsOf(), TPlayerTexts{});
    write(field);
    write("\n", 1);  // a title bind would have refused
    // One bad byte drops all three texts, not just the title it lies in.
    EXPECT_EQ(textsOf(), TPlayerTexts{});
    write(field);
    EXPECT_EQ(textsOf(), (TPlayerTexts{"星星", "状态", "横幅"}));
    EXPECT_EQ(ReadRecordedImageSize(folder / "exe"), 0u);  // nothing else of the stamp changed

    // An older stamp ends after the site: neither read nor written there.
    const std::string older =
        "head" + ImageSizeStamp(0).substr(0, 16 + 8 + kMaxSiteAddressLength + 1);
    // The bytes after the older stamp are 1, not 0, and there are enough of them for a whole texts
    // field, so neither zeros nor the end of the file can give the right answer by chance.
    WriteFile(folder / "older", older + std::string(ImageSizeStamp(0).size(), '\x01'));
    const auto file = platform::TFile::Open(folder / "older", platform::TFile::TMode::Read);
    EXPECT_EQ(ReadRecordedPlayerTexts(file), TPlayerTexts{});
    EXPECT_THROW(TextsFieldOffset(file), Error);
}

}  // namespace
}  // namespace kelo
