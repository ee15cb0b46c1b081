/*
 * Encodes pictures computed on the spot as JPEG, GIF and PNG and checks what comes back. JPEG and
 * GIF output goes through DecodePicture and is compared pixel by pixel, within a tolerance where
 * the format loses something. A decoded picture does not show how it was stored, so JPEG headers
 * are also read by a small parser here, and PNG is unpacked by a reader of its own built on zlib.
 * Unusable input must end in an Error, and failures of a sink or a row source must reach the
 * caller.
 */
#include "picture/picture_encoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "common/error.h"
#include "picture/picture.h"
#include "tests/support/picture_fixtures.h"

namespace kelo {
namespace {

using test::Palette256;
using test::Pattern;
using test::PatternFrame;

// Decodes without a size limit. If no bitmap comes back, an empty one stands in, so the caller
// fails on its own size or equality check instead of reading an empty optional.
TBitmap DecodeWhole(const std::string& bytes) {
    const TPictureResult result =
        DecodePicture(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      kWholePicture);
    EXPECT_EQ(result.problem, std::nullopt);
    return result.bitmap.value_or(TBitmap());
}

/// Smooth colour, as a photograph has: JPEG keeps it close.
TBitmap Gradient(int width, int height) {
    // Both sides must be at least 2, since the divisors are width - 1 and height - 1. Red runs
    // from 0 to 255 across, green from 0 to 255 down, and blue falls from 255 to 0 along the
    // diagonal.
    TBitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.Row(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(x * 255 / (width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / (height - 1));
            p[2] = static_cast<std::uint8_t>(255 - (x + y) * 255 / (width + height - 2));
        }
    }
    return picture;
}

/// The same picture in grey, as JPEG's luminance sees it.
TBitmap Grey(const TBitmap& picture) {
    TBitmap grey = picture;
    for (std::size_t i = 0; i < grey.pixels.size(); i += 3) {
        const std::uint8_t* p = picture.pixels.data() + i;
        // The weights add up to 1000, so white stays 255 and pure red gives 299 * 255 / 1000 = 76,
        // rounded down. All three channels get this value, which keeps the result comparable with
        // a decoded RGB bitmap.
        const auto luma = static_cast<std::uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
        std::fill_n(grey.pixels.begin() + static_cast<std::ptrdiff_t>(i), 3, luma);
    }
    return grey;
}

struct TDifference {
    double mean = 0;
    int most = 0;
};

// Works per channel value, not per pixel: one pixel off by 3 in red alone adds 3 to the sum, which
// is then divided by three times the pixel count. The sizes have to match beforehand, because the
// loop runs over a's bytes and reads b at the same places.
TDifference Compare(const TBitmap& a, const TBitmap& b) {
    TDifference difference;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) {
        const int d = std::abs(a.pixels[i] - b.pixels[i]);
        difference.mean += d;
        difference.most = std::max(difference.most, d);
    }
    difference.mean /= static_cast<double>(a.pixels.size());
    return difference;
}

/// What a JPEG's frame header says, read from the segments before the scan.
struct TJpegFrame {
    bool progressive = false;
    int components = 0;
    std::vector<int> sampling;  ///< each component's factors, 0xHV
    bool adobe = false;
};

// Starts at byte 2, behind the start-of-image marker, and hops from segment to segment until the
// start of scan (0xDA), after which entropy-coded data follows and no more lengths can be read. A
// file that ends too early makes at() throw, which fails the test instead of reading past the end.
TJpegFrame ReadJpegFrame(const std::string& jpeg) {
    TJpegFrame frame;
    const auto byte = [&](std::size_t at) { return static_cast<std::uint8_t>(jpeg.at(at)); };
    for (std::size_t at = 2; byte(at) == 0xFF && byte(at + 1) != 0xDA;) {
        const int marker = byte(at + 1);
        // Big-endian, and it counts its own two bytes but not the marker. The next segment is
        // therefore at 2 + length: a length of 17 moves on by 19 bytes.
        const std::size_t length = byte(at + 2) << 8 | byte(at + 3);
        if (marker == 0xC0 || marker == 0xC2) {
            frame.progressive = marker == 0xC2;
            frame.components = byte(at + 9);
            for (int c = 0; c < frame.components; ++c) {
                // From the marker on come length (2), precision (1), height (2), width (2) and the
                // component count at 9. Each component then takes three bytes: id, sampling
                // factors, quantization table. The factors of component 0 are thus at 11, those of
                // component 1 at 14.
                frame.sampling.push_back(byte(at + 11 + 3 * c));
            }
        }
        if (marker == 0xEE && jpeg.compare(at + 4, 5, "Adobe") == 0) {
            frame.adobe = true;
        }
        at += 2 + length;
    }
    return frame;
}

TEST(EncodeJpegTest, EveryKindReadsBackAsThePictureWithinJpegLoss) {
    const TBitmap picture = Gradient(150, 90);
    // Each case holds the options, the picture expected back, the limits for mean and largest
    // error, and the frame header. Sampling 0x22, 0x11, 0x11 means that colour is stored at half
    // the width and height of luminance; 0x11 throughout keeps it at full size. Lowest quality
    // allows 255 for a single value, so there only the mean is really tested. Grey is compared
    // with the grey picture, since its colour is gone for good.
    const struct {
        const char* what;
        TJpegOptions options;
        TBitmap expected;
        double meanAtMost;
        int mostAtMost;
        TJpegFrame frame;
    } cases[] = {
        {"default", {}, picture, 1.5, 12, {false, 3, {0x22, 0x11, 0x11}, false}},
        {"full colour",
         {.colours = TJpegColours::Full},
         picture,
         1.5,
         12,
         {false, 3, {0x11, 0x11, 0x11}, false}},
        {"progressive", {.progressive = true}, picture, 1.5, 12, {true, 3, {0x22, 0x11, 0x11}}},
        {"best quality", {.quality = 100}, picture, 1, 6, {false, 3, {0x22, 0x11, 0x11}}},
        {"lowest quality", {.quality = 1}, picture, 40, 255, {false, 3, {0x22, 0x11, 0x11}}},
        {"grey", {.colours = TJpegColours::Grey}, Grey(picture), 1.5, 12, {false, 1, {0x11}}},
        {"CMYK",
         {.colours = TJpegColours::Cmyk},
         picture,
         1.5,
         12,
         {false, 4, {0x11, 0x11, 0x11, 0x11}, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string jpeg = EncodeJpeg(picture, c.options);
        const TJpegFrame frame = ReadJpegFrame(jpeg);
        EXPECT_EQ(frame.progressive, c.frame.progressive);
        EXPECT_EQ(frame.components, c.frame.components);
        EXPECT_EQ(frame.sampling, c.frame.sampling);
        EXPECT_EQ(frame.adobe, c.frame.adobe);
        const TBitmap decoded = DecodeWhole(jpeg);
        // Stops here on a wrong size, because Compare would otherwise pair up bytes of different
        // pixels or read outside the smaller picture.
        ASSERT_EQ(decoded.width, 150);
        ASSERT_EQ(decoded.height, 90);
        const TDifference difference = Compare(decoded, c.expected);
        EXPECT_LE(difference.mean, c.meanAtMost);
        EXPECT_LE(difference.most, c.mostAtMost);
    }
    // Quality is what it costs: the best is the largest file, the lowest the smallest.
    EXPECT_GT(EncodeJpeg(picture, {.quality = 100}).size(), EncodeJpeg(picture).size());
    EXPECT_LT(EncodeJpeg(picture, {.quality = 1}).size(), EncodeJpeg(picture).size());
}

// CMYK keeps every colour, black and dark ones too, not only the pure ones.
TEST(EncodeJpegTest, CmykKeepsDarkAndLightColours) {
    // One colour to each 8 x 8 block, which JPEG keeps all but exactly.
    const std::uint8_t colours[][3] = {{0, 0, 0},       {20, 10, 5},    {128, 64, 200},
                                       {255, 255, 255}, {250, 240, 10}, {3, 90, 40}};
    // Six colours of 8 columns each make 48. CMYK output has sampling 0x11 in all components, so
    // each block covers exactly 8 x 8 pixels and holds one colour. With halved colour, a block
    // would span 16 pixels and two neighbours would mix.
    TBitmap picture(48, 8);
    for (int x = 0; x < 48; ++x) {
        for (int y = 0; y < 8; ++y) {
            std::copy_n(colours[x / 8], 3, picture.Row(y) + x * 3);
        }
    }
    const TBitmap decoded = DecodeWhole(EncodeJpeg(picture, {.colours = TJpegColours::Cmyk}));
    ASSERT_EQ(decoded.pixels.size(), picture.pixels.size());
    EXPECT_LE(Compare(decoded, picture).most, 3);
}

// Joins the pieces it is given and counts the calls, so a test can check the whole output and also
// that it arrived in more than one piece.
class TChunkSink : public TByteSink {
  public:
    void Write(const std::uint8_t* bytes, std::size_t count) override {
        bytes_.append(reinterpret_cast<const char*>(bytes), count);
        ++writes_;
    }
    std::string bytes_;
    int writes_ = 0;
};

TEST(WriteJpegTest, TakesEachRowOnceInOrderAndWritesWhatEncodeJpegGives) {
    // Large enough that the output goes to the sink in several pieces.
    const TBitmap picture = Pattern(1000, 300);
    std::vector<int> asked;
    TChunkSink sink;
    // The row source notes each row number before handing the row out. A row fetched twice,
    // skipped or out of order then shows up in the list, even if the JPEG itself came out right.
    WriteJpeg(picture.width, picture.height,
              [&](int y) {
                  asked.push_back(y);
                  return picture.Row(y);
              },
              sink, {.quality = 100});
    ASSERT_EQ(asked.size(), 300u);
    for (int y = 0; y < 300; ++y) {
        EXPECT_EQ(asked[static_cast<std::size_t>(y)], y);
    }
    EXPECT_GT(sink.writes_, 1);
    EXPECT_EQ(sink.bytes_, EncodeJpeg(picture, {.quality = 100}));
}

// Fails on the first write, with a message and a system code that the test expects to see again
// unchanged.
class TFullDisk : public TByteSink {
  public:
    void Write(const std::uint8_t*, std::size_t) override {
        throw CreateError("cannot write out.jpg: No space left on device", 28);
    }
};

TEST(WriteJpegTest, FailuresOfTheSinkAndTheRowsPassThrough) {
    const TBitmap picture = Pattern(300, 200);
    const TRowSource rows = [&](int y) { return picture.Row(y); };
    TFullDisk full;
    try {
        WriteJpeg(300, 200, rows, full);
        // Reached only if WriteJpeg returns normally. An exception of another type is not caught
        // below and fails the test as well, so the type has to survive along with the text and the
        // code.
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const CreateError& error) {
        EXPECT_EQ(error.SystemCode(), 28);
        EXPECT_EQ(std::string(error.what()), "cannot write out.jpg: No space left on device");
    }

    TChunkSink sink;
    const TRowSource failing = [&](int y) -> const std::uint8_t* {
        // Row 100 of 200 fails when compression is already under way, so the exception has to
        // leave WriteJpeg from the middle of its work and not from a check at the start.
        if (y == 100) {
            throw ReadError("the picture ends at row 100");
        }
        return picture.Row(y);
    };
    EXPECT_THROW(WriteJpeg(300, 200, failing, sink), ReadError);
}

TEST(EncodeJpegTest, RefusesWhatIsNoPicture) {
    TBitmap torn = Pattern(10, 10);
    torn.pixels.pop_back();
    // Each case breaks one rule and leaves the rest valid, so the message can be tied to that
    // rule. The numbers sit right at the limits: 65501 is one more than the widest side, 10 x 10
    // pixels need 300 bytes and the torn picture has 299, and quality 0 and 101 lie just outside 1
    // to 100.
    const struct {
        const char* what;
        TBitmap picture;
        int quality;
        const char* says;
    } cases[] = {
        {"empty", TBitmap(), 90, "0 x 0"},
        {"too wide", TBitmap(65501, 1), 90, "1 to 65500"},
        {"pixels missing", torn, 90, "299 bytes instead of 300"},
        {"quality 0", Pattern(4, 4), 0, "quality 0"},
        {"quality 101", Pattern(4, 4), 101, "quality 101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            EncodeJpeg(c.picture, {.quality = c.quality});
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
}

/// A picture of `count` distinct colours, one after another along the rows.
TBitmap ColourCount(int count, int width, int height) {
    TBitmap picture(width, height);
    // Counts straight through the row ends, so the width does not limit the number of colours: in
    // a picture one pixel wide, 200 colours run down the column and pixel 200 starts again with
    // colour 0.
    for (int i = 0; i < width * height; ++i) {
        const int colour = i % count;
        std::uint8_t* p = picture.pixels.data() + static_cast<std::size_t>(i) * 3;
        p[0] = static_cast<std::uint8_t>(colour * 37);
        p[1] = static_cast<std::uint8_t>(colour);
        p[2] = static_cast<std::uint8_t>(255 - colour);
    }
    return picture;
}

// Packs each pixel as 0xRRGGBB, so that equal colours fall together in the set and its size is the
// number of colours in use.
std::set<std::uint32_t> ColoursOf(const TBitmap& picture) {
    std::set<std::uint32_t> colours;
    for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
        const std::uint8_t* p = picture.pixels.data() + i;
        colours.insert(std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]);
    }
    return colours;
}

TEST(EncodeGifTest, AtMost256ColoursComeBackExactly) {
    // With no more than 256 colours each one can have its own table entry, so the comparison is
    // exact. The sizes cover the edges: a single pixel, a single column, a table of one colour and
    // a full one.
    const struct {
        const char* what;
        TBitmap picture;
    } cases[] = {
        {"one colour", ColourCount(1, 120, 70)},    {"two colours", ColourCount(2, 7, 3)},
        {"256 colours", ColourCount(256, 120, 70)}, {"one pixel", ColourCount(1, 1, 1)},
        {"a column", ColourCount(200, 1, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DecodeWhole(EncodeGif(c.picture)), c.picture);
    }
}

TEST(EncodeGifTest, MoreColoursGoToTheNearestOf256ChosenForThePicture) {
    const struct {
        const char* what;
        TBitmap picture;
        double meanAtMost;
    } cases[] = {
        {"257 colours", ColourCount(257, 120, 70), 0.1},
        {"a gradient", Gradient(120, 70), 4},
        {"a busy pattern", Pattern(120, 70), 9.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TBitmap decoded = DecodeWhole(EncodeGif(c.picture));
        ASSERT_EQ(decoded.width, c.picture.width);
        ASSERT_EQ(decoded.height, c.picture.height);
        // These are the colours the decoded picture uses, which may be fewer than the table holds.
        // That is enough for the check below: a pixel's own colour is among them, so if it was the
        // nearest in the whole table, it is the nearest here too. The lower limit of 200 catches
        // an encoder that wastes most of its table.
        const std::set<std::uint32_t> palette = ColoursOf(decoded);
        EXPECT_GT(palette.size(), 200u);
        EXPECT_LE(palette.size(), 256u);
        EXPECT_LE(Compare(decoded, c.picture).mean, c.meanAtMost);
        // Each pixel took the palette's colour closest to its own.
        for (std::size_t i = 0; i < decoded.pixels.size(); i += 3) {
            const std::uint8_t* want = c.picture.pixels.data() + i;
            // Squared distance over red, green and blue: shifts of 16, 8 and 0 take the channels
            // out of 0xRRGGBB in the order the pixel stores them.
            const auto distance = [&](std::uint32_t colour) {
                int sum = 0;
                for (int channel = 0; channel < 3; ++channel) {
                    const int d =
                        static_cast<int>(colour >> (16 - 8 * channel) & 0xFF) - want[channel];
                    sum += d * d;
                }
                return sum;
            };
            const std::uint8_t* got = decoded.pixels.data() + i;
            int best = distance(*palette.begin());
            for (const std::uint32_t colour : palette) {
                best = std::min(best, distance(colour));
            }
            // Compares distances, not colours, because two table colours can be equally near and
            // either is a right choice.
            ASSERT_EQ(distance(std::uint32_t{got[0]} << 16 | std::uint32_t{got[1]} << 8 | got[2]),
                      best)
                << "pixel " << i / 3;
        }
    }
}

TEST(EncodeGifTest, RefusesWhatIsNoGif) {
    const std::vector<std::uint8_t> palette = Palette256();
    // The fixtures miss their limits by one. Six bytes make two colours, numbered 0 and 1, so a
    // transparent index of 2 is just past the table. The short frame has 63 of its 8 * 8 = 64
    // indices, and 7 bytes of local colours leave one over after two triples.
    const std::vector<std::uint8_t> twoColours(palette.begin(), palette.begin() + 6);
    TGifFrame shortFrame = PatternFrame(0, 0, 8, 8, 256);
    shortFrame.indices.pop_back();
    TGifFrame seeThrough = PatternFrame(0, 0, 8, 8, 2);
    seeThrough.transparent = 2;
    TGifFrame ownColours = PatternFrame(0, 0, 8, 8, 4);
    ownColours.localColours = std::vector<std::uint8_t>(palette.begin(), palette.begin() + 7);
    TBitmap torn = Pattern(10, 10);
    torn.pixels.push_back(0);
    const struct {
        const char* what;
        TGifPicture picture;
        const char* says;
    } cases[] = {
        {"no screen", {0, 8, palette, {PatternFrame(0, 0, 8, 8, 256)}}, "0 x 8"},
        {"no frame", {8, 8, palette, {}}, "no frame"},
        {"frame past the right", {8, 8, palette, {PatternFrame(1, 0, 8, 8, 256)}}, "inside"},
        {"frame above the top", {8, 8, palette, {PatternFrame(0, -1, 8, 8, 256)}}, "inside"},
        {"empty frame", {8, 8, palette, {PatternFrame(0, 0, 0, 8, 256)}}, "inside"},
        {"pixels missing", {8, 8, palette, {shortFrame}}, "63 colour indices"},
        {"index past the table", {8, 8, twoColours, {PatternFrame(0, 0, 8, 8, 3)}}, "colour 2"},
        {"no colour table", {8, 8, {}, {PatternFrame(0, 0, 8, 8, 1)}}, "no colour table"},
        {"transparent past the table", {8, 8, twoColours, {seeThrough}}, "transparent colour 2"},
        {"table not in triples", {8, 8, palette, {ownColours}}, "frame 1's colour table"},
        {"257 colours",
         {8, 8, ColourCount(257, 257, 1).pixels, {PatternFrame(0, 0, 8, 8, 1)}},
         "at most 256"},
    };
    // The text is searched for the words of the case, so a refusal for some other reason counts as
    // a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            EncodeGif(c.picture);
            ADD_FAILURE() << "no error";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
    // The bitmap overload has its own ways to fail: 301 bytes where 300 belong, and a width of
    // 65536, one more than GIF's 16-bit size fields can hold.
    EXPECT_THROW(EncodeGif(torn), Error);
    EXPECT_THROW(EncodeGif(TBitmap(65536, 1)), Error);
}

/// The picture a PNG of 8-bit RGB rows without filters holds, read chunk by chunk with every
/// CRC checked; an empty bitmap for anything else.
TBitmap ReadPlainPng(const std::string& png) {
    // PNG stores numbers with the highest byte first. The casts to unsigned char keep bytes from
    // 0x80 up from turning negative where char is signed, which would spoil the bits above them.
    const auto be32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at]) << 24 |
                                          static_cast<unsigned char>(png[at + 1]) << 16 |
                                          static_cast<unsigned char>(png[at + 2]) << 8 |
                                          static_cast<unsigned char>(png[at + 3]));
    };
    if (png.compare(0, 8, "\x89PNG\r\n\x1A\n") != 0) {
        return {};
    }
    std::vector<std::string> types;
    std::string header;
    std::string data;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = be32(at);
        // A chunk is length (4), type (4), data and CRC (4), hence the step of 12 + length. The
        // CRC covers type and data but not the length, so both are cut out together.
        const std::string typed = png.substr(at + 4, 4 + length);
        const auto crc =
            crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
        EXPECT_EQ(crc, be32(at + 8 + length)) << typed.substr(0, 4);
        types.push_back(typed.substr(0, 4));
        (types.back() == "IHDR" ? header : data) += typed.substr(4);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Behind width and height: 8 bits per channel, colour type 2 (RGB), then compression, filter
    // method and interlacing, all 0. The length 5 is given because the text contains zero bytes,
    // at which a plain literal would end.
    EXPECT_EQ(header.substr(8), std::string("\x08\x02\x00\x00\x00", 5));
    TBitmap picture(static_cast<int>(be32(8 + 8)), static_cast<int>(be32(8 + 12)));
    const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * 3;
    // Each row has a filter byte in front of its pixels, so 120 x 70 pixels unpack to (360 + 1) *
    // 70 = 25270 bytes.
    std::string raw((rowBytes + 1) * picture.height, '\0');
    uLongf rawSize = raw.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                         reinterpret_cast<const Bytef*>(data.data()), data.size()),
              Z_OK);
    EXPECT_EQ(rawSize, raw.size());
    for (int y = 0; y < picture.height; ++y) {
        // Filter 0 leaves the row as it is. With another filter the bytes would be differences and
        // could not be copied as pixels.
        EXPECT_EQ(raw[y * (rowBytes + 1)], '\0');
        std::copy_n(raw.data() + y * (rowBytes + 1) + 1, rowBytes, picture.Row(y));
    }
    return picture;
}

TEST(EncodePngTest, KeepsEveryPixelExactly) {
    for (const TBitmap& picture : {Gradient(120, 70), Pattern(1, 1), Pattern(3, 200)}) {
        const TBitmap back = ReadPlainPng(EncodePng(picture));
        EXPECT_EQ(back.width, picture.width);
        EXPECT_EQ(back.height, picture.height);
        EXPECT_TRUE(back.pixels == picture.pixels);
    }
    EXPECT_THROW(EncodePng(TBitmap()), Error);
}

}  // namespace
}  // namespace kelo
