/*
 * Unpacks small hand-built packs with ExtractAll into a temporary folder, then checks which files
 * are left or which kind of error was raised. Extract writes the pack bytes beside the destination
 * and unpacks them; ExtractFails wraps it for packs that must be refused and hands back the
 * message. A pack is its data, then a 6128-byte directory, then a 5-byte trailer. Slot 0's data
 * starts at offset 0, and a later slot's data starts at the position stored in the slot before it.
 * Slots are unpacked in order, so a fault in one leaves the files of the earlier slots in place.
 */
#include "pack/file_pack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>

#include "common/error.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using test::ListFolder;
using test::MakePack;
using test::MakeRawPack;
using test::RawSlot;
using test::ReadFile;
using test::TempFolder;
using test::WriteFile;
using Files = std::vector<std::string>;

// The pack lies beside the destination folder "out/", so that anything written outside the
// destination shows up in the top folder's listing.
class ExtractAllTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(top / "out"); }

    std::string PackPath() const { return top / "pack.pak"; }
    // The trailing slash matters: the tests build output paths by plain concatenation, as in
    // Dest() + "a".
    std::string Dest() const { return top / "out/"; }

    Files Extract(std::string_view packBytes) {
        WriteFile(PackPath(), packBytes);
        return TFilePack().ExtractAll(PackPath(), Dest());
    }
    // An error of another type is recorded as a failure instead of ending the test, and the empty
    // string returned then also fails a caller that searches the message for a slot number.
    template <typename ErrorType>
    std::string ExtractFails(std::string_view packBytes) {
        try {
            Extract(packBytes);
        } catch (const ErrorType& error) {
            return error.what();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "wrong kind of error: " << error.what();
            return {};
        }
        ADD_FAILURE() << "ExtractAll raised nothing";
        return {};
    }
    // The listing must match exactly, so this fits only tests that put nothing else of their own
    // into the top folder.
    void ExpectNothingOutsideDest() const {
        EXPECT_EQ(ListFolder(top.Path()), (Files{"out", "pack.pak"}));
    }

    TempFolder top;
};

TEST_F(ExtractAllTest, UnpacksEveryFileByteForByte) {
    const std::string movie(5000, '\x5a');
    const Files written = Extract(
        MakePack({{"filelist.txt", std::string(300, 'c')}, {"a.swf", movie}, {"empty", ""}}));
    // The returned names come in slot order, while the folder listing on the next line is in
    // alphabetical order.
    EXPECT_EQ(written, (Files{"filelist.txt", "a.swf", "empty"}));
    EXPECT_EQ(ListFolder(Dest()), (Files{"a.swf", "empty", "filelist.txt"}));
    EXPECT_EQ(ReadFile(Dest() + "filelist.txt"), std::string(300, 'c'));
    EXPECT_EQ(ReadFile(Dest() + "a.swf"), movie);
    EXPECT_EQ(ReadFile(Dest() + "empty"), "");
}

TEST_F(ExtractAllTest, PackWithGapsUnpacksLikeBackToBack) {
    // Data areas out of order with gaps: slot 0 at 0, slot 1 at 20, slot 2 at 8.
    const std::string data = "AAAA....CCC.........BBBBB...";
    // Each entry is name, next position, size. "a" takes 4 bytes at 0 and points to 20, "b" takes
    // 5 bytes there and points to 8, and "c" takes 3 bytes at 8. The 28 in the last slot leads
    // nowhere, as no slot follows.
    Extract(MakeRawPack(data, {{"a", 20, 4}, {"b", 8, 5}, {"c", 28, 3}}, 3));
    EXPECT_EQ(ReadFile(Dest() + "a"), "AAAA");
    EXPECT_EQ(ReadFile(Dest() + "b"), "BBBBB");
    EXPECT_EQ(ReadFile(Dest() + "c"), "CCC");
}

TEST_F(ExtractAllTest, NextPositionHoldingOwnStartShiftsLaterSlots) {
    // A writer that stored each entry's own start instead of the next one's.
    Extract(MakeRawPack("AAAABBB", {{"a", 0, 4}, {"b", 4, 3}}, 2));
    EXPECT_EQ(ReadFile(Dest() + "a"), "AAAA");
    // Slot 0's next position is 0, so "b" reads its 3 bytes from offset 0 and gets "AAA"; the
    // "BBB" at offset 4 is never reached.
    EXPECT_EQ(ReadFile(Dest() + "b"), "AAA");
}

