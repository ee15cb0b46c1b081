#include "saves/save_store.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <thread>

#include "common/platform.h"
#include "tests/support/test_files.h"

namespace kelo::saves {
namespace {

using test::TempFolder;

const std::string kGame(32, 'a');
const std::string kOtherGame = "0123456789abcdef0123456789abcdef";

TEST(SaveFormat, EntriesOfAnyBytesComeBackAsTheyWere) {
    const TSaves saves{{"app/game/x/snake.swf/best", "AAEC"},
                       {std::string("key\0with\nodd bytes", 18), std::string("v\n1 2\0", 6)},
                       {"empty", ""}};
    EXPECT_EQ(DecodeSaves(EncodeSaves(saves), "f"), saves);
    EXPECT_EQ(DecodeSaves(EncodeSaves({}), "f"), TSaves{});
}

TEST(SaveFormat, DamagedFilesAreRefused) {
    const std::string good = EncodeSaves({{"key", "value"}});
    for (const std::string& bytes : {
             std::string(),                         // empty
             std::string("not saves at all"),       // no mark
             good.substr(0, good.size() - 1),       // cut in the last entry
             good.substr(0, good.size() - 4),       // cut in a value
             good + "3 1\nab",                      // an entry longer than what is left
             good + "99999999999999999999 1\nx\n",  // a length out of range
             good + "-1 1\nx\n",                    // a negative length
         }) {
        EXPECT_THROW(DecodeSaves(bytes, "f"), ReadError) << bytes;
    }
}

class SaveStoreTest : public ::testing::Test {
  protected:
    TempFolder folder;
    TSaveStore store{folder.Path()};
};

TEST_F(SaveStoreTest, EachGameKeepsItsOwnSavesInAFolderOfItsOwn) {
    EXPECT_EQ(store.Load(kGame), TSaves{});
    store.Put(kGame, "score", "10");
    store.Put(kGame, "level", "3");
    store.Put(kOtherGame, "score", "99");
    store.Put(kGame, "score", "12");
    store.Remove(kGame, "level");
    store.Remove(kGame, "never saved");

    EXPECT_EQ(TSaveStore(folder.Path()).Load(kGame), (TSaves{{"score", "12"}}));
    EXPECT_EQ(store.Load(kOtherGame), (TSaves{{"score", "99"}}));
    EXPECT_EQ(test::ListFolder(folder.Path()), (std::vector<std::string>{kOtherGame, kGame}));
    EXPECT_EQ(test::ListFolder(folder / kGame), std::vector<std::string>{"saves"});
    struct stat info {};
    ASSERT_EQ(::stat((folder / kGame).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(SaveStoreTest, OnlyGameKeysBecomeFolders) {
    for (const std::string& game : {std::string(), std::string(".."), std::string("../") + kGame,
                                    std::string(32, 'A'), std::string(31, 'a'), kGame + "/x"}) {
        EXPECT_THROW(store.Put(game, "k", "v"), Error) << game;
        EXPECT_THROW(store.Load(game), Error) << game;
    }
    EXPECT_TRUE(test::ListFolder(folder.Path()).empty());
}

TEST_F(SaveStoreTest, AGameThatFillsItsQuotaKeepsWhatItHadAndLeavesOtherGamesAlone) {
    store.Put(kGame, "small", "1");
    const std::string half(kGameQuotaBytes / 2, 'x');
    store.Put(kGame, "a", half);
    EXPECT_THROW(store.Put(kGame, "b", half), QuotaError);
    EXPECT_EQ(store.Load(kGame), (TSaves{{"small", "1"}, {"a", half}}));
    // Replacing a value counts the new one only, and the quota is exact.
    store.Put(kGame, "a", std::string(kGameQuotaBytes - 6 - 1, 'y'));
    EXPECT_THROW(store.Put(kGame, "a", std::string(kGameQuotaBytes - 6, 'y')), QuotaError);
    store.Put(kOtherGame, "b", half);
    EXPECT_EQ(store.Load(kOtherGame).at("b"), half);
}

// A batch is made in order, in one writing; a change past the quota is refused alone, and the
// room it would have taken is there for the changes after it.
TEST_F(SaveStoreTest, ABatchIsMadeInOrderAndRefusesOnlyTheChangesPastTheQuota) {
    store.Put(kGame, "old", "1");
    store.Put(kGame, "gone", "2");
    const std::string half(kGameQuotaBytes / 2, 'h');
    const std::vector<TSaveChange> changes{
        {"score", "10"},
        {"score", "11"},                               // the later value wins
        {"gone", "", true},                            // removed
        {"never", "", true},                           // removed, never saved: nothing
        {"a", half},                                   // fits
        {"b", half},                                   // past the quota: refused
        {"old", "", true},                             // frees a little room
        {"c", std::string(kGameQuotaBytes / 4, 'c')},  // fits once "b" was refused
        {"a", "small"},                                // replaces, frees the half
        {"b", half},                                   // fits now
        {"again", "", true},
        {"again", "back"},  // removed then set: set
    };
    EXPECT_EQ(store.Apply(kGame, changes), std::vector<std::size_t>{5});
    const TSaves expected{{"a", "small"},
                          {"again", "back"},
                          {"b", half},
                          {"c", std::string(kGameQuotaBytes / 4, 'c')},
                          {"score", "11"}};
    EXPECT_EQ(TSaveStore(folder.Path()).Load(kGame), expected);
    EXPECT_EQ(test::ListFolder(folder / kGame), std::vector<std::string>{"saves"});

    // A batch that changes nothing writes nothing: no folder for a game never saved.
    EXPECT_TRUE(store.Apply(kOtherGame, {{"x", "", true}}).empty());
    EXPECT_TRUE(store.Apply(kOtherGame, {}).empty());
    EXPECT_EQ(test::ListFolder(folder.Path()), std::vector<std::string>{kGame});
}

TEST_F(SaveStoreTest, ADamagedFileIsSetAsideNotOverwritten) {
    store.Put(kGame, "score", "10");
    test::WriteFile(folder / kGame + "/saves", "kelo saves 1\n5 5\ncut");
    EXPECT_THROW(store.Load(kGame), ReadError);
    store.Put(kGame, "score", "11");
    EXPECT_EQ(store.Load(kGame), (TSaves{{"score", "11"}}));
    EXPECT_EQ(test::ReadFile(folder / kGame + "/saves.damaged"), "kelo saves 1\n5 5\ncut");
}

// A player killed while it wrote left its lock file and temporary files; earlier versions named
// each next temporary file with a number, up to a hundred.
TEST_F(SaveStoreTest, FilesLeftByAKilledWriterAreRemovedAndTheGameStillSaves) {
    store.Put(kGame, "score", "10");
    test::WriteFile(folder / kGame + ".lock", "");
    test::WriteFile(folder / kGame + "/saves.part", "kelo saves 1\n");
    for (int number = 1; number < 100; ++number) {
        test::WriteFile(folder / kGame + "/saves.part" + std::to_string(number), "half");
    }
    store.Put(kGame, "score", "11");
    EXPECT_EQ(store.Load(kGame), (TSaves{{"score", "11"}}));
    EXPECT_EQ(test::ListFolder(folder / kGame), std::vector<std::string>{"saves"});
    EXPECT_EQ(test::ListFolder(folder.Path()), std::vector<std::string>{kGame});
}

// While another player holds the game's lock, its temporary file is its save in progress.
TEST_F(SaveStoreTest, TheTemporaryFileOfAChangeInProgressIsLeftAlone) {
    store.Put(kGame, "score", "10");
    TSaveStore impatient(folder.Path(), std::chrono::milliseconds(50));
    {
        const auto otherPlayer = platform::TLockFile::Take(folder / kGame + ".lock", kLockPatience);
        test::WriteFile(folder / kGame + "/saves.part", "in progress");
        EXPECT_THROW(impatient.Put(kGame, "score", "11"), CreateError);
        EXPECT_EQ(test::ReadFile(folder / kGame + "/saves.part"), "in progress");
        EXPECT_EQ(store.Load(kGame), (TSaves{{"score", "10"}}));
    }
    impatient.Put(kGame, "score", "12");
    EXPECT_EQ(store.Load(kGame), (TSaves{{"score", "12"}}));
    EXPECT_EQ(test::ListFolder(folder / kGame), std::vector<std::string>{"saves"});
}

// Two players changing one game at once, a change or a batch at a time: each writing is made
// to what the other wrote.
TEST_F(SaveStoreTest, ChangesOfOneGameFromTwoPlayersAtOnceAreAllKept) {
    constexpr int kChanges = 25;
    constexpr int kBatches = 10;
    const auto player = [&](const std::string& name) {
        TSaveStore own(folder.Path());
        for (int change = 0; change < kChanges; ++change) {
            own.Put(kGame, name + std::to_string(change), "x");
        }
    };
    const auto batchPlayer = [&](const std::string& name) {
        TSaveStore own(folder.Path());
        for (int batch = 0; batch < kBatches; ++batch) {
            std::vector<TSaveChange> changes;
            for (int change = 0; change < kChanges; ++change) {
                changes.push_back(
                    {name + std::to_string(batch) + "." + std::to_string(change), "y"});
            }
            own.Apply(kGame, changes);
        }
    };
    std::thread first(player, "first");
    std::thread second(player, "second");
    std::thread third(batchPlayer, "third");
    first.join();
    second.join();
    third.join();
    EXPECT_EQ(store.Load(kGame).size(), 2u * kChanges + kBatches * kChanges);
    EXPECT_EQ(test::ListFolder(folder.Path()), std::vector<std::string>{kGame});
}

TEST_F(SaveStoreTest, DamagedFilesInARowAreAllSetAsideUpToTheFewNewest) {
    const std::string saves = folder / kGame + "/saves";
    const auto kept = [&](int age) {
        return saves + ".damaged" + (age == 0 ? "" : "." + std::to_string(age));
    };
    constexpr int kRounds = kDamagedFilesKept + 2;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        store.Put(kGame, "score", "10");
        test::WriteFile(saves, "damaged " + std::to_string(round));
        store.Put(kGame, "score", "11");
        EXPECT_EQ(store.Load(kGame), (TSaves{{"score", "11"}}));
        // The newest first, each older one a number further, none past the few kept.
        const int keptNow = std::min(round, kDamagedFilesKept);
        for (int age = 0; age < keptNow; ++age) {
            EXPECT_EQ(test::ReadFile(kept(age)), "damaged " + std::to_string(round - age));
        }
        EXPECT_EQ(test::ListFolder(folder / kGame).size(), 1u + keptNow);
    }
}

TEST_F(SaveStoreTest, AddMissingKeepsWhatTheGameSavedItself) {
    store.Put(kGame, "score", "new");
    EXPECT_EQ(store.AddMissing(kGame, {{"score", "old"}, {"level", "4"}}), 1u);
    EXPECT_EQ(store.AddMissing(kGame, {{"level", "5"}}), 0u);
    EXPECT_EQ(store.AddMissing(kOtherGame, {{"big", std::string(kGameQuotaBytes, 'x')}}), 0u);
    EXPECT_EQ(store.Load(kGame), (TSaves{{"level", "4"}, {"score", "new"}}));
    EXPECT_EQ(store.Load(kOtherGame), TSaves{});
}

// A save folder on a disk of its own that fills while a game saves, then frees.
TEST(SaveStoreOnAFullDisk, AFailedWriteKeepsTheEarlierSavesAndTheNextWriteSucceeds) {
    TempFolder mountPoint;
    const std::string mount = "mount -t tmpfs -o size=256k tmpfs '" + mountPoint.Path() + "'";
    if (std::system((mount + " 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { std::system(("umount '" + path + "'").c_str()); }
    } unmount{mountPoint.Path()};

    TSaveStore store(mountPoint.Path());
    store.Put(kGame, "score", "10");
    test::WriteFile(mountPoint / "filler", std::string(200 * 1024, 'f'));
    EXPECT_THROW(store.Put(kGame, "big", std::string(100 * 1024, 'b')), CreateError);
    EXPECT_EQ(store.Load(kGame), (TSaves{{"score", "10"}}));
    EXPECT_EQ(test::ListFolder(mountPoint / kGame), std::vector<std::string>{"saves"});

    std::remove((mountPoint / "filler").c_str());
    store.Put(kGame, "big", std::string(100 * 1024, 'b'));
    EXPECT_EQ(store.Load(kGame).size(), 2u);
}

}  // namespace
}  // namespace kelo::saves
