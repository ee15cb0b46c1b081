#pragma once

#include <cstdint>
#include <vector>

namespace kelo {

/// A 24-bit RGB picture: rows top to bottom, three bytes a pixel, no padding.
struct TBitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    TBitmap() = default;
    /// A white picture of that size.
    TBitmap(int w, int h);

    std::uint8_t* Row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * 3; }
    const std::uint8_t* Row(int y) const {
        return pixels.data() + static_cast<std::size_t>(y) * width * 3;
    }

    /// Changes the size without scaling: the top-left corner stays, whatever lies right of or
    /// below the new size is cut off, and new area is white.
    void SetSize(int newWidth, int newHeight);

    friend bool operator==(const TBitmap&, const TBitmap&) = default;
};

}  // namespace kelo
