// The platform layer for POSIX systems: files and folders. The process, its signals and its
// environment are in platform_posix_process.cpp.
#include "common/platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "common/error.h"
#include "common/messages.h"
#include "common/platform_posix.h"

namespace kelo::platform {
namespace {

using posix::Describe;
using posix::Fail;

// 1 MiB, the buffer of CopyFrom when the kernel cannot do the copying.
constexpr std::size_t kCopyChunk = 1 << 20;

/// Opens `path` with `flags`; a failure raises ErrorType with the system's text and code, and
/// says so plainly when O_NOFOLLOW met a symbolic link.
template <typename ErrorType>
int OpenDescriptor(const std::string& path, int flags, const char* verb) {
    // O_CLOEXEC keeps the descriptor out of programs started later. The mode 0666 matters only
    // with O_CREAT, and the file-creation mask still narrows it.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Saved at once: building the message may change errno.
        const int code = errno;
        if (code == ELOOP && (flags & O_NOFOLLOW) != 0) {
            throw ErrorType(std::string(verb) + " '" + path + "': a symbolic link stands there",
                            code);
        }
        throw ErrorType(Describe(verb, path, code), code);
    }
    return fd;
}

/// Refuses anything but a regular file: a FIFO or a device would never end, a folder never
/// begin.
void CheckRegularFile(int fd, const std::string& path) {
    // Asks about the open descriptor, not the path, so the answer holds for the very file that
    // will be read even if the path is given to another one meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        Fail<OpenError>("Cannot open", path);
    }
    if (!S_ISREG(info.st_mode)) {
        throw OpenError("Cannot open '" + path + "': it is not a regular file");
    }
}

}  // namespace

namespace posix {

// Looks `what` up by its exact English words, so a caller's verb must match a key here to be
// translated; any other verb gets the plain English form at the end. On Linux, "Cannot open",
// "a.txt" and code 2 give "Cannot open 'a.txt': No such file or directory (error 2)" in English.
std::string Describe(const std::string& what, const std::string& path, int code) {
    // Each failure is a whole sentence of the catalogue, its values in their places.
    const std::pair<const char*, const char*> sentences[] = {
        {"Cannot open", Tr("Cannot open '{1}': {2} (error {3})")},
        {"Cannot read", Tr("Cannot read '{1}': {2} (error {3})")},
        {"Cannot write", Tr("Cannot write '{1}': {2} (error {3})")},
        {"Cannot create", Tr("Cannot create '{1}': {2} (error {3})")},
        {"Cannot create folder", Tr("Cannot create folder '{1}': {2} (error {3})")},
        {"Cannot lock", Tr("Cannot lock '{1}': {2} (error {3})")},
        {"Cannot make executable", Tr("Cannot make executable '{1}': {2} (error {3})")},
        {"Cannot run", Tr("Cannot run '{1}': {2} (error {3})")},
    };
    const std::string values[] = {path, SystemErrorText(code), std::to_string(code)};
    for (const auto& [failure, sentence] : sentences) {
        if (what == failure) {
            return Format(sentence, {values[0], values[1], values[2]});
        }
    }
    return what + " '" + path + "': " + values[1] + " (error " + values[2] + ")";
}

}  // namespace posix

std::string SystemErrorText(int code) {
    std::array<char, 256> buffer{};
    // GNU strerror_r may return a static string instead of filling the buffer.
    const char* text = strerror_r(code, buffer.data(), buffer.size());
    // The returned std::string copies the text before `buffer` goes.
    return text;
}

namespace {
/// The identity that `stat` or `lstat` (`statCall`) gives for `path`; none if nothing is there.
std::optional<TFileId> IdBy(int (*statCall)(const char*, struct stat*), const std::string& path) {
    struct stat info {};
    // Any failure counts as nothing there, a folder that may not be searched as much as a missing
    // file.
    if (statCall(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return TFileId{static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino)};
}
}  // namespace

std::optional<TFileId> IdOfPath(const std::string& path) {
    return IdBy(::lstat, path);
}

std::optional<TFileId> IdOfTarget(const std::string& path) {
    return IdBy(::stat, path);
}

bool IsSymbolicLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<std::string> ResolvedPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result with malloc, so it has to be freed here.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return std::nullopt;
    }
    std::string full(resolved);
    std::free(resolved);
    return full;
}

