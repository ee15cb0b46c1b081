/*
 * Takes a start of the player from its source to the list of games. FixRunFolder turns a
 * TStartupSource into a TRunState that holds paths, and StartRun then creates the folder with its
 * lock, brings the pack or movie in and returns the games. A failure there comes out as a
 * StartError with a text for the person and a cause for the log, and both are checked by phrases,
 * not whole sentences. The state outlives the error, so the tests let go of runLock and then call
 * CleanRunFolder themselves, in that order.
 */
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <exception>
#include <filesystem>

#include "common/error.h"
#include "common/run_folder.h"
#include "movie/flash_movie.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

// The run folder's path is known before anything is made, so that parts built early can be
// given it; only creating the folder touches the disk, and only a created folder holds the lock.
TEST(RunFolderForTest, IsFixedFirstAndCreatedLater) {
    test::TempFolder top;
    const char* saved = std::getenv("TMPDIR");
    const std::string restore = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", top.Path().c_str(), 1);
    const TStartupSource source{"/opt/games/player", 0, [] { return std::string("123"); }};

    TRunState state = FixRunFolder(source);
    EXPECT_EQ(state.executableFolder, "/opt/games/");
    EXPECT_EQ(state.tempFolder, top.Path());
    EXPECT_EQ(state.runFolder, top / "123/");
    EXPECT_FALSE(state.runLock.has_value());
    EXPECT_EQ(test::ListFolder(top.Path()), std::vector<std::string>{});

    CreateRunFolderFor(state);
    EXPECT_TRUE(state.runLock.has_value());
    EXPECT_EQ(test::ListFolder(top.Path()), std::vector<std::string>{"123"});

    // A second run that draws the same name cannot have it, and holds no lock.
    TRunState second = FixRunFolder(source);
    // The failed state stays without a lock, so cleaning that depends on runLock leaves the first
    // run's folder alone.
    EXPECT_THROW(CreateRunFolderFor(second), CreateError);
    EXPECT_FALSE(second.runLock.has_value());

    // Reached even when a check above fails, because EXPECT lets the test go on where ASSERT would
    // return and leave TMPDIR pointing into a deleted folder.
    if (saved != nullptr) {
        ::setenv("TMPDIR", restore.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST(ExplainUnpackFailureTest, SaysWhatWentWrongAndWhatToDo) {
    test::TempFolder folder;
    constexpr std::uint64_t kImage = 1000;
    test::WriteFile(folder / "bare", std::string(kImage, 'I'));
    // The payload is what lies past kImage: none in "bare", 3 MB here. The full-disk case asks for
    // twice that, 6 MB.
    test::WriteFile(folder / "bound", std::string(kImage + (3 << 20), 'I'));
    const TRunState run{folder.Path(), folder / "tmp/", folder / "tmp/123/", std::nullopt};
    const struct {
        const char* executable;
        // An exception_ptr keeps the thrown type, so ReadError and CreateError can share a table
        // and rethrow_exception still gives each back whole; a std::exception member would cut
        // them down to their base.
        std::exception_ptr error;
        std::vector<std::string> says;
    } cases[] = {
        {"bare",
         std::make_exception_ptr(ReadError("Game pack 'x' is 0 bytes long")),
         {"carries no game pack", "incomplete", "Get a new copy", "kelo games.pak"}},
        {"bound",
         std::make_exception_ptr(CreateError("Cannot write 'x': No space left", ENOSPC)),
         {"temporary folder is full: 6 MB are needed", folder / "tmp/"}},
        {"bound",
         std::make_exception_ptr(CreateError("Cannot create 'x': Permission denied", EACCES)),
         {"could not be unpacked", "Permission denied"}},
        {"bound",
         std::make_exception_ptr(ReadError("Game pack 'x': slot 3, Size is -1")),
         {"damaged", "slot 3, Size is -1", "new copy"}},
    };
    // The text depends on the error's type, its system code and the file: a ReadError means no
    // pack for "bare" but damage for "bound", and a CreateError means a full folder for ENOSPC but
    // a failed unpacking for EACCES.
    for (const auto& c : cases) {
        std::string text;
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            text = ExplainUnpackFailure(error, {folder / c.executable, kImage, nullptr}, run);
        }
        for (const std::string& part : c.says) {
            EXPECT_NE(text.find(part), std::string::npos) << text;
        }
        // Whoever reads these plays; the publisher's tool is no advice to them.
        EXPECT_EQ(text.find("kelo-pack"), std::string::npos) << text;
    }
}

TEST(ExplainRunFolderFailureTest, SaysWhatWentWrongAndWhatToDo) {
    const TRunState run{"/opt/", "/scratch/tmp/", "/scratch/tmp/123/", std::nullopt};
    const struct {
        CreateError error;
        std::vector<std::string> says;
    } cases[] = {
        {CreateError("Cannot create folder '/scratch/tmp/123/': No such file or directory", ENOENT),
         {"could not make its folder in the temporary folder /scratch/tmp/",
          "No such file or directory", "exists and can be written to", "TMPDIR"}},
        {CreateError("Cannot create folder '/scratch/tmp/123/': Read-only file system", EROFS),
         {"Read-only file system", "TMPDIR"}},
        {CreateError("Cannot create '/scratch/tmp/123/.kelo-run': No space left", ENOSPC),
         {"/scratch/tmp/ is full", "Free some space", "TMPDIR"}},
    };
    // A full disk gets advice of its own, to free space, while the other two codes pass on the
    // system's words; all three point to TMPDIR.
    for (const auto& c : cases) {
        const std::string text = ExplainRunFolderFailure(c.error, run);
        for (const std::string& part : c.says) {
            EXPECT_NE(text.find(part), std::string::npos) << text;
        }
    }
}

// What the window will show is read and checked before any of it is shown: a catalogue that
// cannot be read whole, or that names anything but the pack's own files, shows nothing.
TEST(ReadRunGamesTest, GivesTheGamesOnlyWhenTheWholeCatalogueHolds) {
    const std::string sep(kRecordSeparator);
    const std::vector<std::string> files = {"filelist.txt", "a.swf", "a.jpg", "b.swf", "b.jpg"};
    const struct {
        const char* what;
        // A record has five fields, counted from 0, with the movie at 3 and the picture at 4:
        // "B|x|d|b.swf" therefore lacks position 4 and "A|x|d" position 3. Games are counted from
        // 1, so the second record is "game 2".
        std::string catalogue;
        std::vector<std::string> unpacked;
        std::vector<std::string> movies;  // empty: the read fails
        std::string fault;
    } cases[] = {
        {"a list",
         "A|x|d|a.swf|a.jpg" + sep + "B|x|d|b.swf|b.jpg" + sep,
         files,
         {"a.swf", "b.swf"},
         ""},
        {"one game", "A|x|d|a.swf|a.jpg" + sep, files, {"a.swf"}, ""},
        {"nothing unpacked", "", {}, {}, "cut short"},
        {"no catalogue", "", {"a.swf"}, {}, "has no catalogue (filelist.txt)"},
        {"an empty catalogue", sep, files, {}, "lists no game"},
        {"a catalogue of empty records", sep + sep + sep, files, {}, "lists no game"},
        {"a record that does not parse",
         "A|x|d|a.swf|a.jpg" + sep + "B|x|d|b.swf" + sep,
         files,
         {},
         "has no field at position 4"},
        {"the one game does not parse", "A|x|d" + sep, files, {}, "has no field at position 3"},
        {"a path out of the run",
         "A|x|d|a.swf|a.jpg" + sep + "B|x|d|../../b.swf|b.jpg" + sep,
         files,
         {},
         "game 2 \"B\": its movie \"../../b.swf\" is not a plain file name"},
        {"the one game's file is missing",
         "A|x|d|a.swf|c.jpg" + sep,
         files,
         {},
         "game 1 \"A\": its picture \"c.jpg\" is not a file of this pack"},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        const TRunState run{"/opt/", folder.Path(), folder.Path(), std::nullopt};
        // The movies and pictures are never written, just the catalogue: its names are checked
        // against the list in c.unpacked, not against what is on disk.
        if (!c.catalogue.empty()) {
            test::WriteFile(folder / "filelist.txt", c.catalogue);
        }
        try {
            const TRunGames games = ReadRunGames(run, c.unpacked);
            std::vector<std::string> movies;
            for (const TGameInfo& game : games.games) {
                movies.push_back(game.MovieFile);
            }
            EXPECT_EQ(movies, c.movies) << c.what;
            EXPECT_EQ(games.singleGame, c.movies.size() == 1) << c.what;
            EXPECT_EQ(c.fault, "") << c.what;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.fault), std::string::npos)
                << c.what << ": " << error.what();
            // find("") succeeds at 0, so the check above passes for any error when c.fault is
            // empty; this one makes an unexpected failure count.
            EXPECT_NE(c.fault, "") << c.what << ": " << error.what();
        }
    }
}

