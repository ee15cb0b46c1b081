#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace kelo::saves {

/// Digits in a game's key: the first 128 bits of a digest of its movie, in hexadecimal.
inline constexpr std::size_t kGameKeyLength = 32;

/// Whether `game` is a game's key: kGameKeyLength lowercase hexadecimal digits. A key names
/// both a game's address in the player and its saves' folder, so nothing else ever becomes
/// either.
constexpr bool IsGameKey(std::string_view game) {
    return game.size() == kGameKeyLength && std::ranges::all_of(game, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace kelo::saves
