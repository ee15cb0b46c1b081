#include "tests/support/picture_fixtures.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

namespace kelo::test {
namespace {

struct JpegOut {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    JpegOut(int width, int height, int components, J_COLOR_SPACE space) {
        info.err = jpeg_std_error(&errors);
        jpeg_create_compress(&info);
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = static_cast<JDIMENSION>(width);
        info.image_height = static_cast<JDIMENSION>(height);
        info.input_components = components;
        info.in_color_space = space;
        jpeg_set_defaults(&info);
    }
    std::string Finish(const std::vector<std::uint8_t>& samples) {
        jpeg_start_compress(&info, TRUE);
        const std::size_t stride =
            info.image_width * static_cast<std::size_t>(info.input_components);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + info.next_scanline * stride);
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        std::string bytes(reinterpret_cast<char*>(buffer), size);
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return bytes;
    }
};

int WriteToString(GifFileType* gif, const GifByteType* data, int count) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), count);
    return count;
}

ColorMapObject* MakeMap(const std::vector<std::uint8_t>& rgb) {
    int size = 2;
    while (size * 3 < static_cast<int>(rgb.size())) {
        size *= 2;
    }
    std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i * 3 < rgb.size(); ++i) {
        colours[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    }
    return GifMakeMapObject(size, colours.data());
}

}  // namespace

TBitmap Pattern(int width, int height) {
    TBitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.Row(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(x * 5);
            p[1] = static_cast<std::uint8_t>(y * 7);
            p[2] = static_cast<std::uint8_t>((x * 3) ^ (y * 11));
        }
    }
    return picture;
}

std::string EncodeJpeg(const TBitmap& picture, const JpegOptions& options) {
    JpegOut out(picture.width, picture.height, 3, JCS_RGB);
    jpeg_set_quality(&out.info, options.quality, TRUE);
    if (options.greyscale) {
        jpeg_set_colorspace(&out.info, JCS_GRAYSCALE);
    } else if (!options.subsampled) {
        out.info.comp_info[0].h_samp_factor = out.info.comp_info[0].v_samp_factor = 1;
    }
    if (options.progressive) {
        jpeg_simple_progression(&out.info);
    }
    return out.Finish(picture.pixels);
}

std::string EncodeCmykJpeg(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y,
                           std::uint8_t k) {
    JpegOut out(width, height, 4, JCS_CMYK);
    jpeg_set_quality(&out.info, 95, TRUE);
    std::vector<std::uint8_t> samples;
    for (int i = 0; i < width * height; ++i) {
        samples.insert(samples.end(),
                       {static_cast<std::uint8_t>(255 - c), static_cast<std::uint8_t>(255 - m),
                        static_cast<std::uint8_t>(255 - y), static_cast<std::uint8_t>(255 - k)});
    }
    return out.Finish(samples);
}

std::string EncodeGif(const GifPicture& picture) {
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, WriteToString, &error);
    if (gif == nullptr) {
        throw std::runtime_error("EGifOpen failed");
    }
    EGifSetGifVersion(gif, true);
    ColorMapObject* global =
        picture.globalColours.empty() ? nullptr : MakeMap(picture.globalColours);
    EGifPutScreenDesc(gif, picture.screenWidth, picture.screenHeight, 8, 0, global);
    for (const GifFrame& frame : picture.frames) {
        if (frame.transparent >= 0) {
            GraphicsControlBlock control{};
            control.TransparentColor = frame.transparent;
            GifByteType block[4];
            const std::size_t length = EGifGCBToExtension(&control, block);
            EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block);
        }
        ColorMapObject* local = frame.localColours.empty() ? nullptr : MakeMap(frame.localColours);
        EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                         local);
        // giflib expects the rows in the order they are stored: pass by pass when interlaced.
        std::vector<int> order;
        if (frame.interlaced) {
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
                for (int row = start; row < frame.height; row += step) {
                    order.push_back(row);
                }
            }
        } else {
            for (int row = 0; row < frame.height; ++row) {
                order.push_back(row);
            }
        }
        for (const int row : order) {
            EGifPutLine(gif, const_cast<GifPixelType*>(frame.indices.data() + row * frame.width),
                        frame.width);
        }
        GifFreeMapObject(local);
    }
    GifFreeMapObject(global);
    EGifCloseFile(gif, &error);
    return bytes;
}

GifFrame PatternFrame(int left, int top, int width, int height, int colours) {
    GifFrame frame;
    frame.left = left;
    frame.top = top;
    frame.width = width;
    frame.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            frame.indices.push_back(static_cast<std::uint8_t>((x + y) % colours));
        }
    }
    return frame;
}

std::vector<std::uint8_t> Palette256() {
    std::vector<std::uint8_t> rgb;
    for (int i = 0; i < 256; ++i) {
        rgb.insert(rgb.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 7 % 256)});
    }
    return rgb;
}

void ExpectPixel(const TBitmap& bitmap, int x, int y, std::uint8_t r, std::uint8_t g,
                 std::uint8_t b) {
    ASSERT_LT(x, bitmap.width);
    ASSERT_LT(y, bitmap.height);
    const std::uint8_t* p = bitmap.Row(y) + x * 3;
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{r, g, b}))
        << "at (" << x << ", " << y << ")";
}

}  // namespace kelo::test
