#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picture/bitmap.h"

namespace kelo::test {

/// Test pictures made here with libjpeg-turbo's and giflib's encoders, so every fixture is the
/// project's own and its exact pixels are known.

/// A picture whose every pixel differs from its neighbours: red follows x, green y.
TBitmap Pattern(int width, int height);

struct JpegOptions {
    bool progressive = false;
    bool greyscale = false;
    bool subsampled = true;  ///< 4:2:0 chroma, else 4:4:4
    int quality = 90;
};
std::string EncodeJpeg(const TBitmap& picture, const JpegOptions& options = {});

/// A CMYK JPEG, stored inverted with an Adobe marker as Photoshop does, of one colour.
std::string EncodeCmykJpeg(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y,
                           std::uint8_t k);

struct GifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::vector<std::uint8_t> localColours;  ///< RGB triples; empty: the global table
    int transparent = -1;
    std::vector<std::uint8_t> indices;  ///< width x height colour indices, row by row
};
struct GifPicture {
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<std::uint8_t> globalColours;  ///< RGB triples
    std::vector<GifFrame> frames;
};
std::string EncodeGif(const GifPicture& picture);

/// A frame covering (left, top, width, height) with index (x + y) % colours at each pixel.
GifFrame PatternFrame(int left, int top, int width, int height, int colours);

/// 256 distinct colours: index i is (i, 255 - i, i * 7 % 256).
std::vector<std::uint8_t> Palette256();

/// Expects the pixel at (x, y) to be exactly (r, g, b).
void ExpectPixel(const TBitmap& bitmap, int x, int y, std::uint8_t r, std::uint8_t g,
                 std::uint8_t b);

}  // namespace kelo::test
