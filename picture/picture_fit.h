#pragma once

// Pictures made to the thumbnail's size, for publishers whose pictures are not 120 x 70: the
// player shows only a picture's top-left 120 x 70, so a screenshot is brought down whole
// instead of being cut to its corner.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "picture/bitmap.h"
#include "picture/picture.h"
#include "picture/picture_encoder.h"

namespace kelo {

/// How a fitted thumbnail is written as a JPEG: colour at full resolution, since at this size a
/// halved one smears the small shapes of a screenshot.
inline constexpr TJpegOptions kThumbnailJpeg{.quality = 90, .colours = TJpegColours::Full};

/// The largest picture fitted, in pixels: its whole decode is held in memory (3 bytes a pixel).
inline constexpr long long kMaxFitPixels = 40'000'000;

/// How a picture of other proportions is brought to a size.
enum class TFitMode {
    Pad,   ///< whole, centred, white bars where the proportions differ
    Fill,  ///< covering the whole size, centred, what stands out cut off
};

/// `picture` on a white `width` x `height` picture, centred: scaled down, keeping its
/// proportions, until it fits (each new pixel the mean of the area it covers); never enlarged.
TBitmap FitInto(const TBitmap& picture, int width, int height);

/// `picture` scaled, keeping its proportions, until it covers `width` x `height` (enlarged if it
/// must be), and cut to that size around its centre.
TBitmap FillInto(const TBitmap& picture, int width, int height);

/// FitInto or FillInto.
TBitmap FitInto(const TBitmap& picture, int width, int height, TFitMode mode);

/// The picture in `bytes` (JPEG or GIF) fitted whole into a square, as FitInto fits it, whose
/// side is the picture's longer side, at most `largestSide`: an icon. None when the bytes give
/// no picture or one of more than kMaxFitPixels; a picture that fails part-way gives what it
/// decoded, white elsewhere.
std::optional<TBitmap> FitIntoSquare(std::span<const std::uint8_t> bytes, int largestSide);

/// What a picture file becomes when fitted to the thumbnail's 120 x 70: the same kind of file,
/// a GIF for a GIF and a JPEG for a JPEG. Raises kelo::Error saying why when the picture cannot
/// be decoded whole.
std::string FitPictureFile(const std::string& path, TFitMode mode = TFitMode::Pad);

}  // namespace kelo
