#pragma once

#include <cstdint>
#include <vector>

#include "picture/bitmap.h"
#include "picture/picture_encoder.h"

// Test pictures are drawn here and written by the core's encoder (picture/picture_encoder.h), so
// every fixture is the project's own and its exact pixels are known.

namespace kelo::test {

// The encoder under the names the player's and kelo-pack's suites use.
using kelo::EncodeGif;
using kelo::EncodeJpeg;
using GifPicture = TGifPicture;

/// A picture whose every pixel differs from its neighbours: red follows x, green y.
TBitmap Pattern(int width, int height);

/// A frame covering (left, top, width, height) with index (x + y) % colours at each pixel.
TGifFrame PatternFrame(int left, int top, int width, int height, int colours);

/// 256 distinct colours: index i is (i, 255 - i, i * 7 % 256).
std::vector<std::uint8_t> Palette256();

/// Expects the pixel at (x, y) to be exactly (r, g, b).
void ExpectPixel(const TBitmap& bitmap, int x, int y, std::uint8_t r, std::uint8_t g,
                 std::uint8_t b);

}  // namespace kelo::test
