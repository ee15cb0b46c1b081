// GIF writing through giflib, in memory.

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "common/error.h"
#include "common/messages.h"
#include "picture/encoder_checks.h"
#include "picture/picture_encoder.h"

namespace kelo {
namespace {

using encoder::CheckBitmap;
using encoder::CheckSize;

// GIF stores widths and heights in 16 bits.
constexpr int kMaxGifSide = 65535;
// A pixel's colour index is one byte, so a table has at most 256 entries.
constexpr std::size_t kMaxGifColours = 256;

/// giflib's output, gathered in memory. An exception must not cross giflib's C frames: a write
/// that fails is a short write to giflib, and noted here for the trailer, which it does not check.
struct TGifOutput {
    std::string bytes;
    bool failed = false;
};

// giflib calls this for each piece of output; `UserData` is the `TGifOutput` that was passed to
// `EGifOpen`. Returning 0 in place of `count` is how giflib learns that the write failed.
int WriteGifBytes(GifFileType* gif, const GifByteType* bytes, int count) {
    auto* output = static_cast<TGifOutput*>(gif->UserData);
    try {
        output->bytes.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(count));
        return count;
    } catch (...) {
        output->failed = true;
        return 0;
    }
}

[[noreturn]] void GifFailed(int code) {
    // `GifErrorString` gives null for a code it does not know, hence the fallback text.
    const char* text = GifErrorString(code);
    throw Error(
        TrFormat("cannot write the GIF: {1}", {text != nullptr ? text : Tr("unknown error")}));
}

struct TFreeColourMap {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using TColourMap = std::unique_ptr<ColorMapObject, TFreeColourMap>;

/// A giflib colour table of RGB triples, padded with black to a power of two; none for none.
TColourMap MakeColourMap(const std::vector<std::uint8_t>& rgb) {
    if (rgb.empty()) {
        return nullptr;
    }
    const std::size_t count = rgb.size() / 3;
    // giflib makes tables only in powers of two, and 2 is the smallest a GIF can store. One colour
    // gives a table of 2, five colours give 8, and 256 stay 256.
    int size = 2;
    while (static_cast<std::size_t>(size) < count) {
        size *= 2;
    }
    std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < count; ++i) {
        colours[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    }
    // giflib copies the colours into its own object, so the local vector may go when this returns.
    TColourMap map(GifMakeMapObject(size, colours.data()));
    if (!map) {
        GifFailed(E_GIF_ERR_NOT_ENOUGH_MEM);
    }
    return map;
}

/// Checks the global colour table (`frame` 0) or that of frame `frame`, counted from 1.
void CheckColourTable(const std::vector<std::uint8_t>& rgb, std::size_t frame) {
    // An empty table passes, since it means there is none; the upper limit is 768 bytes.
    if (rgb.size() % 3 != 0 || rgb.size() > kMaxGifColours * 3) {
        const std::string bytes = std::to_string(rgb.size());
        const std::string most = std::to_string(kMaxGifColours);
        throw Error(frame == 0
                        ? TrFormat("cannot write the GIF: the global colour table holds {1} "
                                   "bytes, not RGB triples for at most {2} colours",
                                   {bytes, most})
                        : TrFormat("cannot write the GIF: frame {1}'s colour table holds {2} "
                                   "bytes, not RGB triples for at most {3} colours",
                                   {std::to_string(frame), bytes, most}));
    }
}

// Checks everything the encoder relies on before giflib is involved. The order matters: the later
// tests on a frame use sizes and counts that the earlier ones have established.
void CheckGif(const TGifPicture& picture) {
    CheckSize("GIF", picture.screenWidth, picture.screenHeight, kMaxGifSide);
    CheckColourTable(picture.globalColours, 0);
    if (picture.frames.empty()) {
        throw Error(Tr("cannot write the GIF: it has no frame"));
    }
    for (std::size_t i = 0; i < picture.frames.size(); ++i) {
        const TGifFrame& frame = picture.frames[i];
        const std::string which = std::to_string(i + 1);
        CheckColourTable(frame.localColours, i + 1);
        // Subtracting the offset avoids overflow, as `left` and `top` are known not to be negative
        // by then. On a screen 100 wide, a frame at left 90 may be 10 wide but not 11; a frame
        // starting beyond the screen leaves a negative remainder and is refused too.
        if (frame.width < 1 || frame.height < 1 || frame.left < 0 || frame.top < 0 ||
            frame.width > picture.screenWidth - frame.left ||
            frame.height > picture.screenHeight - frame.top) {
            throw Error(TrFormat(
                "cannot write the GIF: frame {1} ({2} x {3} at {4}, {5}) does not lie inside the "
                "screen",
                {which, std::to_string(frame.width), std::to_string(frame.height),
                 std::to_string(frame.left), std::to_string(frame.top)}));
        }
        if (frame.indices.size() != static_cast<std::size_t>(frame.width) * frame.height) {
            throw Error(TrFormat(
                "cannot write the GIF: frame {1} holds {2} colour indices for its {3} x {4} pixels",
                {which, std::to_string(frame.indices.size()), std::to_string(frame.width),
                 std::to_string(frame.height)}));
        }
        // A local table replaces the global one entirely. The count is taken before padding, so
        // with five colours index 5 is refused even though the stored table has 8 entries.
        const std::size_t colours =
            (frame.localColours.empty() ? picture.globalColours : frame.localColours).size() / 3;
        if (colours == 0) {
            throw Error(
                TrFormat("cannot write the GIF: frame {1} has no colour table, and the GIF has no "
                         "global one",
                         {which}));
        }
        // There is at least one index to look at, because the sides are at least 1 and the index
        // count matches them.
        const std::uint8_t highest = *std::max_element(frame.indices.begin(), frame.indices.end());
        if (highest >= colours) {
            throw Error(
                TrFormat("cannot write the GIF: frame {1} uses colour {2} of a table of {3}",
                         {which, std::to_string(highest), std::to_string(colours)}));
        }
        // -1 stands for no transparent colour; any other value must be an index into the frame's
        // table.
        if (frame.transparent < -1 || frame.transparent >= static_cast<int>(colours)) {
            throw Error(TrFormat(
                "cannot write the GIF: frame {1} has the transparent colour {2} outside its table "
                "of {3}",
                {which, std::to_string(frame.transparent), std::to_string(colours)}));
        }
    }
}

/// The order giflib takes a frame's rows in: as they are stored, pass by pass when interlaced.
std::vector<int> StoredRowOrder(const TGifFrame& frame) {
    std::vector<int> order;
    if (!frame.interlaced) {
        for (int row = 0; row < frame.height; ++row) {
            order.push_back(row);
        }
        return order;
    }
    // Each pair is a pass's first row and its step. For 10 rows the passes give 0 8, then 4, then
    // 2 6, then 1 3 5 7 9, so each row comes exactly once. In a low frame, a pass that starts
    // below the last row adds nothing.
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int row = start; row < frame.height; row += step) {
            order.push_back(row);
        }
    }
    return order;
}

