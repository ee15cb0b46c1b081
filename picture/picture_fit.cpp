/*
 * Resizes decoded pictures by averaging areas, either whole inside a target size or cropped to
 * fill it, and re-encodes picture files at thumbnail size. Both ways of fitting work out a scale
 * and an offset, then hand over to one scaler, which takes precomputed weights for columns and
 * rows. The entry points that start from bytes or a path decode twice: first a 1 x 1 clip to learn
 * the full size, then the whole picture once its pixel count is within the limit.
 */
#include "picture/picture_fit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/error.h"
#include "common/messages.h"
#include "common/platform.h"
#include "picture/picture_encoder.h"

namespace kelo {
namespace {

/// For each target position along one side: the source positions it covers and how much of
/// each, the weights of one summing to one.
struct TSpan {
    // Source position that `weights[0]` belongs to; the later weights follow on consecutive
    // positions.
    int first;
    std::vector<double> weights;
};

// From 3 to 2 the step is 1.5: target 0 covers source 0 and half of 1 (weights 2/3, 1/3), target 1
// the other half and source 2 (1/3, 2/3). When enlarging, a target can lie within one source
// position, which then has weight 1.
std::vector<TSpan> Spans(int from, int to) {
    std::vector<TSpan> spans(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        const double start = i * step;
        // Capped at `from`, so that rounding in the product cannot add a position past the last
        // source pixel.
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

/// `picture` scaled to exactly `width` x `height`, each new pixel the mean of the area it
/// covers, into `target` at (`left`, `top`).
void ScaleInto(const TBitmap& picture, int width, int height, TBitmap& target, int left, int top) {
    const std::vector<TSpan> columns = Spans(picture.width, width);
    const std::vector<TSpan> rows = Spans(picture.height, height);
    // Rows first: each source row is read once, into the sums of the target row it falls in.
    std::vector<double> sums(static_cast<std::size_t>(picture.width) * 3);
    for (int y = 0; y < height; ++y) {
        std::fill(sums.begin(), sums.end(), 0.0);
        const TSpan& row = rows[static_cast<std::size_t>(y)];
        for (std::size_t r = 0; r < row.weights.size(); ++r) {
            const std::uint8_t* source = picture.Row(row.first + static_cast<int>(r));
            for (std::size_t i = 0; i < sums.size(); ++i) {
                sums[i] += source[i] * row.weights[r];
            }
        }
        // `sums` now holds one source-wide row already averaged vertically; what remains is
        // averaging it across the columns.
        std::uint8_t* out = target.Row(top + y) + static_cast<std::size_t>(left) * 3;
        for (int x = 0; x < width; ++x) {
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
}

}  // namespace

// Never enlarges, as the scale is capped at 1. For 400 x 200 into 120 x 70 the scale is 0.3,
// giving 120 x 60 placed 5 rows down. Both target sides must be at least 1.
TBitmap FitInto(const TBitmap& picture, int width, int height) {
    TBitmap fitted(width, height);
    if (picture.width < 1 || picture.height < 1) {
        return fitted;
    }
    const double scale = std::min({1.0, static_cast<double>(width) / picture.width,
                                   static_cast<double>(height) / picture.height});
    // A very thin picture could round to nothing: 1000 x 2 into 120 x 70 gives a height of 0.24,
    // which is raised to 1.
    const int w = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, width);
    const int h = std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, height);
    ScaleInto(picture, w, h, fitted, (width - w) / 2, (height - h) / 2);
    return fitted;
}

// Takes the larger ratio, so it may enlarge. For 400 x 200 into 120 x 70 the scale is 0.35: the
// middle 343 x 200 is cut out, starting at column 28, and scaled to the full target.
TBitmap FillInto(const TBitmap& picture, int width, int height) {
    TBitmap filled(width, height);
    if (picture.width < 1 || picture.height < 1) {
        return filled;
    }
    const double scale = std::max(static_cast<double>(width) / picture.width,
                                  static_cast<double>(height) / picture.height);
    // The part of the picture that covers the size once scaled, around its centre.
    const int w = std::clamp(static_cast<int>(std::lround(width / scale)), 1, picture.width);
    const int h = std::clamp(static_cast<int>(std::lround(height / scale)), 1, picture.height);
    const int left = (picture.width - w) / 2;
    const int top = (picture.height - h) / 2;
    TBitmap part(w, h);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* from = picture.Row(top + y) + static_cast<std::size_t>(left) * 3;
        std::copy_n(from, static_cast<std::size_t>(w) * 3, part.Row(y));
    }
    ScaleInto(part, width, height, filled, 0, 0);
    return filled;
}

TBitmap FitInto(const TBitmap& picture, int width, int height, TFitMode mode) {
    return mode == TFitMode::Fill ? FillInto(picture, width, height)
                                  : FitInto(picture, width, height);
}

// The square's side is the picture's longer side, at most `largestSide`: 40 x 30 with a limit of
// 256 becomes 40 x 40. A picture that decoded only in part is still used.
std::optional<TBitmap> FitIntoSquare(std::span<const std::uint8_t> bytes, int largestSide) {
    const TPictureResult header = DecodePicture(bytes, {1, 1});
    // Multiplied as long long because two sides near 65535 overflow an int.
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

std::string FitPictureFile(const std::string& path, TFitMode mode) {
    const TPictureResult header = LoadPictureFile(path, {1, 1});
    if (!header.bitmap) {
        throw Error(TrFormat("'{1}' cannot be fitted: {2}", {path, header.problem.value_or("")}));
    }
    if (static_cast<long long>(header.fullWidth) * header.fullHeight > kMaxFitPixels) {
        throw Error(TrFormat(
            "'{1}' cannot be fitted: its {2} x {3} pixels are more than the {4} a picture fitted "
            "may have",
            {path, std::to_string(header.fullWidth), std::to_string(header.fullHeight),
             std::to_string(kMaxFitPixels)}));
    }
    // The 1 x 1 decode can miss damage further on, so `problem` is checked again here; a partial
    // picture is refused rather than written out as a finished one.
    const TPictureResult whole = LoadPictureFile(path, kWholePicture);
    if (!whole.bitmap || whole.problem) {
        throw Error(TrFormat("'{1}' cannot be fitted: it does not decode whole: {2}",
                             {path, whole.problem.value_or("")}));
    }
    const TBitmap fitted = FitInto(*whole.bitmap, kThumbnailWidth, kThumbnailHeight, mode);
    std::uint8_t signature[2] = {};
    const auto file = platform::TFile::Open(path, platform::TFile::TMode::Read);
    file.ReadAt(0, signature, sizeof signature);
    // The output keeps the source's kind. Only JPEG and GIF decode to a bitmap, so whatever is not
    // GIF here is JPEG.
    if (PictureKindOf(signature) == TPictureKind::Gif) {
        return EncodeGif(fitted);
    }
    return EncodeJpeg(fitted, kThumbnailJpeg);
}

}  // namespace kelo
