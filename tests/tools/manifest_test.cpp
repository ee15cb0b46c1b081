// The manifest kelo-pack create reads.
#include <gtest/gtest.h>

#include "common/error.h"
#include "tests/support/test_files.h"
#include "tests/tools/kelo_pack_fixture.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/manifest.h"

namespace kelo::packtool {
namespace {

using namespace std::string_literals;

// Feeds manifest texts straight to ParseManifest and holds it to the wording of its errors,
// without running the program. The first test walks a table in which a case either parses to one
// game or must throw an Error that starts with the given words. The second puts several mistakes
// into one text and compares the entire message. Both pass "m" as the manifest's name, which is
// why the expected messages begin with "m:" and a line number.
TEST(KeloPackManifestTest, SlipsOfTheKeyboardAreNamedWithTheirFix) {
    const std::string game = "movie: m.swf\npicture: p.jpg\n";
    const struct {
        const char* what;
        std::string text;
        const char* error;  ///< empty: the manifest is read
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBFname: a\n" + game, ""},
        {"full-width colon", "name\xEF\xBC\x9A a\n" + game,
         "m:1: expected \"field: value\", and the colon after \"name\" is a full-width one "
         "(\"\xEF\xBC\x9A\"): write the ASCII colon \":\""},
        {"full-width colon before an ASCII one",
         "name: a\ndescription\xEF\xBC\x9Atime: 10 s\n" + game,
         "m:2: expected \"field: value\", and the colon after \"description\" is a full-width one"},
        {"two letters swapped", "name: a\nmoive: m.swf\npicture: p.jpg\n",
         "m:2: unknown field \"moive\": did you mean \"movie\"?"},
        {"a letter left out", "name: a\ndescripton: d\n" + game,
         "m:2: unknown field \"descripton\": did you mean \"description\"?"},
        {"a letter too many", "name: a\n" + game + "pictures: p.jpg\n",
         "m:4: unknown field \"pictures\": did you mean \"picture\"?"},
        {"capitals", "Name: a\n" + game,
         "m:1: unknown field \"Name\": field names are lower case: did you mean \"name\"?"},
        {"capitals and a slip", "name: a\nMoive: m.swf\n",
         "m:2: unknown field \"Moive\": did you mean \"movie\"?"},
        {"some other word", "name: a\ncolour: red\n",
         "m:2: unknown field \"colour\" (known: name, description, movie, picture, file, extra, "
         "seconds)"},
        {"seconds", "name: a\n" + game + "seconds: 15\n", ""},
        {"seconds in words", "name: a\n" + game + "seconds: ten\n",
         "m:4: \"seconds:\" takes a whole number of seconds from 1 to 600, not \"ten\""},
        {"no seconds", "name: a\n" + game + "seconds: 0\n", "m:4: \"seconds:\" takes"},
        {"too many seconds", "name: a\n" + game + "seconds: 601\n", "m:4: \"seconds:\" takes"},
        {"seconds and more", "name: a\n" + game + "seconds: 5s\n", "m:4: \"seconds:\" takes"},
        {"seconds twice", "name: a\n" + game + "seconds: 5\nseconds: 6\n",
         "m:5: \"seconds:\" is given twice"},
    };
    for (const auto& [what, text, error] : cases) {
        if (*error == '\0') {
            const auto games = ParseManifest(text, "m");
            // Ends the whole test on a wrong count, so the cases after it do not run, but games[0]
            // below is never read from an empty list.
            ASSERT_EQ(games.size(), 1u) << what;
            EXPECT_EQ(games[0].name, "a") << what;
            // A manifest without the field reads as 0, which cannot be mistaken for a given value
            // since the accepted range starts at 1. A new case that parses with a number other
            // than 15 needs this line changed.
            EXPECT_EQ(games[0].seconds, text.find("seconds: 15") != std::string::npos ? 15 : 0)
                << what;
            continue;
        }
        try {
            ParseManifest(text, "m");
            // Reached only when nothing was thrown; without it a wrongly accepted manifest would
            // pass unnoticed.
            ADD_FAILURE() << what << ": read";
        } catch (const Error& e) {
            // Compares only as much of the message as the case spells out, so "m:4: \"seconds:\"
            // takes" is enough for 0, 601 and 5s. A message shorter than that simply compares
            // unequal.
            EXPECT_EQ(std::string(e.what()).substr(0, std::string(error).size()), error)
                << what << ": " << e.what();
        }
    }
}

// Every mistake of a manifest is said in one run, each once, in the order of the lines: a field
// that is misspelt is not said to be missing too, and a second name starts the next game.
TEST(KeloPackManifestTest, EveryMistakeIsSaidAtOnce) {
    const std::string text =
        "name: a\nmoive: a.swf\npicture: a.jpg\n"  // 1-3
        "\n"
        "name: b\nmovie: b.swf\n"  // 5-6, no picture
        "\n"
        "Name: c\nmovie: c.swf\npicture: c.jpg\nfile:\n"  // 8-11
        "\n"
        "name: d\nmovie: d.swf\npicture: d.jpg\n"               // 13-15
        "name: e\nmovie: e.swf\npicture: e.jpg\ncolour red\n";  // 16-19
    try {
        ParseManifest(text, "m");
        ADD_FAILURE() << "read";
    } catch (const Error& e) {
        // Equality over the whole text makes an extra, repeated or reordered message fail too. The
        // messages are joined by line breaks, with none after the last.
        EXPECT_EQ(std::string(e.what()),
                  "m:2: unknown field \"moive\": did you mean \"movie\"?\n"
                  "m:5: the game has no \"picture:\" line\n"
                  "m:8: unknown field \"Name\": field names are lower case: did you mean "
                  "\"name\"?\n"
                  "m:11: \"file:\" names no file\n"
                  "m:16: \"name:\" is given twice for one game: separate games with a blank "
                  "line\n"
                  "m:19: expected \"field: value\"");
    }
}

}  // namespace
}  // namespace kelo::packtool
