/*
 * Decodes JPEG and GIF data, mostly made on the spot by the encoder, and checks both halves of the
 * result: the bitmap and the problem. A sound picture gives a bitmap alone, unreadable bytes give
 * a problem alone, and data that breaks off after its header gives both. White marks what was not
 * drawn, so many checks look for the border between picture and white. Damaged input is made by
 * cutting or patching good encoder output at known offsets.
 */
#include "picture/picture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "picture/picture_encoder.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/test_files.h"

namespace kelo {
namespace {

using test::ExpectPixel;
using test::Palette256;
using test::Pattern;
using test::PatternFrame;

// Uses the thumbnail clip unless told otherwise, so most tests here see at most 120 x 70 pixels
// even when the encoded picture is larger.
TPictureResult Decode(const std::string& bytes, TPictureClip clip = kThumbnailClip) {
    return DecodePicture(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), clip);
}

/// The top-left part of `bitmap`, at most width x height.
TBitmap TopLeft(TBitmap bitmap, int width, int height) {
    // Works on its own copy. The minimum keeps SetSize from growing a small picture, which would
    // add white that the decoder did not produce.
    bitmap.SetSize(std::min(bitmap.width, width), std::min(bitmap.height, height));
    return bitmap;
}

bool IsWhite(const TBitmap& bitmap, int x, int y) {
    const std::uint8_t* p = bitmap.Row(y) + x * 3;
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

double MeanDifference(const TBitmap& a, const TBitmap& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        sum += std::abs(a.pixels[i] - b.pixels[i]);
    }
    return sum / static_cast<double>(a.pixels.size());
}

TEST(BitmapTest, SetSizeKeepsTheTopLeftCornerAndFillsWhite) {
    TBitmap bitmap = Pattern(3, 2);
    const TBitmap original = bitmap;
    // Going from 3 to 4 columns lengthens a row from 9 to 12 bytes, so row 1 has to move within
    // the buffer. Bytes 6 to 8 are its last old pixel, the one that a resize without moving rows
    // would misplace.
    bitmap.SetSize(4, 3);
    ExpectPixel(bitmap, 2, 1, original.Row(1)[6], original.Row(1)[7], original.Row(1)[8]);
    EXPECT_TRUE(IsWhite(bitmap, 3, 0));
    EXPECT_TRUE(IsWhite(bitmap, 0, 2));
    bitmap.SetSize(2, 1);
    ExpectPixel(bitmap, 1, 0, original.Row(0)[3], original.Row(0)[4], original.Row(0)[5]);
}

// Thumbnail decoding stops at row 70 and crops at column 120; it must give exactly the pixels a
// decode of the whole picture gives there.
TEST(JpegToBitmapTest, ThumbnailDecodeEqualsTopLeftOfWholeDecode) {
    // The sizes lie around the clip: exactly 120 x 70, one more each way, far larger and smaller.
    // Grey, full colour and progressive files take part because they reach the decoder in
    // different forms.
    const struct {
        int width, height;
        TJpegOptions options;
    } cases[] = {
        {120, 70, {}},
        {200, 100, {}},
        {121, 71, {}},
        {1000, 300, {}},
        {333, 97, {.colours = TJpegColours::Full}},
        {200, 100, {.progressive = true}},
        {250, 90, {.colours = TJpegColours::Grey}},
        {60, 35, {}},
        {17, 9, {.colours = TJpegColours::Full, .progressive = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string jpeg = EncodeJpeg(Pattern(c.width, c.height), c.options);
        const TPictureResult whole = Decode(jpeg, kWholePicture);
        const TPictureResult thumb = Decode(jpeg);
        ASSERT_TRUE(whole.bitmap && thumb.bitmap);
        EXPECT_EQ(whole.problem, std::nullopt);
        EXPECT_EQ(thumb.problem, std::nullopt);
        EXPECT_EQ(whole.bitmap->width, c.width);
        EXPECT_EQ(whole.bitmap->height, c.height);
        // No tolerance here: stopping early must not change even the last rows, although JPEG
        // decodes in blocks and row 70 does not end one (8 * 8 = 64, 9 * 8 = 72).
        EXPECT_EQ(*thumb.bitmap, TopLeft(*whole.bitmap, 120, 70));
        // And the decode is the picture, give or take JPEG's loss.
        if (c.options.colours != TJpegColours::Grey) {
            EXPECT_LT(MeanDifference(*whole.bitmap, Pattern(c.width, c.height)), 20);
        }
    }
}

TEST(LoadThumbnailTest, BringsEveryPictureToExactly120x70) {
    test::TempFolder folder;
    const TBitmap small = Pattern(60, 35);
    const TGifPicture smallGif{60, 35, Palette256(), {PatternFrame(0, 0, 60, 35, 256)}};
    const TGifPicture wideGif{200, 100, Palette256(), {PatternFrame(0, 0, 200, 100, 256)}};
    // The last two files carry the wrong extension on purpose: the format has to be recognised
    // from the bytes, not from the name.
    const struct {
        const char* name;
        std::string bytes;
        int pictureWidth, pictureHeight;  // how much of the thumbnail is picture, not white
    } cases[] = {
        {"exact.jpg", EncodeJpeg(Pattern(120, 70)), 120, 70},
        {"wide.jpg", EncodeJpeg(Pattern(200, 100)), 120, 70},
        {"small.jpg", EncodeJpeg(small), 60, 35},
        {"small.gif", EncodeGif(smallGif), 60, 35},
        {"wide.gif", EncodeGif(wideGif), 120, 70},
        {"gif-named.jpg", EncodeGif(smallGif), 60, 35},
        {"jpeg-named.gif", EncodeJpeg(small), 60, 35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(folder / c.name, c.bytes);
        const TPictureResult result = LoadThumbnail(folder / c.name);
        ASSERT_TRUE(result.bitmap) << result.problem.value_or("");
        EXPECT_EQ(result.problem, std::nullopt);
        EXPECT_EQ(result.bitmap->width, 120);
        EXPECT_EQ(result.bitmap->height, 70);
        // The picture keeps its top-left corner; all around it is white.
        EXPECT_FALSE(IsWhite(*result.bitmap, c.pictureWidth - 1, c.pictureHeight - 1));
        // For 60 x 35, pixel (59, 34) was the last of the picture; (60, 0) is the first to its
        // right and (0, 35) the first below. A picture that fills a side has no white there to
        // look for.
        if (c.pictureWidth < 120) {
            EXPECT_TRUE(IsWhite(*result.bitmap, c.pictureWidth, 0));
            EXPECT_TRUE(IsWhite(*result.bitmap, 119, 69));
        }
        if (c.pictureHeight < 70) {
            EXPECT_TRUE(IsWhite(*result.bitmap, 0, c.pictureHeight));
        }
    }
}

TEST(GifToBitmapTest, FirstFrameOnlyAtItsPlaceOnTheScreen) {
    const std::vector<std::uint8_t> palette = Palette256();
    auto colour = [&](int index) {
        return std::array<std::uint8_t, 3>{palette[index * 3], palette[index * 3 + 1],
                                           palette[index * 3 + 2]};
    };
    // The index formula has to match the one PatternFrame fills frames with. Both loops also stop
    // at the bitmap's edge, so a frame larger than the clip is compared as far as it was kept.
    auto expectFrame = [&](const TBitmap& bitmap, int left, int top, int width, int height,
                           const std::vector<std::uint8_t>& colours) {
        for (int y = 0; y < height && top + y < bitmap.height; ++y) {
            for (int x = 0; x < width && left + x < bitmap.width; ++x) {
                const int index = (x + y) % 256;
                ExpectPixel(bitmap, left + x, top + y, colours[index * 3], colours[index * 3 + 1],
                            colours[index * 3 + 2]);
            }
        }
    };

    // Animated: the second frame paints over everything; only the first counts.
    TGifFrame second = PatternFrame(0, 0, 50, 30, 1);
    const TPictureResult animated =
        Decode(EncodeGif({50, 30, palette, {PatternFrame(0, 0, 50, 30, 256), second}}));
    ASSERT_TRUE(animated.bitmap);
    expectFrame(*animated.bitmap, 0, 0, 50, 30, palette);

    // A first frame smaller than the screen, at an offset: white around it.
    const TPictureResult offset =
        Decode(EncodeGif({80, 60, palette, {PatternFrame(10, 20, 30, 15, 256)}}));
    ASSERT_TRUE(offset.bitmap);
    EXPECT_EQ(offset.bitmap->width, 80);
    EXPECT_EQ(offset.bitmap->height, 60);
    expectFrame(*offset.bitmap, 10, 20, 30, 15, palette);
    // The frame covers columns 10 to 39 and rows 20 to 34, so these points lie directly left of
    // it, above it and past its lower right corner.
    EXPECT_TRUE(IsWhite(*offset.bitmap, 9, 20));
    EXPECT_TRUE(IsWhite(*offset.bitmap, 10, 19));
    EXPECT_TRUE(IsWhite(*offset.bitmap, 40, 35));

    // Interlaced: rows come pass by pass and must land in their places.
    TGifFrame interlaced = PatternFrame(0, 0, 130, 90, 256);
    // Larger than the clip on purpose. Of 90 rows the first three passes bring the 45 even ones
    // and the last the odd ones, so row 69 is the 80th to arrive. A decoder that stopped after 70
    // stored rows would leave gaps.
    interlaced.interlaced = true;
    const TPictureResult laced = Decode(EncodeGif({130, 90, palette, {interlaced}}));
    ASSERT_TRUE(laced.bitmap);
    EXPECT_EQ(laced.bitmap->width, 120);
    EXPECT_EQ(laced.bitmap->height, 70);
    expectFrame(*laced.bitmap, 0, 0, 130, 90, palette);

    // A local colour table wins over the global one.
    std::vector<std::uint8_t> local;
    for (int i = 0; i < 256; ++i) {
        local.insert(local.end(),
                     {static_cast<std::uint8_t>(255 - i), 17, static_cast<std::uint8_t>(i)});
    }
    TGifFrame withLocal = PatternFrame(0, 0, 40, 20, 256);
    withLocal.localColours = local;
    const TPictureResult localResult = Decode(EncodeGif({40, 20, palette, {withLocal}}));
    ASSERT_TRUE(localResult.bitmap);
    expectFrame(*localResult.bitmap, 0, 0, 40, 20, local);

    // Transparent pixels stay white.
    TGifFrame see = PatternFrame(0, 0, 4, 1, 4);
    // The row holds the indices 0, 1, 2 and 3, so only pixel 2 is see-through. Pixel 1 is checked
    // too, to show that its neighbour was drawn.
    see.transparent = 2;
    const TPictureResult clear = Decode(EncodeGif({4, 1, palette, {see}}));
    ASSERT_TRUE(clear.bitmap);
    const auto c1 = colour(1);
    ExpectPixel(*clear.bitmap, 1, 0, c1[0], c1[1], c1[2]);
    EXPECT_TRUE(IsWhite(*clear.bitmap, 2, 0));
}

TEST(JpegToBitmapTest, GreyscaleAndCmykBecomeRgb) {
    TBitmap grey(64, 32);
    for (auto& byte : grey.pixels) {
        // JPEG subtracts 128 before its transform, so this grey becomes all zeros and quantization
        // cannot change it. That is why the check below can be exact.
        byte = 0x80;
    }
    const TPictureResult fromGrey = Decode(EncodeJpeg(grey, {.colours = TJpegColours::Grey}));
    ASSERT_TRUE(fromGrey.bitmap);
    ExpectPixel(*fromGrey.bitmap, 10, 10, 0x80, 0x80, 0x80);

    // Pure red as CMYK: no cyan, full magenta and yellow, no black.
    TBitmap red(32, 16);
    // A new bitmap is white, so clearing green and blue is enough to leave pure red.
    for (std::size_t i = 0; i < red.pixels.size(); i += 3) {
        red.pixels[i + 1] = red.pixels[i + 2] = 0;
    }
    const TPictureResult fromCmyk = Decode(EncodeJpeg(red, {.colours = TJpegColours::Cmyk}));
    ASSERT_TRUE(fromCmyk.bitmap) << fromCmyk.problem.value_or("");
    const std::uint8_t* p = fromCmyk.bitmap->Row(8) + 16 * 3;
    EXPECT_GT(p[0], 240);
    EXPECT_LT(p[1], 15);
    EXPECT_LT(p[2], 15);
}

TEST(JpegToBitmapTest, TruncatedJpegKeepsTheRowsDecodedSoFar) {
    const std::string jpeg = EncodeJpeg(Pattern(120, 70), {.quality = 100});
    const TPictureResult whole = Decode(jpeg);
    const TPictureResult cut = Decode(jpeg.substr(0, jpeg.size() / 2));
    ASSERT_TRUE(cut.bitmap);
    ASSERT_TRUE(cut.problem);
    EXPECT_NE(*cut.problem, "");
    int sameRows = 0;
    // Counts the rows equal to the full decode, 120 * 3 = 360 bytes each; the limit is tested
    // first, so row 70 is not read. All rows after the first difference must be white, which rules
    // out half-decoded or grey rows being handed out as picture.
    while (sameRows < 70 &&
           std::memcmp(cut.bitmap->Row(sameRows), whole.bitmap->Row(sameRows), 360) == 0) {
        ++sameRows;
    }
    EXPECT_GT(sameRows, 0);
    EXPECT_LT(sameRows, 70);
    for (int y = sameRows; y < 70; ++y) {
        for (int x = 0; x < 120; ++x) {
            ASSERT_TRUE(IsWhite(*cut.bitmap, x, y)) << x << ", " << y;
        }
    }
}

TEST(DecodePictureTest, BytesThatAreNoPictureGiveNoneAndSayWhy) {
    const std::string gif = EncodeGif({8, 8, Palette256(), {PatternFrame(0, 0, 8, 8, 256)}});
    std::string badScreen = gif;
    badScreen[10] = '\0';
    // The GIF cuts follow its layout: 6 bytes of signature and 7 of screen descriptor make 13,
    // then come 256 * 3 = 768 bytes of colours. Five bytes more end inside the frame's descriptor,
    // and 9 bytes in all end inside the screen's. The last case closes the file with the trailer
    // directly after the colours.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one byte", "\xFF"},
        {"PNG", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"},
        {"BMP", "BM6\0\0\0\0\0\0\0006\0\0\0"},
        {"JPEG signature only", "\xFF\xD8"},
        {"JPEG with a broken header", "\xFF\xD8\xFF\xC0\0\x02garbage"},
        {"GIF signature only", "GI"},
        {"GIF cut inside its first frame's descriptor", gif.substr(0, 13 + 768 + 5)},
        {"GIF cut inside the screen descriptor", gif.substr(0, 9)},
        {"GIF without a frame", gif.substr(0, 13 + 768) + ";"},
    };
    for (const auto& c : cases) {
        const TPictureResult result = Decode(c.bytes);
        EXPECT_FALSE(result.bitmap) << c.what;
        EXPECT_TRUE(result.problem && !result.problem->empty()) << c.what;
    }
}

TEST(DecodePictureTest, GifBrokenInsideItsPixelsKeepsWhatWasDrawn) {
    const std::string gif = EncodeGif({100, 60, Palette256(), {PatternFrame(0, 0, 100, 60, 256)}});
    // The cut falls in the compressed pixels, so the first pixel must be there and the last must
    // still be white.
    const TPictureResult cut = Decode(gif.substr(0, gif.size() * 2 / 3));
    ASSERT_TRUE(cut.bitmap);
    ASSERT_TRUE(cut.problem);
    EXPECT_NE(*cut.problem, "");
    EXPECT_FALSE(IsWhite(*cut.bitmap, 0, 0));
    EXPECT_TRUE(IsWhite(*cut.bitmap, 99, 59));
}

TEST(DecodePictureTest, HugeDeclaredSizesCostBoundedMemory) {
    // Patch a small picture's header to claim 65000 x 65000.
    std::string progressive = EncodeJpeg(Pattern(16, 16), {.progressive = true});
    const auto sof = progressive.find("\xFF\xC2");
    ASSERT_NE(sof, std::string::npos);
    // Behind the marker come two bytes of length and one of precision, so height and width start
    // at 5; FD E8 is 65000. The whole picture would take 65000 * 65000 * 3 bytes, over 12 GB, and
    // progressive scans each run over all of it, so the clip alone does not limit the memory.
    progressive.replace(sof + 5, 4, "\xFD\xE8\xFD\xE8");
    const TPictureResult jpeg = Decode(progressive);
    ASSERT_TRUE(jpeg.bitmap);  // the header was read: a white picture, and the reason
    EXPECT_EQ(jpeg.bitmap->width, 120);
    ASSERT_TRUE(jpeg.problem);
    EXPECT_NE(*jpeg.problem, "");

    std::string gif = EncodeGif({8, 8, Palette256(), {PatternFrame(0, 0, 8, 8, 256)}});
    // Width and height follow the six signature bytes, 65535 each. The 8 x 8 frame stays intact,
    // so a bitmap of the clip's size, 120 * 70 * 3 = 25200 bytes, is enough for the answer.
    gif.replace(6, 4, "\xFF\xFF\xFF\xFF");  // the logical screen
    const TPictureResult wide = Decode(gif);
    ASSERT_TRUE(wide.bitmap);
    EXPECT_EQ(wide.bitmap->width, 120);
    EXPECT_EQ(wide.bitmap->height, 70);
}

TEST(LoadPictureFileTest, MissingFileGivesNoneWithTheReason) {
    test::TempFolder folder;
    // A file that cannot be opened is reported in the result like broken data, not by an
    // exception, and the reason has to name the file.
    const TPictureResult result = LoadPictureFile(folder / "missing.jpg");
    EXPECT_FALSE(result.bitmap);
    ASSERT_TRUE(result.problem);
    EXPECT_NE(result.problem->find("missing.jpg"), std::string::npos) << *result.problem;
}

}  // namespace
}  // namespace kelo
