#pragma once

// The one place that speaks to the operating system. Everything above it works on byte-string
// paths (GBK names pass through untouched) and on these small wrappers; platform_posix.cpp
// (files and folders) and platform_posix_process.cpp (signals, the process, its environment)
// implement them for Linux and the other POSIX systems, and a Windows build adds its own
// implementation files, not changes to their callers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelo::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

/// The system's text for an error code, e.g. "File exists".
std::string SystemErrorText(int code);

/// Identity of a file on its file system, to tell whether two paths meet in one file.
struct TFileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const TFileId&, const TFileId&) = default;
};

/// The identity of whatever stands at `path` (a link itself, not its target); none if nothing.
std::optional<TFileId> IdOfPath(const std::string& path);

/// The identity of the file that `path` leads to, through symbolic links; none if nothing.
std::optional<TFileId> IdOfTarget(const std::string& path);

/// Whether what stands at `path` is a symbolic link itself (whatever it leads to, if anything).
bool IsSymbolicLink(const std::string& path);

/// The full path that `path` leads to, every symbolic link on the way followed and every "." and
/// ".." taken out; none when it leads nowhere (a missing file, a link to nothing, a loop).
std::optional<std::string> ResolvedPath(const std::string& path);

/// What kind of file a path leads to.
enum class TFileKind { Regular, Folder, Fifo, CharacterDevice, BlockDevice, Socket, Other };

/// The kind of the file that `path` leads to, through symbolic links; none if nothing (a link
/// that leads nowhere included).
std::optional<TFileKind> KindOfTarget(const std::string& path);

/// An open file, closed when the object goes.
class TFile {
  public:
    enum class TMode {
        Read,           ///< an existing regular file, for reading
        CreateReplace,  ///< a new or emptied file, for writing; never through a symbolic link
        Update,         ///< an existing file, for reading and writing in place
        ReadPlainFile,  ///< an existing regular file, for reading; never through a symbolic link
        CreateNew,      ///< a file that does not exist yet, for writing
        CreateNewExecutable,  ///< the same, readable and runnable by everyone from the start
    };

    /// Opens `path`; failures raise OpenError (Read, Update, ReadPlainFile) or CreateError
    /// (CreateReplace, CreateNew...) naming the path and carrying the system's error text and
    /// code. Opening for reading never waits: a FIFO, a device or a folder is refused at once.
    static TFile Open(const std::string& path, TMode mode);

    TFile(TFile&& other) noexcept;
    TFile& operator=(TFile&& other) noexcept;
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;
    ~TFile();

    /// The path that messages about this file name.
    const std::string& Path() const { return path_; }
    /// Has messages name the file `path` from now on: a file written under a temporary name and
    /// renamed when complete is known to the user only by its final name.
    void NameInMessages(std::string path) { path_ = std::move(path); }
    std::int64_t Size() const;
    TFileId Id() const;

    /// Reads up to `count` bytes at `offset`; fewer only at the end of the file.
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;

    /// Appends `count` bytes at the current end of what this handle wrote.
    void Write(const void* data, std::size_t count);

    /// Writes `count` bytes at `offset`, in place.
    void WriteAt(std::int64_t offset, const void* data, std::size_t count);

    /// Appends up to `count` bytes of `source`, starting at `sourceOffset`, in bounded memory
    /// (in the kernel where it can). Returns how many bytes were copied: fewer only when
    /// `source` ends first.
    std::int64_t CopyFrom(const TFile& source, std::int64_t sourceOffset, std::int64_t count);

    /// Waits until what was written is on the disk itself, so that a file renamed into place
    /// afterwards is never found empty after a crash. Raises CreateError (a full disk, ...).
    void SyncToDisk();

    void Close();

    /// Creates a new file at `path` (this user only) holding an exclusive lock, which lasts
    /// while this handle is open and ends with the process however it ends. The file appears
    /// under its name only once it is locked. Raises CreateError.
    static TFile CreateLocked(const std::string& path);

    /// Locks the existing regular file of this user at `path` (never through a link) if no one
    /// holds its lock; none when it is missing, someone else's, not a plain file, or locked.
    static std::optional<TFile> TryLock(const std::string& path);

