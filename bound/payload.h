#pragma once

#include <cstdint>
#include <string>

#include "common/platform.h"
#include "pack/pack_reader.h"

namespace kelo {

// A bound player is the player's executable image with a game pack appended: the pack, its
// payload, runs from the image size the player records (see image_size.h) to the end of the
// file.

/// Copies the payload of the executable at `executablePath`, every byte from `imageSize` to the
/// end of the file, into `packPath`, creating or replacing it, in bounded memory. An executable
/// of exactly `imageSize` bytes gives an empty pack file. Raises OpenError or ReadError for the
/// executable (leaving no pack file behind), CreateError for the pack file, and
/// InterruptedError when a termination signal stops the copy.
void CopyPayload(const std::string& executablePath, std::uint64_t imageSize,
                 const std::string& packPath);

/// A pack file, or the pack a bound player carries.
struct TOpenedPack {
    platform::TFile file;
    TPackLocation where;
    bool bound = false;  ///< a bound player's payload
};

/// Opens `path` as a bound player's payload when it is an executable image that records its
/// image size, and as a pack otherwise, whatever its first bytes are. Raises kelo::Error for a
/// program that is no Kelo player (unless it ends like a pack), a player that carries no pack
/// and one shorter than the image it records.
TOpenedPack OpenPack(const std::string& path);

}  // namespace kelo