TEST_F(ExtractAllTest, CountZeroOrBelowUnpacksNothing) {
    // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit an int,
    // and the list's elements must all have one type.
    for (const std::int32_t count : {0, -1, -2147483647 - 1}) {
        Extract(MakeRawPack("AAAA", {{"a", 4, 4}}, count));
        EXPECT_EQ(ListFolder(Dest()), Files{}) << count;
    }
}

// Both entries are unpacked in slot order, so the second replaces the file the first made.
TEST_F(ExtractAllTest, SameNameTwiceKeepsTheLaterContent) {
    Extract(MakePack({{"x", "first"}, {"x", "second"}}));
    EXPECT_EQ(ListFolder(Dest()), Files{"x"});
    EXPECT_EQ(ReadFile(Dest() + "x"), "second");
}

TEST_F(ExtractAllTest, WrongTrailerUnpacksNothingAndRaisesNothing) {
    const std::string good = MakePack({{"a", "1"}});
    std::vector<std::string> bad;
    for (std::size_t i = 0; i < 5; ++i) {
        std::string pack = good;
        // Flips the lowest bit of one trailer byte per round, so that a comparison skipping any of
        // the five would show: the first round turns "mzrpk" into "lzrpk".
        pack[pack.size() - 5 + i] ^= 0x01;
        bad.push_back(pack);
    }
    // The trailer is compared with case: the same letters in capitals do not count.
    bad.push_back(good.substr(0, good.size() - 5) + "MZRPK");
    bad.push_back(good.substr(0, good.size() - 5) + "Mzrpk");
    for (const std::string& pack : bad) {
        Extract(pack);
        EXPECT_EQ(ListFolder(Dest()), Files{}) << pack.substr(pack.size() - 5);
        // The pack is closed again at once: it can be replaced and removed.
        EXPECT_TRUE(std::filesystem::remove(PackPath()));
    }
}

// Unlike a wrong trailer, which is passed over silently, a file too small for directory and
// trailer raises an error, even when it ends in a correct trailer. The last case has 6132 bytes,
// one fewer than the 6133 needed.
TEST_F(ExtractAllTest, TooShortPacksAreReadErrors) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty file", ""},
        {"four bytes", "mzrp"},
        {"trailer alone", "mzrpk"},
        {"directory one byte short", std::string(6127, '\0') + "mzrpk"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExtractFails<ReadError>(c.bytes);
        EXPECT_EQ(ListFolder(Dest()), Files{});
    }
}

TEST_F(ExtractAllTest, MissingPackIsAnOpenError) {
    // Calls ExtractAll directly, since Extract would first write a pack to unpack.
    EXPECT_THROW(TFilePack().ExtractAll(top / "none.pak", Dest()), OpenError);
}

TEST_F(ExtractAllTest, ReadErrorOnSlot3Of5KeepsSlots0To2) {
    // Slot 3 claims more bytes than the whole pack holds.
    const std::string data = "0000111122223333";
    const std::string message = ExtractFails<ReadError>(MakeRawPack(
        data, {{"s0", 4, 4}, {"s1", 8, 4}, {"s2", 12, 4}, {"s3", 16, 100000}, {"s4", 20, 4}}, 5));
    EXPECT_NE(message.find("slot 3"), std::string::npos) << message;
    // Slot 3 would start at 12 and run far past the end. No partial "s3" may remain, and "s4" is
    // not tried although its own fields are no worse than those of the first slots.
    EXPECT_EQ(ListFolder(Dest()), (Files{"s0", "s1", "s2"}));
    ExpectNothingOutsideDest();
}

TEST_F(ExtractAllTest, DataMayRunIntoTheDirectoryButNotPastTheEnd) {
    // 6133 bytes of directory and trailer follow the 4 data bytes: the slot may cover them all.
    Extract(MakeRawPack("ABCD", {{"all", 0, 4 + 6133}}, 1));
    EXPECT_EQ(ReadFile(Dest() + "all").size(), 4u + 6133u);
    // The limit is the end of the file, not the end of the data: 6137 bytes from offset 0 are the
    // whole pack, and a size of 6138 is refused.
    ExtractFails<ReadError>(MakeRawPack("ABCD", {{"more", 0, 4 + 6133 + 1}}, 1));
}

