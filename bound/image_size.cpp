#include "bound/image_size.h"

#include <cstddef>
#include <cstdint>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "bound/player_texts.h"
#include "bound/site_address.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/messages.h"
#include "common/platform.h"

namespace {

/// Room for a text of `characters` characters of up to four bytes each, and its NUL.
constexpr std::size_t TextRoom(std::size_t characters) {
    return characters * 4 + 1;
}

struct TImageSizeStamp {
    char mark[16];
    std::uint64_t size;                          // little-endian on every platform we build for
    char site[kelo::kMaxSiteAddressLength + 1];  // NUL-terminated; empty: none recorded
    // Players built before the publisher's texts were recorded end their stamp above: what
    // follows there is code, which bind must not write over.
    char textsMark[8];
    unsigned char textsRecorded;  // a bit for each of the texts below that bind recorded
    char title[TextRoom(kelo::kMaxTitleLength)];  // each NUL-terminated UTF-8
    char status[TextRoom(kelo::kMaxStatusLength)];
    char banner[TextRoom(kelo::kMaxBannerLength)];
};

}  // namespace

// volatile: the value changes after linking, so the compiler must not fold the 0 below.
extern "C" [[gnu::used]] volatile const TImageSizeStamp kelo_image_size_stamp = {
    {'K', 'E', 'L', 'O', '-', 'I', 'M', 'A', 'G', 'E', '-', 'S', 'I', 'Z', 'E', '#'},
    0,
    {},
    {'T', 'E', 'X', 'T', 'S', '#', '1', '\0'},
    0,
    {},
    {},
    {}};

namespace kelo {
namespace {

constexpr std::size_t kMarkSize = sizeof(TImageSizeStamp::mark);
constexpr std::int64_t kSiteOffset = offsetof(TImageSizeStamp, site);
constexpr std::size_t kSiteSize = sizeof(TImageSizeStamp::site);
constexpr std::int64_t kTextsMarkOffset = offsetof(TImageSizeStamp, textsMark);
constexpr std::size_t kTextsMarkSize = sizeof(TImageSizeStamp::textsMark);
constexpr std::int64_t kTextsOffset = offsetof(TImageSizeStamp, textsRecorded);
constexpr std::size_t kTextsSize =
    offsetof(TImageSizeStamp, banner) + sizeof(TImageSizeStamp::banner) - kTextsOffset;

/// Where each text lies in the texts field, and how much room it has there.
struct TTextPlace {
    std::size_t at;
    std::size_t room;
};
TTextPlace PlaceOf(TPlayerText which) {
    switch (which) {
        case TPlayerText::Title:
            return {offsetof(TImageSizeStamp, title) - kTextsOffset,
                    sizeof(TImageSizeStamp::title)};
        case TPlayerText::Status:
            return {offsetof(TImageSizeStamp, status) - kTextsOffset,
                    sizeof(TImageSizeStamp::status)};
        case TPlayerText::Banner:
            break;
    }
    return {offsetof(TImageSizeStamp, banner) - kTextsOffset, sizeof(TImageSizeStamp::banner)};
}

unsigned char BitOf(TPlayerText which) {
    return static_cast<unsigned char>(1U << static_cast<unsigned>(which));
}

/// The texts a texts field records. A field that bind did not write (a bit it never sets, a
/// text without its NUL or one it would have refused) records none: the player shows its own.
TPlayerTexts ParseTexts(std::string_view field) {
    if (field.size() != kTextsSize) {
        return {};
    }
    const auto recorded = static_cast<unsigned char>(field[0]);
    TPlayerTexts texts;
    unsigned char known = 0;
    for (const TPlayerText which : kPlayerTexts) {
        known |= BitOf(which);
        if ((recorded & BitOf(which)) == 0) {
            continue;
        }
        const TTextPlace place = PlaceOf(which);
        const std::string_view room = field.substr(place.at, place.room);
        const std::size_t end = room.find('\0');
        if (end == std::string_view::npos || PlayerTextFault(which, room.substr(0, end))) {
            return {};
        }
        texts[which] = std::string(room.substr(0, end));
    }
    return (recorded & ~known) == 0 ? texts : TPlayerTexts{};
}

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
                throw Error(
                    TrFormat("'{1}' carries more than one image-size stamp", {file.Path()}));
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
        throw Error(
            TrFormat("'{1}' is not a Kelo player: it carries no image-size stamp", {file.Path()}));
    }
    return found;
}

