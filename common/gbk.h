#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kelo {

/// Pack names and catalogue texts are GBK byte strings. They stay bytes everywhere except where
/// they are shown or typed in, which is what these conversions are for.

/// GBK to UTF-8. Bytes that are not GBK become U+FFFD, so any text can be shown.
std::string GbkToUtf8(std::string_view gbk);

/// Where the first byte of `gbk` lies that is not part of a GBK character (what `GbkToUtf8`
/// shows as U+FFFD); none when the whole text is GBK.
std::optional<std::size_t> FindNonGbkByte(std::string_view gbk);

/// UTF-8 to GBK. Raises kelo::Error naming the first character GBK cannot hold.
std::string Utf8ToGbk(std::string_view utf8);

/// Length in bytes (1 or 2) of the GBK character that starts at `position` of `text`. A lead
/// byte 0x81..0xFE followed by a trail byte 0x40..0xFE other than 0x7F makes one character, even
/// when the trail byte is 0x5C ('\') or 0x7C ('|'); anything else is a one-byte character.
std::size_t GbkCharacterLength(std::string_view text, std::size_t position);

}  // namespace kelo
