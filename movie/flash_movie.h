#pragma once

// Whether a file is a Flash movie the player can open: its header, its body's compression and
// the length the header declares. Read front to back through a fixed buffer, so a huge or
// hostile file costs bounded memory and time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace kelo {

namespace platform {
class TFile;
}

/// Longest movie taken, as its header declares it: far beyond any game of a pack, and a bound
/// on what a damaged or hostile length makes the check decompress.
inline constexpr std::uint32_t kMaxMovieLength = 256u << 20;

/// The 8 bytes every movie begins with: signature, version and declared length.
inline constexpr std::size_t kMovieHeaderSize = 8;

/// The most bytes a movie can take in its file, told by its header (its first
/// `kMovieHeaderSize` bytes): the declared length when stored ("FWS"); for a compressed body
/// ("CWS", "ZWS"), the most that any compression of that length takes, with room to spare.
/// Nothing a player reads lies beyond, so neither the check nor a copy of the movie goes
/// further. None for bytes that do not begin a movie header.
std::optional<std::uint64_t> LongestMovieFile(std::span<const std::uint8_t> header);

/// Gives the next bytes of a movie: up to `count`, fewer only at the end.
using TMovieReader = std::function<std::size_t(std::uint8_t* buffer, std::size_t count)>;

/// Why a movie cannot be played, or none when it holds: it begins with "FWS" (uncompressed),
/// "CWS" (zlib) or "ZWS" (LZMA), its declared length is at most `kMaxMovieLength`, its body
/// (stored, or decompressed) is exactly that length less the 8-byte header, and the body begins
/// with a whole frame rectangle, frame rate and frame count. Bytes after the movie's end are
/// never read by a player and are let be; nothing past `LongestMovieFile` is read at all, so a
/// compressed body that runs on beyond it is a fault.
std::optional<std::string> FlashMovieFault(const TMovieReader& read);
std::optional<std::string> FlashMovieFault(std::span<const std::uint8_t> bytes);
/// The same of the `size` bytes of an open file from `offset`: a movie file of its own, or one
/// inside a pack.
std::optional<std::string> FlashMovieFaultAt(const platform::TFile& file, std::int64_t offset,
                                             std::int64_t size);

}  // namespace kelo
