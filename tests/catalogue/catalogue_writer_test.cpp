/*
 * Checks the writing side of the catalogue against its reader. BuildCatalogue joins the games into
 * text that ReadCatalogueGames must turn back into equal games. CheckCatalogueGames guards that
 * round trip: it throws for values that would be split, altered or refused when read, and its
 * message names the game and the field.
 */
#include "catalogue/catalogue_writer.h"

#include <gtest/gtest.h>

#include "common/error.h"

namespace kelo {
namespace {

// Leaves Index, description and extra field at their defaults, so a test sets only what it is
// about.
TGameInfo Game(std::string name, std::string movie, std::string picture) {
    TGameInfo game;
    game.Name = std::move(name);
    game.MovieFile = std::move(movie);
    game.PictureFile = std::move(picture);
    return game;
}

// What is written is what the player reads back, the extra field included.
TEST(BuildCatalogueTest, ThePlayerReadsBackWhatWasWritten) {
    std::vector<TGameInfo> games = {Game("\xcc\xb0\xb3\xd4\xc9\xdf", "snake.swf", "snake.jpg"),
                                    Game("ball", "ball.swf", "ball.gif")};
    // A line break written as "\r\n" is allowed in a description; a lone carriage return is
    // refused further down.
    games[0].Description = "line 1\r\nline 2";
    // The reader sets Index from the position in the catalogue, so the second game needs 1 here to
    // compare equal.
    games[1].Index = 1;
    games[1].Extra = "kept";
    const std::string catalogue = BuildCatalogue(games);
    EXPECT_EQ(catalogue.substr(catalogue.size() - kRecordSeparator.size()), kRecordSeparator);
    EXPECT_EQ(ReadCatalogueGames(catalogue), games);
    EXPECT_NO_THROW(CheckCatalogueGames(games));
    // No games means no text at all, not a lone separator.
    EXPECT_EQ(BuildCatalogue({}), "");
}

TEST(CheckCatalogueGamesTest, RefusesWhatThePlayerWouldMisreadNamingGameAndField) {
    // Applies one change to the second of two valid games. The first stays valid, so the fault has
    // to be reported for game 2, and it gives the duplicate cases something to collide with.
    const auto with = [](auto change) {
        std::vector<TGameInfo> games = {Game("a", "a.swf", "a.jpg"), Game("b", "b.swf", "b.gif")};
        change(games[1]);
        return games;
    };
    // Several of these values would be misread without an error. An extra field "x|y" would make y
    // the description and move the rest along, and a name "bIY@\r\n" would come back as "b"
    // because the reader removes remnants. Limits are tested from just outside: 104 bytes where
    // 103 are allowed. In "x\r\ny\rz" the pair at bytes 1 and 2 passes and the lone carriage
    // return at byte 4 is named. File names must be unique across movies and pictures together.
    const struct {
        const char* what;
        std::vector<TGameInfo> games;
        const char* mentions;
    } cases[] = {
        {"'|' in a field", with([](TGameInfo& g) { g.Extra = "x|y"; }),
         "game 2 \"b\", field extra: holds \"|\""},
        {"GBK character with a '|' byte", with([](TGameInfo& g) { g.Description = "\xd8\x7c"; }),
         "field description: holds a character whose GBK form contains the byte \"|\""},
        {"record separator", with([](TGameInfo& g) { g.Description = "x@IY@\r\ny"; }),
         "field description: holds the catalogue's record separator"},
        {"separator remnant", with([](TGameInfo& g) { g.Name = "bIY@\r\n"; }), "field name"},
        {"file name over 103 bytes", with([](TGameInfo& g) { g.MovieFile.assign(104, 'm'); }),
         "field movie: the file name is 104 bytes long in GBK, more than 103"},
        {"path in a file name", with([](TGameInfo& g) { g.PictureFile = "../b.gif"; }),
         "field picture: the name holds a path separator"},
        {"the catalogue's name", with([](TGameInfo& g) { g.PictureFile = "filelist.txt"; }),
         "field picture: \"filelist.txt\" is the catalogue's own name"},
        {"the pack's name", with([](TGameInfo& g) { g.MovieFile = "mzrpak.pak"; }),
         "field movie: \"mzrpak.pak\" is the name the player keeps the pack"},
        {"the pack's name in other letters", with([](TGameInfo& g) { g.MovieFile = "MzrPak.PAK"; }),
         "field movie: \"MzrPak.PAK\" is, letter case aside,"},
        {"a name used twice", with([](TGameInfo& g) { g.Name = "a"; }),
         "game 2 \"a\", field name: the name is used twice (also by game 1)"},
        {"an empty name", with([](TGameInfo& g) { g.Name.clear(); }),
         "game 2 \"\", field name: the name is empty"},
        {"NUL in the name", with([](TGameInfo& g) { g.Name = std::string("b\0c", 3); }),
         "game 2 \"b\\x00c\", field name: holds the control character 0x00 at byte 1"},
        {"ESC in the description", with([](TGameInfo& g) { g.Description = "\x1B[1mb"; }),
         "field description: holds the control character 0x1B at byte 0"},
        {"a carriage return alone in the description",
         with([](TGameInfo& g) { g.Description = "x\r\ny\rz"; }),
         "field description: holds the control character 0x0D at byte 4"},
        {"DEL in the extra field", with([](TGameInfo& g) { g.Extra = "x\x7F"; }),
         "field extra: holds the control character 0x7F at byte 1"},
        {"a tab in a file name", with([](TGameInfo& g) { g.PictureFile = "b\t.gif"; }),
         "field picture: holds the control character 0x09"},
        {"a file used twice", with([](TGameInfo& g) { g.PictureFile = "a.swf"; }),
         "game 2 \"b\", field picture: the file \"a.swf\" is used twice (also by game 1 \"a\", "
         "field movie)"},
    };
    for (const auto& c : cases) {
        try {
            CheckCatalogueGames(c.games);
            ADD_FAILURE() << c.what << ": passed";
        } catch (const Error& error) {
            // Only a fragment of the message is compared, so wording around it may change without
            // breaking the test.
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos)
                << c.what << ": " << error.what();
        }
    }
}

}  // namespace
}  // namespace kelo
