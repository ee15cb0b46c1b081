/*
 * Checks a Flash movie front to back by pulling bytes from a reader callback, without holding the
 * whole body. FlashMovieFault reads the header, wraps the reader in a byte limit and hands it to
 * the stored, zlib or LZMA check that the signature selects. Those checks feed the body to one
 * TBody, which counts it and keeps its first bytes, so the frame rectangle can be examined once
 * the length has held. The entry points for a span and for an open file only supply a reader.
 * Nothing rewinds the reader, so the order of steps matters.
 */
#include "movie/flash_movie.h"

#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "common/messages.h"
#include "common/platform.h"

namespace kelo {
namespace {

constexpr std::size_t kHeaderSize = kMovieHeaderSize;
constexpr std::size_t kChunk = 64 << 10;
// The frame rectangle: 5 bits telling the width of each of its four values, up to 31 bits each.
constexpr std::size_t kLongestRectangle = (5 + 4 * 31 + 7) / 8;
constexpr std::size_t kRateAndCount = 4;
constexpr std::size_t kShortestBody = 1 + kRateAndCount;
// What liblzma needs beyond the dictionary: its probability tables and buffers.
constexpr std::uint64_t kLzmaOverhead = 16 << 20;

/// `count` bytes, a value the messages below put where they speak of a length.
std::string Bytes(std::uint64_t count) {
    const std::string number = std::to_string(count);
    return count == 1 ? TrFormat("{1} byte", {number}) : TrFormat("{1} bytes", {number});
}

/// Takes the body as it comes out, stored or decompressed: counts it and keeps its beginning.
class TBody {
  public:
    explicit TBody(std::uint64_t expected) : expected_(expected) {}

    /// False once the body runs past what the header declares.
    bool Take(const std::uint8_t* bytes, std::size_t count) {
        // The inner min keeps the unsigned subtraction from wrapping once got_ passes the 21 bytes
        // of head_. With 15 bytes taken and 10 arriving, 21 - 15 = 6 are kept and the rest only
        // counted.
        const std::size_t keep = std::min(count, head_.size() - std::min(head_.size(), got_));
        std::copy_n(bytes, keep, head_.data() + got_);
        got_ += count;
        return got_ <= expected_;
    }
    std::uint64_t Got() const { return got_; }
    std::uint64_t Expected() const { return expected_; }

    // Called after the length check, when got_ is at least kShortestBody and head_[0] is a real
    // body byte. Its top five bits give the width: 15 bits a side needs (5 + 60 + 7) / 8 = 9
    // bytes, plus 4, so 13.
    std::optional<std::string> RectangleFault() const {
        const std::size_t bits = head_[0] >> 3;
        const std::size_t needed = (5 + 4 * bits + 7) / 8 + kRateAndCount;
        if (got_ < needed) {
            return TrFormat(
                "its body of {1} is too short for the frame rectangle ({2} bits a side), frame "
                "rate and frame count it begins with",
                {Bytes(got_), std::to_string(bits)});
        }
        return std::nullopt;
    }

  private:
    std::uint64_t expected_;
    std::uint64_t got_ = 0;
    std::array<std::uint8_t, kLongestRectangle + kRateAndCount> head_{};
};

// Asks for no more than the body still lacks, so Take cannot overrun and its result is ignored;
// bytes after the movie stay unread.
std::optional<std::string> CheckStored(const TMovieReader& read, TBody& body) {
    std::vector<std::uint8_t> buffer(kChunk);
    while (body.Got() < body.Expected()) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, body.Expected() - body.Got()));
        const std::size_t got = read(buffer.data(), want);
        body.Take(buffer.data(), got);
        if (got < want) {
            break;
        }
    }
    if (body.Got() < body.Expected()) {
        return TrFormat("its header declares {1} but the file ends after {2} (cut short?)",
                        {Bytes(body.Expected() + kHeaderSize), Bytes(body.Got() + kHeaderSize)});
    }
    return std::nullopt;
}

std::string TooLong(const TBody& body) {
    return TrFormat("its body decompresses to more than the {1} its header declares",
                    {Bytes(body.Expected())});
}

// For input that ran out before the compressed stream reached its end, unlike DecompressesShort,
// where the stream ended properly but too soon.
std::string EndsEarly(const TBody& body) {
    return TrFormat(
        "its compressed body ends after {1} of the {2} its header declares (cut short?)",
        {Bytes(body.Got()), Bytes(body.Expected())});
}

std::string DecompressesShort(const TBody& body) {
    return TrFormat("its body decompresses to {1}, not the {2} its header declares",
                    {Bytes(body.Got()), Bytes(body.Expected())});
}

