#include "tests/support/movie_fixtures.h"

#include <lzma.h>
#include <zlib.h>

#include <stdexcept>
#include <vector>

namespace kelo::test {
namespace {

std::string LittleEndian(std::size_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>(value >> (8 * i));
    }
    return bytes;
}

std::string Header(const char* signature, std::string_view body, std::size_t declared) {
    return std::string(signature) + '\x0a' +
           LittleEndian(declared != 0 ? declared : body.size() + 8);
}

}  // namespace

std::string MovieBody(std::size_t padding) {
    // 15 bits a side: 0, 11000, 0, 8000 twips; 24 frames a second; one frame.
    std::string body(
        "\x78\x00\x05\x5F\x00\x00\x0F\xA0\x00"
        "\x00\x18\x01\x00",
        13);
    if (padding > 0) {
        // A metadata tag in the long form, its text as long as asked.
        const int metadata = 77;
        body += static_cast<char>((metadata << 6 | 0x3F) & 0xFF);
        body += static_cast<char>(metadata >> 2);
        body += LittleEndian(padding) + std::string(padding, 'x');
    }
    return body + std::string("\x40\x00\x00\x00", 4);  // show the frame; end
}

std::string Fws(std::string_view body, std::size_t declared) {
    return Header("FWS", body, declared) + std::string(body);
}

std::string Cws(std::string_view body, std::size_t declared) {
    std::vector<Bytef> out(compressBound(body.size()));
    uLongf size = out.size();
    if (compress(out.data(), &size, reinterpret_cast<const Bytef*>(body.data()), body.size()) !=
        Z_OK) {
        throw std::runtime_error("zlib could not compress a test movie");
    }
    return Header("CWS", body, declared) + std::string(out.begin(), out.begin() + size);
}

std::string Zws(std::string_view body, std::size_t declared) {
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&stream, &options) != LZMA_OK) {
        throw std::runtime_error("liblzma could not start");
    }
    std::vector<std::uint8_t> out(body.size() + (64 << 10));
    stream.next_in = reinterpret_cast<const std::uint8_t*>(body.data());
    stream.avail_in = body.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    const lzma_ret status = lzma_code(&stream, LZMA_FINISH);
    const std::size_t size = out.size() - stream.avail_out;
    lzma_end(&stream);
    if (status != LZMA_STREAM_END) {
        throw std::runtime_error("liblzma could not compress a test movie");
    }
    // The .lzma file: 5 bytes of properties, the 8-byte size, the stream. A movie keeps the
    // properties and the stream, with the stream's length before them.
    const std::string file(out.begin(), out.begin() + size);
    return Header("ZWS", body, declared) + LittleEndian(size - 13) + file.substr(0, 5) +
           file.substr(13);
}

}  // namespace kelo::test
