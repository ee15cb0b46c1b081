/*
 * Refuses, by throwing Error, a picture whose sides or pixel buffer do not fit the format, so that
 * encoders can index the pixels without further tests.
 */
#pragma once

// What the JPEG and the GIF writer both check before they start.

#include <string>

#include "common/error.h"
#include "common/messages.h"
#include "picture/bitmap.h"

namespace kelo::encoder {

inline void CheckSize(const char* format, int width, int height, int maxSide) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
        throw Error(TrFormat(
            "cannot write a {1} of {2} x {3} pixels: each side must be 1 to {4}",
            {format, std::to_string(width), std::to_string(height), std::to_string(maxSide)}));
    }
}

inline void CheckBitmap(const char* format, const TBitmap& picture, int maxSide) {
    // Comes first so that both sides are known to be positive before they are multiplied as
    // unsigned numbers.
    CheckSize(format, picture.width, picture.height, maxSide);
    // Three bytes a pixel without padding: 10 x 4 pixels need exactly 120 bytes.
    const std::size_t needed = static_cast<std::size_t>(picture.width) * picture.height * 3;
    if (picture.pixels.size() != needed) {
        throw Error(TrFormat(
            "cannot write a {1}: the bitmap of {2} x {3} pixels holds {4} bytes instead of {5}",
            {format, std::to_string(picture.width), std::to_string(picture.height),
             std::to_string(picture.pixels.size()), std::to_string(needed)}));
    }
}

}  // namespace kelo::encoder
