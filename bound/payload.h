#pragma once

#include <cstdint>
#include <string>

namespace kelo {

/// The name of the pack file in the run folder.
inline constexpr char kPackFileName[] = "mzrpak.pak";

/// Copies the payload of the executable at `executablePath`, every byte from `imageSize` to the
/// end of the file, into `packPath`, creating or replacing it, in bounded memory. An executable
/// of exactly `imageSize` bytes gives an empty pack file. Raises OpenError or ReadError for the
/// executable (leaving no pack file behind) and CreateError for the pack file.
void CopyPayload(const std::string& executablePath, std::uint64_t imageSize,
                 const std::string& packPath);

}  // namespace kelo
