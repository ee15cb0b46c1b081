// Draws the 120 x 70 thumbnail of one of the demo games and writes it as JPEG or GIF, chosen by
// the output's extension. The pictures are drawn here, from a few rectangles and circles, in the
// colours the games themselves use, so the game list looks like what the games show.
//
//   kelo-make-thumbnail snake|breakout|memory OUTPUT.jpg|OUTPUT.gif
#include <gif_lib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <jpeglib.h>

#include "common/platform.h"

namespace {

constexpr int kWidth = 120;
constexpr int kHeight = 70;

struct TRgb {
    std::uint8_t r, g, b;
};

constexpr TRgb Hex(std::uint32_t colour) {
    return {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour)};
}

/// A picture of palette indices: GIF stores it as it is, JPEG looks every index up. Drawing
/// with a handful of flat colours keeps the GIF exact and small.
class TCanvas {
  public:
    explicit TCanvas(std::vector<TRgb> palette)
        : palette_(std::move(palette)), pixels_(kWidth * kHeight, 0) {}

    const std::vector<TRgb>& Palette() const { return palette_; }
    const std::uint8_t* Row(int y) const { return pixels_.data() + y * kWidth; }

    void Set(int x, int y, std::uint8_t colour) {
        if (x >= 0 && y >= 0 && x < kWidth && y < kHeight) {
            pixels_[y * kWidth + x] = colour;
        }
    }

    void Rect(int left, int top, int width, int height, std::uint8_t colour) {
        for (int y = top; y < top + height; ++y) {
            for (int x = left; x < left + width; ++x) {
                Set(x, y, colour);
            }
        }
    }

    /// A rectangle with its four corner pixels left out, which reads as rounded at this size.
    void RoundRect(int left, int top, int width, int height, std::uint8_t colour) {
        Rect(left + 1, top, width - 2, height, colour);
        Rect(left, top + 1, 1, height - 2, colour);
        Rect(left + width - 1, top + 1, 1, height - 2, colour);
    }

    void Frame(int left, int top, int width, int height, std::uint8_t colour) {
        Rect(left, top, width, 1, colour);
        Rect(left, top + height - 1, width, 1, colour);
        Rect(left, top, 1, height, colour);
        Rect(left + width - 1, top, 1, height, colour);
    }

    void Circle(double cx, double cy, double radius, std::uint8_t colour) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const double dx = x + 0.5 - cx;
                const double dy = y + 0.5 - cy;
                if (dx * dx + dy * dy <= radius * radius) {
                    Set(x, y, colour);
                }
            }
        }
    }

    /// A triangle pointing up, its base `width` wide.
    void Triangle(double cx, double top, double width, double height, std::uint8_t colour) {
        for (int y = 0; y < kHeight; ++y) {
            const double depth = (y + 0.5 - top) / height;
            if (depth < 0 || depth > 1) {
                continue;
            }
            for (int x = 0; x < kWidth; ++x) {
                if (std::abs(x + 0.5 - cx) <= depth * width / 2) {
                    Set(x, y, colour);
                }
            }
        }
    }

  private:
    std::vector<TRgb> palette_;
    std::vector<std::uint8_t> pixels_;
};

/// A green field in cells of ten pixels, a snake winding across it towards a red dot.
TCanvas DrawSnake() {
    enum : std::uint8_t { kField, kChequer, kBody, kBodyLight, kHead, kFood, kEye };
    TCanvas c({Hex(0x0F3D1F), Hex(0x124625), Hex(0x76C13A), Hex(0x8BD44A), Hex(0xF2D14B),
               Hex(0xE8413C), Hex(0x000000)});
    constexpr int kCell = 10;
    for (int row = 0; row < kHeight / kCell; ++row) {
        for (int col = 0; col < kWidth / kCell; ++col) {
            if ((row + col) % 2 == 0) {
                c.Rect(col * kCell, row * kCell, kCell, kCell, kChequer);
            }
        }
    }
    struct TCell {
        int col, row;
    };
    // Tail first, head last; the head moves right, towards the dot.
    constexpr TCell kBodyCells[] = {{1, 5}, {2, 5}, {3, 5}, {3, 4}, {3, 3}, {3, 2}, {4, 2},
                                    {5, 2}, {6, 2}, {7, 2}, {7, 3}, {7, 4}, {8, 4}};
    constexpr int kSegments = std::size(kBodyCells);
    for (int i = 0; i < kSegments; ++i) {
        const std::uint8_t colour = i == kSegments - 1 ? kHead : (i % 2 == 0 ? kBody : kBodyLight);
        c.RoundRect(kBodyCells[i].col * kCell + 1, kBodyCells[i].row * kCell + 1, kCell - 2,
                    kCell - 2, colour);
    }
    const TCell head = kBodyCells[kSegments - 1];
    c.Rect(head.col * kCell + 6, head.row * kCell + 2, 2, 2, kEye);
    c.Rect(head.col * kCell + 6, head.row * kCell + 6, 2, 2, kEye);
    c.Circle(10 * kCell + 5, 4 * kCell + 5, 3.5, kFood);
    return c;
}

