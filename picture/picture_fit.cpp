#include "picture/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/error.h"
#include "common/platform.h"
#include "picture/picture_encoder.h"

namespace kelo {
namespace {

/// For each target position along one side: the source positions it covers and how much of
/// each, the weights of one summing to one.
struct TSpan {
    int first;
    std::vector<double> weights;
};

std::vector<TSpan> Spans(int from, int to) {
    std::vector<TSpan> spans(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * step;
        const double end = std::min<double>(from, (i + 1) * step);
        TSpan& span = spans[static_cast<std::size_t>(i)];
        span.first = static_cast<int>(start);
        for (int s = span.first; s < end; ++s) {
            span.weights.push_back((std::min<double>(s + 1, end) - std::max<double>(s, start)) /
                                   step);
        }
    }
    return spans;
}

}  // namespace

TBitmap FitInto(const TBitmap& picture, int width, int height) {
    TBitmap fitted(width, height);
    if (picture.width < 1 || picture.height < 1) {
        return fitted;
    }
    const double scale = std::min({1.0, static_cast<double>(width) / picture.width,
                                   static_cast<double>(height) / picture.height});
    const int w = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, width);
    const int h = std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, height);
    const int left = (width - w) / 2;
    const int top = (height - h) / 2;
    const std::vector<TSpan> columns = Spans(picture.width, w);
    const std::vector<TSpan> rows = Spans(picture.height, h);
    // Rows first: each source row is read once, into the sums of the target row it falls in.
    std::vector<double> sums(static_cast<std::size_t>(picture.width) * 3);
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const TSpan& row = rows[static_cast<std::size_t>(y)];
        for (std::size_t r = 0; r < row.weights.size(); ++r) {
            const std::uint8_t* source = picture.Row(row.first + static_cast<int>(r));
            for (std::size_t i = 0; i < sums.size(); ++i) {
                sums[i] += source[i] * row.weights[r];
            }
        }
        std::uint8_t* out = fitted.Row(top + y) + static_cast<std::size_t>(left) * 3;
        for (int x = 0; x < w; ++x) {
            const TSpan& column = columns[static_cast<std::size_t>(x)];
            for (int c = 0; c < 3; ++c) {
                double value = 0;
                for (std::size_t k = 0; k < column.weights.size(); ++k) {
                    value += sums[static_cast<std::size_t>(column.first + static_cast<int>(k)) * 3 +
                                  static_cast<std::size_t>(c)] *
                             column.weights[k];
                }
                out[x * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
            }
        }
    }
    return fitted;
}

std::optional<TBitmap> FitIntoSquare(std::span<const std::uint8_t> bytes, int largestSide) {
    const TPictureResult header = DecodePicture(bytes, {1, 1});
    if (!header.bitmap ||
        static_cast<long long>(header.fullWidth) * header.fullHeight > kMaxFitPixels) {
        return std::nullopt;
    }
    const TPictureResult whole = DecodePicture(bytes, kWholePicture);
    if (!whole.bitmap) {
        return std::nullopt;
    }
    const int side = std::min(std::max(whole.bitmap->width, whole.bitmap->height), largestSide);
    return FitInto(*whole.bitmap, side, side);
}

std::string FitPictureFile(const std::string& path) {
    const TPictureResult header = LoadPictureFile(path, {1, 1});
    if (!header.bitmap) {
        throw Error("'" + path + "' cannot be fitted: " + header.problem.value_or(""));
    }
    if (static_cast<long long>(header.fullWidth) * header.fullHeight > kMaxFitPixels) {
        throw Error("'" + path + "' cannot be fitted: its " + std::to_string(header.fullWidth) +
                    " x " + std::to_string(header.fullHeight) + " pixels are more than the " +
                    std::to_string(kMaxFitPixels) + " a picture fitted may have");
    }
    const TPictureResult whole = LoadPictureFile(path, kWholePicture);
    if (!whole.bitmap || whole.problem) {
        throw Error("'" + path +
                    "' cannot be fitted: it does not decode whole: " + whole.problem.value_or(""));
    }
    const TBitmap fitted = FitInto(*whole.bitmap, kThumbnailWidth, kThumbnailHeight);
    std::uint8_t signature[2] = {};
    const auto file = platform::TFile::Open(path, platform::TFile::TMode::Read);
    file.ReadAt(0, signature, sizeof signature);
    if (PictureKindOf(signature) == TPictureKind::Gif) {
        return EncodeGif(fitted);
    }
    // Full colour resolution: at this size a halved one smears the small shapes of a screenshot.
    return EncodeJpeg(fitted, {.quality = 90, .colours = TJpegColours::Full});
}

}  // namespace kelo