std::optional<TFileKind> KindOfTarget(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // The mask leaves the type without the permission bits. The types are numbers rather than
    // separate flags, so they are compared whole.
    const mode_t type = info.st_mode & S_IFMT;
    return type == S_IFREG    ? TFileKind::Regular
           : type == S_IFDIR  ? TFileKind::Folder
           : type == S_IFIFO  ? TFileKind::Fifo
           : type == S_IFCHR  ? TFileKind::CharacterDevice
           : type == S_IFBLK  ? TFileKind::BlockDevice
           : type == S_IFSOCK ? TFileKind::Socket
                              : TFileKind::Other;
}

TFile TFile::Open(const std::string& path, TMode mode) {
    // O_EXCL makes the creation fail when the name is taken, even by a link, so no existing file
    // is emptied or written to.
    constexpr int kCreateNew = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    switch (mode) {
        case TMode::Read:
        case TMode::ReadPlainFile: {
            // O_NONBLOCK: opening a FIFO must not wait for a writer; the check turns it away.
            const int noFollow = mode == TMode::ReadPlainFile ? O_NOFOLLOW : 0;
            // The TFile owns the descriptor before the check, so a refusal that throws still
            // closes it.
            TFile file(
                OpenDescriptor<OpenError>(path, O_RDONLY | O_NONBLOCK | noFollow, "Cannot open"),
                path);
            CheckRegularFile(file.fd_, path);
            return file;
        }
        case TMode::Update:
            // Without O_CREAT a missing file is an error, and without O_TRUNC the contents stay
            // for writing in place.
            return TFile(OpenDescriptor<OpenError>(path, O_RDWR, "Cannot open"), path);
        case TMode::CreateReplace:
            return TFile(OpenDescriptor<CreateError>(
                             path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, "Cannot create"),
                         path);
        case TMode::CreateNew:
            return TFile(OpenDescriptor<CreateError>(path, kCreateNew, "Cannot create"), path);
        case TMode::CreateNewExecutable:
            // Goes on below the switch, since this mode needs a second step once the file exists.
            break;
    }
    TFile file(OpenDescriptor<CreateError>(path, kCreateNew, "Cannot create"), path);
    // As a program is installed, whatever the file-creation mask says.
    if (::fchmod(file.fd_, 0755) != 0) {
        // Kept before Close and unlink, either of which may change errno. The file is removed so
        // that a failure leaves no program behind that cannot be run.
        const int code = errno;
        file.Close();
        ::unlink(path.c_str());
        throw CreateError(Describe("Cannot make executable", path, code), code);
    }
    return file;
}

TFile::TFile(TFile&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    // -1 marks the other object as empty; otherwise both destructors would close the same
    // descriptor, and the second could hit a file opened since under that number.
    other.fd_ = -1;
}

TFile& TFile::operator=(TFile&& other) noexcept {
    // Moving an object onto itself must do nothing: Close would shut the very descriptor that is
    // to be kept.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

TFile::~TFile() {
    Close();
}

// May be called repeatedly, because -1 stands for closed; the destructor can therefore follow an
// explicit Close.
void TFile::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::int64_t TFile::Size() const {
    // Measured on the descriptor, so it stays right after the file is renamed or its path is
    // replaced.
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        Fail<ReadError>("Cannot read", path_);
    }
    return info.st_size;
}

TFileId TFile::Id() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        Fail<ReadError>("Cannot read", path_);
    }
    return TFileId{static_cast<std::uint64_t>(info.st_dev),
                   static_cast<std::uint64_t>(info.st_ino)};
}

// Repeats pread until `count` bytes are in or the file ends, since one call may give less than
// asked. With 60 bytes left and a count of 100, the first call gives 60, the next gives 0, and 60
// is returned. pread takes its own offset and leaves the file position alone, so reading does not
// disturb other users of the handle.
std::size_t TFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(fd_, out + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail<ReadError>("Cannot read", path_);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// One write may take only part of the data, so the loop moves on by what was taken until nothing
// is left. A signal that arrives before anything is written only repeats the call.
void TFile::Write(const void* data, std::size_t count) {
    const auto* in = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t put = ::write(fd_, in, count);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail<CreateError>("Cannot write", path_);
        }
        in += put;
        count -= static_cast<std::size_t>(put);
    }
}

void TFile::SyncToDisk() {
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) {
            Fail<CreateError>("Cannot write", path_);
        }
    }
}

// pwrite does not move the file position, so a later Write goes on where the last Write or
// CopyFrom stopped, not after this patch.
void TFile::WriteAt(std::int64_t offset, const void* data, std::size_t count) {
    const auto* in = static_cast<const char*>(data);
    while (count > 0) {
        const ssize_t put = ::pwrite(fd_, in, count, offset);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            Fail<CreateError>("Cannot write", path_);
        }
        in += put;
        offset += put;
        count -= static_cast<std::size_t>(put);
    }
}

