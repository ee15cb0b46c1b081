#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelo {

/// The publisher's web site, recorded in the player's image beside its image size: the window's
/// caption and status bar show it, and the web sheets and the upgrade button load pages under it
/// (the address with "/more.htm" appended, ...). So it is an http or https address of a site
/// and at most a folder of it: no user or password, no query or fragment, no space or control
/// character, printable ASCII only (a name in another script goes in its "xn--" form).
inline constexpr std::size_t kMaxSiteAddressLength = 255;

/// Why `address` cannot be a player's site address, or none when it can.
std::optional<std::string> SiteAddressFault(std::string_view address);

/// `address` as the player uses it: without a trailing '/', since page paths are appended.
std::string NormalizedSiteAddress(std::string_view address);

}  // namespace kelo
