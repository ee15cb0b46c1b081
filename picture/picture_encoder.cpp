// JPEG and GIF writing. libjpeg reports errors by calling an exit routine that must not return;
// ours jumps back with longjmp, so the functions that call setjmp hold no C++ object with a
// destructor: everything lives in the caller's `TJpegEncoder`, which frees libjpeg's memory when
// it goes, whichever way the encoding ends.
#include "picture/picture_encoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <exception>
#include <memory>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

#include "common/error.h"

namespace kelo {
namespace {

constexpr int kMaxJpegSide = JPEG_MAX_DIMENSION;
constexpr int kMaxGifSide = 65535;
constexpr std::size_t kMaxGifColours = 256;
constexpr std::size_t kOutputChunk = 64 << 10;

void CheckSize(const char* format, int width, int height, int maxSide) {
    if (width < 1 || height < 1 || width > maxSide || height > maxSide) {
        throw Error(std::string("cannot write a ") + format + " of " + std::to_string(width) +
                    " x " + std::to_string(height) + " pixels: each side must be 1 to " +
                    std::to_string(maxSide));
    }
}

void CheckBitmap(const char* format, const TBitmap& picture, int maxSide) {
    CheckSize(format, picture.width, picture.height, maxSide);
    const std::size_t needed = static_cast<std::size_t>(picture.width) * picture.height * 3;
    if (picture.pixels.size() != needed) {
        throw Error("cannot write a " + std::string(format) + ": the bitmap of " +
                    std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                    " pixels holds " + std::to_string(picture.pixels.size()) +
                    " bytes instead of " + std::to_string(needed));
    }
}

class TStringSink : public TByteSink {
  public:
    void Write(const std::uint8_t* bytes, std::size_t count) override {
        bytes_.append(reinterpret_cast<const char*>(bytes), count);
    }
    std::string Take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

// ---- JPEG

struct TJpegEncoder {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    char message[JMSG_LENGTH_MAX] = {};
    jpeg_destination_mgr destination{};
    TByteSink* sink = nullptr;
    std::exception_ptr sinkFailure;  ///< what the sink threw, passed on once libjpeg is left
    JOCTET buffer[kOutputChunk] = {};
    std::vector<JSAMPLE> cmykRow;
    bool created = false;

