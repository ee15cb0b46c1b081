// The platform layer for POSIX systems: the process itself, its signals, its environment and the
// clock. Files and folders are in platform_posix.cpp.
#include "common/platform.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/platform_posix.h"

extern char** environ;

namespace kelo::platform {
namespace {

using posix::Fail;

// The pipe that termination signals write to, read by the program's event loop.
int signalPipe[2] = {-1, -1};

// The file an interruption removes; read by the signal handler, so only through this pointer.
std::atomic<const char*> gRemoveOnInterrupt{nullptr};
std::string gRemoveOnInterruptPath;
static_assert(std::atomic<const char*>::is_always_lock_free);
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterruption(int number) {
    // Only what is safe in a signal handler: unlink, then the signal's own action.
    if (const char* path = gRemoveOnInterrupt.load()) {
        ::unlink(path);
    }
    ::signal(number, SIG_DFL);
    ::raise(number);  // delivered as the handler returns
}

void InstallInterruptionHandlers() {
    static bool installed = false;
    // A program that catches termination signals itself ends in order on its own: its handler
    // stays, and its files are removed as it unwinds.
    if (installed || signalPipe[0] >= 0) {
        return;
    }
    installed = true;
    for (const int number : kInterruptions) {
        struct sigaction previous {};
        if (::sigaction(number, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = OnInterruption;
        sigemptyset(&action.sa_mask);
        for (const int other : kInterruptions) {
            sigaddset(&action.sa_mask, other);
        }
        ::sigaction(number, &action, nullptr);
    }
}

// The last termination signal caught, for the work that runs before the event loop reads the
// pipe; set on whichever thread the signal lands, read on the window's.
std::atomic<int> gCaughtSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void WriteSignalByte(int number) {
    const int saved = errno;
    gCaughtSignal.store(number);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

TFile CreateRemovedOnInterrupt(const std::string& path, TFile::TMode mode) {
    InstallInterruptionHandlers();
    gRemoveOnInterrupt.store(nullptr);
    gRemoveOnInterruptPath = path;
    // Held back while the file comes into being, so none can leave it behind.
    sigset_t interruptions;
    sigset_t previous;
    sigemptyset(&interruptions);
    for (const int number : kInterruptions) {
        sigaddset(&interruptions, number);
    }
    ::sigprocmask(SIG_BLOCK, &interruptions, &previous);
    struct TRelease {
        const sigset_t& mask;
        ~TRelease() { ::sigprocmask(SIG_SETMASK, &mask, nullptr); }
    } release{previous};
    TFile file = TFile::Open(path, mode);
    gRemoveOnInterrupt.store(gRemoveOnInterruptPath.c_str());
    return file;
}

void ForgetOnInterrupt() {
    gRemoveOnInterrupt.store(nullptr);
}

int CatchTerminationSignals() {
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        Fail<Error>("Cannot watch for signals", "pipe");
    }
    struct sigaction action {};
    action.sa_handler = WriteSignalByte;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
    return signalPipe[0];
}

void DrainSignalPipe(int descriptor) {
    char bytes[64];
    while (::read(descriptor, bytes, sizeof bytes) > 0) {
    }
}

int CaughtTerminationSignal() {
    return gCaughtSignal.load();
}

void StopIfTerminationCaught() {
    if (const int number = gCaughtSignal.load()) {
        throw InterruptedError("Stopped by signal " + std::to_string(number) + " (" +
                               ::strsignal(number) + ")");
    }
}

void EndBySignal(int signalNumber) {
    ::signal(signalNumber, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);  // a signal whose default action is not to end the program
}

bool StandardErrorIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            Fail<OpenError>("Cannot find the running executable", "/proc/self/exe");
        }
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string CurrentFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            return std::string(buffer.data());
        }
        if (errno != ERANGE || buffer.size() > (1u << 20)) {
            Fail<OpenError>("Cannot tell the working folder", ".");
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string SystemTempFolder() {
    const char* fromEnvironment = std::getenv("TMPDIR");
    std::string folder =
        (fromEnvironment != nullptr && *fromEnvironment != '\0') ? fromEnvironment : "/tmp";
    if (folder.back() != kPathSeparator) {
        folder += kPathSeparator;
    }
    return folder;
}

std::optional<std::string> EnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

void SetEnvironmentVariable(const std::string& name, const std::string& value) {
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) {
        Fail<Error>("Cannot set the environment variable", name);
    }
}

void UnsetEnvironmentVariable(const std::string& name) {
    if (::unsetenv(name.c_str()) != 0) {
        Fail<Error>("Cannot unset the environment variable", name);
    }
}

std::optional<std::string> UserHomeFromPasswordDatabase() {
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int code = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (code == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (code != 0 || found == nullptr || found->pw_dir == nullptr || *found->pw_dir == '\0') {
            return std::nullopt;
        }
        return std::string(found->pw_dir);
    }
}

bool IsAdministrator() {
    return ::geteuid() == 0;
}

void UseUsersLocaleForSystemMessages() {
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
}

TClockReading LocalClockNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000)};
}

