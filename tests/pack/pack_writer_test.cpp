/*
 * Compares packs on disk, byte for byte, with images laid out by hand, and checks that the writer
 * refuses names and counts the directory has no room for. A pack is the data of its entries, a
 * 6128-byte directory and a five-byte trailer. Finish has to run before the file is read back.
 */
#include "pack/pack_writer.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Overwrites bytes in place, lowest first, so the string must already reach at + width: 300 in 4
// bytes becomes 2C 01 00 00.
void PutLE(std::string& bytes, std::size_t at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
    }
}

// A catalogue of 300 bytes and a 5000-byte movie a.swf, laid out by hand.
TEST(PackWriterTest, WritesTheTwoFilePackByteForByte) {
    const std::string catalogue(300, 'c');
    const std::string movie(5000, 'm');
    std::string expected = catalogue + movie + std::string(6128, '\0') + "mzrpk";
    ASSERT_EQ(expected.size(), 11433u);
    expected[5300] = 12;
    expected.replace(5301, 12, "filelist.txt");
    PutLE(expected, 5300 + 104, 300, 4);
    PutLE(expected, 5300 + 112, 300, 8);
    expected[5420] = 5;
    expected.replace(5421, 5, "a.swf");
    // This field holds where the entry's data ends, not where it starts: 300 + 5000 = 5300.
    PutLE(expected, 5420 + 104, 5300, 4);
    PutLE(expected, 5420 + 112, 5000, 8);
    // The count follows 51 records of 120 bytes: 51 * 120 = 6120.
    PutLE(expected, 5300 + 6120, 2, 4);

    TempFolder folder;
    WriteFile(folder / "movie", movie);
    TPackWriter writer(folder / "pack");
    writer.AddBytes("filelist.txt", catalogue);
    writer.AddFile("a.swf", folder / "movie");
    writer.Finish();
    EXPECT_EQ(ReadFile(folder / "pack"), expected);
}

TEST(PackWriterTest, EmptyPackIsDirectoryAndTrailer) {
    TempFolder folder;
    TPackWriter(folder / "pack").Finish();
    EXPECT_EQ(ReadFile(folder / "pack"), std::string(6128, '\0') + "mzrpk");
}

TEST(PackWriterTest, RefusesWhatThePlayerCouldNotUnpack) {
    // A length byte and the name share a record's first 104 bytes, so 103 characters fit and 104
    // do not.
    const std::string badNames[] = {"", "..", "a/b", "a\\b", std::string(104, 'n')};
    for (const std::string& name : badNames) {
        TempFolder folder;
        TPackWriter writer(folder / "pack");
        EXPECT_THROW(writer.AddBytes(name, "x"), Error) << name;
        EXPECT_EQ(writer.EntryCount(), 0);
    }
    TempFolder folder;
    TPackWriter writer(folder / "pack");
    writer.AddBytes(std::string(103, 'n'), "longest name");
    for (int i = 1; i < 51; ++i) {
        writer.AddBytes("f" + std::to_string(i), "");
    }
    EXPECT_THROW(writer.AddBytes("f51", ""), Error);
    EXPECT_EQ(writer.EntryCount(), 51);
}

}  // namespace
}  // namespace kelo
