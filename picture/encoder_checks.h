#pragma once

// What the JPEG and the GIF writer both check before they start.

#include <string>

#include "common/error.h"
#include "picture/bitmap.h"

namespace kelo::encoder {

inline void CheckSize(const char* format, int width, int height, int maxSide) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
        throw Error(std::string("cannot write a ") + format + " of " + std::to_string(width) +
                    " x " + std::to_string(height) + " pixels: each side must be 1 to " +
                    std::to_string(maxSide));
    }
}

inline void CheckBitmap(const char* format, const TBitmap& picture, int maxSide) {
    CheckSize(format, picture.width, picture.height, maxSide);
    const std::size_t needed = static_cast<std::size_t>(picture.width) * picture.height * 3;
    if (picture.pixels.size() != needed) {
        throw Error("cannot write a " + std::string(format) + ": the bitmap of " +
                    std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                    " pixels holds " + std::to_string(picture.pixels.size()) +
                    " bytes instead of " + std::to_string(needed));
    }
}

}  // namespace kelo::encoder