namespace {

// The pipe a termination signal writes to while RunProgram waits for its program.
std::atomic<int> gProgramWaitPipe{-1};

extern "C" void NoteSignalForProgramWait(int number) {
    const int saved = errno;
    gCaughtSignal.store(number);
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gProgramWaitPipe.load(), &byte, 1);
    errno = saved;
}

/// Termination signals noted on a pipe for as long as it lives; the handlers before come back
/// after. Signals ignored when it began stay ignored.
class TSignalsNotedWhileWaiting {
  public:
    TSignalsNotedWhileWaiting() {
        if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
            Fail<Error>("Cannot watch for signals", "pipe");
        }
        gProgramWaitPipe.store(pipe_[1]);
        struct sigaction action {};
        action.sa_handler = NoteSignalForProgramWait;
        ::sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kInterruptions); ++i) {
            ::sigaction(kInterruptions[i], nullptr, &previous_[i]);
            if (previous_[i].sa_handler != SIG_IGN) {
                ::sigaction(kInterruptions[i], &action, nullptr);
            }
        }
    }
    ~TSignalsNotedWhileWaiting() {
        for (std::size_t i = 0; i < std::size(kInterruptions); ++i) {
            ::sigaction(kInterruptions[i], &previous_[i], nullptr);
        }
        gProgramWaitPipe.store(-1);
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    TSignalsNotedWhileWaiting(const TSignalsNotedWhileWaiting&) = delete;
    TSignalsNotedWhileWaiting& operator=(const TSignalsNotedWhileWaiting&) = delete;

    int Descriptor() const { return pipe_[0]; }
    /// The signal noted since this began; 0 for none.
    int Noted() {
        char bytes[16];
        bool any = false;
        while (::read(pipe_[0], bytes, sizeof bytes) > 0) {
            any = true;
        }
        return any ? gCaughtSignal.load() : 0;
    }

  private:
    int pipe_[2] = {-1, -1};
    struct sigaction previous_[std::size(kInterruptions)]{};
};

}  // namespace

TProgramRun RunProgram(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& changes,
                       const std::function<void(std::string_view)>& onOutput) {
    if (arguments.empty()) {
        throw Error("No program to run");
    }
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view name = nameOf(*entry);
        if (std::none_of(changes.begin(), changes.end(),
                         [&](const std::string& change) { return nameOf(change) == name; })) {
            environment.emplace_back(*entry);
        }
    }
    for (const std::string& change : changes) {
        if (change.find('=') != std::string::npos) {
            environment.push_back(change);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // Ctrl+C, a log-out or a TERM for this program while it waits is passed on to the program
    // and everything it started (a virtual screen and the program under it), as a TERM to a
    // process group of their own; they end in their own way, cleaning up, and this program
    // then stops with InterruptedError, so that its caller cleans up in turn.
    TSignalsNotedWhileWaiting signals;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0) {
        Fail<Error>("Cannot run", arguments.front());
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    const int failed =
        ::posix_spawnp(&child, argv.front(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (failed != 0) {
        ::close(output[0]);
        throw Error("Cannot run '" + arguments.front() + "': " + SystemErrorText(failed), failed);
    }
    TProgramRun run;
    int passedOn = 0;
    char buffer[4096];
    for (;;) {
        pollfd watched[2] = {{output[0], POLLIN, 0}, {signals.Descriptor(), POLLIN, 0}};
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (watched[1].revents != 0 && passedOn == 0) {
            if ((passedOn = signals.Noted()) != 0) {
                ::kill(-child, SIGTERM);
            }
        }
        if (watched[0].revents == 0) {
            continue;
        }
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got > 0) {
            run.output.append(buffer, static_cast<std::size_t>(got));
            if (onOutput) {
                onOutput({buffer, static_cast<std::size_t>(got)});
            }
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(output[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (passedOn != 0 || signals.Noted() != 0) {
        StopIfTerminationCaught();
    }
    return run;
}

std::optional<std::string> FindProgramInPath(const std::string& name) {
    const std::optional<std::string> path = EnvironmentVariable("PATH");
    if (!path) {
        return std::nullopt;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path->find(':', start);
        const std::string folder = path->substr(start, end - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        if (end == std::string::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
}

}  // namespace kelo::platform