// Writes one frame in the order GIF requires: control block, image descriptor with any local
// table, then the rows. The caller must have written the screen descriptor already.
void PutFrame(GifFileType* gif, const TGifFrame& frame) {
    if (frame.transparent >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = frame.transparent;
        GifByteType block[4];
        const std::size_t length = EGifGCBToExtension(&control, block);
        // A graphics control block applies to the image that follows it, so it has to go out
        // before the descriptor.
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) ==
            GIF_ERROR) {
            GifFailed(gif->Error);
        }
    }
    const TColourMap local = MakeColourMap(frame.localColours);
    // A null table tells giflib that the frame uses the global one.
    if (EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                         local.get()) == GIF_ERROR) {
        GifFailed(gif->Error);
    }
    for (const int row : StoredRowOrder(frame)) {
        // The cast is needed because `EGifPutLine` takes a non-const pointer. Rows are sent in
        // stored order but looked up by their place in the picture, since `indices` is not
        // interlaced.
        auto* line = const_cast<GifPixelType*>(frame.indices.data() +
                                               static_cast<std::size_t>(row) * frame.width);
        if (EGifPutLine(gif, line, frame.width) == GIF_ERROR) {
            GifFailed(gif->Error);
        }
    }
}

// ---- Choosing a GIF's colours

