#pragma once

#include <string_view>

namespace kelo::packtool {

/// Kelo's licence followed by the notices of everything its programs carry (LICENSE and
/// THIRD-PARTY-NOTICES.md as the build found them), for `kelo-pack licences`.
std::string_view LicenceNotices();

}  // namespace kelo::packtool
