#include "picture/picture_fit.h"

#include <gtest/gtest.h>

#include "tests/support/picture_fixtures.h"

namespace kelo {
namespace {

using test::ExpectPixel;
using test::Pattern;

TBitmap Filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    TBitmap bitmap(width, height);
    for (std::size_t i = 0; i < bitmap.pixels.size(); i += 3) {
        bitmap.pixels[i] = r;
        bitmap.pixels[i + 1] = g;
        bitmap.pixels[i + 2] = b;
    }
    return bitmap;
}

TEST(PictureFitTest, AWidePictureKeepsItsProportionsCentredOnWhite) {
    // 480 x 70 becomes 120 x 18 (rounded from 17.5), its rows 26 to 43.
    const TBitmap fitted = FitInto(Filled(480, 70, 0, 0, 255), 120, 70);
    ASSERT_EQ(fitted.width, 120);
    ASSERT_EQ(fitted.height, 70);
    for (const auto& [x, y, blue] : {std::tuple{0, 26, true},
                                     {119, 43, true},
                                     {60, 25, false},
                                     {60, 44, false},
                                     {0, 0, false}}) {
        if (blue) {
            ExpectPixel(fitted, x, y, 0, 0, 255);
        } else {
            ExpectPixel(fitted, x, y, 255, 255, 255);
        }
    }
}

TEST(PictureFitTest, EachPixelIsTheMeanOfTheAreaItCovers) {
    // Black and white columns, three source pixels to one: two thirds of one, one of the other.
    TBitmap stripes(360, 210);
    for (int y = 0; y < stripes.height; ++y) {
        for (int x = 0; x < stripes.width; ++x) {
            const std::uint8_t v = x % 2 == 0 ? 0 : 255;
            std::fill_n(stripes.Row(y) + x * 3, 3, v);
        }
    }
    const TBitmap fitted = FitInto(stripes, 120, 70);
    ExpectPixel(fitted, 0, 0, 85, 85, 85);     // black, white, black
    ExpectPixel(fitted, 1, 0, 170, 170, 170);  // white, black, white
}

TEST(PictureFitTest, ASmallPictureIsCentredAsItIsNeverEnlarged) {
    const TBitmap small = Pattern(20, 10);
    const TBitmap fitted = FitInto(small, 120, 70);
    for (int y = 0; y < small.height; ++y) {
        EXPECT_TRUE(std::equal(small.Row(y), small.Row(y) + 20 * 3, fitted.Row(30 + y) + 50 * 3))
            << "row " << y;
    }
    ExpectPixel(fitted, 49, 30, 255, 255, 255);
    ExpectPixel(fitted, 70, 39, 255, 255, 255);
    ExpectPixel(fitted, 50, 29, 255, 255, 255);
}

TEST(PictureFitTest, FillCoversTheSizeCutAroundTheCentre) {
    // A 480 x 360 screen, green in the part that must stay and red around it: filled, nothing red
    // is left and nothing white comes in.
    for (const auto& [width, height, left, top, right, bottom] :
         {// Wider than 4:3: the whole width stays, 40 rows go at the top and at the bottom.
          std::tuple{120, 70, 0, 40, 480, 320},
          // Narrower: all rows stay, 137 columns go each side (206 of 480 are left).
          {40, 70, 137, 0, 343, 360}}) {
        TBitmap screen = Filled(480, 360, 255, 0, 0);
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                std::uint8_t* pixel = screen.Row(y) + x * 3;
                pixel[0] = 0;
                pixel[1] = 255;
            }
        }
        const TBitmap filled = FillInto(screen, width, height);
        ASSERT_EQ(filled.width, width);
        ASSERT_EQ(filled.height, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ExpectPixel(filled, x, y, 0, 255, 0);
            }
        }
    }
    // A small picture is enlarged to cover.
    const TBitmap small = FillInto(Filled(12, 7, 9, 9, 9), 120, 70);
    ExpectPixel(small, 0, 0, 9, 9, 9);
    ExpectPixel(small, 119, 69, 9, 9, 9);
}

}  // namespace
}  // namespace kelo
