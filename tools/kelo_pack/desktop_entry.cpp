#include "tools/kelo_pack/desktop_entry.h"

#include "common/error.h"

namespace kelo::packtool {
namespace {

/// Characters that make an Exec argument need quotes.
constexpr std::string_view kReservedInExec = " \t\n\"'\\><~|&;$*?#`()";

/// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or code points past
/// U+10FFFF).
bool IsUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        std::size_t length = 0;
        std::uint32_t point = 0;
        if (lead < 0x80) {
            length = 1;
            point = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (at + length > text.size()) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            point = (point << 6) | (next & 0x3F);
        }
        if ((length == 3 && (point < 0x800 || (point >= 0xD800 && point <= 0xDFFF))) ||
            (length == 4 && (point < 0x10000 || point > 0x10FFFF))) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace

std::string DesktopString(std::string_view text) {
    if (!IsUtf8(text)) {
        throw Error("\"" + std::string(text) + "\" is not UTF-8, which a desktop entry needs");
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
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    throw Error("\"" + std::string(text) +
                                "\" holds a control character, which a desktop entry cannot hold");
                }
                escaped += c;
        }
    }
    return escaped;
}

std::string ExecArgument(std::string_view argument) {
    const bool quoted =
        argument.empty() || argument.find_first_of(kReservedInExec) != std::string_view::npos;
    std::string result = quoted ? "\"" : "";
    for (const char c : argument) {
        if (c == '%') {
            result += "%%";
            continue;
        }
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
