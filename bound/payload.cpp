#include "bound/payload.h"

#include "common/error.h"
#include "common/platform.h"

namespace kelo {

void CopyPayload(const std::string& executablePath, std::uint64_t imageSize,
                 const std::string& packPath) {
    using platform::TFile;
    const TFile executable = TFile::Open(executablePath, TFile::TMode::Read);
    const std::int64_t fileSize = executable.Size();
    if (static_cast<std::uint64_t>(fileSize) < imageSize) {
        throw ReadError("The executable '" + executablePath + "' is " + std::to_string(fileSize) +
                        " bytes long, shorter than its image of " + std::to_string(imageSize) +
                        " bytes");
    }
    const auto offset = static_cast<std::int64_t>(imageSize);
    const std::int64_t count = fileSize - offset;
    TFile pack = TFile::Open(packPath, TFile::TMode::CreateReplace);
    try {
        if (pack.CopyFrom(executable, offset, count) != count) {
            throw ReadError("The executable '" + executablePath +
                            "' ended while its payload was "
                            "being copied");
        }
    } catch (const ReadError&) {
        // The whole payload or none of it: a failed read leaves no pack file.
        pack.Close();
        platform::RemoveFile(packPath);
        throw;
    }
}

}  // namespace kelo
