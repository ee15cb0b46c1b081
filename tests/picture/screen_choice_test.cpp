#include "picture/screen_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace kelo {
namespace {

TBitmap Plain(std::uint8_t grey) {
    TBitmap screen(160, 120);
    std::fill(screen.pixels.begin(), screen.pixels.end(), grey);
    return screen;
}

/// A plain screen with a bar `length` pixels long, as a loading screen shows.
TBitmap Loading(int length) {
    TBitmap screen = Plain(40);
    for (int y = 58; y < 62; ++y) {
        std::fill_n(screen.Row(y) + 20 * 3, length * 3, 230);
    }
    return screen;
}

/// A busy screen: squares of `size` in a checkerboard, moved `shift` pixels right.
TBitmap Board(int size, int shift = 0) {
    TBitmap screen = Plain(0);
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (((x + shift) / size + y / size) % 2 == 0) {
                std::fill_n(screen.Row(y) + x * 3, 3, 200);
            }
        }
    }
    return screen;
}

TEST(ScreenChoiceTest, TheTellingScreenIsTheDetailedOneOnceTheGameSettles) {
    const struct {
        std::string what;
        std::vector<TBitmap> looks;
        std::optional<std::size_t> chosen;
    } cases[] = {
        {"a loading screen, then the title",
         {Loading(20), Loading(60), Board(8), Board(8), Board(8)},
         4},
        {"nothing drawn", {Plain(255), Plain(255), Plain(255)}, std::nullopt},
        {"one look", {Board(8)}, 0},
        {"a speck on a plain screen is no screen", {Loading(1), Loading(1)}, std::nullopt},
        // An intro that flashes past in more detail than the menu it settles on.
        {"a busy intro, then a still menu", {Board(2, 0), Board(2, 1), Board(16), Board(16)}, 3},
        // Nothing settles: the most detailed screen of all.
        {"always changing", {Board(16, 0), Board(4, 3), Board(16, 8)}, 1},
        // A "click to play" button, then two looks at the game's menu after the click.
        {"waits for a click", {Loading(40), Loading(40), Board(8), Board(8)}, 3},
    };
    for (const auto& [what, looks, chosen] : cases) {
        EXPECT_EQ(MostTellingScreen(looks), chosen) << what;
    }
}

TEST(ScreenChoiceTest, DetailAndChangeAreSharesOfTheScreen) {
    EXPECT_EQ(ScreenDetail(Plain(9)), 0);
    EXPECT_GT(ScreenDetail(Board(4)), ScreenDetail(Board(16)));
    EXPECT_GT(ScreenDetail(Board(16)), ScreenDetail(Loading(100)));
    EXPECT_EQ(ScreenChange(Board(8), Board(8)), 0);
    EXPECT_EQ(ScreenChange(Plain(0), Plain(255)), 1000);
    EXPECT_EQ(ScreenChange(Plain(0), TBitmap(10, 10)), 1000);
    // A gradient step is no change.
    EXPECT_EQ(ScreenChange(Plain(100), Plain(110)), 0);
}

TEST(ScreenChoiceTest, TheWhitePageAroundAMovieIsCutAway) {
    TBitmap screen(40, 30);
    for (int y = 5; y < 25; ++y) {
        std::fill_n(screen.Row(y) + 3 * 3, 20 * 3, 10);
    }
    screen.Row(5)[3 * 3] = 255;  // white inside the movie's part stays
    screen.Row(5)[3 * 3 + 1] = 255;
    screen.Row(5)[3 * 3 + 2] = 255;
    const TBitmap inner = WithoutWhiteMargins(screen);
    EXPECT_EQ(inner.width, 20);
    EXPECT_EQ(inner.height, 20);
    EXPECT_EQ(inner.Row(0)[0], 255);
    EXPECT_EQ(inner.Row(19)[19 * 3], 10);
    EXPECT_EQ(WithoutWhiteMargins(TBitmap(8, 8)), TBitmap(8, 8));
}

}  // namespace
}  // namespace kelo
