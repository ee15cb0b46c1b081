#pragma once

#include <stdexcept>
#include <string>

namespace kelo {

/// Every failure of the core is an exception of this family. The message is UTF-8 and meant for
/// the user: it names the file, and for pack and catalogue faults the slot, field or position.
/// Failures that the system reported also carry its error code.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message, int systemCode = 0)
        : std::runtime_error(message), systemCode_(systemCode) {}
    int SystemCode() const { return systemCode_; }

  private:
    int systemCode_;
};

/// A file could not be opened.
class OpenError : public Error {
  public:
    using Error::Error;
};

/// A file ended early or could not be read, or its contents break the format.
class ReadError : public Error {
  public:
    using Error::Error;
};

/// An output file or folder could not be created or written.
class CreateError : public Error {
  public:
    using Error::Error;
};

/// A record lacks a field at the position it names.
class IndexError : public Error {
  public:
    using Error::Error;
};

}  // namespace kelo
