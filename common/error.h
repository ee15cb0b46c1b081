#pragma once

#include <exception>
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

    /// Raises an error of this one's own kind, with its system code, that says `message`
    /// instead: a caller that knows more of what failed words it again without turning a
    /// CreateError into a plain Error or losing the code that tells a full disk.
    [[noreturn]] void RaiseReworded(const std::string& message) const {
        std::rethrow_exception(Reworded(message));
    }

  protected:
    /// An error of this one's own kind and system code, saying `message`.
    virtual std::exception_ptr Reworded(const std::string& message) const {
        return std::make_exception_ptr(Error(message, systemCode_));
    }

  private:
    int systemCode_;
};

/// `error` raised again, of its own kind and with its system code, with `context` before what
/// it said.
[[noreturn]] inline void RaiseWithContext(const Error& error, const std::string& context) {
    error.RaiseReworded(context + error.what());
}

/// A kind of Error that is raised again as itself.
template <typename TKind>
class TErrorKind : public Error {
  public:
    using Error::Error;

  protected:
    std::exception_ptr Reworded(const std::string& message) const override {
        return std::make_exception_ptr(TKind(message, SystemCode()));
    }
};

/// A file could not be opened.
class OpenError : public TErrorKind<OpenError> {
  public:
    using TErrorKind::TErrorKind;
};

/// A file ended early or could not be read, or its contents break the format.
class ReadError : public TErrorKind<ReadError> {
  public:
    using TErrorKind::TErrorKind;
};

/// An output file or folder could not be created or written.
class CreateError : public TErrorKind<CreateError> {
  public:
    using TErrorKind::TErrorKind;
};

/// Work was stopped because the program was asked to end (Ctrl+C, a log-out, a closed
/// terminal): no fault of its own. Whoever started the work cleans up and ends the program.
class InterruptedError : public TErrorKind<InterruptedError> {
  public:
    using TErrorKind::TErrorKind;
};

/// A record lacks a field at the position it names.
class IndexError : public TErrorKind<IndexError> {
  public:
    using TErrorKind::TErrorKind;
};

}  // namespace kelo
