// kelo-pack create: a manifest (or a ready catalogue) and its files made into a pack, and
// everything the player would misread refused first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"
#include "pack/file_pack.h"
#include "picture/picture.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"
#include "tests/tools/kelo_pack_fixture.h"
#include "tools/kelo_pack/commands.h"
#include "tools/kelo_pack/manifest.h"

namespace kelo::packtool {
namespace {

using namespace std::string_literals;

// Round trip: create packs the fixture's two games, TFilePack unpacks them as the player would,
// and the result is compared with the sources. The folder listing is compared whole, so a stray
// extra entry fails the test as surely as a lost one.
TEST_F(KeloPackTest, CreatedPackUnpacksToTheManifestsGames) {
    CreatePack(FromManifest(Manifest(kTwoGames), folder / "out.pak"));
    TempFolder run;
    TFilePack().ExtractAll(folder / "out.pak", run.Path());
    EXPECT_EQ(ListFolder(run.Path()),
              (std::vector<std::string>{"ball.gif", "ball.swf", "filelist.txt", "snake.jpg",
                                        "snake.swf"}));
    // filelist.txt is left out of this comparison because create generates it from the manifest;
    // it has no source file to match and is taken apart field by field below.
    for (const char* name : {"ball.gif", "ball.swf", "snake.jpg", "snake.swf"}) {
        EXPECT_EQ(ReadFile(run / name), ReadFile(folder / name)) << name;
    }
    const auto list = SplitString(ReadTextFile(run / "filelist.txt"), kRecordSeparator);
    // Two games give three pieces, because the text after the last record separator counts as a
    // piece too. ASSERT stops here on any other number, since list[0] and list[1] are read next.
    ASSERT_EQ(list.size(), 3u);
    const TGameInfo first = ParseGameInfo(RemoveSeparatorRemnants(list[0]), 0);
    const TGameInfo second = ParseGameInfo(RemoveSeparatorRemnants(list[1]), 1);
    // Catalogue text is stored as GBK, so it is converted back before it is compared with the
    // UTF-8 literals. File names here are plain ASCII, which has the same bytes in both encodings,
    // and need no conversion.
    EXPECT_EQ(GbkToUtf8(first.Name), "贪吃蛇");
    // Two description lines come out joined by CR LF. That pair is the line break the catalogue
    // accepts; a line feed alone is refused, as a later test shows.
    EXPECT_EQ(GbkToUtf8(first.Description), "第一行\r\n第二行");
    EXPECT_EQ(first.MovieFile, "snake.swf");
    EXPECT_EQ(first.PictureFile, "snake.jpg");
    EXPECT_EQ(GbkToUtf8(second.Name), "弹球");
    // A record's fields run name, extra, description, movie, picture, so index 1 is the extra
    // field. It is read from the raw record here rather than through TGameInfo.
    EXPECT_EQ(SplitString(RemoveSeparatorRemnants(list[1]), "|")[1], "kept");
    EXPECT_EQ(second.MovieFile, "ball.swf");
    EXPECT_TRUE(VerifyPack(folder / "out.pak").Sound());
}

// With options.catalogue set in place of a manifest, create must not parse and rewrite the text:
// the unpacked filelist.txt has to equal the given bytes, separator and closing CR LF included.
TEST_F(KeloPackTest, ReadyCatalogueIsPackedByteForByte) {
    // Only the part with Chinese text goes through Utf8ToGbk; the separator and line break are
    // ASCII and would come out unchanged.
    const std::string catalogue = Utf8ToGbk("贪吃蛇|x|说明|snake.swf|snake.jpg") + "@IY@\r\n";
    WriteFile(folder / "filelist.txt", catalogue);
    TCreateOptions options;
    options.catalogue = folder / "filelist.txt";
    options.output = folder / "out.pak";
    CreatePack(options);
    TempFolder run;
    TFilePack().ExtractAll(folder / "out.pak", run.Path());
    EXPECT_EQ(ReadFile(run / "filelist.txt"), catalogue);
    EXPECT_EQ(ReadFile(run / "snake.swf"), kMovie);
}

// Each case is a manifest with one fault, and the expected fragment of the message shows that it
// was refused for that fault and not for another. The files written first exist and suit their
// field wherever the name, size or count is what is being tested.
TEST_F(KeloPackTest, CreateRefusesWhatThePlayerWouldMisread) {
    // The eight-byte PNG signature: a file that exists and is a real picture type, so the refusal
    // has to come from looking at its content.
    WriteFile(folder / "picture.png", "\x89PNG\r\n\x1a\n");
    // These two hold a GIF signature and a movie, so each would pass the content check of the
    // field that names it and only the name is left to object to. They are two separate files only
    // where the file system tells letter case apart.
    WriteFile(folder / "mzrpak.pak", "GIF89a");
    WriteFile(folder / "MZRPAK.PAK", kMovie);
    std::string longName;
    // 52 characters of two bytes are 104 bytes in GBK, and ".swf" makes 108, over the limit of
    // 103. In UTF-8 the same name takes 52 * 3 + 4 = 160 bytes, which common file systems still
    // accept, so the file can be created.
    for (int i = 0; i < 52; ++i) {
        longName += "长";  // two bytes each in GBK
    }
    WriteFile(folder / (longName + ".swf"), kMovie);
    WriteFile(folder / "huge.swf", kMovie);
    // Resizing keeps the movie bytes at the front, so the file still starts as Flash. It is one
    // byte longer than kMaxDataOffset, so data packed after it would start beyond the last offset
    // a pack can hold. The sum is done in 64 bits so that it cannot overflow a narrower constant.
    std::filesystem::resize_file(folder / "huge.swf", std::int64_t{kMaxDataOffset} + 1);  // sparse
    std::string manyGames;
    // A pack holds the catalogue plus a movie and a picture for each game: 26 games make 1 + 2 *
    // 26 = 53 entries, while 25 games make 51 and just fit. The files all exist, so the count is
    // the only thing wrong.
    for (int i = 0; i < 26; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(folder / ("m" + n + ".swf"), kMovie);
        WriteFile(folder / ("p" + n + ".gif"), "GIF89a");
        manyGames += "name: g" + n + "\nmovie: m" + n + ".swf\npicture: p" + n + ".gif\n\n";
    }
    // Builds one game's paragraph with the name on its first line, the movie on the second and the
    // picture on the third; expected line numbers such as games.manifest:2 depend on that order.
    // The closing blank line lets two results be joined into a two-game manifest. Text passed as
    // `more` must end in its own line feed, or that blank line is lost.
    const auto game = [](const std::string& name, const std::string& movie,
                         const std::string& picture, const std::string& more = "") {
        return "name: " + name + "\nmovie: " + movie + "\npicture: " + picture + "\n" + more + "\n";
    };
    // Rows with a NUL need the s suffix: a plain literal turned into std::string would end at the
    // NUL and the case would test a shorter name. The GBK row is subtler than a typed '|': the
    // character has 0x7C as its second byte, so splitting the catalogue at '|' bytes would cut the
    // character in half.
    const struct {
        const char* what;
        std::string manifest;
        const char* mentions;
    } cases[] = {
        {"26 games are 53 entries", manyGames, "at most 51"},
        {"file name over 103 bytes in GBK", game("a", longName + ".swf", "snake.jpg"),
         "field movie"},
        {"text GBK cannot hold", game("snake 🐍", "snake.swf", "snake.jpg"), "field name"},
        {"'|' in a field", game("a|b", "snake.swf", "snake.jpg"), "field name"},
        {"GBK character with a '|' byte", game("亅", "snake.swf", "snake.jpg"), "byte \"|\""},
        {"record separator in a record",
         game("a", "snake.swf", "snake.jpg", "description: x@IY@\ndescription: y\n"),
         "field description"},
        {"movie that is not Flash", game("a", "snake.jpg", "ball.gif"), "not a Flash movie"},
        {"picture neither JPEG nor GIF", game("a", "snake.swf", "picture.png"),
         "neither a JPEG nor a GIF"},
        {"game name used twice",
         game("a", "snake.swf", "snake.jpg") + game("a", "ball.swf", "ball.gif"),
         "game 2 \"a\", field name"},
        {"file used twice",
         game("a", "snake.swf", "snake.jpg") + game("b", "snake.swf", "ball.gif"),
         "game 2 \"b\", field movie"},
        {"missing file", game("a", "gone.swf", "snake.jpg"),
         "games.manifest:2: game 1 \"a\", field movie: no file \"gone.swf\" in the manifest's "
         "folder"},
        {"data past what a pack can address", game("a", "huge.swf", "snake.jpg"),
         "game 1 \"a\" on: put the games into two packs"},
        {"path in a file name", game("a", "../snake.swf", "snake.jpg"), "field movie"},
        {"catalogue's own name", game("a", "snake.swf", "filelist.txt"), "field picture"},
        // The player unpacks its pack under this name; an entry of that name would replace it.
        {"the player's own pack name", game("a", "snake.swf", "mzrpak.pak"),
         "field picture: \"mzrpak.pak\" is"},
        {"the pack name in other letters", game("a", "MZRPAK.PAK", "snake.jpg"),
         "field movie: \"MZRPAK.PAK\" is"},
        {"game without a picture", "name: a\nmovie: snake.swf\n", "picture"},
        {"unknown field", "name: a\ncolour: red\n", "games.manifest:2"},
        {"two games without a blank line between them",
         "name: a\nmovie: snake.swf\npicture: snake.jpg\nname: b\nmovie: ball.swf\n",
         "games.manifest:4: \"name:\" is given twice for one game: separate games with a blank "
         "line"},
        {"an empty name", "name:\nmovie: snake.swf\npicture: snake.jpg\n",
         "game 1 \"\", field name: the name is empty"},
        {"NUL in a name", game("a\0b"s, "snake.swf", "snake.jpg"),
         "field name: holds the control character 0x00 at byte 1"},
        {"DEL in a name", game("a\x7F", "snake.swf", "snake.jpg"),
         "field name: holds the control character 0x7F"},
        {"ESC in a description", game("a", "snake.swf", "snake.jpg", "description: \x1B[1mbold\n"),
         "field description: holds the control character 0x1B at byte 0"},
        // The player would open on an empty list.
        {"an empty manifest", "", "holds no game"},
        {"a manifest of comments and blank lines", "# games to come\n\n\n# later\n",
         "holds no game"},
    };
    for (const auto& c : cases) {
        // CreateError hands back the text of the refusal, and the fragment may stand anywhere in
        // it. Both the case's label and the whole message are printed on failure, since the loop
        // carries on through the other cases.
        const std::string message = CreateError(c.manifest);
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
    }
}

// Writing the pack to a path that is also read from would destroy the publisher's file. The cases
// run through the command line, so exit status and printed message are checked along with the
// files themselves.
TEST_F(KeloPackTest, CreateNeverWritesOverItsOwnInputs) {
    const std::string manifest = Manifest(kTwoGames);
    // A hard link is a second name for the same file, with nothing in the path to show it, so
    // comparing path text is not enough to notice this input. ASSERT is used because the case
    // means nothing if the link could not be made.
    ASSERT_EQ(::link((folder / "ball.gif").c_str(), (folder / "ball-link.gif").c_str()), 0);
    WriteFile(folder / "filelist.txt", "a|x|d|snake.swf|snake.jpg@IY@\r\n");
    const struct {
        const char* what;
        std::string source;  // the manifest, or --catalogue and a catalogue
        std::string output;
    } cases[] = {
        {"a movie", Quoted(manifest), folder / "snake.swf"},
        {"a picture spelled another way", Quoted(manifest), folder / "./snake.jpg"},
        {"a hard link to a picture", Quoted(manifest), folder / "ball-link.gif"},
        {"the manifest", Quoted(manifest), manifest},
        {"the catalogue", "--catalogue " + Quoted(folder / "filelist.txt"),
         folder / "filelist.txt"},
    };
    // A snapshot of every file in the folder by name, taken after the link and the catalogue are
    // in place. It serves both as the expected state and as the source for restoring the folder
    // between cases.
    std::map<std::string, std::string> before;
    for (const std::string& name : ListFolder(folder.Path())) {
        before[name] = ReadFile(folder / name);
    }
    for (const auto& c : cases) {
        // c.source goes in as it stands because its paths are already quoted and it may begin with
        // an option; quoting it again would turn option and path into one argument.
        const auto [status, output] = RunKeloPack("create " + c.source + " -o " + Quoted(c.output));
        EXPECT_EQ(status, 1) << c.what;
        // The message has to repeat the output path as it was typed, "./" included, and not a
        // normalised form of it.
        EXPECT_NE(output.find("'" + c.output + "' is an input"), std::string::npos)
            << c.what << ": " << output;
        // The number of files catches a new file left behind, such as a half-written pack, which
        // the comparison by name below would not see.
        EXPECT_EQ(ListFolder(folder.Path()).size(), before.size()) << c.what;
        for (const auto& [name, bytes] : before) {
            // The comparison sits inside EXPECT_TRUE so that a failure prints the file's name and
            // not two binary contents.
            EXPECT_TRUE(ReadFile(folder / name) == bytes) << c.what << ": " << name << " changed";
        }
        for (const auto& [name, bytes] : before) {
            WriteFile(folder / name,
                      bytes);  // the next case starts afresh even when this one failed
        }
    }
}

// The catalogue's text rules hold for a ready catalogue as for a manifest, and verify reports
// what they refuse as errors.
TEST_F(KeloPackTest, CatalogueTextWithoutANameOrWithControlCharactersIsRefused) {
    // Each record is tried twice: create must refuse it, and verify must report it in a pack that
    // was built without create. The byte positions in the messages count from 0 within the field,
    // not within the record: the line feed in "one\ntwo" is at byte 3.
    const struct {
        const char* what;
        // A whole record without its separator, fields in the order name, extra, description,
        // movie, picture. The loop appends the separator and the line break.
        std::string record;
        const char* mentions;  // none: accepted
    } cases[] = {
        {"an empty name", "|x|d|snake.swf|snake.jpg", "field name: the name is empty"},
        {"NUL in the name", "a\0|x|d|snake.swf|snake.jpg"s,
         "field name: holds the control character 0x00 at byte 1"},
        {"ESC in the name", "\x1B[31ma|x|d|snake.swf|snake.jpg",
         "field name: holds the control "
         "character 0x1B at byte 0"},
        {"DEL in the name", "a\x7F|x|d|snake.swf|snake.jpg",
         "field name: holds the control "
         "character 0x7F at byte 1"},
        {"NUL in the description", "a|x|d\0|snake.swf|snake.jpg"s,
         "field description: holds the control character 0x00 at byte 1"},
        {"ESC in the description", "a|x|d\x1B|snake.swf|snake.jpg", "field description: holds"},
        {"DEL in the description", "a|x|d\x7F|snake.swf|snake.jpg", "field description: holds"},
        {"a line feed alone in the description", "a|x|one\ntwo|snake.swf|snake.jpg",
         "field description: holds the control character 0x0A at byte 3"},
        {"a tab in the extra field", "a|x\ty|d|snake.swf|snake.jpg", "field extra: holds"},
        {"CR LF line breaks in the description", "a|x|one\r\ntwo\r\n|snake.swf|snake.jpg", nullptr},
    };
    const std::string jpeg = ReadFile(folder / "snake.jpg");
    for (const auto& c : cases) {
        const std::string catalogue = c.record + "@IY@\r\n";
        WriteFile(folder / "filelist.txt", catalogue);
        const auto [status, output] =
            RunKeloPack("create --catalogue " + Quoted(folder / "filelist.txt") + " -o " +
                        Quoted(folder / "out.pak"));
        // MakePack puts the entries together directly, without create's checks, so the refused
        // text really reaches verify. The movie and picture are the fixture's good ones, which
        // leaves the catalogue as the only source of errors.
        WriteFile(folder / "made.pak",
                  test::MakePack(
                      {{"filelist.txt", catalogue}, {"snake.swf", kMovie}, {"snake.jpg", jpeg}}));
        const TVerifyReport report = VerifyPack(folder / "made.pak");
        // The accepted case must stay last in the table: it leaves out.pak behind, and the refused
        // cases check that no such file exists.
        if (c.mentions == nullptr) {
            EXPECT_EQ(status, 0) << c.what << ": " << output;
            // What is streamed after an expectation is evaluated only when it fails, so front() is
            // not called on the empty error list of a sound pack.
            EXPECT_TRUE(report.Sound()) << c.what << ": " << report.errors.front();
            continue;
        }
        EXPECT_EQ(status, 1) << c.what;
        // Only the start of the game's label is looked for, because the name that follows differs
        // by case and may itself be empty or hold the refused character.
        EXPECT_NE(output.find(std::string("game 1 \"")), std::string::npos) << c.what << output;
        EXPECT_NE(output.find(c.mentions), std::string::npos) << c.what << ": " << output;
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pak")) << c.what;
        // Exactly one error: one fault must not be reported twice, nor draw a second complaint
        // about the same record. ASSERT guards the errors[0] below.
        ASSERT_EQ(report.errors.size(), 1u) << c.what;
        EXPECT_NE(report.errors[0].find(c.mentions), std::string::npos)
            << c.what << ": " << report.errors[0];
    }
}

// A ready catalogue is packed even without games (a measure of the bare window needs one), with
// a warning; a manifest without games is refused (see CreateRefusesWhatThePlayerWouldMisread).
TEST_F(KeloPackTest, CatalogueWithoutGamesIsPackedWithAWarning) {
    // Two ways of having no games: a catalogue of no bytes at all, and one with a lone separator,
    // which must not be counted as a game with empty fields. Both rounds write to the same
    // empty.pak, so the second also replaces an existing pack.
    for (const std::string catalogue : {"", "@IY@\r\n"}) {
        WriteFile(folder / "filelist.txt", catalogue);
        TCreateOptions options;
        options.catalogue = folder / "filelist.txt";
        options.output = folder / "empty.pak";
        const TCreated created = CreatePack(options);
        ASSERT_EQ(created.warnings.size(), 1u);
        EXPECT_NE(created.warnings[0].find("the player will show an empty list"), std::string::npos)
            << created.warnings[0];
        EXPECT_EQ(created.summary.games, 0);
        // The single entry is the catalogue itself.
        EXPECT_EQ(created.summary.entries, 1);
        EXPECT_EQ(created.summary.bytes, FileSize(folder / "empty.pak"));
        EXPECT_TRUE(VerifyPack(folder / "empty.pak").Sound());
    }
    // filelist.txt still holds the lone separator from the last round. A warning does not change
    // the exit status: the command reports success and prints the warning.
    const auto [status, output] =
        RunKeloPack("create --catalogue " + Quoted(folder / "filelist.txt") + " -o " +
                    Quoted(folder / "empty.pak"));
    EXPECT_EQ(status, 0);
    EXPECT_NE(output.find("kelo-pack: warning: "), std::string::npos) << output;
}

// A missing file's message names the manifest's line and the folder searched.
TEST_F(KeloPackTest, MissingFileNamesTheLineAndTheFolderSearched) {
    // The movie exists in this folder as well, so with --files pointing here the search gets past
    // it and the picture is the file reported.
    TempFolder elsewhere;
    WriteFile(elsewhere / "snake.swf", kMovie);
    const std::string manifest =
        Manifest("name: a\nmovie: snake.swf\ndescription: d\npicture: gone.jpg\n");
    const struct {
        const char* what;
        std::string files;  // --files
        std::string mentions;
        // Whether the message should advise --files. The advice helps only when the option was not
        // used; once a folder has been given it would be misleading.
        bool suggestsFiles;
    } cases[] = {
        {"beside the manifest", "", "the manifest's folder '" + folder.Path() + "'", true},
        {"in the --files folder", elsewhere.Path(), "the --files folder '" + elsewhere.Path() + "'",
         false},
    };
    for (const auto& c : cases) {
        TCreateOptions options = FromManifest(manifest, folder / "out.pak");
        // An empty folder stands for the option not being given, and the files are then looked for
        // beside the manifest.
        options.folder = c.files;
        try {
            CreatePack(options);
            // Reached only if CreatePack did not throw. Without it, a pack created by mistake
            // would skip the catch block and the case would pass unchecked.
            ADD_FAILURE() << c.what << ": created a pack";
        } catch (const Error& error) {
            const std::string message = error.what();
            // rfind with position 0 can match only at the very start, so this requires the message
            // to begin with the manifest's path and line, the form in which tools usually point at
            // a place in a file.
            EXPECT_EQ(message.rfind(manifest + ":4: game 1 \"a\", field picture: no file "
                                               "\"gone.jpg\" in ",
                                    0),
                      0u)
                << c.what << ": " << message;
            EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
            // Compares two truth values, so the advice is checked both ways: present in the first
            // case and absent in the second.
            EXPECT_EQ(message.find("name their folder with --files") != std::string::npos,
                      c.suggestsFiles)
                << c.what << ": " << message;
        }
    }
}

// A screenshot as publishers have them: a grey-blue picture with a red corner, bottom right.
TBitmap ScreenshotWithRedCorner(int width, int height) {
    TBitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Pixels are three bytes each, red, green, blue.
            std::uint8_t* p = picture.Row(y) + x * 3;
            // The last eighth in both directions. At 640 x 480 the corner covers x from 560 and y
            // from 420, far outside the 120 x 70 that a crop from the top left would show, so
            // seeing red proves that the whole picture was scaled.
            const bool corner = x >= width * 7 / 8 && y >= height * 7 / 8;
            p[0] = corner ? 255 : 60;
            p[1] = corner ? 0 : 90;
            p[2] = corner ? 0 : 150;
        }
    }
    return picture;
}

