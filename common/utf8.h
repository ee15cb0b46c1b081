#pragma once

#include <cstddef>
#include <string_view>

namespace kelo {

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF).
bool IsUtf8(std::string_view text);

/// The number of characters (code points) of `text`, which is UTF-8.
std::size_t Utf8Length(std::string_view text);

}  // namespace kelo
