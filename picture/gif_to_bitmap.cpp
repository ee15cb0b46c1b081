// GIF thumbnails through giflib: the first frame only, read straight from the source.
#include <gif_lib.h>

#include <memory>
#include <vector>

#include "common/messages.h"
#include "picture/picture.h"

namespace kelo {
namespace {

int ReadFromSource(GifFileType* gif, GifByteType* buffer, int count) {
    auto* source = static_cast<TByteSource*>(gif->UserData);
    return static_cast<int>(source->Read(buffer, static_cast<std::size_t>(count)));
}

struct TCloseGif {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};

std::string Rejected(int code) {
    const char* text = GifErrorString(code);
    return TrFormat("the GIF reader rejects the file: {1}",
                    {text != nullptr ? text : Tr("unknown error")});
}

/// Walks the records before the first frame, noting its transparent colour; false when the
/// file ends or breaks first.
bool SeekFirstFrame(GifFileType* gif, int& transparent, std::optional<std::string>& problem) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            problem = Rejected(gif->Error);
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            return true;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            problem = Tr("the GIF holds no picture");
            return false;
        }
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
            problem = Rejected(gif->Error);
            return false;
        }
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
            GraphicsControlBlock control{};
            DGifExtensionToGCB(block[0], block + 1, &control);
            transparent = control.TransparentColor;
        }
        while (block != nullptr) {
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                problem = Rejected(gif->Error);
                return false;
            }
        }
    }
}

/// Draws one row of a frame's colour indices from `left` on into `out`, a bitmap row `width`
/// pixels wide; transparent pixels leave what is there.
void DrawLine(const std::vector<GifPixelType>& line, const ColorMapObject* colours, int transparent,
              int left, std::uint8_t* out, int width) {
    const int count = static_cast<int>(line.size());
    for (int x = 0; x < count && left + x < width; ++x) {
        const int index = line[static_cast<std::size_t>(x)];
        if (index == transparent) {
            continue;
        }
        GifColorType colour{0, 0, 0};
        if (colours != nullptr && index < colours->ColorCount) {
            colour = colours->Colors[index];
        }
        std::uint8_t* pixel = out + (left + x) * 3;
        pixel[0] = colour.Red;
        pixel[1] = colour.Green;
        pixel[2] = colour.Blue;
    }
}

}  // namespace

TPictureResult GifToBitmap(TByteSource& bytes, TPictureClip clip) {
    int code = 0;
    std::unique_ptr<GifFileType, TCloseGif> gif(DGifOpen(&bytes, ReadFromSource, &code));
    if (!gif) {
        return {std::nullopt, Rejected(code)};
    }
    TPictureResult result;
    int transparent = NO_TRANSPARENT_COLOR;
    if (!SeekFirstFrame(gif.get(), transparent, result.problem)) {
        return result;
    }
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
        return {std::nullopt, Rejected(gif->Error)};
    }
    const GifImageDesc frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;

    // A frame that covers the whole logical screen is the picture; a smaller one is drawn at
    // its place on a white picture of the screen's size.
    const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= gif->SWidth &&
                        frame.Height >= gif->SHeight;
    const int left = covers ? 0 : frame.Left;
    const int top = covers ? 0 : frame.Top;
    result.fullWidth = covers ? frame.Width : gif->SWidth;
    result.fullHeight = covers ? frame.Height : gif->SHeight;
    TBitmap& bitmap = result.bitmap.emplace(std::min(result.fullWidth, clip.width),
                                            std::min(result.fullHeight, clip.height));
    if (frame.Width <= 0 || frame.Height <= 0) {
        return result;
    }

    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    const auto readLine = [&](int frameRow) {
        if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) {
            result.problem = TrFormat("the GIF's picture data breaks off at row {1}: {2}",
                                      {std::to_string(frameRow), Rejected(gif->Error)});
            return false;
        }
        if (top + frameRow < bitmap.height) {
            DrawLine(line, colours, transparent, left, bitmap.Row(top + frameRow), bitmap.width);
        }
        return true;
    };

    if (frame.Interlace) {
        // Every pass holds rows near the top, so the whole frame is read.
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = kStart[pass]; row < frame.Height; row += kStep[pass]) {
                if (!readLine(row)) {
                    return result;
                }
            }
        }
        return result;
    }
    for (int row = 0; row < frame.Height && top + row < bitmap.height; ++row) {
        if (!readLine(row)) {
            return result;
        }
    }
    return result;
}

}  // namespace kelo