/// 0xRRGGBB
using TPackedColour = std::uint32_t;

// Channel 0 is red, 1 green and 2 blue. For 0x123456, channel 1 shifts by 8 to 0x1234 and masks
// that to 0x34.
int Channel(TPackedColour colour, int channel) {
    return static_cast<int>(colour >> (16 - 8 * channel) & 0xFF);
}

struct TColourCount {
    TPackedColour colour;
    std::uint64_t pixels;
};

/// The colours of a picture, one entry each in ascending order, with how many pixels have it.
std::vector<TColourCount> CountColours(const TBitmap& picture) {
    std::vector<TPackedColour> all(picture.pixels.size() / 3);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::uint8_t* p = picture.pixels.data() + i * 3;
        all[i] = TPackedColour{p[0]} << 16 | TPackedColour{p[1]} << 8 | p[2];
    }
    // Sorting brings equal colours together, so one pass can count them. The ascending order is
    // also what the binary search in `ToGifPicture` depends on.
    std::sort(all.begin(), all.end());
    std::vector<TColourCount> counts;
    for (const TPackedColour colour : all) {
        if (counts.empty() || counts.back().colour != colour) {
            counts.push_back({colour, 0});
        }
        ++counts.back().pixels;
    }
    return counts;
}

/// A run of colours (in `colours[begin, end)`) that one palette entry stands for.
struct TBox {
    // The range is half open and holds at least one colour, so `pixels` is never 0 when the mean
    // is taken.
    std::size_t begin;
    std::size_t end;
    std::uint64_t pixels;
    int widestChannel;
    int range;  ///< of the widest channel
};

// Measures the colours in the range anew, so it must be called again whenever a box's bounds
// change.
TBox MakeBox(const std::vector<TColourCount>& colours, std::size_t begin, std::size_t end) {
    TBox box{begin, end, 0, 0, 0};
    std::array<int, 3> low{255, 255, 255};
    std::array<int, 3> high{0, 0, 0};
    for (std::size_t i = begin; i < end; ++i) {
        box.pixels += colours[i].pixels;
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], Channel(colours[i].colour, c));
            high[c] = std::max(high[c], Channel(colours[i].colour, c));
        }
    }
    for (int c = 0; c < 3; ++c) {
        // The strict comparison lets the earlier channel win a tie. The colours are distinct, so
        // `range` stays 0 exactly when the box holds a single colour.
        if (high[c] - low[c] > box.range) {
            box.range = high[c] - low[c];
            box.widestChannel = c;
        }
    }
    return box;
}

