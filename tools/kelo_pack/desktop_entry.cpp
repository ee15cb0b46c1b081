/*
 * Builds the text of a .desktop file, with two layers of escaping for the command.
 * DesktopEntryText passes the program's path through ExecArgument, which quotes it for the Exec
 * line, and then passes the result through DesktopString, which the name and icon go through
 * directly. The order matters, because a reader undoes the string escapes first and the quoting
 * after. No state is kept between calls, and a value that cannot be written raises an error
 * instead of giving a partial text.
 */
#include "tools/kelo_pack/desktop_entry.h"

#include "common/error.h"
#include "common/messages.h"
#include "common/utf8.h"

namespace kelo::packtool {
namespace {

/// Characters that make an Exec argument need quotes.
constexpr std::string_view kReservedInExec = " \t\n\"'\\><~|&;$*?#`()";

}  // namespace

std::string DesktopString(std::string_view text) {
    if (!IsUtf8(text)) {
        throw Error(TrFormat("\"{1}\" is not UTF-8, which a desktop entry needs", {text}));
    }
    std::string escaped;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            case ' ':
                // Spaces before a value are dropped by readers; one that belongs to it is escaped.
                escaped += at == 0 ? "\\s" : " ";
                break;
            default:
                // The cast keeps the bytes of multibyte characters, negative where char is signed,
                // from counting as control characters.
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    throw Error(TrFormat(
                        "\"{1}\" holds a control character, which a desktop entry cannot hold",
                        {text}));
                }
                escaped += c;
        }
    }
    return escaped;
}

std::string ExecArgument(std::string_view argument) {
    // An empty argument needs its quotes too, since nothing else would mark its place on the line.
    const bool quoted =
        argument.empty() || argument.find_first_of(kReservedInExec) != std::string_view::npos;
    std::string result = quoted ? "\"" : "";
    for (const char c : argument) {
        if (c == '%') {
            result += "%%";
            continue;
        }
        // For a$b this gives "a\$b", and DesktopString then doubles the backslash, so the file
        // holds "a\\$b".
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            result += '\\';
        }
        result += c;
    }
    if (quoted) {
        result += '"';
    }
    return result;
}

std::string DesktopEntryText(const TDesktopEntry& entry) {
    // Version 1.4: the newest that Debian 12's desktop-file-validate knows.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.4\n"
           "Name=" +
           DesktopString(entry.name) +
           "\n"
           "Exec=" +
           DesktopString(ExecArgument(entry.program)) +
           "\n"
           "Icon=" +
           DesktopString(entry.icon) +
           "\n"
           "Terminal=false\n"
           "Categories=Game;\n";
}

}  // namespace kelo::packtool
