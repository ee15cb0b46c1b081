#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Flash movies for the tests, small and with known bodies: compressed here with zlib and
// liblzma the way a Flash compiler lays them out.

namespace kelo::test {

/// A movie's body, as the header's declared length counts it: a 550 x 400 frame rectangle, frame
/// rate and count, one frame and the end tag, then `padding` bytes of a harmless tag's data.
std::string MovieBody(std::size_t padding = 0);

/// "FWS", a version and the declared length (`declared`, or the body's length plus 8), then the
/// body as it is.
std::string Fws(std::string_view body, std::size_t declared = 0);
/// "CWS" and the header, then the body compressed with zlib.
std::string Cws(std::string_view body, std::size_t declared = 0);
/// "ZWS" and the header, the compressed length, LZMA's properties and the raw LZMA stream.
std::string Zws(std::string_view body, std::size_t declared = 0);

}  // namespace kelo::test
