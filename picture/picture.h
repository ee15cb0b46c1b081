#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "picture/bitmap.h"

namespace kelo {

/// Every game's thumbnail is 120 x 70.
inline constexpr int kThumbnailWidth = 120;
inline constexpr int kThumbnailHeight = 70;

/// How much of a picture to decode: its top-left `width` x `height` at most. Only the top-left
/// 120 x 70 survives as a thumbnail, so decoding stops there; the pixels are the same as those
/// of a decode of the whole picture.
struct TPictureClip {
    int width;
    int height;
};
inline constexpr TPictureClip kThumbnailClip{kThumbnailWidth, kThumbnailHeight};
inline constexpr TPictureClip kWholePicture{65535, 65535};

/// What decoding a picture gave: a bitmap, or none; and, when something went wrong, why. A
/// picture that failed half-way has both: the part decoded so far (white elsewhere) and the
/// problem. A picture decoded whole has no problem.
struct TPictureResult {
    std::optional<TBitmap> bitmap;
    std::optional<std::string> problem;
    /// The whole picture's size, whatever the clip, once there is a bitmap.
    int fullWidth = 0;
    int fullHeight = 0;
};

/// Where a decoder reads its bytes from, front to back.
class TByteSource {
  public:
    virtual ~TByteSource() = default;
    /// Up to `count` bytes; fewer only at the end.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t count) = 0;
};

/// JPEG through libjpeg-turbo. An unreadable header gives no bitmap; a failure while decoding
/// keeps the rows decoded so far. Memory stays bounded whatever size the picture declares.
TPictureResult JpegToBitmap(TByteSource& source, TPictureClip clip);

/// GIF through giflib: the first frame, drawn at its position on a white picture of the logical
/// screen's size unless it covers the whole screen; transparent pixels stay white. A file giflib
/// rejects before the first frame's pixels gives no bitmap; a failure inside them keeps what was
/// drawn so far.
TPictureResult GifToBitmap(TByteSource& source, TPictureClip clip);

/// The kinds of picture a thumbnail may be, told by the first two bytes only: FF D8 JPEG,
/// 47 49 ("GI") GIF.
enum class TPictureKind { Jpeg, Gif, Unknown };
TPictureKind PictureKindOf(std::span<const std::uint8_t> head);

/// Decodes picture bytes, the kind told by the first two bytes only: FF D8 JPEG, 47 49 GIF.
/// Anything else, an empty or a one-byte input gives no bitmap and says why.
TPictureResult DecodePicture(std::span<const std::uint8_t> bytes, TPictureClip clip);

/// The same for a file, read front to back in bounded memory. A missing or unreadable file
/// gives no bitmap and says why; it raises nothing.
TPictureResult LoadPictureFile(const std::string& path, TPictureClip clip = kThumbnailClip);

/// The picture of a file brought to exactly 120 x 70 as the game list shows it, or none.
TPictureResult LoadThumbnail(const std::string& path);
/// The same of a picture's bytes (a pack's entry).
TPictureResult ThumbnailOf(std::span<const std::uint8_t> bytes);

}  // namespace kelo