/// Whether the stamp at `stamp` goes on to the fields of the publisher's texts.
bool HasTextFields(const platform::TFile& file, std::int64_t stamp) {
    std::array<char, kTextsMarkSize> mark{};
    if (file.ReadAt(stamp + kTextsMarkOffset, mark.data(), mark.size()) != mark.size() ||
        stamp + kTextsOffset + static_cast<std::int64_t>(kTextsSize) > file.Size()) {
        return false;
    }
    for (std::size_t i = 0; i < mark.size(); ++i) {
        if (mark[i] != kelo_image_size_stamp.textsMark[i]) {
            return false;
        }
    }
    return true;
}

std::uint64_t ReadStampedSize(const platform::TFile& file, std::int64_t at) {
    std::array<unsigned char, 8> bytes{};
    if (file.ReadAt(at + static_cast<std::int64_t>(kMarkSize), bytes.data(), bytes.size()) !=
        bytes.size()) {
        throw ReadError(TrFormat("'{1}' ends inside its image-size stamp", {file.Path()}));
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
        throw Error(TrFormat("'{1}' has no room for a site address in its stamp", {player.Path()}));
    }
    return at;
}

std::string SiteField(std::string_view site) {
    if (const auto fault = SiteAddressFault(site)) {
        throw Error(TrFormat("'{1}' cannot be the site: {2}", {site, *fault}));
    }
    std::string field = NormalizedSiteAddress(site);
    field.resize(kSiteSize, '\0');
    return field;
}

TPlayerTexts OwnPlayerTexts() {
    std::string field(kTextsSize, '\0');
    const volatile char* stamp = reinterpret_cast<const volatile char*>(&kelo_image_size_stamp);
    for (std::size_t i = 0; i < field.size(); ++i) {
        field[i] = stamp[static_cast<std::size_t>(kTextsOffset) + i];
    }
    return ParseTexts(field);
}

std::int64_t TextsFieldOffset(const platform::TFile& player) {
    const std::int64_t stamp = FindOneStamp(player);
    if (!HasTextFields(player, stamp)) {
        throw Error(
            TrFormat("'{1}' was built before players recorded a publisher's title, "
                     "status and banner: bind a newer player",
                     {player.Path()}));
    }
    return stamp + kTextsOffset;
}

std::string TextsField(const TPlayerTexts& texts) {
    std::string field(kTextsSize, '\0');
    for (const TPlayerText which : kPlayerTexts) {
        const std::optional<std::string>& text = texts[which];
        if (!text) {
            continue;
        }
        if (const auto fault = PlayerTextFault(which, *text)) {
            const char* sentence = which == TPlayerText::Title
                                       ? Tr("the title \"{1}\" cannot be the player's: {2}")
                                   : which == TPlayerText::Status
                                       ? Tr("the status \"{1}\" cannot be the player's: {2}")
                                       : Tr("the banner \"{1}\" cannot be the player's: {2}");
            throw Error(Format(sentence, {ShowControlBytes(*text), *fault}));
        }
        field[0] = static_cast<char>(static_cast<unsigned char>(field[0]) | BitOf(which));
        field.replace(PlaceOf(which).at, text->size(), *text);
    }
    return field;
}

TPlayerTexts ReadRecordedPlayerTexts(const platform::TFile& file) {
    const std::int64_t at = FindStamp(file);
    if (at < 0) {
        return {};
    }
    if (!HasTextFields(file, at)) {
        return {};
    }
    std::string field(kTextsSize, '\0');
    field.resize(file.ReadAt(at + kTextsOffset, field.data(), field.size()));
    return ParseTexts(field);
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