// A catalogue that names the same two files for thousands of games: the list takes the first
// kMaxListedGames of them and reads no further; one longer than kMaxCatalogueBytes is refused
// before it is read.
TEST(ReadRunGamesTest, AHugeCatalogueIsListedInPartOrRefused) {
    const std::string sep(kRecordSeparator);
    // Gives count records named G0, G1 and so on, which share two files, so a catalogue grows
    // without a bigger pack.
    const auto games = [&sep](std::int64_t count) {
        std::string catalogue;
        for (std::int64_t i = 0; i < count; ++i) {
            catalogue += "G" + std::to_string(i) + "|x|d|a.swf|a.jpg" + sep;
        }
        return catalogue;
    };
    const struct {
        const char* what;
        std::string catalogue;
        std::size_t listed;    // 0: refused
        // Games past the list's end are counted, not listed. With kMaxListedGames + 1 good
        // records, a broken one and 5 more, the count stops at the broken one: 1 is left out, the
        // 5 after it do not count, and the read still succeeds.
        std::int64_t leftOut;  // counted up to a record that does not parse
    } cases[] = {
        {"10,000 games", games(10000), kMaxListedGames, 10000 - kMaxListedGames},
        {"as many as the list takes", games(kMaxListedGames), kMaxListedGames, 0},
        {"a record that does not parse past the list's end",
         games(kMaxListedGames + 1) + "B|x|d" + sep + games(5), kMaxListedGames, 1},
        {"one byte too long", games(2) + std::string(kMaxCatalogueBytes - games(2).size() + 1, ' '),
         0, 0},
    };
    for (const auto& c : cases) {
        test::TempFolder folder;
        const TRunState run{"/opt/", folder.Path(), folder.Path(), std::nullopt};
        test::WriteFile(folder / "filelist.txt", c.catalogue);
        if (c.listed == 0) {
            try {
                ReadRunGames(run, {"filelist.txt", "a.swf", "a.jpg"});
                ADD_FAILURE() << c.what << ": read";
            } catch (const ReadError& error) {
                EXPECT_NE(std::string(error.what()).find("more than the 2097152 the player reads"),
                          std::string::npos)
                    << c.what << ": " << error.what();
            }
            continue;
        }
        const TRunGames read = ReadRunGames(run, {"filelist.txt", "a.swf", "a.jpg"});
        // ASSERT, because back() on an empty list would be undefined.
        ASSERT_EQ(read.games.size(), c.listed) << c.what;
        EXPECT_EQ(read.games.back().Name, "G" + std::to_string(c.listed - 1)) << c.what;
        EXPECT_EQ(read.gamesLeftOut, c.leftOut) << c.what;
    }
}

