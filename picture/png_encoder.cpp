/*
 * Packs an RGB picture into the bytes of a PNG held in one string. EncodePng puts a filter byte
 * before each row, compresses all rows as one zlib stream, then appends the signature and the
 * IHDR, IDAT and IEND chunks. The helpers only append, so the order of the calls is the order of
 * the bytes in the file.
 */
#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/messages.h"
#include "picture/picture_encoder.h"

namespace kelo {
namespace {

// Most significant byte first, whatever the machine's own order: 120 becomes 00 00 00 78.
void AppendBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

/// One chunk: its length, type, data and the CRC of type and data.
void AppendChunk(std::string& out, std::string_view type, std::string_view data) {
    // The length counts the data alone, while the checksum also covers the four type bytes: IHDR
    // announces 13, not 17.
    AppendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type) + std::string(data);
    out += typed;
    const auto crc = crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(typed.data()),
                           static_cast<uInt>(typed.size()));
    AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::string EncodePng(const TBitmap& picture) {
    if (picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() != static_cast<std::size_t>(picture.width) * picture.height * 3) {
        throw Error(TrFormat("a PNG needs a picture of at least one pixel, {1} x {2} given",
                             {std::to_string(picture.width), std::to_string(picture.height)}));
    }
    // Each row is filter type 0 (none) followed by its RGB bytes.
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
    std::string raw;
    raw.reserve((rowBytes + 1) * picture.height);
    for (int y = 0; y < picture.height; ++y) {
        raw += '\0';
        raw.append(reinterpret_cast<const char*>(picture.Row(y)), rowBytes);
    }
    // The worst case, so rows that do not shrink still fit; compress2 then sets packedSize to the
    // bytes really used, and the resize cuts off the rest.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw Error(TrFormat("zlib could not compress a picture of {1} bytes",
                             {std::to_string(raw.size())}));
    }
    packed.resize(packedSize);

    std::string header;
    AppendBigEndian(header, static_cast<std::uint32_t>(picture.width));
    AppendBigEndian(header, static_cast<std::uint32_t>(picture.height));
    // The explicit length keeps the zero bytes, the first of which would otherwise end the string.
    header += std::string("\x08\x02\x00\x00\x00",
                          5);  // 8 bits, RGB, deflate, no filter choice, not interlaced
    std::string png("\x89PNG\r\n\x1A\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", packed);
    AppendChunk(png, "IEND", {});
    return png;
}

}  // namespace kelo