    ~TJpegEncoder() {
        if (created) {
            jpeg_destroy_compress(&info);
        }
    }
};

TJpegEncoder& EncoderOf(j_common_ptr info) {
    return *static_cast<TJpegEncoder*>(info->client_data);
}

[[noreturn]] void OnError(j_common_ptr info) {
    TJpegEncoder& encoder = EncoderOf(info);
    (*info->err->format_message)(info, encoder.message);
    std::longjmp(encoder.jump, 1);
}

// libjpeg's default prints warnings on standard error; a library keeps quiet.
void OnOutputMessage(j_common_ptr) {}

void ResetBuffer(j_compress_ptr info) {
    TJpegEncoder& encoder = EncoderOf(reinterpret_cast<j_common_ptr>(info));
    encoder.destination.next_output_byte = encoder.buffer;
    encoder.destination.free_in_buffer = kOutputChunk;
}

/// Hands the buffer's first `count` bytes to the sink. An exception must not cross libjpeg's C
/// frames, so it is kept and the write fails as libjpeg's own would.
void Deliver(j_compress_ptr info, std::size_t count) {
    TJpegEncoder& encoder = EncoderOf(reinterpret_cast<j_common_ptr>(info));
    bool delivered = true;
    try {
        encoder.sink->Write(encoder.buffer, count);
    } catch (...) {
        encoder.sinkFailure = std::current_exception();
        delivered = false;
    }
    if (!delivered) {
        ERREXIT(info, JERR_FILE_WRITE);
    }
}

boolean EmptyOutput(j_compress_ptr info) {
    Deliver(info, kOutputChunk);
    ResetBuffer(info);
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    Deliver(info, kOutputChunk - info->dest->free_in_buffer);
}

/// Creates the compressor, sets it up and writes the headers; false with a message if that fails.
bool Start(TJpegEncoder& encoder, int width, int height, const TJpegOptions& options) {
    jpeg_compress_struct& info = encoder.info;
    info.err = jpeg_std_error(&encoder.errors);
    encoder.errors.error_exit = OnError;
    encoder.errors.output_message = OnOutputMessage;
    info.client_data = &encoder;
    if (setjmp(encoder.jump) != 0) {
        return false;
    }
    jpeg_create_compress(&info);
    encoder.created = true;
    encoder.destination.init_destination = ResetBuffer;
    encoder.destination.empty_output_buffer = EmptyOutput;
    encoder.destination.term_destination = TermDestination;
    info.dest = &encoder.destination;
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    const bool cmyk = options.colours == TJpegColours::Cmyk;
    info.input_components = cmyk ? 4 : 3;
    info.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.colours == TJpegColours::Grey) {
        jpeg_set_colorspace(&info, JCS_GRAYSCALE);
    } else if (options.colours == TJpegColours::Full) {
        for (int i = 0; i < info.num_components; ++i) {
            info.comp_info[i].h_samp_factor = 1;
            info.comp_info[i].v_samp_factor = 1;
        }
    }
    if (options.progressive) {
        jpeg_simple_progression(&info);
    }
    jpeg_start_compress(&info, TRUE);
    return true;
}

/// CMYK with the black taken out as far as it goes, stored inverted as the Adobe marker says:
/// (R, G, B) becomes (R, G, B) / max * 255 and black max, which reads back as (R, G, B).
void RgbToInvertedCmyk(const std::uint8_t* rgb, JSAMPLE* cmyk, int pixels) {
    for (int i = 0; i < pixels; ++i, rgb += 3, cmyk += 4) {
        const int brightest = std::max({rgb[0], rgb[1], rgb[2]});
        for (int c = 0; c < 3; ++c) {
            cmyk[c] = static_cast<JSAMPLE>(
                brightest == 0 ? 0 : (rgb[c] * 255 + brightest / 2) / brightest);
        }
        cmyk[3] = static_cast<JSAMPLE>(brightest);
    }
}

/// Compresses every row; false with a message if libjpeg fails. What the row source throws
/// passes through.
bool WriteRows(TJpegEncoder& encoder, const TRowSource& rows) {
    jpeg_compress_struct& info = encoder.info;
    if (setjmp(encoder.jump) != 0) {
        return false;
    }
    const bool cmyk = info.in_color_space == JCS_CMYK;
    while (info.next_scanline < info.image_height) {
        const std::uint8_t* rgb = rows(static_cast<int>(info.next_scanline));
        JSAMPROW row = const_cast<JSAMPLE*>(rgb);
        if (cmyk) {
            RgbToInvertedCmyk(rgb, encoder.cmykRow.data(), static_cast<int>(info.image_width));
            row = encoder.cmykRow.data();
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// ---- GIF

/// giflib's output, gathered in memory. An exception must not cross giflib's C frames: a write
/// that fails is a short write to giflib, and noted here for the trailer, which it does not check.
struct TGifOutput {
    std::string bytes;
    bool failed = false;
};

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
    const char* text = GifErrorString(code);
    throw Error(std::string("cannot write the GIF: ") + (text != nullptr ? text : "unknown error"));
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
    int size = 2;
    while (static_cast<std::size_t>(size) < count) {
        size *= 2;
    }
    std::vector<GifColorType> colours(static_cast<std::size_t>(size), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < count; ++i) {
        colours[i] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    }
    TColourMap map(GifMakeMapObject(size, colours.data()));
    if (!map) {
        GifFailed(E_GIF_ERR_NOT_ENOUGH_MEM);
    }
    return map;
}

void CheckColourTable(const std::vector<std::uint8_t>& rgb, const std::string& which) {
    if (rgb.size() % 3 != 0 || rgb.size() > kMaxGifColours * 3) {
        throw Error("cannot write the GIF: " + which + " colour table holds " +
                    std::to_string(rgb.size()) + " bytes, not RGB triples for at most " +
                    std::to_string(kMaxGifColours) + " colours");
    }
}

void CheckGif(const TGifPicture& picture) {
    CheckSize("GIF", picture.screenWidth, picture.screenHeight, kMaxGifSide);
    CheckColourTable(picture.globalColours, "the global");
    if (picture.frames.empty()) {
        throw Error("cannot write the GIF: it has no frame");
    }
    for (std::size_t i = 0; i < picture.frames.size(); ++i) {
        const TGifFrame& frame = picture.frames[i];
        const std::string which = "frame " + std::to_string(i + 1);
        const auto fault = [&](const std::string& what) {
            return Error("cannot write the GIF: " + which + " " + what);
        };
        CheckColourTable(frame.localColours, which + "'s");
        if (frame.width < 1 || frame.height < 1 || frame.left < 0 || frame.top < 0 ||
            frame.width > picture.screenWidth - frame.left ||
            frame.height > picture.screenHeight - frame.top) {
            throw fault("(" + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                        " at " + std::to_string(frame.left) + ", " + std::to_string(frame.top) +
                        ") does not lie inside the screen");
        }
        if (frame.indices.size() != static_cast<std::size_t>(frame.width) * frame.height) {
            throw fault("holds " + std::to_string(frame.indices.size()) +
                        " colour indices for its " + std::to_string(frame.width) + " x " +
                        std::to_string(frame.height) + " pixels");
        }
        const std::size_t colours =
            (frame.localColours.empty() ? picture.globalColours : frame.localColours).size() / 3;
        if (colours == 0) {
            throw fault("has no colour table, and the GIF has no global one");
        }
        const std::uint8_t highest = *std::max_element(frame.indices.begin(), frame.indices.end());
        if (highest >= colours) {
            throw fault("uses colour " + std::to_string(highest) + " of a table of " +
                        std::to_string(colours));
        }
        if (frame.transparent < -1 || frame.transparent >= static_cast<int>(colours)) {
            throw fault("has the transparent colour " + std::to_string(frame.transparent) +
                        " outside its table of " + std::to_string(colours));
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
    for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
        for (int row = start; row < frame.height; row += step) {
            order.push_back(row);
        }
    }
    return order;
}

void PutFrame(GifFileType* gif, const TGifFrame& frame) {
    if (frame.transparent >= 0) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = frame.transparent;
        GifByteType block[4];
        const std::size_t length = EGifGCBToExtension(&control, block);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), block) ==
            GIF_ERROR) {
            GifFailed(gif->Error);
        }
    }
    const TColourMap local = MakeColourMap(frame.localColours);
    if (EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced,
                         local.get()) == GIF_ERROR) {
        GifFailed(gif->Error);
    }
    for (const int row : StoredRowOrder(frame)) {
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
    std::size_t begin;
    std::size_t end;
    std::uint64_t pixels;
    int widestChannel;
    int range;  ///< of the widest channel
};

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
    std::vector<TBox> boxes{MakeBox(colours, 0, colours.size())};
    while (boxes.size() < limit) {
        const auto worth = [](const TBox& box) { return box.pixels * box.range; };
        const auto widest =
            std::max_element(boxes.begin(), boxes.end(),
                             [&](const TBox& a, const TBox& b) { return worth(a) < worth(b); });
        if (widest->range == 0) {
            break;  // every box is a single colour
        }
        const TBox box = *widest;
        const int c = box.widestChannel;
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
        std::uint64_t counted = colours[box.begin].pixels;
        while (split < box.end - 1 && counted * 2 < box.pixels) {
            counted += colours[split].pixels;
            ++split;
        }
        *widest = MakeBox(colours, box.begin, split);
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
            palette.push_back(static_cast<std::uint8_t>((sum + box.pixels / 2) / box.pixels));
        }
    }
    return palette;
}

