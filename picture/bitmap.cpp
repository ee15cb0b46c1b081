/*
 * Builds white pictures and resizes them by copying the kept part of each row into a new one.
 */
#include "picture/bitmap.h"

#include <algorithm>

namespace kelo {

TBitmap::TBitmap(int w, int h)
    : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0xFF) {}

void TBitmap::SetSize(int newWidth, int newHeight) {
    if (newWidth == width && newHeight == height) {
        return;
    }
    TBitmap resized(newWidth, newHeight);
    const int keptWidth = std::min(width, newWidth);
    for (int y = 0; y < std::min(height, newHeight); ++y) {
        // Copied row by row because a new width moves where each row starts.
        std::copy_n(Row(y), keptWidth * 3, resized.Row(y));
    }
    *this = std::move(resized);
}

}  // namespace kelo
