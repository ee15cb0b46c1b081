/*
 * Checks whether a text can be a site's address and gives it the form in which it is recorded.
 * SiteAddressFault judges the address as a whole, then hands the part between the scheme and the
 * first slash to AuthorityFault; the first fault found comes back as a message, and no value means
 * the address will do. NormalizedSiteAddress checks nothing, so SiteField calls it only after the
 * fault check.
 */
#include "bound/site_address.h"

#include <algorithm>
#include <cctype>

#include "common/messages.h"
namespace kelo {
namespace {

bool IsHostCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
}

/// Why `authority` ("host" or "host:port", an IPv6 host in brackets) is not a site's, or none.
std::optional<std::string> AuthorityFault(std::string_view authority) {
    // Looked for before the split at the colon; otherwise "user:word@host" would be read as host
    // "user" with a bad port.
    if (authority.find('@') != std::string_view::npos) {
        return std::string(
            Tr("it carries a user name or password (\"…@\"), which a player must not hand out"));
    }
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 host holds colons itself, so its port is sought only after the bracket: "[::1]:8080"
    // gives host "::1" and port ":8080".
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) {
            return std::string(Tr("its IPv6 host lacks the closing \"]\""));
        }
        port = host.substr(close + 1);
        host = host.substr(1, close - 1);
        if (host.empty() || !std::ranges::all_of(host, [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
            })) {
            return std::string(Tr("its IPv6 host is not one"));
        }
    } else {
        const auto colon = host.find(':');
        if (colon != std::string_view::npos) {
            // The port keeps its colon, so "host:" leaves ":" and is refused below, while "host"
            // leaves it empty and passes.
            port = host.substr(colon);
            host = host.substr(0, colon);
        }
        if (host.empty()) {
            return std::string(Tr("it names no host"));
        }
        if (!std::ranges::all_of(host, IsHostCharacter)) {
            return std::string(Tr("its host may hold only letters, digits, \".\" and \"-\""));
        }
    }
    if (!port.empty()) {
        const std::string_view digits = port.substr(1);
        // The order matters: at most five characters, all digits, reach std::stoi, so it can
        // neither throw nor overflow. Text after the bracket without a colon fails the first test.
        if (!port.starts_with(':') || digits.empty() || digits.size() > 5 ||
            !std::ranges::all_of(
                digits, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
            std::stoi(std::string(digits)) == 0 || std::stoi(std::string(digits)) > 65535) {
            return std::string(Tr("its port is not a number from 1 to 65535"));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> SiteAddressFault(std::string_view address) {
    if (address.size() > kMaxSiteAddressLength) {
        return TrFormat("it is longer than {1} characters",
                        {std::to_string(kMaxSiteAddressLength)});
    }
    // Bytes from 0x80 up fail whether char is signed (they are negative) or unsigned (they exceed
    // 0x7F).
    if (!std::ranges::all_of(address, [](char c) { return c > ' ' && c < 0x7F; })) {
        return std::string(Tr("it holds a space, a control character or a character beyond ASCII"));
    }
    std::string_view rest;
    if (address.starts_with("https://")) {
        rest = address.substr(8);
    } else if (address.starts_with("http://")) {
        rest = address.substr(7);
    } else {
        return std::string(Tr("only http:// and https:// addresses can be a site"));
    }
    // Page paths are appended to the address, so after a "?" or "#" they would land in the query
    // or fragment.
    if (rest.find_first_of("?#\\") != std::string_view::npos) {
        return std::string(Tr(
            "it holds \"?\", \"#\" or \"\\\": a site's address is its host and at most a folder"));
    }
    // Without a slash, find gives npos and substr takes all of the rest.
    return AuthorityFault(rest.substr(0, rest.find('/')));
}

std::string NormalizedSiteAddress(std::string_view address) {
    while (address.ends_with('/') && !address.ends_with("//")) {
        address.remove_suffix(1);
    }
    return std::string(address);
}

}  // namespace kelo
