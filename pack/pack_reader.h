#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/platform.h"

namespace kelo {

/// Where a game pack lies inside a file: a whole pack file, or the payload of a bound player.
struct TPackLocation {
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

/// One readable entry of a pack; `offset` counts from the pack's first byte.
struct TPackEntry {
    int slot = 0;
    std::string name;  ///< GBK bytes, as packed
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

/// What a pack holds, read the way the player reads it, without unpacking anything.
struct TPackContents {
    bool hasTrailer = false;
    std::int32_t count = 0;
    /// The entries the player would unpack, in slot order, up to the first fault.
    std::vector<TPackEntry> entries;
    /// The first fault that would stop the player's unpacking, naming slot and field; empty
    /// when the pack is sound.
    std::string fault;
};

TPackContents ReadPackContents(const platform::File& file, TPackLocation where);

/// The bytes of one entry, read whole: meant for small entries such as the catalogue.
std::string ReadEntryBytes(const platform::File& file, TPackLocation where,
                           const TPackEntry& entry);

}  // namespace kelo
