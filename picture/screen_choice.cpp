/*
 * Scores screens by comparing their pixels and picks one out of a series. MostTellingScreen drops
 * the looks that IsUsableScreen rejects, marks the others as settled or not with ScreenChange, and
 * ranks them by ScreenDetail. The scores are whole parts per thousand from PerThousand, which is
 * why the limits above are in that unit. WithoutWhiteMargins stands apart from the choice and only
 * crops. Nothing is kept between calls.
 */
#include "picture/screen_choice.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace kelo {
namespace {

/// Two pixels differ plainly when one of their channels does by more than this: smooth
/// gradients and the soft edges of scaling do not count as detail.
constexpr int kPlainDifference = 24;
/// A screen that changed in fewer parts per thousand than this since the look before has
/// settled: the game shows a screen of its own, no longer a transition or an intro.
constexpr int kSettledChange = 100;
/// At most this many parts per thousand off the commonest colour is a screen of one colour.
constexpr int kSpeck = 5;

// The limit itself still counts as alike: channels of 100 and 124 do not differ, 100 and 125 do.
bool Differ(const std::uint8_t* a, const std::uint8_t* b) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(a[c] - b[c]) > kPlainDifference) {
            return true;
        }
    }
    return false;
}

// Rounds down, and gives 0 for a picture without pixels instead of dividing by zero.
int PerThousand(long long part, long long whole) {
    return whole == 0 ? 0 : static_cast<int>(part * 1000 / whole);
}

}  // namespace

// A pixel counts once even when it differs from both neighbours, so the score cannot pass 1000. A
// 10 x 10 screen, left half black and right half white, has one edge pixel in each row: 10 of 100,
// a score of 100.
int ScreenDetail(const TBitmap& screen) {
    long long edges = 0;
    for (int y = 0; y < screen.height; ++y) {
        const std::uint8_t* row = screen.Row(y);
        const std::uint8_t* below = y + 1 < screen.height ? screen.Row(y + 1) : nullptr;
        for (int x = 0; x < screen.width; ++x) {
            const std::uint8_t* pixel = row + x * 3;
            if ((x + 1 < screen.width && Differ(pixel, pixel + 3)) ||
                (below != nullptr && Differ(pixel, below + x * 3))) {
                ++edges;
            }
        }
    }
    return PerThousand(edges, static_cast<long long>(screen.width) * screen.height);
}

// Colours are counted exactly here, without the tolerance of Differ, so a soft gradient is usable
// although its detail may be 0. Because of the rounding down, a 120 x 70 screen needs 51 pixels
// off its commonest colour: 50 of 8400 give 5, 51 give 6.
bool IsUsableScreen(const TBitmap& screen) {
    std::map<std::uint32_t, long long> counts;
    long long commonest = 0;
    for (std::size_t i = 0; i + 2 < screen.pixels.size(); i += 3) {
        const std::uint32_t colour = static_cast<std::uint32_t>(screen.pixels[i]) << 16 |
                                     static_cast<std::uint32_t>(screen.pixels[i + 1]) << 8 |
                                     screen.pixels[i + 2];
        commonest = std::max(commonest, ++counts[colour]);
    }
    const long long all = static_cast<long long>(screen.width) * screen.height;
    return all > 0 && PerThousand(all - commonest, all) > kSpeck;
}

// The sizes are compared first because the loop reads both pictures at the same index.
int ScreenChange(const TBitmap& a, const TBitmap& b) {
    if (a.width != b.width || a.height != b.height) {
        return 1000;
    }
    long long changed = 0;
    for (std::size_t i = 0; i + 2 < a.pixels.size(); i += 3) {
        if (Differ(&a.pixels[i], &b.pixels[i])) {
            ++changed;
        }
    }
    return PerThousand(changed, static_cast<long long>(a.width) * a.height);
}

TBitmap WithoutWhiteMargins(const TBitmap& screen) {
    const auto white = [&](int x, int y) {
        const std::uint8_t* pixel = screen.Row(y) + x * 3;
        return pixel[0] == 255 && pixel[1] == 255 && pixel[2] == 255;
    };
    const auto whiteRow = [&](int y) {
        for (int x = 0; x < screen.width; ++x) {
            if (!white(x, y)) {
                return false;
            }
        }
        return true;
    };
    const auto whiteColumn = [&](int x, int top, int bottom) {
        for (int y = top; y < bottom; ++y) {
            if (!white(x, y)) {
                return false;
            }
        }
        return true;
    };
    int top = 0;
    int bottom = screen.height;
    while (top < bottom && whiteRow(top)) {
        ++top;
    }
    // Every row is white, or there are no pixels. Past this point the row at top holds a pixel
    // that is not white, which is what stops the three loops below; they have no bounds check of
    // their own.
    if (top == bottom) {
        return screen;
    }
    while (whiteRow(bottom - 1)) {
        --bottom;
    }
    int left = 0;
    int right = screen.width;
    while (whiteColumn(left, top, bottom)) {
        ++left;
    }
    while (whiteColumn(right - 1, top, bottom)) {
        --right;
    }
    TBitmap inner(right - left, bottom - top);
    for (int y = top; y < bottom; ++y) {
        std::copy_n(screen.Row(y) + left * 3, (right - left) * 3, inner.Row(y - top));
    }
    return inner;
}

std::optional<std::size_t> MostTellingScreen(const std::vector<TBitmap>& looks) {
    struct TCandidate {
        std::size_t look;
        int detail;
        bool settled;
    };
    std::vector<TCandidate> candidates;
    for (std::size_t i = 0; i < looks.size(); ++i) {
        if (!IsUsableScreen(looks[i])) {
            continue;
        }
        // The first look has none before it and is compared with the second; a lone look finds no
        // partner and counts as not settled. The partner may itself be an unusable look.
        const std::size_t other = i > 0 ? i - 1 : 1;
        const bool settled =
            other < looks.size() && ScreenChange(looks[other], looks[i]) < kSettledChange;
        candidates.push_back({i, ScreenDetail(looks[i]), settled});
    }
    const bool anySettled = std::any_of(candidates.begin(), candidates.end(),
                                        [](const TCandidate& c) { return c.settled; });
    std::optional<TCandidate> best;
    for (const TCandidate& candidate : candidates) {
        // With >= a later look wins a tie: details of 300 unsettled, 200 settled and 200 settled
        // give the third look. The 300 would win only if no usable look had settled.
        if ((candidate.settled || !anySettled) && (!best || candidate.detail >= best->detail)) {
            best = candidate;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return best->look;
}

}  // namespace kelo