/// Expects the pixel at (x, y) within `tolerance` of (r, g, b) in each channel: JPEG's colours.
void ExpectNear(const TBitmap& bitmap, int x, int y, std::vector<int> rgb, int tolerance = 40) {
    // The default tolerance still tells the test's colours apart: the grey-blue body, the red
    // corner and the white margin differ pairwise by more than 80 in at least one channel, so no
    // pixel can pass for two of them. The point must lie inside the bitmap.
    const std::uint8_t* p = bitmap.Row(y) + x * 3;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(p[c], rgb[static_cast<std::size_t>(c)], tolerance)
            << "channel " << c << " at (" << x << ", " << y << ")";
    }
}

// Decodes file bytes held in a string. The span is only a view of them, so the string has to live
// until the call returns.
TPictureResult DecodeBytes(const std::string& bytes) {
    return DecodePicture(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        kWholePicture);
}

std::string OneGame(const std::string& movie, const std::string& picture) {
    return "name: a\nmovie: " + movie + "\npicture: " + picture + "\n";
}

// Runs a JPEG and a GIF, both 640 x 480, through create without --fit, create with --fit, and the
// thumbnail command, so that warning, packed picture and preview are checked against one another.
TEST_F(KeloPackTest, PicturesNotOfTheThumbnailsSizeAreSaidOrFitted) {
    const struct {
        const char* file;
        std::string bytes;
        bool gif;
    } pictures[] = {
        {"shot.jpg", test::EncodeJpeg(ScreenshotWithRedCorner(640, 480)), false},
        {"shot.gif", test::EncodeGif(ScreenshotWithRedCorner(640, 480)), true},
    };
    for (const auto& [file, bytes, gif] : pictures) {
        WriteFile(folder / file, bytes);
        const std::string manifest = Manifest(OneGame("snake.swf", file));
        // As it is: packed byte for byte, with a warning naming the game.
        const TCreated asItIs = CreatePack(FromManifest(manifest, folder / "as-it-is.pak"));
        // The movie draws no warning, so the single one must be about the picture.
        ASSERT_EQ(asItIs.warnings.size(), 1u) << file;
        EXPECT_NE(asItIs.warnings[0].find("game 1 \"a\", field picture"), std::string::npos)
            << asItIs.warnings[0];
        EXPECT_NE(asItIs.warnings[0].find("640 x 480: shown cropped to its top-left 120 x 70"),
                  std::string::npos)
            << asItIs.warnings[0];
        // Fitted, through the command line: the whole picture, small, of the same kind.
        const auto [status, output] = RunKeloPack("create --fit " + Quoted(manifest) + " -o " +
                                                  Quoted(folder / "fitted.pak") + " --quiet");
        EXPECT_EQ(status, 0) << output;
        EXPECT_EQ(output, "") << file;
        // Fitting changes the bytes that go into the pack; the publisher's own file has to stay as
        // it was.
        EXPECT_EQ(ReadFile(folder / file), bytes) << "the manifest's file changed";
        TempFolder run;
        TFilePack().ExtractAll(folder / "fitted.pak", run.Path());
        const std::string packed = ReadFile(run / file);
        // The entry keeps its name, so the content must still match the extension: a GIF begins
        // with "GI", a JPEG with the bytes FF D8.
        EXPECT_EQ(packed.substr(0, 2), gif ? "GI" : "\xFF\xD8") << file;
        const TPictureResult fitted = DecodeBytes(packed);
        ASSERT_TRUE(fitted.bitmap) << file;
        EXPECT_EQ(fitted.problem, std::nullopt);
        EXPECT_EQ(fitted.bitmap->width, kThumbnailWidth);
        EXPECT_EQ(fitted.bitmap->height, kThumbnailHeight);
        // 640 x 480 fits as 93 x 70 from x = 13: the red corner shows at its bottom right,
        // the picture's body left of it, white on either side.
        ExpectNear(*fitted.bitmap, 100, 66, {255, 0, 0});
        // 640 * 70 / 480 is 93.3, so the picture is 93 wide, and (120 - 93) / 2 puts its left edge
        // at 13 and its right edge at 106. That makes x = 5 and x = 114 margin. The corner starts
        // at about x = 13 + 560 * 70 / 480 = 95 and y = 420 * 70 / 480 = 61, so (100, 66) lies
        // inside it and (50, 30) in the body.
        ExpectNear(*fitted.bitmap, 50, 30, {60, 90, 150});
        ExpectNear(*fitted.bitmap, 5, 35, {255, 255, 255});
        ExpectNear(*fitted.bitmap, 114, 35, {255, 255, 255});
        // The thumbnail command shows the same.
        ASSERT_EQ(RunKeloPack("thumbnail --fit " + Quoted(folder / file) + " " +
                              Quoted(folder / "fitted.ppm"))
                      .first,
                  0);
        const std::string ppm = ReadFile(folder / "fitted.ppm");
        // The header of a binary PPM: 3 + 7 + 4 = 14 bytes, followed directly by the pixels.
        // Checking it exactly is what allows the copy below to start at byte 14.
        ASSERT_EQ(ppm.substr(0, 14), "P6\n120 70\n255\n");
        TBitmap shown(kThumbnailWidth, kThumbnailHeight);
        // The copy is as long as the rest of the file, which should be 120 * 70 * 3 = 25200 bytes,
        // row after row without padding; shown.pixels must have that room.
        std::copy(ppm.begin() + 14, ppm.end(), shown.pixels.begin());
        // Equality is exact even for the JPEG, which loses detail when encoded. The command
        // therefore has to show the picture as it comes back out of the encoder, not the scaled
        // pixels before encoding.
        EXPECT_EQ(shown, *fitted.bitmap) << file;
    }
}