std::optional<std::string> CheckZlib(const TMovieReader& read, TBody& body) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::string(Tr("zlib could not start: out of memory"));
    }
    const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&stream, inflateEnd);
    std::vector<std::uint8_t> in(kChunk);
    std::vector<std::uint8_t> out(kChunk);
    for (;;) {
        if (stream.avail_in == 0) {
            stream.avail_in = static_cast<uInt>(read(in.data(), in.size()));
            stream.next_in = in.data();
            if (stream.avail_in == 0) {
                return EndsEarly(body);
            }
        }
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Output is counted before the status is looked at, because the call that ends the stream
        // or fails can also have produced bytes.
        if (!body.Take(out.data(), out.size() - stream.avail_out)) {
            return TooLong(body);
        }
        if (status == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR only says that this call could make no progress; the next round brings more
        // input or ends in EndsEarly.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            return TrFormat(
                "its zlib body is damaged after {1}: {2}",
                {Bytes(body.Got()), stream.msg != nullptr
                                        ? std::string(stream.msg)
                                        : TrFormat("error {1}", {std::to_string(status)})});
        }
    }
    if (body.Got() != body.Expected()) {
        return DecompressesShort(body);
    }
    return std::nullopt;
}

std::optional<std::string> CheckLzma(const TMovieReader& read, TBody& body) {
    // After the header: the compressed length (which players do not rely on), then LZMA's five
    // bytes of properties and the raw stream, without the uncompressed size that the .lzma
    // format puts between them; that size is the declared one, so it is put back here.
    std::array<std::uint8_t, 4 + 5> fields{};
    if (read(fields.data(), fields.size()) < fields.size()) {
        return std::string(Tr("the file ends inside its LZMA properties"));
    }
    std::array<std::uint8_t, 13> header{};
    std::copy_n(fields.data() + 4, 5, header.data());
    // No distance can reach further back than the body is long: a dictionary beyond that would
    // only take memory.
    std::uint32_t dictionary = 0;
    std::memcpy(&dictionary, header.data() + 1, 4);  // little-endian, as the machines we run on
    const std::uint64_t needed = std::max<std::uint64_t>(body.Expected(), 4096);
    if (dictionary > needed) {
        // The cast loses nothing: needed is below a 32-bit value here. A body of 1,000,000 bytes
        // with a 64 MiB dictionary gets one of 1,000,000.
        dictionary = static_cast<std::uint32_t>(needed);
        std::memcpy(header.data() + 1, &dictionary, 4);
    }
    // Least significant byte first: a body of 1000 (0x3E8) bytes gives E8 03 and six zeros.
    for (int i = 0; i < 8; ++i) {
        header[5 + i] = static_cast<std::uint8_t>(body.Expected() >> (8 * i));
    }
    lzma_stream stream = LZMA_STREAM_INIT;
    // The limit is not tested here: a stream that needs more memory shows up as
    // LZMA_MEMLIMIT_ERROR from lzma_code.
    if (lzma_alone_decoder(&stream, needed + kLzmaOverhead) != LZMA_OK) {
        return std::string(Tr("liblzma could not start: out of memory"));
    }
    const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> end(&stream, lzma_end);
    std::vector<std::uint8_t> in(kChunk);
    std::vector<std::uint8_t> out(kChunk);
    // The rebuilt header is the decoder's first input; the raw stream follows from the next
    // refill, because read already stands just past the properties.
    std::copy(header.begin(), header.end(), in.begin());
    stream.next_in = in.data();
    stream.avail_in = header.size();
    bool inputEnded = false;
    for (;;) {
        if (stream.avail_in == 0 && !inputEnded) {
            stream.avail_in = read(in.data(), in.size());
            stream.next_in = in.data();
            // Stays true once set, as liblzma requires LZMA_FINISH to be repeated after its first
            // use; it also keeps read from being called again.
            inputEnded = stream.avail_in == 0;
        }
        stream.next_out = out.data();
        stream.avail_out = out.size();
        const lzma_ret status = lzma_code(&stream, inputEnded ? LZMA_FINISH : LZMA_RUN);
        if (!body.Take(out.data(), out.size() - stream.avail_out)) {
            return TooLong(body);
        }
        switch (status) {
            case LZMA_OK:
                continue;
            case LZMA_STREAM_END:
                return body.Got() == body.Expected() ? std::nullopt
                                                     : std::optional(DecompressesShort(body));
            // The output buffer is emptied before each call, so a lack of progress means that the
            // input has run out.
            case LZMA_BUF_ERROR:
                return EndsEarly(body);
            case LZMA_OPTIONS_ERROR:
            case LZMA_FORMAT_ERROR:
                return std::string(Tr("its LZMA properties are not valid"));
            case LZMA_MEMLIMIT_ERROR:
            case LZMA_MEM_ERROR:
                return std::string(Tr("its LZMA body needs more memory than its length warrants"));
            default:
                return TrFormat("its LZMA body is damaged after {1}", {Bytes(body.Got())});
        }
    }
}

}  // namespace