// Copies in the kernel first and falls back to a buffer where that is not supported. `done` is
// shared by both loops, so the fallback carries on after whatever the kernel already copied. Both
// ways write at the output's own file position, which keeps the pieces in sequence.
std::int64_t TFile::CopyFrom(const TFile& source, std::int64_t sourceOffset, std::int64_t count) {
    std::int64_t done = 0;
    // copy_file_range advances this variable instead of the source's file position; the null
    // pointer for the output means that its position is used and moved.
    off_t from = sourceOffset;
    bool inKernel = true;
    while (done < count && inKernel) {
        // At most 1 GiB a call: 2.5 GiB takes at least three calls, more when the kernel copies
        // less than asked.
        const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30));
        const ssize_t moved = ::copy_file_range(source.fd_, &from, fd_, nullptr, chunk, 0);
        if (moved > 0) {
            done += moved;
            continue;
        }
        if (moved == 0) {
            return done;  // the source ended
        }
        if (errno == EINTR) {
            continue;
        }
        // A full disk, a spent quota, a file too large or a device error would meet the buffered
        // copy as well, so these are raised at once. Other codes lead to the fallback.
        if (errno == ENOSPC || errno == EIO || errno == EFBIG || errno == EDQUOT) {
            Fail<CreateError>("Cannot write", path_);
        }
        inKernel = false;  // not supported between these files: copy through a buffer
    }
    std::vector<char> buffer;
    while (done < count) {
        // Allocated on the first pass only, so a copy that the kernel finishes needs no buffer.
        if (buffer.empty()) {
            buffer.resize(kCopyChunk);
        }
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(count - done, static_cast<std::int64_t>(buffer.size())));
        const std::size_t got = source.ReadAt(sourceOffset + done, buffer.data(), want);
        Write(buffer.data(), got);
        done += static_cast<std::int64_t>(got);
        // ReadAt gives less than asked only at the end of the file, so a short read ends the copy.
        if (got < want) {
            break;
        }
    }
    return done;
}

// Asks for 40 MiB as steps of 16, 16 and 8 MiB, with `progress` told 16, 32 and 40 MiB, given as
// bytes. If the source holds only 20 MiB from `offset`, the second step copies 4 MiB, falls short
// and ends the loop with 20 MiB returned.
std::int64_t CopyInSteps(TFile& out, const TFile& source, std::int64_t offset, std::int64_t count,
                         const std::function<void(std::int64_t)>& progress) {
    constexpr std::int64_t kStep = 16 << 20;
    std::int64_t done = 0;
    while (done < count) {
        // Checked before each step rather than after, so a signal caught during the last step does
        // not turn a finished copy into a failure.
        StopIfTerminationCaught();
        const std::int64_t step = std::min(kStep, count - done);
        const std::int64_t copied = out.CopyFrom(source, offset + done, step);
        done += copied;
        if (progress) {
            progress(done);
        }
        if (copied < step) {
            break;
        }
    }
    return done;
}

TFile TFile::CreateLocked(const std::string& path) {
    // Made and locked under a name of its own first: whoever finds the file under its real name
    // finds it locked.
    const std::string unlocked = path + ".new";
    const int fd = OpenDescriptor<CreateError>(unlocked, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW,
                                               "Cannot create");
    // Carries the final path from the start, so later messages never name the ".new" file.
    TFile file(fd, path);
    // The rename must come last, after the mode and the lock are in place. The lock belongs to the
    // open file, not to its name, so it survives the rename.
    if (::fchmod(fd, 0600) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(unlocked.c_str(), path.c_str()) != 0) {
        const int code = errno;
        ::unlink(unlocked.c_str());
        throw CreateError(Describe("Cannot create", path, code), code);
    }
    return file;
}

std::optional<TFile> TFile::TryLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    TFile file(fd, path);
    struct stat info {};
    // The lock is asked for last, so a file of another user or of another kind is turned away
    // without being locked. Returning none destroys `file`, which closes the descriptor.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        return std::nullopt;
    }
    return file;
}

