#pragma once

// What the POSIX implementation files of the platform layer share; nothing else includes it.

#include <cerrno>
#include <string>

#include "common/error.h"
#include "common/platform.h"

namespace kelo::platform::posix {

/// "Cannot open 'path': No such file or directory (error 2)".
inline std::string Describe(const std::string& what, const std::string& path, int code) {
    return what + " '" + path + "': " + SystemErrorText(code) + " (error " + std::to_string(code) +
           ")";
}

/// Raises the failure that errno describes.
template <typename ErrorType>
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    const int code = errno;
    throw ErrorType(Describe(what, path, code), code);
}

}  // namespace kelo::platform::posix
