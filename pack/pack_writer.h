#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/platform.h"
#include "pack/pack_format.h"

namespace kelo {

/// Writes a game pack with its files' data back to back in entry order: each slot's
/// `NextPosition` is the offset just past its own data, the last one the end of the data area.
/// Names are GBK bytes. Refuses, with kelo::Error naming the entry, more than 51 entries, a name
/// that is not one plain file name of at most 103 bytes, and data reaching past 2147483647.
class TPackWriter {
  public:
    /// Creates (or replaces) the pack file at `packPath`.
    explicit TPackWriter(const std::string& packPath);
    /// Writes the pack into `file`, a new and empty file open for writing.
    explicit TPackWriter(platform::TFile file);

    void AddBytes(std::string_view name, std::string_view data);
    /// Streams the file at `sourcePath` into the pack in bounded memory, telling `progress`
    /// (if given) every so many bytes how many it has copied.
    void AddFile(std::string_view name, const std::string& sourcePath,
                 const std::function<void(std::int64_t)>& progress = {});

    /// Writes the directory block and the trailer; the pack is complete after this.
    void Finish();

    int EntryCount() const { return count_; }

  private:
    void CheckNewEntry(std::string_view name, std::int64_t size) const;
    void Record(std::string_view name, std::int64_t size);

    platform::TFile file_;
    TPackDirectory directory_;
    int count_ = 0;
    std::int64_t dataEnd_ = 0;
};

}  // namespace kelo