  private:
    friend class TLockFile;
    TFile(int descriptor, std::string path) : fd_(descriptor), path_(std::move(path)) {}
    int fd_ = -1;
    std::string path_;
};

/// An exclusive lock among processes (and among threads, each with its own), held on a file
/// made for it beside what it guards and removed as the lock is let go, so that nothing is left
/// there after a change. A holder killed outright leaves the file, unlocked: the next one to
/// come takes it over and removes it in its turn.
class TLockFile {
  public:
    /// Takes the lock at `path`, a regular file of this user made if missing (never through a
    /// symbolic link), waiting up to `patience` for whoever holds it. Raises CreateError when
    /// the file cannot be made or opened, or when the lock is still held after `patience`.
    static TLockFile Take(const std::string& path, std::chrono::milliseconds patience);

    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;
    /// Removes the file, then lets the lock go.
    ~TLockFile();

  private:
    explicit TLockFile(TFile file) : file_(std::move(file)) {}
    TFile file_;
};

/// `out.CopyFrom(source, offset, count)` in steps of 16 MiB, calling `progress` (if given) with
/// the bytes copied so far after each. Returns the bytes copied. A caught termination signal
/// stops it before its next step with InterruptedError (see `StopIfTerminationCaught`).
std::int64_t CopyInSteps(TFile& out, const TFile& source, std::int64_t offset, std::int64_t count,
                         const std::function<void(std::int64_t)>& progress);

/// Whether another process holds a record lock (fcntl) on the file at `path`, as a database
/// holds the lock file of the database it has open. Asks without locking, so the locks of this
/// process stay as they are.
bool IsRecordLockedByAnotherProcess(const std::string& path);

/// Creates one folder level, readable by this user only. Fails, with the system's error text
/// and code, when anything of that name exists already (a symbolic link included) or the
/// parent is missing.
void MakePrivateFolder(const std::string& path);

/// Removes the file at `path` (a symbolic link itself, not its target); true when it is gone.
bool RemoveFile(const std::string& path);

/// Removes the folder at `path` if it is empty; true when it is gone.
bool RemoveEmptyFolder(const std::string& path);

/// Removes the folder at `path` with everything in it, symbolic links as links (never what
/// they lead to); a link at `path` itself is removed as a link. True when it is gone.
bool RemoveFolderTree(const std::string& path);

/// Gives the file at `from` the name `to`, replacing whatever stood there (a link itself, never
/// what it leads to). A failure raises CreateError naming `to`.
void RenameFile(const std::string& from, const std::string& to);

/// Creates the file at `path` as `TFile::Open(path, mode)` does and, from that very moment until
/// `ForgetOnInterrupt`, has an interruption (SIGINT, SIGTERM, SIGHUP) remove it before it ends
/// the program as the signal would have. One file at a time: a second call takes the place of
/// the first. Signals that were ignored when the program started stay ignored, and a program
/// that catches them (`CatchTerminationSignals`) keeps its own way of ending.
TFile CreateRemovedOnInterrupt(const std::string& path, TFile::TMode mode);
void ForgetOnInterrupt();

/// Creates the folder `path` and any of its parents that are missing; nothing when it exists.
/// A failure raises CreateError naming the path and carrying the system's text and code.
void MakeFolders(const std::string& path);

/// What stands directly inside a folder, as `ListFolder` reports it.
struct TFolderEntry {
    enum class TType {
        Folder,   ///< a folder itself, not a link to one
        Other,    ///< a file, a symbolic link (whatever it leads to), a FIFO, ...
        Unknown,  ///< its type could not be read
    };
    std::string name;
    TType type = TType::Unknown;
};

/// The entries directly inside `folder` ("." and ".." aside), in the system's order. A folder
/// that cannot be listed lists nothing; one that fails part-way lists what came before.
std::vector<TFolderEntry> ListFolder(const std::string& folder);

