/*
 * Splits and checks file names and paths, reads whole files, and writes outputs so that they
 * appear under their final name only when complete. An output first passes OutputPathFault, then
 * is created under a spare name beside its target, and Commit renames it into place. Without a
 * Commit, the destructor removes the spare file. Name checks walk the bytes by GBK character,
 * since the second byte of a pair can look like a separator.
 */
#include "common/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "common/error.h"
#include "common/gbk.h"
#include "common/messages.h"

namespace kelo {
namespace {

/// A new file named `path` + ".part" (or ".part1", ".part2", ... when that name is taken).
platform::TFile CreateBeside(const std::string& path, TOutputFile::TKind kind,
                             std::string& partial) {
    using TMode = platform::TFile::TMode;
    // Tested before the loop, so a refused target leaves no partial file behind.
    if (const auto why = OutputPathFault(path)) {
        throw CreateError(TrFormat("Cannot write '{1}': {2}", {path, *why}));
    }
    const auto mode =
        kind == TOutputFile::TKind::Program ? TMode::CreateNewExecutable : TMode::CreateNew;
    // Tries up to 100 names: attempt 0 is "x.part", attempt 1 "x.part1", attempt 99 "x.part99".
    // Only EEXIST moves on to the next name; any other error, or EEXIST on the last attempt,
    // leaves the loop as an error that names `path`.
    for (int attempt = 0;; ++attempt) {
        partial = path + ".part" + (attempt == 0 ? "" : std::to_string(attempt));
        try {
            return platform::CreateRemovedOnInterrupt(partial, mode);
        } catch (const CreateError& error) {
            if (error.SystemCode() != EEXIST || attempt == 99) {
                error.RaiseReworded(
                    TrFormat("Cannot create '{1}': {2}",
                             {path, platform::SystemErrorText(error.SystemCode())}));
            }
        }
    }
}

}  // namespace

// "games/a.swf" gives "games/" where the separator is '/', and a bare "a.swf" gives an empty
// string, so folder + name always rebuilds the path.
std::string FolderOf(const std::string& filePath) {
    const auto cut = filePath.rfind(platform::kPathSeparator);
    return cut == std::string::npos ? std::string() : filePath.substr(0, cut + 1);
}

std::string WithTrailingSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != platform::kPathSeparator) {
        folder += platform::kPathSeparator;
    }
    return folder;
}

std::string ReadTextFile(const std::string& filePath) {
    const auto file = platform::TFile::Open(filePath, platform::TFile::TMode::Read);
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    // Cut to the count ReadAt returns, so a file that shrank after Size() leaves no padding of
    // zero bytes.
    text.resize(file.ReadAt(0, text.data(), text.size()));
    return text;
}

std::optional<std::string> PlainFileNameFault(std::string_view name) {
    if (name.empty()) {
        return std::string(Tr("the name is empty"));
    }
    if (name == "." || name == "..") {
        return TrFormat("the name \"{1}\" names a folder", {name});
    }
    // The cast matters: std::isalpha is undefined for a negative char, which a GBK lead byte can
    // be. This test comes before the separator scan, so "C:\a" is reported for its drive prefix.
    if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
        return std::string(Tr("the name begins with a drive prefix"));
    }
    for (std::size_t at = 0; at < name.size(); at += GbkCharacterLength(name, at)) {
        // A pair is skipped whole: in the bytes 0x81 0x5C the second equals a backslash but is
        // only half a character.
        if (GbkCharacterLength(name, at) == 2) {
            continue;
        }
        switch (name[at]) {
            case '/':
            case '\\':
                return TrFormat("the name holds a path separator at byte {1}",
                                {std::to_string(at)});
            case '\0':
                return TrFormat("the name holds a NUL byte at byte {1}", {std::to_string(at)});
            default:
                break;
        }
    }
    return std::nullopt;
}

std::optional<std::string> OutputPathFault(const std::string& path) {
    using platform::TFileKind;
    const std::optional<TFileKind> kind = platform::KindOfTarget(path);
    // No kind means nothing stands at the target, so a new file may be put there.
    if (!kind || *kind == TFileKind::Regular) {
        return std::nullopt;
    }
    // The path's own identity differs from its target's only when a link lies between them, which
    // picks the sentence that mentions the link.
    const bool linked = platform::IdOfPath(path) != platform::IdOfTarget(path);
    // Each kind its own sentence, with a link and without.
    struct TSentences {
        TFileKind kind;
        const char* plain;
        const char* linked;
    };
    const TSentences sentences[] = {
        {TFileKind::Folder,
         Tr("it is a folder, and an output replaces only a regular file: choose another name"),
         Tr("it is a symbolic link to a folder, and an output replaces only a regular file: "
            "choose another name")},
        {TFileKind::Fifo,
         Tr("it is a FIFO, and an output replaces only a regular file: choose another name"),
         Tr("it is a symbolic link to a FIFO, and an output replaces only a regular file: choose "
            "another name")},
        {TFileKind::CharacterDevice,
         Tr("it is a character device, and an output replaces only a regular file: choose "
            "another name"),
         Tr("it is a symbolic link to a character device, and an output replaces only a regular "
            "file: choose another name")},
        {TFileKind::BlockDevice,
         Tr("it is a block device, and an output replaces only a regular file: choose another "
            "name"),
         Tr("it is a symbolic link to a block device, and an output replaces only a regular "
            "file: choose another name")},
        {TFileKind::Socket,
         Tr("it is a socket, and an output replaces only a regular file: choose another name"),
         Tr("it is a symbolic link to a socket, and an output replaces only a regular file: "
            "choose another name")},
        {*kind,
         Tr("it is not a regular file, and an output replaces only a regular file: choose "
            "another name"),
         Tr("it is a symbolic link to not a regular file, and an output replaces only a regular "
            "file: choose another name")},
    };
    // The last row, the kind itself, answers for any kind the others do not name.
    const TSentences* found = std::ranges::find(sentences, *kind, &TSentences::kind);
    return std::string(linked ? found->linked : found->plain);
}

// Texts of different lengths are unequal. The casts keep std::tolower defined for bytes above
// 0x7F.
bool EqualIgnoringLetterCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// Relies on the order of the members: `path_` and `partial_` are declared before `file_`, so both
// exist when CreateBeside reads the one and fills in the other.
TOutputFile::TOutputFile(std::string path, TKind kind)
    : path_(std::move(path)), file_(CreateBeside(path_, kind, partial_)) {
    file_.NameInMessages(path_);
}

TOutputFile::~TOutputFile() {
    // An output abandoned by an exception or an early return ends here: the file is closed,
    // removed, and then dropped from the interrupt clean-up, which covers it until it is gone.
    if (!committed_) {
        file_.Close();
        platform::RemoveFile(partial_);
        platform::ForgetOnInterrupt();
    }
}

void TOutputFile::Commit() {
    // Closed before the rename, so the finished name never belongs to a file still being written
    // through this handle.
    file_.Close();
    platform::RenameFile(partial_, path_);
    // Set only after the rename: if closing or renaming raises, the destructor still removes the
    // partial file.
    committed_ = true;
    platform::ForgetOnInterrupt();
}

}  // namespace kelo
