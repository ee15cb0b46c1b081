#include "movie/flash_movie.h"

#include <gtest/gtest.h>

#include "common/platform.h"
#include "tests/support/movie_fixtures.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using test::Cws;
using test::Fws;
using test::MovieBody;
using test::Zws;

std::optional<std::string> Fault(const std::string& movie) {
    return FlashMovieFault(
        std::span(reinterpret_cast<const std::uint8_t*>(movie.data()), movie.size()));
}

TEST(FlashMovieTest, EachCompressionOfAWholeMovieHolds) {
    // Bodies longer than the check's buffer too, so that reading and decompressing go round.
    for (const std::size_t padding : {std::size_t{0}, std::size_t{300} << 10}) {
        const std::string body = MovieBody(padding);
        for (const auto& movie : {Fws(body), Cws(body), Zws(body)}) {
            EXPECT_EQ(Fault(movie), std::nullopt) << movie.substr(0, 3) << " " << padding;
        }
        // What follows a movie's end is never read.
        EXPECT_EQ(Fault(Fws(body) + "trailing"), std::nullopt);
        EXPECT_EQ(Fault(Cws(body) + "trailing"), std::nullopt);
    }
}

TEST(FlashMovieTest, MoviesThatDoNotHoldAreNamedForWhatIsWrong) {
    const std::string body = MovieBody(1000);
    const std::string cws = Cws(body);
    const std::string zws = Zws(body);
    std::string damagedZlib = cws;
    damagedZlib.back() ^= 0x55;  // the body's checksum
    std::string damagedLzma = zws;
    damagedLzma[zws.size() / 2] ^= 0x55;
    const std::string garbageHeader("\x0a\x20\x00\x00\x00", 5);
    std::string badProperties = Zws(body);
    badProperties[12] = '\xFF';  // lc/lp/pb beyond what LZMA allows
    const struct {
        const char* what;
        std::string movie;
        std::string says;
    } cases[] = {
        {"empty", "", "not a Flash movie"},
        {"other signature", "GIF89a and more", "not a Flash movie"},
        {"header cut", "FWS\x0a\x20", "ends inside the 8-byte header"},
        {"declared too short", Fws("\x00\x18\x01", 11), "too short for one"},
        {"declared too long", Fws(body, kMaxMovieLength + 1), "more than the"},
        {"stored body cut", Fws(body, body.size() + 100), "but the file ends after"},
        {"zlib body of garbage", "CWS" + garbageHeader + std::string(100, 'g'),
         "zlib body is damaged"},
        {"zlib body damaged", damagedZlib, "damaged"},
        {"zlib body cut", cws.substr(0, cws.size() - 10), "ends after"},
        {"zlib body longer than declared", Cws(body, body.size() + 8 - 1), "more than the"},
        {"zlib body shorter than declared", Cws(body, body.size() + 8 + 1),
         "decompresses to " + std::to_string(body.size()) + " bytes"},
        {"lzma body of garbage", "ZWS" + garbageHeader + std::string(100, 'g'), "LZMA"},
        {"lzma body damaged", damagedLzma, "damaged"},
        {"lzma properties bad", badProperties, "LZMA properties are not valid"},
        {"lzma body cut", zws.substr(0, zws.size() - 10), "ends after"},
        {"lzma body shorter than declared", Zws(body, body.size() + 8 + 1), "LZMA"},
        {"lzma fields cut", zws.substr(0, 12), "ends inside its LZMA properties"},
        {"rectangle beyond the body", Fws(std::string("\xF8\x00\x00\x00\x00\x00", 6)),
         "frame rectangle"},
    };
    for (const auto& [what, movie, says] : cases) {
        const auto fault = Fault(movie);
        ASSERT_TRUE(fault.has_value()) << what;
        EXPECT_NE(fault->find(says), std::string::npos) << what << ": " << *fault;
    }
}