/// Median cut: the colours are split, again and again, into two boxes of as many pixels each
/// across the widest channel of the box that covers the most pixels times that channel's range,
/// until there are `limit` boxes. Each box gives its pixels' mean colour.
std::vector<std::uint8_t> MedianCut(std::vector<TColourCount> colours, std::size_t limit) {
    // `colours` is a copy because boxes are sorted in place below, while the caller still needs
    // its own list in ascending order. It must not be empty.
    std::vector<TBox> boxes{MakeBox(colours, 0, colours.size())};
    while (boxes.size() < limit) {
        // A box of 1000 pixels with range 10 is worth 10000 and is split before one of 50 pixels
        // with range 100, worth 5000.
        const auto worth = [](const TBox& box) { return box.pixels * box.range; };
        const auto widest =
            std::max_element(boxes.begin(), boxes.end(),
                             [&](const TBox& a, const TBox& b) { return worth(a) < worth(b); });
        // A box of several colours is worth more than 0, so a range of 0 in the worthiest box
        // means that none can be split.
        if (widest->range == 0) {
            break;  // every box is a single colour
        }
        // Copied because `*widest` is overwritten by the lower half while the old end is still
        // needed for the upper one.
        const TBox box = *widest;
        const int c = box.widestChannel;
        // Sorts this box's part alone, so the other boxes keep their colours. Comparing the whole
        // colour on a tie makes the order, and with it the palette, the same on each run.
        std::sort(colours.begin() + static_cast<std::ptrdiff_t>(box.begin),
                  colours.begin() + static_cast<std::ptrdiff_t>(box.end),
                  [c](const TColourCount& a, const TColourCount& b) {
                      const int channelA = Channel(a.colour, c);
                      const int channelB = Channel(b.colour, c);
                      return channelA != channelB ? channelA < channelB : a.colour < b.colour;
                  });
        // The first colour that takes the pixels counted past half ends the lower box, which
        // leaves at least one colour for each.
        std::size_t split = box.begin + 1;
        // With pixel counts 1, 1, 6 and 2, half of 10 is passed at the third colour: the lower box
        // gets 8 pixels and the upper 2. With 1, 1 and 8 the bound on `split` stops the loop at 2,
        // which leaves the last colour for the upper box.
        std::uint64_t counted = colours[box.begin].pixels;
        while (split < box.end - 1 && counted * 2 < box.pixels) {
            counted += colours[split].pixels;
            ++split;
        }
        *widest = MakeBox(colours, box.begin, split);
        // Must follow the write through `widest`, since growing the vector can invalidate that
        // iterator.
        boxes.push_back(MakeBox(colours, split, box.end));
    }
    std::vector<std::uint8_t> palette;
    for (const TBox& box : boxes) {
        for (int c = 0; c < 3; ++c) {
            std::uint64_t sum = 0;
            for (std::size_t i = box.begin; i < box.end; ++i) {
                sum +=
                    colours[i].pixels * static_cast<std::uint64_t>(Channel(colours[i].colour, c));
            }
            // Adding half the divisor rounds to the nearest value: a sum of 7 over 2 pixels gives
            // (7 + 1) / 2 = 4, where plain division gives 3.
            palette.push_back(static_cast<std::uint8_t>((sum + box.pixels / 2) / box.pixels));
        }
    }
    return palette;
}

std::uint8_t NearestEntry(const std::vector<std::uint8_t>& palette, TPackedColour colour) {
    std::size_t best = 0;
    // One more than the largest possible distance, black to white, so the first entry is always
    // taken as a start. On equal distances the earlier entry stays.
    int bestDistance = 3 * 255 * 255 + 1;
    for (std::size_t entry = 0; entry * 3 < palette.size(); ++entry) {
        int distance = 0;
        for (int c = 0; c < 3; ++c) {
            const int d = palette[entry * 3 + c] - Channel(colour, c);
            distance += d * d;
        }
        if (distance < bestDistance) {
            bestDistance = distance;
            best = entry;
        }
    }
    return static_cast<std::uint8_t>(best);
}