/// One reading of the local clock.
struct TClockReading {
    int year = 0;
    int month = 0;        ///< 1..12
    int day = 0;          ///< 1..31
    int hour = 0;         ///< 0..23
    int minute = 0;       ///< 0..59
    int second = 0;       ///< 0..59
    int millisecond = 0;  ///< 0..999
};

/// The local date and time now, to the millisecond.
TClockReading LocalClockNow();

/// Whether `path` is a folder (not a link to one) that belongs to this user.
bool IsOwnFolder(const std::string& path);

/// Whether a system error code says the disk, or this user's share of it, is full.
bool IsDiskFull(int code);

/// Turns SIGTERM, SIGINT and SIGHUP into a byte on a pipe, so that the program can end in its
/// own good time instead of at once. Returns the pipe's end to watch; `DrainSignalPipe` empties
/// it. The handler does nothing but write that byte and note which signal came, for the work
/// that runs before anything watches the pipe (see `StopIfTerminationCaught`).
int CatchTerminationSignals();
void DrainSignalPipe(int descriptor);

/// The termination signal caught since `CatchTerminationSignals`, the latest one; 0 if none.
int CaughtTerminationSignal();

/// Raises InterruptedError once a termination signal has been caught: long work calls it
/// between its steps, so that Ctrl+C or a log-out stops it within a step.
void StopIfTerminationCaught();

/// Ends the program as `signalNumber` ends it when nothing catches it, for a program that
/// caught the signal and has cleaned up; the exit status 128 + `signalNumber` should the
/// signal not end it.
[[noreturn]] void EndBySignal(int signalNumber);

/// Whether standard error is a terminal, where progress may be drawn.
bool StandardErrorIsTerminal();

/// Full path of the running executable file.
std::string ExecutablePath();

/// The process's working folder, as a full path (without a trailing separator, but for "/").
/// Raises OpenError when it cannot be told (it was removed, or is too deep to name).
std::string CurrentFolder();

/// What a finished program left: its exit status (or 128 + the signal that ended it) and what
/// it wrote to its standard output. Its standard error is this program's.
struct TProgramRun {
    int status = 0;
    std::string output;
};

/// Runs `arguments[0]` (looked up in PATH when it holds no '/') with the rest as its arguments,
/// to its end, without a shell, in a process group of its own. Raises Error when it cannot be
/// started. A termination signal (SIGINT, SIGTERM, SIGHUP) that comes while it runs is passed
/// on to its process group as SIGTERM; once the program has ended, InterruptedError is raised
/// (`CaughtTerminationSignal` tells which signal came). Its environment is this program's, with
/// the `changes` made: "NAME=VALUE" sets NAME, a bare "NAME" takes it away. `onOutput`, when
/// given, is handed each piece of its output as it comes, for a caller that shows its progress.
TProgramRun RunProgram(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& changes = {},
                       const std::function<void(std::string_view)>& onOutput = {});

/// The full path of the program `name` in PATH; none when there is none.
std::optional<std::string> FindProgramInPath(const std::string& name);

/// The system's temporary-files folder ending in the path separator, or empty if it names none.
std::string SystemTempFolder();

/// The value of the environment variable `name`; none when it is not set.
std::optional<std::string> EnvironmentVariable(const std::string& name);

/// Sets the environment variable `name` for this process and the programs it starts. Only
/// while the process has one thread: reading the environment is not safe against a change in
/// another thread. A failure raises Error.
void SetEnvironmentVariable(const std::string& name, const std::string& value);

/// Removes the environment variable `name` from this process and the programs it starts; nothing
/// when it is not set. Only while the process has one thread, as `SetEnvironmentVariable`.
void UnsetEnvironmentVariable(const std::string& name);

/// The home folder that the user database records for the user running this process; none
/// when it records none.
std::optional<std::string> UserHomeFromPasswordDatabase();

/// Whether this process runs as the administrator (root).
bool IsAdministrator();

/// Has the C library speak the user's language and character set (LC_MESSAGES, LC_CTYPE from
/// the environment), so that a system error's text comes as the user reads it; numbers keep
/// the C locale's form.
void UseUsersLocaleForSystemMessages();

}  // namespace kelo::platform
