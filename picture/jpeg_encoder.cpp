// JPEG writing. libjpeg reports errors by calling an exit routine that must not return;
// ours jumps back with longjmp, so the functions that call setjmp hold no C++ object with a
// destructor: everything lives in the caller's `TJpegEncoder`, which frees libjpeg's memory when
// it goes, whichever way the encoding ends.

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <exception>
#include <memory>
#include <utility>

#include <jerror.h>
#include <jpeglib.h>

#include "common/error.h"
#include "common/messages.h"
#include "picture/encoder_checks.h"
#include "picture/picture_encoder.h"

namespace kelo {
namespace {

using encoder::CheckBitmap;
using encoder::CheckSize;

constexpr int kMaxJpegSide = JPEG_MAX_DIMENSION;
constexpr std::size_t kOutputChunk = 64 << 10;

class TStringSink : public TByteSink {
  public:
    void Write(const std::uint8_t* bytes, std::size_t count) override {
        bytes_.append(reinterpret_cast<const char*>(bytes), count);
    }
    std::string Take() { return std::move(bytes_); }

  private:
    std::string bytes_;
};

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

}  // namespace

void WriteJpeg(int width, int height, const TRowSource& rows, TByteSink& out,
               const TJpegOptions& options) {
    CheckSize("JPEG", width, height, kMaxJpegSide);
    if (options.quality < 1 || options.quality > 100) {
        throw Error(TrFormat("cannot write a JPEG of quality {1}: the quality is 1 to 100",
                             {std::to_string(options.quality)}));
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
        throw Error(TrFormat("cannot write the JPEG: {1}", {encoder->message}));
    }
}

std::string EncodeJpeg(const TBitmap& picture, const TJpegOptions& options) {
    CheckBitmap("JPEG", picture, kMaxJpegSide);
    TStringSink sink;
    WriteJpeg(
        picture.width, picture.height, [&](int y) { return picture.Row(y); }, sink, options);
    return sink.Take();
}

}  // namespace kelo
