// Decodes arbitrary bytes as a thumbnail picture, JPEG or GIF by their signature.
#include <cstdint>
#include <span>

#include "picture/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const kelo::TPictureResult result =
        kelo::DecodePicture(std::span(data, size), kelo::kThumbnailClip);
    if (result.bitmap && (result.bitmap->width > kelo::kThumbnailWidth ||
                          result.bitmap->height > kelo::kThumbnailHeight)) {
        __builtin_trap();
    }
    return 0;
}
