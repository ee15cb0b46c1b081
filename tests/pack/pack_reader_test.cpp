#include "pack/pack_reader.h"

#include <gtest/gtest.h>

namespace kelo {
namespace {

// Unpacking writes each entry over the one of its name before it: the entry a name leaves is
// the last one, which is what kelo-pack reads for the catalogue and the pictures.
TEST(FindEntryTest, TheLastEntryOfANameIsTheOneUnpackingLeaves) {
    TPackContents contents;
    contents.entries = {{0, "filelist.txt", 100, 10},
                        {1, "a.swf", 110, 20},
                        {2, "filelist.txt", 130, 30},
                        {3, "A.SWF", 160, 40},
                        {4, "\xD3\xCE.swf", 200, 50}};
    const struct {
        std::string name;
        int slot;  ///< -1: none
    } cases[] = {
        {"filelist.txt", 2}, {"a.swf", 1}, {"A.SWF", 3},   {"\xD3\xCE.swf", 4},
        {"b.swf", -1},       {"", -1},     {"a.swf ", -1}, {"filelist", -1},
    };
    for (const auto& c : cases) {
        const TPackEntry* entry = FindEntry(contents, c.name);
        if (c.slot < 0) {
            EXPECT_EQ(entry, nullptr) << c.name;
        } else {
            ASSERT_NE(entry, nullptr) << c.name;
            EXPECT_EQ(entry->slot, c.slot) << c.name;
        }
    }
    EXPECT_EQ(FindEntry(TPackContents{}, "filelist.txt"), nullptr);
}

}  // namespace
}  // namespace kelo