TEST(FlashMovieTest, AHugeDeclaredLengthCostsNoMoreThanTheDataThere) {
    // 200 MiB declared over 64 KiB of zeros compressed to almost nothing: the check reads what
    // there is and stops, holding only its buffers.
    const std::string zeros(64 << 10, '\0');
    const auto fault = Fault(Cws(MovieBody() + zeros, 200u << 20));
    ASSERT_TRUE(fault.has_value());
    EXPECT_NE(fault->find("decompresses to"), std::string::npos) << *fault;
    // An LZMA dictionary as large as the format allows is cut down to the body's length.
    std::string wideDictionary = Zws(MovieBody());
    wideDictionary.replace(13, 4, "\xFF\xFF\xFF\xFF");
    EXPECT_EQ(Fault(wideDictionary), std::nullopt);
}

// A compressed body is read no further than any compression of its declared length could take:
// a zlib stream of empty blocks that never ends is refused once past that, however long the file.
TEST(FlashMovieTest, ACompressedBodyThatRunsOnIsReadNoFurtherThanItsLongestCompression) {
    const std::string body = MovieBody();
    std::string endless = Cws(body).substr(0, kMovieHeaderSize) + "\x78\x01";
    const std::string emptyStoredBlock("\x00\x00\x00\xFF\xFF", 5);
    while (endless.size() < (1u << 20)) {
        endless += emptyStoredBlock;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(endless.data());
    const std::optional<std::uint64_t> longest =
        LongestMovieFile(std::span(bytes, kMovieHeaderSize));
    ASSERT_TRUE(longest.has_value());
    ASSERT_LT(*longest, endless.size());
    std::size_t given = 0;
    const auto fault = FlashMovieFault([&](std::uint8_t* buffer, std::size_t count) {
        const std::size_t n = std::min(count, endless.size() - given);
        std::copy_n(bytes + given, n, buffer);
        given += n;
        return n;
    });
    ASSERT_TRUE(fault.has_value());
    EXPECT_NE(fault->find("runs on past " + std::to_string(*longest)), std::string::npos) << *fault;
    EXPECT_EQ(given, *longest);

    // Every real compression of a body fits, the least thrifty one included: random bytes.
    std::string noise(300 << 10, '\0');
    std::uint32_t state = 1;
    for (char& c : noise) {
        state = state * 1664525 + 1013904223;
        c = static_cast<char>(state >> 24);
    }
    for (const std::string& movie :
         {Fws(MovieBody() + noise), Cws(MovieBody() + noise), Zws(MovieBody() + noise)}) {
        const auto* header = reinterpret_cast<const std::uint8_t*>(movie.data());
        EXPECT_LE(movie.size(), LongestMovieFile(std::span(header, kMovieHeaderSize)).value());
        EXPECT_EQ(Fault(movie), std::nullopt) << movie.substr(0, 3);
    }
    EXPECT_EQ(LongestMovieFile(std::span(reinterpret_cast<const std::uint8_t*>("GIF89a.."), 8)),
              std::nullopt);
}

// The player checks a movie file of its own, kelo-pack a movie inside a pack: the same check
// over the bytes from an offset, which never reads past the size it is given.
TEST(FlashMovieTest, AMovieInsideAFileIsCheckedWithinItsOwnBytes) {
    const std::string movie = Cws(MovieBody(100));
    const std::string before = "pack bytes before";
    const std::string after = Fws(MovieBody());
    test::TempFolder folder;
    test::WriteFile(folder / "file", before + movie + after);
    const platform::TFile file =
        platform::TFile::Open(folder / "file", platform::TFile::TMode::Read);
    const auto at = static_cast<std::int64_t>(before.size());
    const auto size = static_cast<std::int64_t>(movie.size());
    const struct {
        std::int64_t offset;
        std::int64_t size;
        bool holds;
    } cases[] = {
        {at, size, true},
        {at, size + static_cast<std::int64_t>(after.size()), true},  // what follows is let be
        {at, size - 1, false},                                       // cut short by one byte
        {at, 0, false},
        {0, size, false},  // not where the movie begins
        {at + size, static_cast<std::int64_t>(after.size()), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FlashMovieFaultAt(file, c.offset, c.size).has_value(), !c.holds)
            << c.offset << " " << c.size;
    }
    EXPECT_EQ(FlashMovieFaultAt(file, at, size - 1), Fault(movie.substr(0, movie.size() - 1)));
}

}  // namespace
}  // namespace kelo