// Every failure of a start reaches the caller as one error saying what to tell the person, with
// the failure itself kept for the log.
TEST(StartRunTest, EveryFailureIsAStartErrorWithItsCause) {
    test::TempFolder folder;
    constexpr std::uint64_t kImage = 100;
    const std::string good = test::MakePack(
        {{"filelist.txt", "A|x|d|a.swf|a.jpg@IY@\r\n"}, {"a.swf", "FWS"}, {"a.jpg", "J"}});
    const struct {
        const char* what;
        std::string payload;
        std::string tempFolder;
        std::string says;
        std::string cause;
    } cases[] = {
        {"no temporary folder", good, folder / "missing/", "could not make its folder",
         "No such file or directory"},
        {"a pack cut short", good.substr(0, good.size() - 3), folder / "tmp/", "damaged",
         "cut short"},
        {"a catalogue naming a file outside",
         test::MakePack({{"filelist.txt", "A|x|d|/etc/passwd|a.jpg@IY@\r\n"}, {"a.jpg", "J"}}),
         folder / "tmp/", "damaged", "/etc/passwd"},
    };
    // Made here, while "missing/" never is, so the first case fails at creating the run folder and
    // the other two get past it.
    std::filesystem::create_directory(folder / "tmp");
    for (const auto& c : cases) {
        test::WriteFile(folder / "exe", std::string(kImage, 'I') + c.payload);
        const TStartupSource source{folder / "exe", kImage, [] { return std::string("7"); }};
        // Built by hand so that a case can choose its temporary folder without TMPDIR; the "7" is
        // the name the source's maker gives.
        TRunState state{folder.Path(), c.tempFolder, c.tempFolder + "7/", std::nullopt};
        try {
            StartRun(source, state);
            ADD_FAILURE() << c.what << ": started";
        } catch (const StartError& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
                << c.what << ": " << error.what();
            EXPECT_NE(error.Cause().find(c.cause), std::string::npos)
                << c.what << ": " << error.Cause();
        }
        // A start that failed at creating the folder holds no lock and leaves nothing to clean.
        // The others leave "7" behind, and without this the next case could not create a folder of
        // the same name.
        if (state.runLock) {
            state.runLock.reset();
            CleanRunFolder(state.runFolder);
        }
    }
}

