/*
 * Separates a game pack from the player image it is appended to, with the image size as the
 * boundary. CopyPayload gets that size from its caller and writes out the bytes after it. OpenPack
 * reads it from the file's stamp and returns the open file with the range the pack occupies. Both
 * refuse a file shorter than that size.
 */
#include "bound/payload.h"

#include <optional>

#include "bound/image_size.h"
#include "common/error.h"
#include "common/messages.h"
#include "common/platform.h"

namespace kelo {

void CopyPayload(const std::string& executablePath, std::uint64_t imageSize,
                 const std::string& packPath) {
    using platform::TFile;
    const TFile executable = TFile::Open(executablePath, TFile::TMode::Read);
    const std::int64_t fileSize = executable.Size();
    // Checked before the cast below, so that the offset fits a signed 64-bit number and the count
    // cannot be negative.
    if (static_cast<std::uint64_t>(fileSize) < imageSize) {
        throw ReadError(
            TrFormat("The executable '{1}' is {2} bytes long, shorter than its image of {3} bytes",
                     {executablePath, std::to_string(fileSize), std::to_string(imageSize)}));
    }
    const auto offset = static_cast<std::int64_t>(imageSize);
    const std::int64_t count = fileSize - offset;
    // Opened only now, so a missing or too short executable leaves an existing pack at this path
    // untouched.
    TFile pack = TFile::Open(packPath, TFile::TMode::CreateReplace);
    try {
        if (platform::CopyInSteps(pack, executable, offset, count, {}) != count) {
            throw ReadError(TrFormat(
                "The executable '{1}' ended while its payload was being copied", {executablePath}));
        }
    } catch (const ReadError&) {
        // The whole payload or none of it: a failed read leaves no pack file.
        pack.Close();
        platform::RemoveFile(packPath);
        throw;
    }
}

TOpenedPack OpenPack(const std::string& path) {
    using platform::TFile;
    TFile file = TFile::Open(path, TFile::TMode::Read);
    const std::int64_t size = file.Size();
    const bool executable = HasExecutableHeader(file);
    // The stamp is sought only behind an executable header, so a plain pack whose files happen to
    // hold the mark's bytes is not taken for a player.
    const std::optional<std::uint64_t> recorded =
        executable ? FindRecordedImageSize(file) : std::nullopt;
    if (!recorded) {
        if (executable && !EndsWithTrailer(file, {0, size})) {
            throw Error(TrFormat(
                "'{1}' is a program but no Kelo player: it carries no image-size stamp", {path}));
        }
        return {std::move(file), {0, size}, false};
    }
    const auto image = static_cast<std::int64_t>(*recorded);
    if (image > size) {
        throw Error(TrFormat(
            "'{1}' is {2} bytes long, shorter than the player image it records ({3} bytes)",
            {path, std::to_string(size), std::to_string(image)}));
    }
    // Equality means an empty payload: 4000 bytes recording 4000 is refused, while 5000 recording
    // 4000 gives a pack at 4000 of length 1000.
    if (image == size) {
        throw Error(TrFormat("'{1}' is a Kelo player that carries no pack", {path}));
    }
    return {std::move(file), {image, size - image}, true};
}

}  // namespace kelo