/// Five rows of coloured bricks with a few knocked out, the ball on its way down to the paddle.
TCanvas DrawBreakout() {
    enum : std::uint8_t { kBackground, kRow0, kRow1, kRow2, kRow3, kRow4, kPaddle, kBall };
    TCanvas c({Hex(0x161A2E), Hex(0xE84A5F), Hex(0xFF847C), Hex(0xFECEA8), Hex(0x99B898),
               Hex(0x6CB4D9), Hex(0xDDE3F0), Hex(0xFFFFFF)});
    constexpr int kCols = 8;
    constexpr int kRows = 5;
    // Which bricks are gone, one string a row: the game has been going for a while.
    constexpr std::string_view kGone[kRows] = {"........", "...x....", "..xxx..x", ".xxxxx.x",
                                               "xxxxxxxx"};
    for (int row = 0; row < kRows; ++row) {
        for (int col = 0; col < kCols; ++col) {
            if (kGone[row][col] == '.') {
                c.Rect(1 + col * 15, 6 + row * 7, 13, 5, static_cast<std::uint8_t>(kRow0 + row));
            }
        }
    }
    c.RoundRect(40, 62, 26, 4, kPaddle);
    c.Circle(72, 47, 2.6, kBall);
    return c;
}

/// Eight cards, two rows of four: most face down, a found pair of circles and one card being
/// looked at, with the selection frame around it.
TCanvas DrawMemory() {
    enum : std::uint8_t { kTable, kBack, kBackLine, kFace, kFound, kFrame, kRed, kTeal, kPurple };
    TCanvas c({Hex(0x0B1D33), Hex(0x457B9D), Hex(0xA8DADC), Hex(0xFFFFFF), Hex(0xD8F3DC),
               Hex(0xFFD166), Hex(0xE63946), Hex(0x2A9D8F), Hex(0x9B5DE5)});
    constexpr int kCardW = 22;
    constexpr int kCardH = 26;
    constexpr int kStepX = kCardW + 7;
    constexpr int kStepY = kCardH + 6;
    constexpr int kLeft = (kWidth - (3 * kStepX + kCardW)) / 2;
    constexpr int kTop = (kHeight - (kStepY + kCardH)) / 2;
    for (int i = 0; i < 8; ++i) {
        const int x = kLeft + (i % 4) * kStepX;
        const int y = kTop + (i / 4) * kStepY;
        const double cx = x + kCardW / 2.0;
        const double cy = y + kCardH / 2.0;
        switch (i) {
            case 1:
            case 6:
                c.RoundRect(x, y, kCardW, kCardH, kFound);
                c.Circle(cx, cy, 6.5, kRed);
                break;
            case 3:
                c.RoundRect(x, y, kCardW, kCardH, kFace);
                c.Triangle(cx, cy - 6.5, 15, 13, kTeal);
                break;
            case 4:
                c.RoundRect(x, y, kCardW, kCardH, kFace);
                c.Rect(x + 5, y + 7, 12, 12, kPurple);
                break;
            default:
                c.RoundRect(x, y, kCardW, kCardH, kBack);
                c.Frame(x + 3, y + 3, kCardW - 6, kCardH - 6, kBackLine);
        }
        if (i == 3) {
            c.Frame(x - 2, y - 2, kCardW + 4, kCardH + 4, kFrame);
            c.Frame(x - 3, y - 3, kCardW + 6, kCardH + 6, kFrame);
        }
    }
    return c;
}