// The name alone decides the kind, since none of these files needs to exist: ".SWF" counts like
// ".swf", while "swf" without a dot is taken for a pack.
TEST(OpenedFileTest, AMovieIsTakenByItsNameAndKeepsItWhereThePageServesIt) {
    using TKind = TStartupSource::TKind;
    const struct {
        const char* path;
        TKind kind;
        // For a movie, its name without the folders, with spaces and bytes above 0x7F kept, or
        // "movie.swf" where a backslash or colon is in it. Empty for packs, where it is not
        // compared.
        const char* inRunFolder;
    } cases[] = {
        {"/home/u/games.pak", TKind::OpenedPack, ""},
        {"my-games", TKind::OpenedPack, ""},
        {"swf", TKind::OpenedPack, ""},
        {"/home/u/Snake Game.swf", TKind::OpenedMovie, "Snake Game.swf"},
        {"BALL.SWF", TKind::OpenedMovie, "BALL.SWF"},
        {"/tmp/\xE8\xB4\xAA\xE5\x90\x83\xE8\x9B\x87.swf", TKind::OpenedMovie,
         "\xE8\xB4\xAA\xE5\x90\x83\xE8\x9B\x87.swf"},
        {"-x.swf", TKind::OpenedMovie, "-x.swf"},
        // Names the page would refuse to serve get a name of their own in the run folder.
        {"/tmp/a\\b.swf", TKind::OpenedMovie, "movie.swf"},
        {"/tmp/c:x.swf", TKind::OpenedMovie, "movie.swf"},
    };
    for (const auto& c : cases) {
        const TStartupSource source = TStartupSource::OpenedFile(c.path);
        EXPECT_EQ(source.kind, c.kind) << c.path;
        EXPECT_EQ(source.openedFile, c.path);
        EXPECT_EQ(source.executablePath, platform::ExecutablePath());
        if (c.kind == TKind::OpenedMovie) {
            EXPECT_EQ(MovieNameInRunFolder(c.path), c.inRunFolder) << c.path;
        }
    }
}

