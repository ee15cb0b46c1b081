#include "bound/image_size.h"

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "bound/site_address.h"
#include "common/error.h"
#include "common/platform.h"

namespace {

struct TImageSizeStamp {
    char mark[16];
    std::uint64_t size;                          // little-endian on every platform we build for
    char site[kelo::kMaxSiteAddressLength + 1];  // NUL-terminated; empty: none recorded
};

}  // namespace

// volatile: the value changes after linking, so the compiler must not fold the 0 below.
extern "C" [[gnu::used]] volatile const TImageSizeStamp kelo_image_size_stamp = {
    {'K', 'E', 'L', 'O', '-', 'I', 'M', 'A', 'G', 'E', '-', 'S', 'I', 'Z', 'E', '#'}, 0, {}};

namespace kelo {
namespace {

constexpr std::size_t kMarkSize = sizeof(TImageSizeStamp::mark);
constexpr std::int64_t kSiteOffset = offsetof(TImageSizeStamp, site);
constexpr std::size_t kSiteSize = sizeof(TImageSizeStamp::site);

// The mark to search for is built at run time, so a tool that searches for it does not carry
// a second copy of it in its own code.
std::array<char, kMarkSize> Mark() {
    std::array<char, kMarkSize> mark{};
    for (std::size_t i = 0; i < kMarkSize; ++i) {
        mark[i] = kelo_image_size_stamp.mark[i];
    }
    return mark;
}

/// The size recorded by the stamp at `at`, when it can be the end of an image that holds that
/// whole stamp (a player cut short included); none for a stamp not yet written (0), cut short
/// or out of place.
std::optional<std::int64_t> PlausibleImageEnd(const platform::TFile& file, std::int64_t at) {
    std::array<unsigned char, 8> bytes{};
    if (file.ReadAt(at + static_cast<std::int64_t>(kMarkSize), bytes.data(), bytes.size()) !=
        bytes.size()) {
        return std::nullopt;
    }
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        size |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    const auto stampEnd = static_cast<std::uint64_t>(at) + kMarkSize + bytes.size();
    if (size < stampEnd || size > static_cast<std::uint64_t>(INT64_MAX)) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(size);
}

/// Offset of the one stamp in `file`, or -1 when it carries none. The image comes first, so its
/// stamp is the first mark; once that stamp records where the image ends, the payload after it
/// is a pack, whose files may hold the mark's bytes too, and is not searched. A second mark
/// within the image (or anywhere, before the size is written) is refused.
std::int64_t FindStamp(const platform::TFile& file) {
    const auto mark = Mark();
    std::int64_t size = file.Size();
    std::vector<char> buffer(1 << 20);
    std::int64_t found = -1;
    for (std::int64_t base = 0; base < size;) {
        const std::size_t got = file.ReadAt(base, buffer.data(), buffer.size());
        const auto end = buffer.begin() + static_cast<std::ptrdiff_t>(got);
        const std::boyer_moore_horspool_searcher searcher(mark.begin(), mark.end());
        for (auto hit = std::search(buffer.begin(), end, searcher); hit != end;
             hit = std::search(hit + 1, end, searcher)) {
            const std::int64_t at = base + (hit - buffer.begin());
            if (at >= size) {
                return found;  // in the payload
            }
            if (found >= 0) {
                throw Error("'" + file.Path() + "' carries more than one image-size stamp");
            }
            found = at;
            size = PlausibleImageEnd(file, at).value_or(size);
        }
        if (got < buffer.size()) {
            break;
        }
        base += static_cast<std::int64_t>(got - (kMarkSize - 1));  // a mark may straddle chunks
    }
    return found;
}

std::int64_t FindOneStamp(const platform::TFile& file) {
    const std::int64_t found = FindStamp(file);
    if (found < 0) {
        throw Error("'" + file.Path() + "' is not a Kelo player: it carries no image-size stamp");
    }
    return found;
}

std::uint64_t ReadStampedSize(const platform::TFile& file, std::int64_t at) {
    std::array<unsigned char, 8> bytes{};
    if (file.ReadAt(at + static_cast<std::int64_t>(kMarkSize), bytes.data(), bytes.size()) !=
        bytes.size()) {
        throw ReadError("'" + file.Path() + "' ends inside its image-size stamp");
    }
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        size |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return size;
}

}  // namespace

std::uint64_t OwnImageSize() {
    return kelo_image_size_stamp.size;
}

std::string OwnSiteAddress() {
    std::string site;
    for (std::size_t i = 0; i + 1 < kSiteSize && kelo_image_size_stamp.site[i] != '\0'; ++i) {
        site += kelo_image_size_stamp.site[i];
    }
    return site;
}

std::int64_t SiteFieldOffset(const platform::TFile& player) {
    const std::int64_t at = FindOneStamp(player) + kSiteOffset;
    if (at + static_cast<std::int64_t>(kSiteSize) > player.Size()) {
        throw Error("'" + player.Path() + "' has no room for a site address in its stamp");
    }
    return at;
}

std::string SiteField(std::string_view site) {
    if (const auto fault = SiteAddressFault(site)) {
        throw Error("'" + std::string(site) + "' cannot be the site: " + *fault);
    }
    std::string field = NormalizedSiteAddress(site);
    field.resize(kSiteSize, '\0');
    return field;
}

std::string ReadRecordedSiteAddress(const platform::TFile& file) {
    const std::int64_t at = FindStamp(file);
    if (at < 0) {
        return {};
    }
    std::string field(kSiteSize, '\0');
    field.resize(file.ReadAt(at + kSiteOffset, field.data(), field.size()));
    field.resize(std::min(field.find('\0'), kSiteSize - 1));
    return SiteAddressFault(field) ? std::string() : field;
}

void StampImageSize(const std::string& path) {
    auto file = platform::TFile::Open(path, platform::TFile::TMode::Update);
    const std::int64_t at = FindOneStamp(file);
    const auto size = static_cast<std::uint64_t>(file.Size());
    std::array<unsigned char, 8> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(size >> (8 * i));
    }
    file.WriteAt(at + static_cast<std::int64_t>(kMarkSize), bytes.data(), bytes.size());
}

std::uint64_t ReadRecordedImageSize(const std::string& path) {
    const auto file = platform::TFile::Open(path, platform::TFile::TMode::Read);
    return ReadStampedSize(file, FindOneStamp(file));
}

std::optional<std::uint64_t> FindRecordedImageSize(const platform::TFile& file) {
    const std::int64_t at = FindStamp(file);
    if (at < 0) {
        return std::nullopt;
    }
    return ReadStampedSize(file, at);
}

bool HasExecutableHeader(const platform::TFile& file) {
    std::array<unsigned char, 64> header{};
    const std::size_t got = file.ReadAt(0, header.data(), header.size());
    if (got >= 4 && header[0] == 0x7F && header[1] == 'E' && header[2] == 'L' && header[3] == 'F') {
        return true;
    }
    if (got < header.size() || header[0] != 'M' || header[1] != 'Z') {
        return false;
    }
    std::int64_t signatureAt = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        signatureAt |= static_cast<std::int64_t>(header[0x3C + i]) << (8 * i);
    }
    char signature[4] = {};
    return file.ReadAt(signatureAt, signature, sizeof signature) == sizeof signature &&
           std::memcmp(signature, "PE\0\0", 4) == 0;
}

}  // namespace kelo