// A picture that already measures 120 x 70 has nothing to fit, and encoding it again would only
// lose quality. So --fit must leave its bytes alone, and no warning is due either.
TEST_F(KeloPackTest, PicturesOfTheThumbnailsSizeArePackedByteForByteEvenWithFit) {
    const std::string jpeg = test::EncodeJpeg(test::Pattern(120, 70));
    WriteFile(folder / "exact.jpg", jpeg);
    TCreateOptions options =
        FromManifest(Manifest(OneGame("snake.swf", "exact.jpg")), folder / "out.pak");
    options.fit = true;
    const TCreated created = CreatePack(options);
    EXPECT_TRUE(created.warnings.empty());
    TempFolder run;
    TFilePack().ExtractAll(folder / "out.pak", run.Path());
    EXPECT_EQ(ReadFile(run / "exact.jpg"), jpeg);
}

// A JPEG of 12 bits a sample: the SOF0 precision byte says so, which the player's decoder does
// not take.
std::string TwelveBitJpeg() {
    std::string jpeg = test::EncodeJpeg(test::Pattern(120, 70));
    const auto frame = jpeg.find("\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    // The marker takes two bytes and the segment length two more, so the sample precision is the
    // fifth byte, at offset 4. The rest stays an ordinary 8-bit JPEG, which leaves this byte as
    // the only reason to refuse it.
    jpeg[frame + 4] = 12;
    return jpeg;
}

TEST_F(KeloPackTest, MoviesAndPicturesThePlayerCannotShowAreRefusedAndReported) {
    const std::string body = test::MovieBody(2000);
    std::string damagedZws = test::Zws(body);
    // Flipping bits with a non-zero mask is sure to change the byte. The middle of the file lies
    // well past the header, so the movie is still recognised as LZMA-compressed and fails only
    // when its body is unpacked.
    damagedZws[damagedZws.size() / 2] ^= 0x55;
    const std::string picture = ReadFile(folder / "snake.jpg");
    // The CWS case is an uncompressed movie with its signature renamed, so the bytes after the
    // header are not zlib data. The FWS case keeps its full header but only the first 1000 bytes,
    // fewer than the length the header states.
    const struct {
        const char* what;
        const char* field;
        std::string bytes;
        const char* says;
    } cases[] = {
        {"12-bit JPEG", "picture", TwelveBitJpeg(), "Unsupported JPEG data precision 12"},
        {"CWS with a garbage body", "movie", test::Fws(body).replace(0, 3, "CWS").substr(0, 200),
         "zlib body is damaged"},
        {"ZWS damaged", "movie", damagedZws, "LZMA body is damaged"},
        {"FWS cut short", "movie", test::Fws(body).substr(0, 1000), "the file ends after 1000"},
    };
    for (const auto& [what, field, bytes, says] : cases) {
        // One flag decides which of the two files is the bad one; the other comes from the fixture
        // and is good, so an error can only be about the file under test.
        const bool movie = std::string(field) == "movie";
        WriteFile(folder / (movie ? "bad.swf" : "bad.jpg"), bytes);
        const std::string movieName = movie ? "bad.swf" : "snake.swf";
        const std::string pictureName = movie ? "snake.jpg" : "bad.jpg";
        // create names the game and the field, where the manifest writes it.
        const std::string error = CreateError(OneGame(movieName, pictureName));
        const std::string at =
            std::string("games.manifest:") + (movie ? "2" : "3") + ": game 1 \"a\", field " + field;
        EXPECT_NE(error.find(at), std::string::npos) << what << ": " << error;
        EXPECT_NE(error.find(says), std::string::npos) << what << ": " << error;
        // verify reports the same in a pack made without those checks.
        WriteFile(
            folder / "raw.pak",
            test::MakePack({{"filelist.txt", "a|x|d|" + movieName + "|" + pictureName + "@IY@\r\n"},
                            {movieName, movie ? bytes : kMovie},
                            {pictureName, movie ? picture : bytes}}));
        // verify has no manifest to point into, so its message names the game, the field and the
        // file inside the pack, but must give the same cause as create did.
        const TVerifyReport report = VerifyPack(folder / "raw.pak");
        ASSERT_EQ(report.errors.size(), 1u) << what;
        EXPECT_NE(report.errors[0].find("game 1 \"a\": its " + std::string(field) + " \"" +
                                        (movie ? movieName : pictureName) + "\""),
                  std::string::npos)
            << what << ": " << report.errors[0];
        EXPECT_NE(report.errors[0].find(says), std::string::npos) << report.errors[0];
        const auto [status, output] = RunKeloPack("verify " + Quoted(folder / "raw.pak"));
        EXPECT_EQ(status, 1) << what;
        EXPECT_NE(output.find("NOT sound"), std::string::npos) << output;
    }
}

// The same body is stored plain, zlib-compressed and LZMA-compressed. The player's three movie
// forms must get through create's checks and verify's alike; the first three bytes, printed on
// failure, tell which one did not.
TEST_F(KeloPackTest, MoviesOfEachCompressionArePackedAndSound) {
    const std::string body = test::MovieBody(100 << 10);
    for (const auto& movie : {test::Fws(body), test::Cws(body), test::Zws(body)}) {
        WriteFile(folder / "m.swf", movie);
        CreatePack(FromManifest(Manifest(OneGame("m.swf", "snake.jpg")), folder / "out.pak"));
        const TVerifyReport report = VerifyPack(folder / "out.pak");
        EXPECT_TRUE(report.Sound()) << movie.substr(0, 3) << ": " << report.errors.front();
    }
}

// A game's further files ("file:" lines) go into the pack right after its movie and picture,
// once each however many games name them, under the same name rules as movies and pictures.
TEST_F(KeloPackTest, FileLinesPackAGamesFurtherFilesBesideItsMovie) {
    WriteFile(folder / "levels.xml", "<levels/>");
    WriteFile(folder / "music.mp3", "ID3 music");
    // Neither paragraph ends in a blank line, so "file:" lines can be appended to the game; the
    // rows add the blank line where the next game begins.
    const std::string snake = "name: a\nmovie: snake.swf\npicture: snake.jpg\n";
    const std::string ball = "name: b\nmovie: ball.swf\npicture: ball.gif\n";
    // Order follows first use. In the row with a later game's movie, ball.swf is placed after
    // snake.jpg by the first game's "file:" line, and when the second game reaches its own movie
    // the entry already exists, so only ball.gif is added.
    const struct {
        const char* what;
        std::string manifest;
        std::vector<std::string> entries;  // in pack order
    } cases[] = {
        {"two files of one game",
         snake + "file: levels.xml\nfile: music.mp3\n\n" + ball,
         {"filelist.txt", "snake.swf", "snake.jpg", "levels.xml", "music.mp3", "ball.swf",
          "ball.gif"}},
        {"a file two games share",
         snake + "file: levels.xml\n\n" + ball + "file: levels.xml\n",
         {"filelist.txt", "snake.swf", "snake.jpg", "levels.xml", "ball.swf", "ball.gif"}},
        {"another game's movie, loaded by name",
         snake + "\n" + ball + "file: snake.swf\n",
         {"filelist.txt", "snake.swf", "snake.jpg", "ball.swf", "ball.gif"}},
        {"a later game's movie, loaded by name",
         snake + "file: ball.swf\n\n" + ball,
         {"filelist.txt", "snake.swf", "snake.jpg", "ball.swf", "ball.gif"}},
        {"the game's own movie again",
         snake + "file: snake.swf\n",
         {"filelist.txt", "snake.swf", "snake.jpg"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh pack and a fresh folder for each case, so that files unpacked earlier cannot
        // stand in for ones a later pack lacks.
        const std::string pack = folder / ("out" + std::to_string(++n) + ".pak");
        const TCreated created = CreatePack(FromManifest(Manifest(c.manifest), pack));
        EXPECT_EQ(created.summary.entries, static_cast<std::int64_t>(c.entries.size())) << c.what;
        const std::string unpacked = folder / ("unpacked" + std::to_string(n));
        // ExtractPack returns the entry names, and they are compared as a sequence, so order
        // counts as well as content.
        EXPECT_EQ(ExtractPack(pack, unpacked), c.entries) << c.what;
        for (const std::string& name : c.entries) {
            if (name != "filelist.txt") {
                EXPECT_EQ(ReadFile(unpacked + "/" + name), ReadFile(folder / name)) << c.what;
            }
        }
        // The catalogue is as it was: the further files have no field in it.
        EXPECT_EQ(ReadFile(unpacked + "/filelist.txt").find("levels"), std::string::npos);
        EXPECT_TRUE(VerifyPack(pack).Sound()) << c.what;
    }
}

TEST_F(KeloPackTest, FileLinesThePlayerCouldNotUnpackAreRefused) {
    WriteFile(folder / "levels.xml", "<levels/>");
    // One byte over the limit of 103. The file is created all the same, so the length of its name
    // is the only thing to refuse.
    std::string longName(kMaxNameLength + 1, 'x');
    WriteFile(folder / longName, "x");
    const std::string snake = "name: a\nmovie: snake.swf\npicture: snake.jpg\n";
    // 25 games are 51 entries: one file more is one too many.
    std::string fullPack;
    // 24 games here and the game "x" in the table make 25, which fill the pack: 1 + 2 * 25 = 51
    // entries. The "file: levels.xml" line of "x" brings it to 52.
    for (int i = 0; i < 24; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(folder / ("m" + n + ".swf"), kMovie);
        WriteFile(folder / ("p" + n + ".gif"), "GIF89a");
        fullPack += "name: g" + n + "\nmovie: m" + n + ".swf\npicture: p" + n + ".gif\n\n";
    }
    // Neither Mzrpak.pak nor filelist.txt exists in the folder, yet the expected messages are
    // about the names: the name rules have to be applied before the file is looked for, or the
    // publisher would be told to supply a file that could never be packed.
    const struct {
        const char* what;
        std::string manifest;
        const char* mentions;
    } cases[] = {
        {"a missing file", snake + "file: gone.xml\n",
         "games.manifest:4: game 1 \"a\", field file: no file \"gone.xml\""},
        {"a path", snake + "file: ../levels.xml\n", "game 1 \"a\", field file: "},
        {"a subfolder", snake + "file: data/levels.xml\n", "game 1 \"a\", field file: "},
        {"the catalogue's name", snake + "file: filelist.txt\n", "the catalogue's own name"},
        {"the player's pack name", snake + "file: Mzrpak.pak\n",
         "field file: \"Mzrpak.pak\" is, letter case aside,"},
        {"a name over 103 bytes", snake + "file: " + longName + "\n",
         "field file: the file name is 104 bytes long"},
        {"a name GBK cannot hold", snake + "file: 🐍.xml\n", "game 1 \"a\", field file: "},
        {"a file twice in one game", snake + "file: levels.xml\nfile: levels.xml\n",
         "field file: \"levels.xml\" is given twice"},
        {"no name", snake + "file:\n", "games.manifest:4: \"file:\" names no file"},
        {"one entry too many",
         "name: x\nmovie: snake.swf\npicture: snake.jpg\nfile: levels.xml\n\n" + fullPack,
         "52 entries (the catalogue and two files for each of 25 games, and 1 further file)"},
        {"a slip in the field's name", snake + "flie: levels.xml\n",
         "unknown field \"flie\": did you mean \"file\"?"},
    };
    for (const auto& c : cases) {
        const std::string message = CreateError(c.manifest);
        EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
    }
}

// A game file that is a symbolic link is packed, said, only as a file of the games' folder: one
// leading out of it (to a password file, say) or nowhere is refused, whichever field names it.
TEST_F(KeloPackTest, LinkedGameFilesArePackedOnlyFromInsideTheFolder) {
    TempFolder elsewhere;
    // The content is recognisable, so the end of the test can check that none of it shows up in
    // the command's output.
    WriteFile(elsewhere / "passwd", "root:x:0:0:root:/root:/bin/bash\n");
    WriteFile(elsewhere / "movie.swf", kMovie);
    std::filesystem::create_directory(folder / "data");
    WriteFile(folder / "data/levels.xml", "<levels/>");
    std::filesystem::create_symlink(elsewhere / "passwd", folder / "passwd");
    // The target climbs out of the folder and names it again, so a check that merely looked for
    // ".." in the link would wrongly refuse it; the resolved place is what counts. parent_path
    // strips a trailing slash, so for /tmp/x/ the two calls give x. The link leads back here only
    // because Path() ends in that slash.
    std::filesystem::create_symlink(
        "../" + std::filesystem::path(folder.Path()).parent_path().filename().string() +
            "/data/levels.xml",
        folder / "levels.xml");  // out and back in
    std::filesystem::create_symlink(elsewhere / "movie.swf", folder / "far.swf");
    std::filesystem::create_symlink("gone.xml", folder / "dangling.xml");
    const std::string snake = "name: a\nmovie: snake.swf\npicture: snake.jpg\n";
    const struct {
        const char* what;
        std::string manifest;
        const char* mentions;  ///< nullptr: packed, with a warning
    } cases[] = {
        {"a link to a file outside", snake + "file: passwd\n", "outside the manifest's folder"},
        {"a movie linked from outside", "name: a\nmovie: far.swf\npicture: snake.jpg\n",
         "outside the manifest's folder"},
        {"a link to nothing", snake + "file: dangling.xml\n", "leads to no file"},
        {"a link within the folder", snake + "file: levels.xml\n", nullptr},
    };
    for (const auto& c : cases) {
        if (c.mentions != nullptr) {
            const std::string message = CreateError(c.manifest);
            EXPECT_NE(message.find(c.mentions), std::string::npos) << c.what << ": " << message;
            // Naming the link matters because the publisher sees an ordinary file name in the
            // manifest and may not know that it leads elsewhere.
            EXPECT_NE(message.find("symbolic link"), std::string::npos)
                << c.what << ": " << message;
            continue;
        }
        const TCreated created = CreatePack(FromManifest(Manifest(c.manifest), folder / "in.pak"));
        // Said once; the other warning is the fixture's picture, larger than the list shows.
        const auto said = [](const std::string& warning) {
            return warning.find("levels.xml' is a symbolic link: the file it leads to") !=
                   warning.npos;
        };
        // Counted rather than compared with the total, since other warnings may stand beside it.
        EXPECT_EQ(std::ranges::count_if(created.warnings, said), 1) << c.what;
        // The pack must hold the bytes of the file the link leads to, under the link's own name.
        ExtractPack(folder / "in.pak", folder / "unpacked");
        EXPECT_EQ(ReadFile(folder / "unpacked/levels.xml"), "<levels/>") << c.what;
    }
    // On the command line too, where the publisher reads the warning.
    Manifest(snake + "file: passwd\n");
    const auto [status, output] = RunKeloPack("create " + Quoted(folder / "games.manifest") +
                                              " -o " + Quoted(folder / "cli.pak"));
    EXPECT_EQ(status, 1) << output;
    // A refusal must not quote what it read: the message may name the link but must show nothing
    // of the file behind it.
    EXPECT_EQ(output.find("root:x"), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(folder / "cli.pak"));
}

// The player unpacks one file of each name: a name two games use for different bytes (here a
// picture that create fits, and the file as it is, before or after it) is refused.
TEST_F(KeloPackTest, AFileNameForTwoDifferentContentsIsRefused) {
    const std::string snake = "name: a\nmovie: snake.swf\npicture: snake.jpg\n";
    const struct {
        const char* what;
        std::string manifest;
        const char* mentions;
    } cases[] = {
        {"a further file after the fitted picture",
         snake + "\nname: b\nmovie: ball.swf\npicture: ball.gif\nfile: snake.jpg\n",
         "games.manifest:8: game 2 \"b\", field file: \"snake.jpg\" is packed for game 1 \"a\" "
         "with other bytes"},
        {"the fitted picture after a further file",
         "name: b\nmovie: ball.swf\npicture: ball.gif\nfile: snake.jpg\n\n" + snake,
         "games.manifest:8: game 2 \"a\", field picture: \"snake.jpg\" is packed for game 1 "
         "\"b\" with other bytes"},
    };
    for (const auto& c : cases) {
        TCreateOptions options = FromManifest(Manifest(c.manifest), folder / "out.pak");
        options.fit = true;
        try {
            CreatePack(options);
            ADD_FAILURE() << c.what << ": created a pack";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos)
                << c.what << ": " << error.what();
        }
        // The clash is found before anything is left at the output path.
        EXPECT_FALSE(std::filesystem::exists(folder / "out.pak")) << c.what;
        options.fit = false;  // then it is the same file, packed once
        // Without fitting, both uses mean the same bytes, and the name is stored once: the
        // catalogue, two movies and two pictures make 5 entries.
        EXPECT_EQ(CreatePack(options).summary.entries, 5) << c.what;
        // The next case checks that its refusal leaves no out.pak, so the one just made has to go.
        std::filesystem::remove(folder / "out.pak");
    }
}

}  // namespace
}  // namespace kelo::packtool
