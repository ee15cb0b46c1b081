#include "tests/support/picture_fixtures.h"

#include <gtest/gtest.h>

namespace kelo::test {

TBitmap Pattern(int width, int height) {
    TBitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.Row(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 7);
            p[2] = static_cast<std::uint8_t>((x * 3) ^ (y * 11));
        }
    }
    return picture;
}

TGifFrame PatternFrame(int left, int top, int width, int height, int colours) {
    TGifFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.indices.push_back(static_cast<std::uint8_t>((x + y) % colours));
        }
    }
    return frame;
}

std::vector<std::uint8_t> Palette256() {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 256; ++i) {
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 7 % 256)});
    }
    return rgb;
}

void ExpectPixel(const TBitmap& bitmap, int x, int y, std::uint8_t r, std::uint8_t g,
                 std::uint8_t b) {
    ASSERT_LT(x, bitmap.width);
    ASSERT_LT(y, bitmap.height);
    const std::uint8_t* p = bitmap.Row(y) + x * 3;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{r, g, b}))
        << "at (" << x << ", " << y << ")";
}

}  // namespace kelo::test