// Tries again until it holds the lock on the file that is at the path now. Suppose B has opened
// the file that A holds: A removes it and closes, B then gets the lock on the removed file, lstat
// finds nothing or a different inode, and B starts over with a fresh open. Each round's TFile
// closes its descriptor, and with it any lock on a stale file.
TLockFile TLockFile::Take(const std::string& path, std::chrono::milliseconds patience) {
    // A steady clock, so that setting the system's time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Open for writing: NFS locks a file only then.
        const int fd =
            ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) {
            Fail<CreateError>("Cannot lock", path);
        }
        TFile file(fd, path);
        struct stat opened {};
        if (::fstat(fd, &opened) != 0) {
            Fail<CreateError>("Cannot lock", path);
        }
        if (!S_ISREG(opened.st_mode)) {
            throw CreateError("Cannot lock '" + path + "': it is not a regular file");
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // The holder before removed the file as it let go: a lock on a file no longer at
            // the path guards nothing, and whoever came since holds the one there now.
            struct stat there {};
            if (::lstat(path.c_str(), &there) == 0 && there.st_dev == opened.st_dev &&
                there.st_ino == opened.st_ino) {
                // TLockFile can be neither copied nor moved, so it is built directly in the
                // caller's object. No temporary is destroyed on the way, which would remove the
                // file while the lock is in use.
                return TLockFile(std::move(file));
            }
            continue;
        }
        const int code = errno;
        // EWOULDBLOCK says that someone holds the lock, EINTR that a signal cut the call short;
        // both are worth another try, other codes are not.
        if (code != EWOULDBLOCK && code != EINTR) {
            throw CreateError(Describe("Cannot lock", path, code), code);
        }
        // Looked at only after an attempt, so a patience of zero still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            throw CreateError("Cannot lock '" + path + "': another process keeps it locked", code);
        }
        // flock has no time limit of its own, so the wait is a poll every 5 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TLockFile::~TLockFile() {
    // Removed while still locked (the file closes after): whoever waits on it then finds it
    // gone and starts afresh.
    ::unlink(file_.Path().c_str());
}

bool IsRecordLockedByAnotherProcess(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct flock lock {};
    // Asks as if for a write lock, which clashes with read and write locks alike. The start and
    // length stay 0 from the braces, which covers the whole file. F_GETLK places no lock: it sets
    // l_type to F_UNLCK when nothing clashes, and does not count this process's own locks.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    // Closing a descriptor drops this process's record locks on the file; it held none here.
    ::close(fd);
    return locked;
}

void MakePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0) {
        Fail<CreateError>("Cannot create folder", path);
    }
}

bool RemoveFile(const std::string& path) {
    // A file that was already missing counts as gone. errno is read only after unlink has failed,
    // when it is meaningful.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool RemoveEmptyFolder(const std::string& path) {
    return ::rmdir(path.c_str()) == 0 || errno == ENOENT;
}

bool RemoveFolderTree(const std::string& path) {
    std::error_code error;
    // With an error code passed in, failures to remove are reported there instead of thrown. A
    // path that does not exist is no error, so the result is true for it too.
    std::filesystem::remove_all(path, error);
    return !error;
}

void RenameFile(const std::string& from, const std::string& to) {
    // Both names must lie on one file system; across two, rename fails and CreateError is raised,
    // with no copying instead.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        Fail<CreateError>("Cannot write", to);
    }
}

void MakeFolders(const std::string& path) {
    std::error_code error;
    // Folders that exist already set no error, so a repeated call is harmless.
    std::filesystem::create_directories(path, error);
    if (error) {
        throw CreateError(Describe("Cannot create folder", path, error.value()), error.value());
    }
}

std::vector<TFolderEntry> ListFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<TFolderEntry> entries;
    // Each step has its own error code: a successful step clears the code it is given, so one
    // shared code would hide, or invent, the failure of another step.
    std::error_code listError;
    // A folder that cannot be opened sets listError and the loop never starts; a failing increment
    // ends it and keeps the entries gathered so far.
    for (fs::directory_iterator entry(folder, listError), end; !listError && entry != end;
         entry.increment(listError)) {
        std::error_code typeError;
        // symlink_status looks at the entry itself, so a link to a folder is reported as Other,
        // and a caller that descends into Folder entries does not follow links.
        const fs::file_type type = entry->symlink_status(typeError).type();
        entries.push_back({entry->path().filename().string(),
                           typeError                          ? TFolderEntry::TType::Unknown
                           : type == fs::file_type::directory ? TFolderEntry::TType::Folder
                                                              : TFolderEntry::TType::Other});
    }
    return entries;
}

bool IsOwnFolder(const std::string& path) {
    struct stat info {};
    // lstat keeps a link to a folder from passing as the folder. The owner is compared with the
    // effective user, as in TryLock.
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

bool IsDiskFull(int code) {
    return code == ENOSPC || code == EDQUOT;
}

}  // namespace kelo::platform
