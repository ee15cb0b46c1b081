#include "pack/file_pack.h"

#include <cerrno>
#include <optional>

#include "common/error.h"
#include "common/files.h"
#include "common/gbk.h"

namespace kelo {
namespace {

/// Raises the error for the fault that ended the walk; a pack without its trailer is no pack
/// and unpacks nothing without an error.
void RaiseFault(const platform::TFile& pack, const TPackFault& fault) {
    if (fault.kind == TPackFault::TKind::NoTrailer) {
        return;
    }
    const std::string message = AboutPack(pack) + fault.Describe();
    if (fault.kind == TPackFault::TKind::SlotName) {
        throw CreateError(message);
    }
    throw ReadError(message);
}

/// Where one entry's data goes: a file created, or emptied, in place, or a new file beside it
/// that takes the name once complete.
class TEntryOutput {
  public:
    TEntryOutput(const std::string& path, bool atomic) {
        if (atomic) {
            replacing_.emplace(path);
        } else {
            inPlace_.emplace(platform::TFile::Open(path, platform::TFile::TMode::CreateReplace));
        }
    }
    platform::TFile& Handle() { return replacing_ ? replacing_->Handle() : *inPlace_; }
    void Commit() {
        if (replacing_) {
            replacing_->Commit();
        }
    }

  private:
    std::optional<TOutputFile> replacing_;
    std::optional<platform::TFile> inPlace_;
};

class TExtraction {
  public:
    TExtraction(const platform::TFile& pack, TPackLocation where, const std::string& destFolder,
                const TExtractOptions& options)
        : pack_(pack), where_(where), destFolder_(destFolder), options_(options) {}

    void Extract(const TPackEntry& entry) {
        platform::StopIfTerminationCaught();
        const std::string name = options_.utf8Names ? GbkToUtf8(entry.name) : entry.name;
        if (const auto why = PlainFileNameFault(name)) {
            throw CreateError(CannotCreate(entry, *why));
        }
        const std::string path = destFolder_ + name;
        // Replacing the pack while it is being read would destroy the slots still to come.
        if (platform::IdOfPath(path) == pack_.Id()) {
            throw CreateError(CannotCreate(entry, "that is the pack file itself"));
        }
        std::optional<TEntryOutput> output;
        try {
            output.emplace(path, options_.atomicOutputs);
        } catch (const CreateError& error) {
            error.RaiseReworded(CannotCreate(
                entry,
                (error.SystemCode() == ELOOP ? "a symbolic link stands there"
                                             : platform::SystemErrorText(error.SystemCode())) +
                    " (in '" + destFolder_ + "')"));
        }
        const auto progress = [this](std::int64_t copied) {
            if (options_.progress) {
                options_.progress(done_ + copied);
            }
        };
        if (platform::CopyInSteps(output->Handle(), pack_, where_.offset + entry.offset, entry.size,
                                  progress) != entry.size) {
            throw EntryCutShort(pack_, entry);
        }
        output->Commit();
        done_ += entry.size;
        written_.push_back(name);
    }

    std::vector<std::string> TakeWritten() { return std::move(written_); }

  private:
    /// Why the entry's file cannot be created, worded as the walk words a name no file can have.
    std::string CannotCreate(const TPackEntry& entry, std::string why) const {
        return AboutPack(pack_) + TPackFault::InSlot(TPackFault::TKind::SlotName, where_.size,
                                                     entry.slot, entry.name, std::move(why))
                                      .Describe();
    }

    const platform::TFile& pack_;
    TPackLocation where_;
    const std::string& destFolder_;
    const TExtractOptions& options_;
    std::int64_t done_ = 0;
    std::vector<std::string> written_;
};

}  // namespace

std::vector<std::string> ExtractEntries(const platform::TFile& pack, TPackLocation where,
                                        const std::string& destFolder,
                                        const TExtractOptions& options) {
    TExtraction extraction(pack, where, destFolder, options);
    const TPackWalk walk =
        WalkPack(pack, where, [&](const TPackEntry& entry) { extraction.Extract(entry); });
    if (walk.fault) {
        RaiseFault(pack, *walk.fault);
    }
    return extraction.TakeWritten();
}

std::vector<std::string> TFilePack::ExtractAll(const std::string& packFileName,
                                               const std::string& destFolder) {
    const auto pack = platform::TFile::Open(packFileName, platform::TFile::TMode::Read);
    return ExtractEntries(pack, {0, pack.Size()}, destFolder);
}

}  // namespace kelo