std::uint8_t NearestEntry(const std::vector<std::uint8_t>& palette, TPackedColour colour) {
    std::size_t best = 0;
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
        const auto found = std::lower_bound(
            colours.begin(), colours.end(), colour,
            [](const TColourCount& entry, TPackedColour wanted) { return entry.colour < wanted; });
        frame.indices[i] = entryOf[static_cast<std::size_t>(found - colours.begin())];
    }
    return gif;
}

}  // namespace

void WriteJpeg(int width, int height, const TRowSource& rows, TByteSink& out,
               const TJpegOptions& options) {
    CheckSize("JPEG", width, height, kMaxJpegSide);
    if (options.quality < 1 || options.quality > 100) {
        throw Error("cannot write a JPEG of quality " + std::to_string(options.quality) +
                    ": the quality is 1 to 100");
    }
    auto encoder = std::make_unique<TJpegEncoder>();
    encoder->sink = &out;
    if (options.colours == TJpegColours::Cmyk) {
        encoder->cmykRow.resize(static_cast<std::size_t>(width) * 4);
    }
    if (!Start(*encoder, width, height, options) || !WriteRows(*encoder, rows)) {
        if (encoder->sinkFailure) {
            std::rethrow_exception(encoder->sinkFailure);
        }
        throw Error(std::string("cannot write the JPEG: ") + encoder->message);
    }
}

std::string EncodeJpeg(const TBitmap& picture, const TJpegOptions& options) {
    CheckBitmap("JPEG", picture, kMaxJpegSide);
    TStringSink sink;
    WriteJpeg(
        picture.width, picture.height, [&](int y) { return picture.Row(y); }, sink, options);
    return sink.Take();
}

std::string EncodeGif(const TGifPicture& picture) {
    CheckGif(picture);
    const TColourMap global = MakeColourMap(picture.globalColours);
    TGifOutput output;
    int code = 0;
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
    if (EGifPutScreenDesc(gif.get(), picture.screenWidth, picture.screenHeight, 8, 0,
                          global.get()) == GIF_ERROR) {
        GifFailed(gif->Error);
    }
    for (const TGifFrame& frame : picture.frames) {
        PutFrame(gif.get(), frame);
    }
    if (EGifCloseFile(gif.release(), &code) == GIF_ERROR) {
        GifFailed(code);
    }
    if (output.failed) {
        GifFailed(E_GIF_ERR_WRITE_FAILED);
    }
    return std::move(output.bytes);
}

std::string EncodeGif(const TBitmap& picture) {
    CheckBitmap("GIF", picture, kMaxGifSide);
    return EncodeGif(ToGifPicture(picture));
}

}  // namespace kelo
