#include "pack/file_pack.h"

#include <cerrno>

#include "common/error.h"
#include "common/gbk.h"

namespace kelo {
namespace {

class SlotFault {
  public:
    SlotFault(const std::string& packPath, int slot)
        : prefix_("Game pack '" + packPath + "', slot " + std::to_string(slot) + ": ") {}
    [[noreturn]] void Read(const std::string& what) const { throw ReadError(prefix_ + what); }
    [[noreturn]] void Create(const std::string& what) const { throw CreateError(prefix_ + what); }

  private:
    std::string prefix_;
};

}  // namespace

void TFilePack::ExtractAll(const std::string& PackFileName, const std::string& DestFolder) {
    FStream.emplace(platform::File::Open(PackFileName, platform::File::Mode::Read));
    struct CloseOnExit {
        std::optional<platform::File>& stream;
        ~CloseOnExit() { stream.reset(); }
    } closeOnExit{FStream};

    if (!CheckTrailer()) {
        return;
    }
    ReadDirectory();

    const std::int32_t count = FDirectory.Count();
    if (count > kMaxEntries) {
        throw ReadError("Game pack '" + PackFileName + "': the directory's Count is " +
                        std::to_string(count) + ", more than the 51 slots it has");
    }
    const std::int64_t packSize = FStream->Size();
    std::int64_t dataStart = 0;  // slot 0's data opens the pack
    for (int slot = 0; slot < count; ++slot) {
        ExtractSlot(slot, dataStart, packSize, DestFolder);
        dataStart = FDirectory.NextPosition(slot);
    }
}

void TFilePack::ExtractSlot(int slot, std::int64_t dataStart, std::int64_t packSize,
                            const std::string& DestFolder) {
    const SlotFault fault(FStream->Path(), slot);
    if (const std::string why = SlotReadFault(FDirectory, slot, dataStart, packSize);
        !why.empty()) {
        fault.Read(why);
    }
    const std::int64_t size = FDirectory.Size(slot);
    const std::string name(FDirectory.FileName(slot));
    const std::string shownName = "\"" + GbkToUtf8(name) + "\"";
    if (const std::string why = PlainFileNameFault(name); !why.empty()) {
        fault.Create("cannot create its file " + shownName + ": " + why);
    }
    const std::string outputPath = DestFolder + name;
    // Replacing the pack while it is being read would destroy the slots still to come.
    if (platform::IdOfPath(outputPath) == FStream->Id()) {
        fault.Create("cannot create its file " + shownName + ": that is the pack file itself");
    }
    std::optional<platform::File> output;
    try {
        output.emplace(platform::File::Open(outputPath, platform::File::Mode::CreateReplace));
    } catch (const CreateError& error) {
        fault.Create("cannot create its file " + shownName + " in '" + DestFolder + "': " +
                     (error.SystemCode() == ELOOP ? "a symbolic link stands there"
                                                  : platform::SystemErrorText(error.SystemCode())));
    }
    if (output->CopyFrom(*FStream, dataStart, size) != size) {
        fault.Read("the pack ended while its data was read");
    }
}

bool TFilePack::CheckTrailer() {
    const std::int64_t size = FStream->Size();
    char trailer[kTrailerSize] = {};
    if (size < kTrailerSize ||
        FStream->ReadAt(size - kTrailerSize, trailer, kTrailerSize) != kTrailerSize) {
        throw ReadError("Game pack '" + FStream->Path() + "' is " + std::to_string(size) +
                        " bytes long, too short for its trailer");
    }
    return std::string_view(trailer, kTrailerSize) == kTrailer;
}

void TFilePack::ReadDirectory() {
    FDirectory = TPackDirectory{};
    const std::int64_t size = FStream->Size();
    if (size < kDirectoryFromEnd ||
        FStream->ReadAt(size - kDirectoryFromEnd, FDirectory.bytes.data(), kDirectorySize) !=
            static_cast<std::size_t>(kDirectorySize)) {
        throw ReadError("Game pack '" + FStream->Path() + "' is " + std::to_string(size) +
                        " bytes long, too short for its directory block");
    }
}

}  // namespace kelo
