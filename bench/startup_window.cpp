// From process start to the window on the screen, for timing by bench/startup_window.sh:
//   kelo-bench-window launch PROGRAM [ARG...]
//       starts PROGRAM and prints "mapped=MS" when its window appears on the X screen (no
//       window manager: mapping is the first expose), then closes the window as a user would
//       and waits for the program to end. An ARG "@start" is replaced by the start time.
//   kelo-bench-window steps START EXE IMAGE_SIZE EMPTY_EXE
//       the player's start-up, step by step with a steady clock, in the player's order: the
//       window (built on the bound EMPTY_EXE, a pack without games), then run folder and payload
//       copy, unpacking, catalogue and list filling for the bound EXE, then show until the first
//       expose. Prints each step's milliseconds; START is the launch time "@start" gave.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QListWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "app/run_folder.h"
#include "app/start_up.h"
#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "pack/file_pack.h"
#include "ui/game_list.h"
#include "ui/main_window.h"

// Last: Xlib's macros (None, Bool, Status...) would break the Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#undef Expose

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitSeconds = 60;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

/// This thread's processor time: what a step costs whatever else the machine is doing.
std::int64_t CpuNs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double Ms(std::int64_t from, std::int64_t to) {
    return static_cast<double>(to - from) / 1e6;
}

/// The _NET_WM_PID of `window`, or 0.
long WindowPid(Display* display, Window window) {
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    long pid = 0;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data != nullptr) {
        if (count == 1 && format == 32) {
            pid = *reinterpret_cast<long*>(data);
        }
        XFree(data);
    }
    return pid;
}

/// Asks `window` to close, as a window manager's close button does.
void RequestClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

/// Waits up to `seconds` for `child` to end; kills its process group after that.
int Reap(pid_t child, int seconds, const char* program) {
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        usleep(10000);
    }
    std::cerr << "kelo-bench-window: " << program << " did not end; killing it\n";
    kill(-child, SIGKILL);
    waitpid(child, &status, 0);
    return 1;
}

int Launch(int argc, char** argv) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "kelo-bench-window: no X display\n";
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    // Every top-level window's creation and mapping is reported to us from now on.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const std::int64_t start = NowNs();
    const std::string startText = std::to_string(start);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        args.push_back(std::string(argv[i]) == "@start" ? const_cast<char*>(startText.c_str())
                                                        : argv[i]);
    }
    args.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0);
        execv(args[0], args.data());
        std::perror(args[0]);
        _exit(127);
    }

    std::int64_t mapped = 0;
    Window window = 0;
    const std::int64_t giveUp = start + kWaitSeconds * 1000000000LL;
    while (mapped == 0) {
        if (XPending(display) == 0) {
            // Nothing from the server yet: wait a little for it, and see that the program runs.
            pollfd connection{ConnectionNumber(display), POLLIN, 0};
            poll(&connection, 1, 5);
            int status = 0;
            if (waitpid(child, &status, WNOHANG) == child) {
                std::cerr << "kelo-bench-window: the program ended without showing a window\n";
                XCloseDisplay(display);
                return 1;
            }
            if (NowNs() > giveUp) {
                std::cerr << "kelo-bench-window: no window after " << kWaitSeconds << " s\n";
                Reap(child, 0, args[0]);
                XCloseDisplay(display);
                return 1;
            }
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect &&
            WindowPid(display, event.xmap.window) == child) {
            mapped = NowNs();
            window = event.xmap.window;
        }
    }
    std::fflush(stdout);
    std::printf("mapped=%.1f\n", Ms(start, mapped));
    std::fflush(stdout);
    RequestClose(display, window);
    const int status = Reap(child, kWaitSeconds, args[0]);
    XCloseDisplay(display);
    return status;
}

/// Quits `loop` at the first expose of a window that is then on the screen.
class TExposeWatch : public QObject {
  public:
    explicit TExposeWatch(QEventLoop& loop) : loop_(loop) {}
    std::int64_t exposed = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (exposed == 0 && event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            exposed = NowNs();
            loop_.quit();
        }
        return false;
    }

  private:
    QEventLoop& loop_;
};