TEST_F(ExtractAllTest, EmptyEntryAtAnyPositionMakesAnEmptyFile) {
    // A zero-size entry reads nothing, wherever the slot before pointed.
    Extract(MakeRawPack("AB", {{"a", 2000000000, 2}, {"z", 0, 0}}, 2));
    EXPECT_EQ(ReadFile(Dest() + "z"), "");
}

TEST_F(ExtractAllTest, BrokenDirectoryFieldsAreReadErrorsNamingSlotAndField) {
    auto withNameLength = [](std::uint8_t length) {
        // The directory starts 6133 bytes before the end and a slot takes 120 bytes, its name
        // length first, so 120 bytes in is the length byte of slot 1.
        std::string pack = MakeRawPack("AB", {{"a", 1, 1}, {"b", 2, 1}}, 2);
        pack[pack.size() - 6133 + 120] = static_cast<char>(length);  // slot 1's length byte
        return pack;
    };
    const struct {
        const char* what;
        std::string pack;
        const char* mentions;
    } cases[] = {
        {"Count above 51", MakeRawPack("A", {{"a", 1, 1}}, 52), "Count"},
        {"name length above 103", withNameLength(104), "slot 1: FileName"},
        {"name length 255", withNameLength(255), "slot 1: FileName"},
        {"negative Size", MakeRawPack("AB", {{"a", 1, 1}, {"b", 2, -1}}, 2), "slot 1: Size"},
        {"negative NextPosition", MakeRawPack("AB", {{"a", 1, 1}, {"b", -5, 1}}, 2),
         "slot 1: NextPosition"},
        {"data past the end", MakeRawPack("AB", {{"a", 1, 1}, {"b", 2, 1 << 20}}, 2), "slot 1"},
        {"huge Size", MakeRawPack("AB", {{"a", 1, 1}, {"b", 2, INT64_MAX}}, 2), "slot 1"},
        {"next slot starting past the end",
         MakeRawPack("AB", {{"a", 2147483647, 1}, {"b", 0, 1}}, 2), "slot 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Dest());
        std::filesystem::create_directory(Dest());
        const std::string message = ExtractFails<ReadError>(c.pack);
        EXPECT_NE(message.find(c.mentions), std::string::npos) << message;
        // Count is checked before any slot is unpacked, so that case leaves the folder empty.
        // Faults in slot 1 are met only after slot 0's file has been written.
        const bool slot0Stands = std::string_view(c.mentions).starts_with("slot 1");
        EXPECT_EQ(ListFolder(Dest()), slot0Stands ? Files{"a"} : Files{});
        ExpectNothingOutsideDest();
    }
}

TEST_F(ExtractAllTest, NamesThatAreNotOnePlainFileAreCreateErrors) {
    const std::string names[] = {
        "", ".", "..", "../up", "sub/x", "..\\up", std::string("a\0b", 3), "C:x", "/abs"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::filesystem::remove_all(Dest());
        std::filesystem::create_directory(Dest());
        const std::string message =
            ExtractFails<CreateError>(MakeRawPack("AB", {{"first", 1, 1}, {name, 2, 1}}, 2));
        EXPECT_NE(message.find("slot 1"), std::string::npos) << message;
        EXPECT_EQ(ListFolder(Dest()), Files{"first"});
        ExpectNothingOutsideDest();
    }
}

TEST_F(ExtractAllTest, GbkCharacterWithBackslashOrBarTrailByteIsOneName) {
    // 0x95 0x5C and 0xB1 0x7C are single GBK characters, not a separator.
    const std::string names[] = {"\x95\x5c.swf", "\xb1\x7c.jpg", "\xd3\xce\xcf\xb7.swf"};
    for (const std::string& name : names) {
        Extract(MakePack({{name, "data"}}));
        EXPECT_EQ(ReadFile(Dest() + name), "data");
    }
    // A lead byte whose follower is not a trail byte does not hide a separator.
    ExtractFails<CreateError>(MakeRawPack("A", {{"\x95/x", 1, 1}}, 1));
    ExpectNothingOutsideDest();
}

TEST_F(ExtractAllTest, NeverWritesThroughASymbolicLink) {
    WriteFile(top / "victim", "precious");
    ASSERT_EQ(::symlink((top / "victim").c_str(), (Dest() + "game.swf").c_str()), 0);
    const std::string message =
        ExtractFails<CreateError>(MakeRawPack("AB", {{"first", 1, 1}, {"game.swf", 2, 1}}, 2));
    EXPECT_NE(message.find("slot 1"), std::string::npos) << message;
    // Raising the error is not enough: the link's target must also not have been emptied or
    // written before the refusal.
    EXPECT_EQ(ReadFile(top / "victim"), "precious");
}

TEST_F(ExtractAllTest, ReplacesAnExistingFileOfThatName) {
    WriteFile(Dest() + "a", "old content, longer");
    Extract(MakePack({{"a", "new"}}));
    // The old text is longer than the new, so a file overwritten in place without being cut would
    // keep a tail and fail here.
    EXPECT_EQ(ReadFile(Dest() + "a"), "new");
}

TEST_F(ExtractAllTest, AnEntryNamedLikeThePackCannotOverwriteIt) {
    // As in the run folder: the pack lies in the destination under its own name.
    const std::string pack = MakePack({{"a", "1"}, {"mzrpak.pak", "evil"}, {"b", "2"}});
    WriteFile(Dest() + "mzrpak.pak", pack);
    // The pack is still being read when slot 1 names it, so replacing it would destroy the source
    // of the remaining slots. "a" is already out by then, and "b" is not reached.
    EXPECT_THROW(TFilePack().ExtractAll(Dest() + "mzrpak.pak", Dest()), CreateError);
    EXPECT_EQ(ReadFile(Dest() + "mzrpak.pak"), pack);
    EXPECT_EQ(ListFolder(Dest()), (Files{"a", "mzrpak.pak"}));
}

TEST_F(ExtractAllTest, UncreatableOutputIsACreateError) {
    std::filesystem::create_directory(Dest() + "taken");
    const std::string message = ExtractFails<CreateError>(MakePack({{"a", "1"}, {"taken", "2"}}));
    EXPECT_NE(message.find("slot 1"), std::string::npos) << message;
    // The folder at the name is left standing, and the file of slot 0 stays beside it.
    EXPECT_EQ(ListFolder(Dest()), (Files{"a", "taken"}));
}

// Start-up tells a full disk from the system's code, however deep in the unpacking it was met.
TEST_F(ExtractAllTest, CreateFailuresKeepTheSystemsCode) {
    const struct {
        const char* what;
        std::function<int(const std::string&)> makeObstacle;  // 0 when made
        int code;
    } cases[] = {
        {"a folder stands at the name",
         [](const std::string& path) { return ::mkdir(path.c_str(), 0700); }, EISDIR},
        {"a symbolic link stands at the name",
         [this](const std::string& path) {
             // The target does not exist, so an open that followed the link would create it
             // outside the destination instead of failing with ELOOP.
             return ::symlink((top / "elsewhere").c_str(), path.c_str());
         },
         ELOOP},
        // A device that takes no byte, as a full disk does; only root may make one.
        {"the disk is full",
         [](const std::string& path) {
             return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 7));
         },
         ENOSPC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Dest());
        std::filesystem::create_directory(Dest());
        // The obstacle stands at the second entry's name, so the failure comes after one file has
        // been unpacked. A case whose obstacle cannot be made, such as the device without root, is
        // reported and skipped, not failed.
        if (c.makeObstacle(Dest() + "b") != 0) {
            std::cout << "not tried: " << c.what << ": " << std::strerror(errno) << '\n';
            continue;
        }
        try {
            Extract(MakePack({{"a", "1"}, {"b", "2"}}));
            ADD_FAILURE() << "unpacked";
        } catch (const CreateError& error) {
            // SystemCode must carry the errno value of the failed call unchanged; the type of the
            // error alone would not tell these cases apart.
            EXPECT_EQ(error.SystemCode(), c.code) << error.what();
        }
    }
}

}  // namespace
}  // namespace kelo
