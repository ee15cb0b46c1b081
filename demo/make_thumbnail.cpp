// Draws the 120 x 70 thumbnail of one of the demo games and writes it as JPEG or GIF, chosen by
// the output's extension. The pictures are drawn here, from a few rectangles and circles, in the
// colours the games themselves use, so the game list looks like what the games show.
//
//   kelo-make-thumbnail snake|breakout|memory OUTPUT.jpg|OUTPUT.gif
#include <cmath>
#include <cstdint>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform.h"
#include "picture/picture_encoder.h"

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

/// A picture drawn with a handful of flat colours, named by their place in the palette: that
/// keeps the GIF exact and small.
class TCanvas {
  public:
    explicit TCanvas(std::vector<TRgb> palette)
        : palette_(std::move(palette)), pixels_(kWidth * kHeight, 0) {}

    kelo::TBitmap Bitmap() const {
        kelo::TBitmap bitmap(kWidth, kHeight);
        for (std::size_t i = 0; i < pixels_.size(); ++i) {
            const TRgb colour = palette_[pixels_[i]];
            bitmap.pixels[i * 3] = colour.r;
            bitmap.pixels[i * 3 + 1] = colour.g;
            bitmap.pixels[i * 3 + 2] = colour.b;
        }
        return bitmap;
    }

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

void WriteFile(const std::string& path, const std::string& bytes) {
    kelo::platform::TFile::Open(path, kelo::platform::TFile::TMode::CreateReplace)
        .Write(bytes.data(), bytes.size());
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
            // Full-resolution colour: halved chroma smears the small, saturated shapes.
            WriteFile(path, kelo::EncodeJpeg(draw().Bitmap(),
                                             {.quality = 92, .colours = kelo::TJpegColours::Full}));
        } else if (EndsWith(path, ".gif")) {
            WriteFile(path, kelo::EncodeGif(draw().Bitmap()));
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