std::optional<std::uint64_t> LongestMovieFile(std::span<const std::uint8_t> header) {
    if (header.size() < kHeaderSize) {
        return std::nullopt;
    }
    const std::string signature(header.begin(), header.begin() + 3);
    // Little-endian. The top byte is widened to unsigned first, as a value of 0x80 or more shifted
    // by 24 would not fit an int.
    const std::uint64_t declared =
        header[4] | header[5] << 8 | header[6] << 16 | static_cast<std::uint32_t>(header[7]) << 24;
    if (signature == "FWS") {
        return declared;
    }
    // Summed in 64 bits, so no declared length overflows. A compressed movie declaring 1,000,000
    // bytes may take 8 + 1,000,000 + 250,000 + 4096 = 1,254,104.
    if (signature != "CWS" && signature != "ZWS") {
        return std::nullopt;
    }
    // Deflate at its worst (fixed codes, nine bits a byte) adds an eighth, LZMA far less; a
    // quarter more, and room for the streams' own headers and trailers, is more than either.
    return kHeaderSize + declared + declared / 4 + 4096;
}

std::optional<std::string> FlashMovieFault(const TMovieReader& read) {
    std::array<std::uint8_t, kHeaderSize> header{};
    const std::size_t got = read(header.data(), header.size());
    // A file of under three bytes gives a shorter string that matches no signature, so it is
    // reported as no movie instead of as a cut header.
    const std::string signature(header.begin(), header.begin() + std::min<std::size_t>(got, 3));
    if (signature != "FWS" && signature != "CWS" && signature != "ZWS") {
        return std::string(Tr("it is not a Flash movie (it does not begin with FWS, CWS or ZWS)"));
    }
    if (got < kHeaderSize) {
        return TrFormat("the file ends inside the 8-byte header, after {1}", {Bytes(got)});
    }
    const std::uint32_t declared =
        header[4] | header[5] << 8 | header[6] << 16 | static_cast<std::uint32_t>(header[7]) << 24;
    // At least 13 bytes, which also keeps the subtraction of the header below from wrapping.
    if (declared < kHeaderSize + kShortestBody) {
        return TrFormat("its header declares a movie of {1}, too short for one", {Bytes(declared)});
    }
    if (declared > kMaxMovieLength) {
        return TrFormat("its header declares a movie of {1}, more than the {2} a movie may have",
                        {Bytes(declared), Bytes(kMaxMovieLength)});
    }
    // The body is read no further than the longest a movie of this length can be: a compressed
    // body that does not end by then (a stream of empty blocks, say) would be read to the end of
    // whatever file it is in.
    const std::uint64_t longest = *LongestMovieFile(header);
    std::uint64_t left = longest - kHeaderSize;
    bool cut = false;
    // Once the limit is used up this returns 0 without calling read, which the checks take for the
    // end of the file.
    const TMovieReader readBody = [&](std::uint8_t* buffer, std::size_t count) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, left));
        cut = cut || want < count;
        const std::size_t given = want == 0 ? 0 : read(buffer, want);
        left -= given;
        return given;
    };
    TBody body(declared - kHeaderSize);
    const std::optional<std::string> fault = signature == "FWS"   ? CheckStored(readBody, body)
                                             : signature == "CWS" ? CheckZlib(readBody, body)
                                                                  : CheckLzma(readBody, body);
    // Being cut is not enough by itself: 100 declared bytes leave a limit of 4221 for the body, so
    // the first 64 KiB request is already cut. The limit must also be used up. For FWS the limit
    // is the exact body length, so using it up is normal there.
    if (fault && left == 0 && cut && signature != "FWS") {
        return TrFormat(
            "{1} movie: its compressed body runs on past {2}, more than any compression of the "
            "{3} its header declares takes",
            {signature, Bytes(longest), Bytes(declared)});
    }
    if (fault) {
        return TrFormat("{1} movie: {2}", {signature, *fault});
    }
    if (auto rectangle = body.RectangleFault()) {
        return TrFormat("{1} movie: {2}", {signature, *rectangle});
    }
    return std::nullopt;
}

std::optional<std::string> FlashMovieFault(std::span<const std::uint8_t> bytes) {
    // The lambda shrinks its view of bytes by what it gave, so the next call continues from there;
    // an empty span gives 0.
    return FlashMovieFault([&bytes](std::uint8_t* buffer, std::size_t count) {
        const std::size_t n = std::min(count, bytes.size());
        std::copy_n(bytes.data(), n, buffer);
        bytes = bytes.subspan(n);
        return n;
    });
}

std::optional<std::string> FlashMovieFaultAt(const platform::TFile& file, std::int64_t offset,
                                             std::int64_t size) {
    std::int64_t done = 0;
    return FlashMovieFault([&](std::uint8_t* buffer, std::size_t count) {
        // Bounded by size so that reading stops before whatever follows the movie in a pack. With
        // offset 1000 and size 5000, the read after the header starts at 1008 and may take up to
        // 4992 bytes.
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(count), size - done));
        const std::size_t got = want == 0 ? 0 : file.ReadAt(offset + done, buffer, want);
        done += static_cast<std::int64_t>(got);
        return got;
    });
}

}  // namespace kelo