void WriteJpeg(const TCanvas& canvas, const std::string& path) {
    // libjpeg's default error handler prints the message and exits, which is what a build step
    // should do anyway.
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 92, TRUE);
    // Full-resolution colour: halved chroma smears the small, saturated shapes.
    for (int i = 0; i < info.num_components; ++i) {
        info.comp_info[i].h_samp_factor = 1;
        info.comp_info[i].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> row(kWidth * 3);
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* indices = canvas.Row(static_cast<int>(info.next_scanline));
        for (int x = 0; x < kWidth; ++x) {
            const TRgb colour = canvas.Palette()[indices[x]];
            row[x * 3] = colour.r;
            row[x * 3 + 1] = colour.g;
            row[x * 3 + 2] = colour.b;
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const std::unique_ptr<unsigned char, void (*)(void*)> owned(bytes, &std::free);
    kelo::platform::TFile::Open(path, kelo::platform::TFile::TMode::CreateReplace)
        .Write(bytes, size);
}

/// giflib's output goes to memory, written to the file in one piece when complete.
int WriteToMemory(GifFileType* gif, const GifByteType* bytes, int count) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), count);
    return count;
}

void WriteGif(const TCanvas& canvas, const std::string& path) {
    // A GIF colour table has a power-of-two size; the unused entries stay black.
    int tableSize = 2;
    while (tableSize < static_cast<int>(canvas.Palette().size())) {
        tableSize *= 2;
    }
    std::vector<GifColorType> colours(tableSize, GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < canvas.Palette().size(); ++i) {
        colours[i] = {canvas.Palette()[i].r, canvas.Palette()[i].g, canvas.Palette()[i].b};
    }
    ColorMapObject* map = GifMakeMapObject(tableSize, colours.data());
    if (map == nullptr) {
        throw std::runtime_error("out of memory");
    }
    // giflib's own file opening makes the file readable by its owner only; a file the platform
    // layer creates gets the usual permissions.
    std::string encoded;
    int error = 0;
    GifFileType* gif = EGifOpen(&encoded, WriteToMemory, &error);
    bool ok = gif != nullptr && EGifPutScreenDesc(gif, kWidth, kHeight, 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, kWidth, kHeight, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < kHeight; ++y) {
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(canvas.Row(y)), kWidth) == GIF_OK;
    }
    if (gif != nullptr) {
        error = ok ? 0 : gif->Error;
        if (EGifCloseFile(gif, &error) != GIF_OK) {
            ok = false;
        }
    }
    GifFreeMapObject(map);
    if (!ok) {
        throw std::runtime_error("cannot write " + path + ": " + GifErrorString(error));
    }
    kelo::platform::TFile::Open(path, kelo::platform::TFile::TMode::CreateReplace)
        .Write(encoded.data(), encoded.size());
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: kelo-make-thumbnail snake|breakout|memory OUTPUT.jpg|OUTPUT.gif\n";
        return 2;
    }
    const std::string_view game = argv[1];
    const std::string path = argv[2];
    TCanvas (*draw)() = nullptr;
    if (game == "snake") {
        draw = DrawSnake;
    } else if (game == "breakout") {
        draw = DrawBreakout;
    } else if (game == "memory") {
        draw = DrawMemory;
    } else {
        std::cerr << "kelo-make-thumbnail: no picture for a game called " << game << '\n';
        return 2;
    }
    try {
        if (EndsWith(path, ".jpg") || EndsWith(path, ".jpeg")) {
            WriteJpeg(draw(), path);
        } else if (EndsWith(path, ".gif")) {
            WriteGif(draw(), path);
        } else {
            std::cerr << "kelo-make-thumbnail: " << path << " ends in neither .jpg nor .gif\n";
            return 2;
        }
    } catch (const std::exception& error) {
        std::cerr << "kelo-make-thumbnail: " << error.what() << '\n';
        kelo::platform::RemoveFile(path);
        return 1;
    }
    return 0;
}