// A file opened with the player goes through the player's own start-up: the same run folder,
// the pack copied in as "mzrpak.pak" and unpacked, or the one movie copied in and checked.
class OpenedFileStartTest : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::create_directory(folder / "tmp"); }
    void TearDown() override {
        // Also runs after a failed ASSERT has left a test early, when the run folder may still be
        // there.
        if (state.runLock) {
            state.runLock.reset();
            CleanRunFolder(state.runFolder);
        }
    }
    // Fills state for the file and returns the source for StartRun. The paths are set again after
    // FixRunFolder, so the run folder lies in the fixture's own folder whatever TMPDIR says. The
    // name is "9" for each call, so an earlier run must be cleaned before the next starts. The
    // file need not exist yet.
    TStartupSource Opened(const std::string& name) {
        TStartupSource source = TStartupSource::OpenedFile(folder / name);
        source.makeRunFolderName = [] { return std::string("9"); };
        state = FixRunFolder(source);
        state.tempFolder = folder / "tmp/";
        state.runFolder = folder / "tmp/9/";
        return source;
    }

    test::TempFolder folder;
    TRunState state;
    const std::string pack =
        test::MakePack({{"filelist.txt", "A|x|d|a.swf|a.jpg@IY@\r\nB|y|e|a.swf|a.jpg@IY@\r\n"},
                        {"a.swf", "FWS"},
                        {"a.jpg", "J"}});
};

