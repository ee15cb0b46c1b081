/*
 * Picks the JPEG or GIF decoder from the first two bytes and feeds it from memory or from a file
 * through a forward-only byte source. The signature is looked at apart from that source, so the
 * decoder still starts at byte 0. Failures come back as text in the result, which may also hold
 * the rows decoded before the failure. Thumbnails take the same path with a fixed clip, then a
 * fixed size.
 */
#include "picture/picture.h"

#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "common/messages.h"
#include "common/platform.h"

namespace kelo {
namespace {

// `rest_` shrinks from the front with each read, so a read past the end returns 0, which the JPEG
// decoder takes as the end of input.
class TMemorySource : public TByteSource {
  public:
    explicit TMemorySource(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t n = std::min(count, rest_.size());
        std::memcpy(buffer, rest_.data(), n);
        rest_ = rest_.subspan(n);
        return n;
    }

  private:
    std::span<const std::uint8_t> rest_;
};

// Borrows the file, which must outlive it, and keeps its own offset.
class TFileSource : public TByteSource {
  public:
    explicit TFileSource(const platform::TFile& file) : file_(file) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t count) override {
        const std::size_t n = file_.ReadAt(offset_, buffer, count);
        offset_ += static_cast<std::int64_t>(n);
        return n;
    }

  private:
    const platform::TFile& file_;
    std::int64_t offset_ = 0;
};

/// Picks the decoder from the signature; `size` is the input's length.
TPictureResult Decode(std::span<const std::uint8_t> signature, std::int64_t size,
                      TByteSource& source, TPictureClip clip) {
    // Lengths 0 and 1 are answered first, as `PictureKindOf` would only call them unknown.
    if (size == 0) {
        return {std::nullopt, Tr("the file is empty")};
    }
    if (size == 1) {
        return {std::nullopt, Tr("the file is one byte long, too short for a picture's signature")};
    }
    switch (PictureKindOf(signature)) {
        case TPictureKind::Jpeg:
            return JpegToBitmap(source, clip);
        case TPictureKind::Gif:
            return GifToBitmap(source, clip);
        case TPictureKind::Unknown:
            break;
    }
    return {std::nullopt, Tr("neither a JPEG nor a GIF picture (it begins with bytes other than "
                             "FF D8 or \"GI\")")};
}

}  // namespace

TPictureKind PictureKindOf(std::span<const std::uint8_t> head) {
    if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8) {
        return TPictureKind::Jpeg;
    }
    // Two bytes suffice to choose; the rest of the header is left to giflib.
    if (head.size() >= 2 && head[0] == 0x47 && head[1] == 0x49) {
        return TPictureKind::Gif;
    }
    return TPictureKind::Unknown;
}

TPictureResult DecodePicture(std::span<const std::uint8_t> bytes, TPictureClip clip) {
    TMemorySource source(bytes);
    // `first` must not ask for more than the span holds: one byte gives a one-byte signature and
    // size 1.
    return Decode(bytes.first(std::min<std::size_t>(bytes.size(), 2)),
                  static_cast<std::int64_t>(bytes.size()), source, clip);
}

TPictureResult LoadPictureFile(const std::string& path, TPictureClip clip) {
    try {
        const auto file = platform::TFile::Open(path, platform::TFile::TMode::Read);
        std::uint8_t signature[2] = {};
        const std::size_t got = file.ReadAt(0, signature, sizeof signature);
        TFileSource source(file);
        // A short read serves as the size itself, so `got` of 1 reaches the one-byte message.
        return Decode(std::span(signature, got),
                      got < 2 ? static_cast<std::int64_t>(got) : file.Size(), source, clip);
    } catch (const Error& error) {
        return {std::nullopt, error.what()};
    }
}

namespace {

TPictureResult AsThumbnail(TPictureResult result) {
    // A partly decoded picture is resized too, and its `problem` stays beside it.
    if (result.bitmap) {
        result.bitmap->SetSize(kThumbnailWidth, kThumbnailHeight);
    }
    return result;
}

}  // namespace

TPictureResult LoadThumbnail(const std::string& path) {
    return AsThumbnail(LoadPictureFile(path, kThumbnailClip));
}

TPictureResult ThumbnailOf(std::span<const std::uint8_t> bytes) {
    return AsThumbnail(DecodePicture(bytes, kThumbnailClip));
}

}  // namespace kelo
