#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/platform.h"

namespace kelo {

// File and path helpers above the platform layer, shared by the player and the tools.

/// The folder of a full file path, up to and including its last path separator.
std::string FolderOf(const std::string& filePath);

/// `folder` ending in the path separator (an empty folder stays empty).
std::string WithTrailingSeparator(std::string folder);

/// The whole file as bytes, unconverted. Raises OpenError when it cannot be opened.
std::string ReadTextFile(const std::string& filePath);

/// Why `name` cannot be one plain file name directly inside a folder, or none when it can:
/// an empty name, "." or "..", a path separator ('/' or '\' as a character of its own, not the
/// second byte of a GBK character), a NUL, or a drive prefix such as "C:".
std::optional<std::string> PlainFileNameFault(std::string_view name);

/// Whether `a` and `b` are the same bytes but for the letter case of ASCII letters: the same
/// file name where names ignore letter case.
bool EqualIgnoringLetterCase(std::string_view a, std::string_view b);

/// Why an output may not be put at `path`, or none when it may: only nothing, a regular file
/// or a symbolic link to one is replaced. A FIFO, a device, a socket or a folder (or a link to
/// one) is somebody's channel or somebody's files, never to be swapped for a plain file.
std::optional<std::string> OutputPathFault(const std::string& path);

/// Writes to `path` through a new file beside it, put in place only when complete: a failure or
/// an interruption leaves no half-written file, and whatever stood at `path` is replaced, never
/// written through. The new file has the final file's mode from the start, and its errors name
/// `path`, the name the user gave, not the temporary one. What `OutputPathFault` refuses is
/// refused, with CreateError, before anything is created.
class TOutputFile {
  public:
    enum class TKind { Data, Program };

    explicit TOutputFile(std::string path, TKind kind = TKind::Data);
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    platform::TFile& Handle() { return file_; }
    /// Hands the open file to a writer that closes it when done.
    platform::TFile TakeFile() { return std::move(file_); }
    /// Puts the complete file in place under its name.
    void Commit();

  private:
    std::string path_;
    std::string partial_;
    platform::TFile file_;
    bool committed_ = false;
};

}  // namespace kelo