TEST_F(OpenedFileStartTest, PlaysAPackABoundPlayerOrAMovie) {
    const std::string movie = test::Cws(test::MovieBody(100));
    // The literal is split after \x7F because E is a hex digit and would be read as part of the
    // escape.
    const std::string player =
        "\x7F"
        "ELF image " +
        test::ImageSizeStamp(0);
    // A stamp is as long for one size as for another, so the length measured with 0 in it is also
    // the length of the finished image.
    const std::string stamped =
        "\x7F"
        "ELF image " +
        test::ImageSizeStamp(player.size());
    const struct {
        const char* name;
        std::string bytes;
        std::size_t games;
        // The file names in the run folder after the start, in sorted order; '.' sorts before the
        // letters, so ".kelo-run" comes first.
        std::vector<std::string> runFolder;
    } cases[] = {
        {"games.pak", pack, 2, {".kelo-run", "a.jpg", "a.swf", "filelist.txt", "mzrpak.pak"}},
        {"bound player",
         stamped + pack,
         2,
         {".kelo-run", "a.jpg", "a.swf", "filelist.txt", "mzrpak.pak"}},
        {"Snake Game.swf", movie, 1, {".kelo-run", "Snake Game.swf"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(folder / c.name, c.bytes);
        const TStartupSource source = Opened(c.name);
        const TRunGames run = StartRun(source, state);
        ASSERT_EQ(run.games.size(), c.games);
        std::vector<std::string> files = test::ListFolder(state.runFolder);
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.runFolder);
        if (source.kind == TStartupSource::TKind::OpenedMovie) {
            EXPECT_TRUE(run.singleGame);
            EXPECT_EQ(run.movieFileName, c.name);
            EXPECT_EQ(run.games.front().MovieFile, c.name);
            EXPECT_EQ(test::ReadFile(state.runFolder + c.name), movie);
        } else {
            EXPECT_FALSE(run.singleGame);
            EXPECT_EQ(run.movieFileName, std::nullopt);
            // For the bound player too the copy is the pack alone: the image before it, whose size
            // the stamp records, is left out.
            EXPECT_EQ(test::ReadFile(state.runFolder + "mzrpak.pak"), pack);
        }
        state.runLock.reset();
        CleanRunFolder(state.runFolder);
    }
}

// A small movie padded to gigabytes (a sparse file here) is copied only as far as its header
// lets a movie go, so the window comes at once: the whole of a stored movie, and no more than
// the longest compression of a compressed one.
TEST_F(OpenedFileStartTest, AMoviePaddedToGigabytesIsCopiedNoFurtherThanItsHeaderSays) {
    // As an int, 3 << 30 would overflow; the wider type holds 3,221,225,472.
    constexpr std::uintmax_t kPaddedSize = std::uintmax_t{3} << 30;
    const std::string body = test::MovieBody(7 << 10);
    for (const std::string& movie : {test::Fws(body), test::Cws(body), test::Zws(body)}) {
        SCOPED_TRACE(movie.substr(0, 3));
        test::WriteFile(folder / "huge.swf", movie);
        std::filesystem::resize_file(folder / "huge.swf", kPaddedSize);
        const TStartupSource source = Opened("huge.swf");

        const TRunGames run = StartRun(source, state);

        ASSERT_EQ(run.games.size(), 1u);
        const std::string copy = test::ReadFile(state.runFolder + "huge.swf");
        const auto* header = reinterpret_cast<const std::uint8_t*>(movie.data());
        // The bound comes from the header of the movie before padding. value() throws when the
        // header gives no bound, which fails the test.
        EXPECT_LE(copy.size(), LongestMovieFile(std::span(header, kMovieHeaderSize)).value());
        // A compressed movie may bring some padding with it, because its header tells the unpacked
        // length and not that of the file; the movie itself must be whole at the front.
        EXPECT_EQ(copy.substr(0, movie.size()), movie);
        // Stored, the movie is as long as its header says, so the copy ends exactly with it.
        if (movie.starts_with("FWS")) {
            EXPECT_EQ(copy, movie);
        }
        state.runLock.reset();
        CleanRunFolder(state.runFolder);
    }
}

// A file that is missing, unreadable, no pack or no movie, or damaged stops the start with
// words for a file the person opened, not for a player that came damaged.
TEST_F(OpenedFileStartTest, AFileThatCannotBePlayedSaysWhatItIsAndWhatToDo) {
    const std::string opened = "is not a Kelo game pack or a Flash movie, or it is damaged: ";
    const std::string cannotOpen = "cannot be opened";
    const struct {
        const char* name;
        std::optional<std::string> bytes;  ///< none: nothing there
        std::string says;
        std::string cause;
    } cases[] = {
        {"missing.pak", std::nullopt, cannotOpen, "No such file or directory"},
        {"empty.pak", "", opened, "too short for its trailer"},
        {"notes.txt", "just some text\n", opened, "holds no files"},
        {"cut.pak", pack.substr(0, pack.size() / 2), opened, "holds no files"},
        {"empty.swf", "", opened, "not a Flash movie"},
        {"text.swf", "FWS is how it starts, but no more", opened, "not a Flash movie"},
        {"cut.swf", test::Fws(test::MovieBody(5000)).substr(0, 100), opened, "not a Flash movie"},
        {"pack.swf", pack, opened, "not a Flash movie"},
        {"folder.swf", "folder", cannotOpen, "not a regular file"},
    };
    // The ending picks the check, not the content: the good pack named "pack.swf" is tested as a
    // movie and refused, and "notes.txt" is read as a pack.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The bytes of this case are never written; a directory of that name takes the file's
        // place, and it is refused as not a regular file.
        if (c.bytes && std::string(c.name) == "folder.swf") {
            std::filesystem::create_directory(folder / c.name);
        } else if (c.bytes) {
            test::WriteFile(folder / c.name, *c.bytes);
        }
        // Outside the try, since a missing or damaged file is no concern until StartRun opens it.
        const TStartupSource source = Opened(c.name);
        try {
            StartRun(source, state);
            ADD_FAILURE() << "started";
        } catch (const StartError& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_NE(text.find(folder / c.name), std::string::npos) << text;
            EXPECT_EQ(text.find("new copy of the player"), std::string::npos) << text;
            EXPECT_NE(error.Cause().find(c.cause), std::string::npos) << error.Cause();
        }
        // Nothing of a movie that failed its check was copied.
        if (source.kind == TStartupSource::TKind::OpenedMovie) {
            // The run folder and its .kelo-run exist by now, since they are made before the opened
            // file is checked.
            EXPECT_EQ(test::ListFolder(state.runFolder), std::vector<std::string>{".kelo-run"});
        }
        state.runLock.reset();
        CleanRunFolder(state.runFolder);
    }
}

}  // namespace
}  // namespace kelo