/// The picture as one GIF frame on a global colour table.
TGifPicture ToGifPicture(const TBitmap& picture) {
    const std::vector<TColourCount> colours = CountColours(picture);
    TGifPicture gif{picture.width, picture.height, {}, {}};
    // Each colour's entry, in the order of `colours`.
    std::vector<std::uint8_t> entryOf(colours.size());
    // Up to 256 colours are kept exactly, each with its place in `colours` as its index. With
    // more, the palette is chosen by median cut and a colour is shown by its nearest entry, which
    // need not be the one made from its own box.
    if (colours.size() <= kMaxGifColours) {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            for (int c = 0; c < 3; ++c) {
                gif.globalColours.push_back(
                    static_cast<std::uint8_t>(Channel(colours[i].colour, c)));
            }
            entryOf[i] = static_cast<std::uint8_t>(i);
        }
    } else {
        gif.globalColours = MedianCut(colours, kMaxGifColours);
        // The search through the palette is done once for each distinct colour and not for each
        // pixel.
        for (std::size_t i = 0; i < colours.size(); ++i) {
            entryOf[i] = NearestEntry(gif.globalColours, colours[i].colour);
        }
    }
    TGifFrame& frame = gif.frames.emplace_back();
    frame.width = picture.width;
    frame.height = picture.height;
    frame.indices.resize(picture.pixels.size() / 3);
    for (std::size_t i = 0; i < frame.indices.size(); ++i) {
        const std::uint8_t* p = picture.pixels.data() + i * 3;
        const TPackedColour colour = TPackedColour{p[0]} << 16 | TPackedColour{p[1]} << 8 | p[2];
        // The search always lands on the exact colour, as `colours` was counted from these same
        // pixels. If it holds 0x000000 and 0xFF0000, a red pixel is found at place 1 and gets
        // `entryOf[1]`.
        const auto found = std::lower_bound(
            colours.begin(), colours.end(), colour,
            [](const TColourCount& entry, TPackedColour wanted) { return entry.colour < wanted; });
        frame.indices[i] = entryOf[static_cast<std::size_t>(found - colours.begin())];
    }
    return gif;
}

}  // namespace

std::string EncodeGif(const TGifPicture& picture) {
    CheckGif(picture);
    const TColourMap global = MakeColourMap(picture.globalColours);
    // Declared before `gif` so that it is destroyed after it: closing the file during an exception
    // still writes into this object.
    TGifOutput output;
    int code = 0;
    // Closes the file when an exception leaves the function. Its result is ignored, because an
    // error is already on its way.
    struct TClose {
        void operator()(GifFileType* gif) const { EGifCloseFile(gif, nullptr); }
    };
    std::unique_ptr<GifFileType, TClose> gif(EGifOpen(&output, WriteGifBytes, &code));
    if (!gif) {
        GifFailed(code);
    }
    // Transparency needs GIF89a's control block; without it the file stays GIF87a.
    EGifSetGifVersion(gif.get(),
                      std::any_of(picture.frames.begin(), picture.frames.end(),
                                  [](const TGifFrame& f) { return f.transparent >= 0; }));
    // Must come after the version is set and before the first frame. The 8 is the colour
    // resolution in bits and the 0 the background colour's index; a null table means there is no
    // global one.
    if (EGifPutScreenDesc(gif.get(), picture.screenWidth, picture.screenHeight, 8, 0,
                          global.get()) == GIF_ERROR) {
        GifFailed(gif->Error);
    }
    for (const TGifFrame& frame : picture.frames) {
        PutFrame(gif.get(), frame);
    }
    // Released first, so that the deleter does not close the file a second time. The error comes
    // back through `code`, as the file object is gone after closing.
    if (EGifCloseFile(gif.release(), &code) == GIF_ERROR) {
        GifFailed(code);
    }
    // Can be judged only after closing, because that is when the trailer is written.
    if (output.failed) {
        GifFailed(E_GIF_ERR_WRITE_FAILED);
    }
    // A member is not moved implicitly on return, so without the move the whole GIF would be
    // copied.
    return std::move(output.bytes);
}

std::string EncodeGif(const TBitmap& picture) {
    // Must run before the conversion, which sizes the frame's indices by the pixel buffer and its
    // sides by the picture's width and height.
    CheckBitmap("GIF", picture, kMaxGifSide);
    return EncodeGif(ToGifPicture(picture));
}

}  // namespace kelo
