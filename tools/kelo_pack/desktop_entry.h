#pragma once

// A desktop entry (the freedesktop.org .desktop file) that starts a bound player from a
// desktop's menu or file manager, with its name and icon.

#include <string>
#include <string_view>

namespace kelo::packtool {

/// `text` as a desktop entry's string value: backslash, newline, tab and carriage return
/// written as escapes, a leading space as "\s". Raises kelo::Error for text that no value may
/// hold: bytes that are not UTF-8, or other control characters.
std::string DesktopString(std::string_view text);

/// `argument` as one argument of an Exec line, before the string escapes: quoted in double
/// quotes when it holds a character the desktop entry rules reserve (space, quotes, $, ;, ...),
/// with '"', '`', '$' and '\' escaped inside; '%' doubled, as field codes need, either way.
std::string ExecArgument(std::string_view argument);

/// What the entry for a bound player says.
struct TDesktopEntry {
    std::string name;     ///< UTF-8
    std::string program;  ///< the full path of the bound player
    std::string icon;     ///< the full path of its picture, or an icon's name
};

/// The text of the entry: an application in the Game category that runs `program` with no
/// arguments. Raises kelo::Error for a name or path a desktop entry cannot hold.
std::string DesktopEntryText(const TDesktopEntry& entry);

}  // namespace kelo::packtool