int Steps(int argc, char** argv) {
    const std::int64_t start = std::stoll(argv[2]);
    const std::int64_t atMain = NowNs();
    QApplication application(argc, argv);
    QApplication::setApplicationName(kelo::ui::kApplicationTitle);
    const std::int64_t atApplication = NowNs();

    const std::uint64_t imageSize = std::stoull(argv[4]);
    kelo::ui::TfrmMain window(kelo::TStartupSource{argv[5], imageSize, kelo::MakeRunFolderName});
    const std::int64_t atWindow = NowNs();
    const std::int64_t cpuAtWindow = CpuNs();

    const kelo::TStartupSource source{argv[3], imageSize, kelo::MakeRunFolderName};
    kelo::TRunState run = kelo::FixRunFolder(source);
    kelo::CreateRunFolderFor(run);
    const std::string packPath = run.runFolder + kelo::kPackFileName;
    kelo::CopyPayload(source.executablePath, source.imageSize, packPath);
    const std::int64_t atPayload = NowNs();
    const std::int64_t cpuAtPayload = CpuNs();
    kelo::TFilePack().ExtractAll(packPath, run.runFolder);
    const std::int64_t atUnpack = NowNs();
    const std::int64_t cpuAtUnpack = CpuNs();
    const std::vector<std::string> catalogueList = kelo::ReadCatalogue(run.runFolder);
    const std::int64_t atCatalogue = NowNs();
    const std::int64_t cpuAtCatalogue = CpuNs();

    // The window's own list, filled as its FillGameList does.
    auto* list = window.findChild<QListWidget*>("lsvGameList");
    std::vector<kelo::TGameInfo> games;
    for (const kelo::TCatalogueElement& element : kelo::ReadCatalogueElements(catalogueList)) {
        if (element.game) {
            games.push_back(*element.game);
            kelo::ui::AppendGame(*list, games.back(), games.size() - 1, run.runFolder);
        }
    }
    const std::int64_t atFilled = NowNs();
    const std::int64_t cpuAtFilled = CpuNs();

    QEventLoop loop;
    TExposeWatch watch(loop);
    application.installEventFilter(&watch);
    window.show();
    loop.exec();
    application.removeEventFilter(&watch);

    std::printf(
        "games=%d start_to_main=%.1f application=%.1f window=%.1f payload=%.1f unpack=%.1f "
        "catalogue=%.1f fill=%.1f show=%.1f exposed=%.1f payload_cpu=%.1f unpack_cpu=%.1f "
        "catalogue_cpu=%.1f fill_cpu=%.1f\n",
        static_cast<int>(games.size()), Ms(start, atMain), Ms(atMain, atApplication),
        Ms(atApplication, atWindow), Ms(atWindow, atPayload), Ms(atPayload, atUnpack),
        Ms(atUnpack, atCatalogue), Ms(atCatalogue, atFilled), Ms(atFilled, watch.exposed),
        Ms(start, watch.exposed), Ms(cpuAtWindow, cpuAtPayload), Ms(cpuAtPayload, cpuAtUnpack),
        Ms(cpuAtUnpack, cpuAtCatalogue), Ms(cpuAtCatalogue, cpuAtFilled));
    std::fflush(stdout);
    // Until the launcher closes the window, unless it did so while the expose was handled.
    if (window.isVisible()) {
        application.exec();
    }
    kelo::CleanRunFolder(run.runFolder);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "launch" && argc > 2) {
            return Launch(argc - 2, argv + 2);
        }
        if (command == "steps" && argc == 6) {
            return Steps(argc, argv);
        }
    } catch (const kelo::Error& error) {
        std::cerr << "kelo-bench-window: " << error.what() << '\n';
        return 1;
    }
    std::cerr << "usage: kelo-bench-window launch PROGRAM [ARG...]\n"
                 "       kelo-bench-window steps START EXE IMAGE_SIZE EMPTY_EXE\n";
    return 2;
}
