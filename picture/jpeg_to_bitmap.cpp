// JPEG thumbnails through libjpeg-turbo. libjpeg reports errors by calling an exit routine that
// must not return; ours jumps back with longjmp, so the code between setjmp and the jump holds
// no C++ object with a destructor: everything lives in the caller's `TJpegDecoder`.
#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE
#include <memory>

#include <jerror.h>
#include <jpeglib.h>

#include "common/messages.h"
#include "picture/picture.h"

namespace kelo {
namespace {

// The whole-image coefficient buffer of a progressive JPEG grows with the picture; beyond this
// libjpeg fails cleanly ("insufficient memory") instead of taking what the file asks for.
constexpr long kMemoryLimit = 32L << 20;
constexpr std::size_t kInputChunk = 64 << 10;

struct TJpegDecoder {
    jpeg_decompress_struct info{};
    struct TErrors {
        jpeg_error_mgr manager{};
        std::jmp_buf jump{};
        char message[JMSG_LENGTH_MAX] = {};
    } errors;
    struct TSource {
        jpeg_source_mgr manager{};
        TByteSource* bytes = nullptr;
        JOCTET buffer[kInputChunk] = {};
    } source;
    bool created = false;
    int rowsDone = 0;
};

[[noreturn]] void OnError(j_common_ptr info) {
    // libjpeg holds a pointer to `manager`, the first member of our TErrors.
    auto* errors = reinterpret_cast<TJpegDecoder::TErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    // Data that stops before the picture does is a failure, not a grey fill: what was decoded
    // before it stays, the rest stays white.
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) {
        OnError(info);
    }
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
    auto* source = reinterpret_cast<TJpegDecoder::TSource*>(info->src);
    std::size_t got = source->bytes->Read(source->buffer, kInputChunk);
    if (got == 0) {
        // The usual answer at the end of the input: a fake end-of-image marker.
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = got;
    return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
    auto& manager = info->src;
    while (count > static_cast<long>(manager->bytes_in_buffer)) {
        count -= static_cast<long>(manager->bytes_in_buffer);
        FillInput(info);
    }
    if (count > 0) {
        manager->next_input_byte += count;
        manager->bytes_in_buffer -= static_cast<std::size_t>(count);
    }
}

/// Creates the decompressor and reads the header; false with a message if that fails.
bool ReadHeader(TJpegDecoder& decoder) {
    jpeg_decompress_struct& info = decoder.info;
    info.err = jpeg_std_error(&decoder.errors.manager);
    decoder.errors.manager.error_exit = OnError;
    decoder.errors.manager.emit_message = OnMessage;
    if (setjmp(decoder.errors.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&info);
    decoder.created = true;
    info.mem->max_memory_to_use = kMemoryLimit;
    decoder.source.manager.init_source = InitSource;
    decoder.source.manager.fill_input_buffer = FillInput;
    decoder.source.manager.skip_input_data = SkipInput;
    decoder.source.manager.resync_to_restart = jpeg_resync_to_restart;
    decoder.source.manager.term_source = TermSource;
    info.src = &decoder.source.manager;
    jpeg_read_header(&info, TRUE);
    return true;
}

void CmykToRgb(const JSAMPLE* cmyk, std::uint8_t* rgb, int pixels, bool adobeInverted) {
    for (int i = 0; i < pixels; ++i, cmyk += 4, rgb += 3) {
        const int k = adobeInverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const int ink = adobeInverted ? cmyk[c] : 255 - cmyk[c];
            rgb[c] = static_cast<std::uint8_t>(ink * k / 255);
        }
    }
}

/// Decodes the top rows into `bitmap` (already sized to the clipped picture); false with a
/// message if decoding failed part-way.
bool ReadRows(TJpegDecoder& decoder, TBitmap& bitmap) {
    jpeg_decompress_struct& info = decoder.info;
    if (setjmp(decoder.errors.jump) != 0) {
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&info);
    // Crop one block column beyond what is kept: the last kept column is then smoothed from
    // its real right-hand neighbour, as in a whole decode, not from a repeated edge.
    const auto wanted = static_cast<JDIMENSION>(bitmap.width + info.max_h_samp_factor * DCTSIZE);
    if (info.output_width > wanted) {
        JDIMENSION left = 0;
        JDIMENSION width = wanted;
        jpeg_crop_scanline(&info, &left, &width);
    }
    JSAMPARRAY row = (*info.mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
        info.output_width * static_cast<JDIMENSION>(info.output_components), 1);
    while (decoder.rowsDone < bitmap.height) {
        if (jpeg_read_scanlines(&info, row, 1) != 1) {
            return false;
        }
        std::uint8_t* out = bitmap.Row(decoder.rowsDone);
        if (cmyk) {
            CmykToRgb(row[0], out, bitmap.width, info.saw_Adobe_marker);
        } else {
            std::copy_n(row[0], bitmap.width * 3, out);
        }
        ++decoder.rowsDone;
    }
    return true;
}

}  // namespace

TPictureResult JpegToBitmap(TByteSource& bytes, TPictureClip clip) {
    auto decoder = std::make_unique<TJpegDecoder>();
    decoder->source.bytes = &bytes;
    struct TDestroy {
        TJpegDecoder& decoder;
        ~TDestroy() {
            if (decoder.created) {
                jpeg_destroy_decompress(&decoder.info);
            }
        }
    } destroy{*decoder};

    if (!ReadHeader(*decoder)) {
        return {std::nullopt, TrFormat("unreadable JPEG header: {1}", {decoder->errors.message})};
    }
    TPictureResult result;
    result.fullWidth = static_cast<int>(decoder->info.image_width);
    result.fullHeight = static_cast<int>(decoder->info.image_height);
    result.bitmap.emplace(std::min(result.fullWidth, clip.width),
                          std::min(result.fullHeight, clip.height));
    if (!ReadRows(*decoder, *result.bitmap)) {
        result.problem =
            TrFormat("JPEG decoding stopped after {1} rows: {2}",
                     {std::to_string(decoder->rowsDone), decoder->errors.message[0] != '\0'
                                                             ? decoder->errors.message
                                                             : Tr("the data ended early")});
    }
    return result;
}

}  // namespace kelo
