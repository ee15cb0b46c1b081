#include "pack/file_pack.h"

#include <cerrno>
#include <optional>

#include "common/error.h"
#include "common/gbk.h"
#include "pack/pack_reader.h"

namespace kelo {
namespace {

std::string SlotPrefix(const std::string& packPath, int slot) {
    return "Game pack '" + packPath + "', slot " + std::to_string(slot) + ": ";
}

std::string ShownName(const std::string& gbkName) {
    return "\"" + GbkToUtf8(gbkName) + "\"";
}

/// Raises the extractor's error for the fault that ended the walk; a pack without its trailer
/// is no pack and unpacks nothing without an error.
void RaiseFault(const std::string& packPath, const TPackFault& fault) {
    using TKind = TPackFault::TKind;
    const std::string pack = "Game pack '" + packPath + "'";
    switch (fault.kind) {
        case TKind::NoTrailer:
            return;
        case TKind::ShortForTrailer:
            throw ReadError(pack + " is " + std::to_string(fault.packSize) +
                            " bytes long, too short for its trailer");
        case TKind::ShortForDirectory:
            throw ReadError(pack + " is " + std::to_string(fault.packSize) +
                            " bytes long, too short for its directory block");
        case TKind::TooManyEntries:
            throw ReadError(pack + ": " + fault.Describe());
        case TKind::SlotUnreadable:
            throw ReadError(SlotPrefix(packPath, fault.slot) + fault.detail);
        case TKind::SlotName:
            throw CreateError(SlotPrefix(packPath, fault.slot) + "cannot create its file " +
                              ShownName(fault.name) + ": " + fault.detail);
    }
}

void ExtractEntry(const platform::TFile& pack, const TPackEntry& entry,
                  const std::string& destFolder) {
    const std::string prefix = SlotPrefix(pack.Path(), entry.slot);
    const std::string cannotCreate = prefix + "cannot create its file " + ShownName(entry.name);
    const std::string outputPath = destFolder + entry.name;
    // Replacing the pack while it is being read would destroy the slots still to come.
    if (platform::IdOfPath(outputPath) == pack.Id()) {
        throw CreateError(cannotCreate + ": that is the pack file itself");
    }
    std::optional<platform::TFile> output;
    try {
        output.emplace(platform::TFile::Open(outputPath, platform::TFile::TMode::CreateReplace));
    } catch (const CreateError& error) {
        throw CreateError(cannotCreate + " in '" + destFolder + "': " +
                          (error.SystemCode() == ELOOP
                               ? "a symbolic link stands there"
                               : platform::SystemErrorText(error.SystemCode())));
    }
    if (output->CopyFrom(pack, entry.offset, entry.size) != entry.size) {
        throw ReadError(prefix + "the pack ended while its data was read");
    }
}

}  // namespace

void TFilePack::ExtractAll(const std::string& packFileName, const std::string& destFolder) {
    const auto pack = platform::TFile::Open(packFileName, platform::TFile::TMode::Read);
    const TPackWalk walk = WalkPack(pack, {0, pack.Size()}, [&](const TPackEntry& entry) {
        ExtractEntry(pack, entry, destFolder);
    });
    if (walk.fault) {
        RaiseFault(pack.Path(), *walk.fault);
    }
}

}  // namespace kelo
