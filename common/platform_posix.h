#pragma once

// What the POSIX implementation files of the platform layer share; nothing else includes it.

#include <cerrno>
#include <string>

#include "common/error.h"
#include "common/platform.h"

namespace kelo::platform::posix {

/// "Cannot open 'path': No such file or directory (error 2)", in the user's language: `what`
/// names the failure ("Cannot open"), the system's text comes as the C library gives it.
std::string Describe(const std::string& what, const std::string& path, int code);

/// Raises the failure that errno describes.
template <typename ErrorType>
[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    const int code = errno;
    throw ErrorType(Describe(what, path, code), code);
}

}  // namespace kelo::platform::posix
