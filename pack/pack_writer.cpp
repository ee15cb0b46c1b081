/*
 * Writes the entries' data straight to the file while the directory is built up in memory, and
 * appends the directory at the end. Adding an entry goes through `CheckNewEntry`, the write, then
 * `Record`, so a refused entry leaves the file untouched and a slot is filled after its data is
 * written. `Finish` comes last and once, as it closes the file.
 */
#include "pack/pack_writer.h"

#include "common/error.h"
#include "common/files.h"

namespace kelo {

TPackWriter::TPackWriter(const std::string& packPath)
    : file_(platform::TFile::Open(packPath, platform::TFile::TMode::CreateReplace)) {}

TPackWriter::TPackWriter(platform::TFile file) : file_(std::move(file)) {}

void TPackWriter::CheckNewEntry(std::string_view name, std::int64_t size) const {
    const std::string label =
        "Pack entry " + std::to_string(count_) + " \"" + std::string(name) + "\": ";
    if (count_ >= kMaxEntries) {
        throw Error(label + "a pack holds at most " + std::to_string(kMaxEntries) + " entries");
    }
    if (name.size() > static_cast<std::size_t>(kMaxNameLength)) {
        throw Error(label + "the name is " + std::to_string(name.size()) +
                    " bytes long, more than " + std::to_string(kMaxNameLength));
    }
    if (const auto why = PlainFileNameFault(name)) {
        throw Error(label + *why);
    }
    // Subtracting avoids overflow, and the limit makes the int32 cast in `Record` lossless. With
    // `dataEnd_` at 2147483600, 47 more bytes pass and 48 are refused.
    if (size > kMaxDataOffset - dataEnd_) {
        throw Error(label + "the data would reach past offset " + std::to_string(kMaxDataOffset) +
                    ", the most a pack can address");
    }
}

void TPackWriter::Record(std::string_view name, std::int64_t size) {
    dataEnd_ += size;
    // `dataEnd_` already includes this entry: sizes 100 and 50 give `NextPosition` 100 and then
    // 150.
    directory_.SetSlot(count_, name, static_cast<std::int32_t>(dataEnd_), size);
    ++count_;
}

void TPackWriter::AddBytes(std::string_view name, std::string_view data) {
    const auto size = static_cast<std::int64_t>(data.size());
    CheckNewEntry(name, size);
    file_.Write(data.data(), data.size());
    Record(name, size);
}

void TPackWriter::AddFile(std::string_view name, const std::string& sourcePath,
                          const std::function<void(std::int64_t)>& progress) {
    const auto source = platform::TFile::Open(sourcePath, platform::TFile::TMode::Read);
    const std::int64_t size = source.Size();
    CheckNewEntry(name, size);
    // The size was measured before copying, so a different number of copied bytes means the slot
    // would not match its data.
    if (CopyInSteps(file_, source, 0, size, progress) != size) {
        throw ReadError("'" + sourcePath + "' changed while it was being packed");
    }
    Record(name, size);
}

void TPackWriter::Finish() {
    directory_.SetCount(count_);
    file_.Write(directory_.bytes.data(), directory_.bytes.size());
    file_.Write(kTrailer.data(), kTrailer.size());
    file_.Close();
}

}  // namespace kelo
