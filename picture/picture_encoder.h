#pragma once

// Writing pictures: JPEG through libjpeg-turbo, GIF through giflib, PNG through zlib. Failures
// raise kelo::Error (a sink's own exception passes through unchanged) and leave nothing allocated
// behind.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/bitmap.h"

namespace kelo {

/// What a JPEG keeps of the colours.
enum class TJpegColours {
    Subsampled,  ///< YCbCr, colour at half resolution both ways (4:2:0): the usual, smallest
    Full,        ///< YCbCr, colour at full resolution (4:4:4): small saturated shapes stay sharp
    Grey,        ///< brightness only
    Cmyk,        ///< CMYK stored inverted with an Adobe marker, as Photoshop writes it
};

struct TJpegOptions {
    int quality = 90;  ///< libjpeg's scale, 1 to 100
    TJpegColours colours = TJpegColours::Subsampled;
    bool progressive = false;
};

/// Where an encoder writes its bytes, front to back.
class TByteSink {
  public:
    virtual ~TByteSink() = default;
    virtual void Write(const std::uint8_t* bytes, std::size_t count) = 0;
};

/// Gives row `y` of a picture (top to bottom, each row asked for once, in order): width x 3
/// bytes of RGB that stay valid until the next call.
using TRowSource = std::function<const std::uint8_t*(int y)>;

/// Writes a baseline or progressive JPEG of `width` x `height` pixels to `out`, taking the rows
/// as it goes: a picture far larger than memory can be written this way.
void WriteJpeg(int width, int height, const TRowSource& rows, TByteSink& out,
               const TJpegOptions& options = {});

/// The JPEG file of `picture`.
std::string EncodeJpeg(const TBitmap& picture, const TJpegOptions& options = {});

/// One frame of a GIF: a picture of colour indices placed on the logical screen.
struct TGifFrame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
    std::vector<std::uint8_t> localColours;  ///< RGB triples, at most 256; empty: the global ones
    int transparent = -1;                    ///< the index left see-through, or -1 for none
    std::vector<std::uint8_t> indices;       ///< width x height colour indices, row by row
};

/// A GIF as its file holds it: the logical screen, the global colour table and the frames.
struct TGifPicture {
    int screenWidth = 0;
    int screenHeight = 0;
    std::vector<std::uint8_t> globalColours;  ///< RGB triples, at most 256
    std::vector<TGifFrame> frames;
};

/// The GIF file of `picture`. Every frame lies inside the screen and uses only indices its
/// colour table holds; a colour table is padded with black to the power of two GIF needs.
std::string EncodeGif(const TGifPicture& picture);

/// A one-frame GIF of `picture`. A picture of at most 256 colours keeps them exactly; one of more
/// is drawn with the 256 colours that median cut picks for it, each pixel in the nearest one.
std::string EncodeGif(const TBitmap& picture);

/// The PNG file of `picture`: 8-bit RGB, not interlaced, each row unfiltered, as desktops take
/// icons.
std::string EncodePng(const TBitmap& picture);

}  // namespace kelo
