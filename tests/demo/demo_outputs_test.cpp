// Checks what the demo-games target leaves in the build's demo/ folder against the manifests
// that the pack tool reads: every file they name is there and is what its name says, and every
// text survives the trip into the GBK catalogue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/gbk.h"
#include "movie/flash_movie.h"
#include "picture/picture.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

const std::string kDemoDir = KELO_DEMO_DIR "/";

struct ManifestGame {
    std::vector<std::string> names, movies, pictures, descriptions, extras;
};

/// The games of a manifest, every value of every key kept so that a repeated or missing key
/// shows. Only the layout is read here; the pack tool owns the rules.
std::vector<ManifestGame> ReadManifest(const std::string& path) {
    std::vector<ManifestGame> games;
    std::istringstream text(test::ReadFile(path));
    bool inBlock = false;
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty()) {
            inBlock = false;
            continue;
        }
        if (line[0] == '#') {
            continue;
        }
        if (!inBlock) {
            games.emplace_back();
            inBlock = true;
        }
        const auto colon = line.find(':');
        EXPECT_NE(colon, line.npos) << path << ": " << line;
        const std::string key = line.substr(0, colon);
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(' '));
        ManifestGame& game = games.back();
        if (key == "name") {
            game.names.push_back(value);
        } else if (key == "movie") {
            game.movies.push_back(value);
        } else if (key == "picture") {
            game.pictures.push_back(value);
        } else if (key == "description") {
            game.descriptions.push_back(value);
        } else if (key == "extra") {
            game.extras.push_back(value);
        } else {
            ADD_FAILURE() << path << ": unknown key in " << line;
        }
    }
    return games;
}

std::string Join(const std::vector<std::string>& lines, const std::string& separator) {
    std::string joined;
    for (const std::string& line : lines) {
        joined += (joined.empty() ? "" : separator) + line;
    }
    return joined;
}

const struct {
    const char* manifest;
    std::size_t games;
} kManifests[] = {{"games.manifest", 3}, {"single.manifest", 1}};

TEST(DemoManifestTest, EveryGameIsCompleteAndSurvivesTheCatalogue) {
    for (const auto& m : kManifests) {
        SCOPED_TRACE(m.manifest);
        const std::vector<ManifestGame> games = ReadManifest(kDemoDir + m.manifest);
        ASSERT_EQ(games.size(), m.games);
        // The catalogue the pack tool will write: GBK records, fields split at plain '|' bytes.
        // A character missing from GBK, or whose GBK bytes hold a '|', would break it here.
        std::string catalogue;
        std::vector<TGameInfo> expected;
        for (const ManifestGame& game : games) {
            ASSERT_EQ(game.names.size(), 1u);
            ASSERT_EQ(game.movies.size(), 1u);
            ASSERT_EQ(game.pictures.size(), 1u);
            ASSERT_FALSE(game.descriptions.empty()) << game.names[0];
            TGameInfo info;
            info.Index = static_cast<std::int32_t>(expected.size());
            info.Name = Utf8ToGbk(game.names[0]);
            info.Description = Utf8ToGbk(Join(game.descriptions, "\r\n"));
            info.MovieFile = Utf8ToGbk(game.movies[0]);
            info.PictureFile = Utf8ToGbk(game.pictures[0]);
            catalogue += info.Name + "|" + Utf8ToGbk(Join(game.extras, "")) + "|" +
                         info.Description + "|" + info.MovieFile + "|" + info.PictureFile;
            catalogue += kRecordSeparator;
            expected.push_back(info);
        }
        const std::vector<std::string> elements = SplitString(catalogue, kRecordSeparator);
        ASSERT_EQ(elements.size(), expected.size() + 1);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(ParseGameInfo(RemoveSeparatorRemnants(elements[i]), static_cast<int>(i)),
                      expected[i])
                << GbkToUtf8(expected[i].Name);
        }
        EXPECT_EQ(RemoveSeparatorRemnants(elements.back()), "");
    }
}

TEST(DemoOutputsTest, EveryListedMovieIsAnActionScript3FlashMovie) {
    for (const auto& m : kManifests) {
        for (const ManifestGame& game : ReadManifest(kDemoDir + m.manifest)) {
            ASSERT_EQ(game.movies.size(), 1u);
            SCOPED_TRACE(game.movies[0]);
            const std::string movie = test::ReadFile(kDemoDir + game.movies[0]);
            ASSERT_GE(movie.size(), 8u);
            const std::string signature = movie.substr(0, 3);
            EXPECT_TRUE(signature == "FWS" || signature == "CWS") << signature;
            // ActionScript 3 needs Flash 9 or later.
            EXPECT_GE(static_cast<std::uint8_t>(movie[3]), 9);
            std::uint32_t length = 0;
            for (int i = 7; i >= 4; --i) {
                length = length << 8 | static_cast<std::uint8_t>(movie[i]);
            }
            // The header holds the uncompressed length: the file's own for FWS, more for CWS.
            if (signature == "FWS") {
                EXPECT_EQ(length, movie.size());
            } else {
                EXPECT_GT(length, movie.size());
            }
            // And the whole movie holds as the pack tool checks it before packing.
            EXPECT_EQ(FlashMovieFault(std::span(reinterpret_cast<const std::uint8_t*>(movie.data()),
                                                movie.size())),
                      std::nullopt);
        }
    }
}

TEST(DemoOutputsTest, EveryListedPictureIsA120x70ThumbnailAndBothFormatsAreUsed) {
    std::set<std::string> formats;
    for (const auto& m : kManifests) {
        for (const ManifestGame& game : ReadManifest(kDemoDir + m.manifest)) {
            ASSERT_EQ(game.pictures.size(), 1u);
            const std::string& name = game.pictures[0];
            SCOPED_TRACE(name);
            const std::string path = kDemoDir + name;
            const std::string bytes = test::ReadFile(path);
            const std::string extension = name.substr(name.rfind('.') + 1);
            const std::string format = bytes.starts_with("\xFF\xD8") ? "jpg"
                                       : bytes.starts_with("GIF8")   ? "gif"
                                                                     : "unknown";
            EXPECT_EQ(format, extension);
            formats.insert(format);

            // Decoded whole, so a picture of the wrong size shows instead of being cut to fit.
            const TPictureResult whole = LoadPictureFile(path, kWholePicture);
            EXPECT_EQ(whole.problem, std::nullopt);
            ASSERT_TRUE(whole.bitmap);
            EXPECT_EQ(whole.bitmap->width, kThumbnailWidth);
            EXPECT_EQ(whole.bitmap->height, kThumbnailHeight);
            const TPictureResult thumbnail = LoadThumbnail(path);
            EXPECT_EQ(thumbnail.problem, std::nullopt);
            ASSERT_TRUE(thumbnail.bitmap);
            EXPECT_EQ(*thumbnail.bitmap, *whole.bitmap);

            // Something was drawn: a flat or nearly flat picture means the drawing went wrong.
            std::set<std::uint32_t> colours;
            const std::vector<std::uint8_t>& p = whole.bitmap->pixels;
            for (std::size_t i = 0; i + 2 < p.size(); i += 3) {
                colours.insert(std::uint32_t{p[i]} << 16 | std::uint32_t{p[i + 1]} << 8 | p[i + 2]);
            }
            EXPECT_GE(colours.size(), 5u);
        }
    }
    EXPECT_EQ(formats, (std::set<std::string>{"gif", "jpg"}));
}

}  // namespace
}  // namespace kelo
