// From process start to the window on the screen, for timing by bench/startup_window.sh:
//   kelo-bench-window launch [--click MS | --frame] [--idle MS] PROGRAM [ARG...]
//       starts PROGRAM and prints "mapped=MS" when its window appears on the X screen (no
//       window manager: mapping is the first expose), then closes the window as a user would
//       and waits for the program to end. An ARG "@start" is replaced by the start time.
//       --idle MS: MS after the mapping, before anything is played, also prints the peak
//       resident memory of the program's own process, the peaks of it and all the processes it
//       started summed, and their proportional memory ("hwm=KIB hwm_all=KIB pss=KIB").
//       --click MS: MS after the mapping, double-clicks the list's first game and prints
//       "frame=MS" from the double-click to the probe movie's first frame on the screen (its
//       blue fills the middle of the window); --frame: the same from the process start, for a
//       player that plays its one game by itself.
//   kelo-bench-window steps START EXE IMAGE_SIZE EMPTY_EXE
//       the player's start-up, step by step with a steady clock, in the player's order: the
//       window (built on the bound EMPTY_EXE, a pack without games), then run folder and payload
//       copy, unpacking, catalogue and list filling for the bound EXE, then show until the first
//       expose, the window's paint for it, then until the player's web engine has been started,
//       and from there until its page has loaded and its runtime is ready. Prints each
//       step's milliseconds; START is the launch time "@start" gave.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/start_up.h"
#include "bound/payload.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "common/run_folder.h"
#include "pack/file_pack.h"
#include "ui/flash_host.h"
#include "ui/game_list.h"
#include "ui/main_window.h"

// Last: Xlib's macros (None, Bool, Status...) would break the Qt headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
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

/// The probe movie's fill (tests/movies/Probe.hx), as the screen shows it.
constexpr unsigned long kProbeBlue = 0x3366CC;
/// Where the list's first game is, from the window's top left: below the tab row, inside the
/// first item's picture.
constexpr int kFirstGameX = 60;
constexpr int kFirstGameY = 70;

/// The X test extension's fake input, found at run time: the machine has its library but not
/// necessarily its headers.
struct TFakeInput {
    using TMotion = int (*)(Display*, int, int, int, unsigned long);
    using TButton = int (*)(Display*, unsigned int, Bool, unsigned long);
    TMotion motion = nullptr;
    TButton button = nullptr;

    TFakeInput() {
        void* library = dlopen("libXtst.so.6", RTLD_NOW);
        if (library != nullptr) {
            motion = reinterpret_cast<TMotion>(dlsym(library, "XTestFakeMotionEvent"));
            button = reinterpret_cast<TButton>(dlsym(library, "XTestFakeButtonEvent"));
        }
    }
    bool Usable() const { return motion != nullptr && button != nullptr; }

    void DoubleClick(Display* display, int x, int y) const {
        motion(display, -1, x, y, CurrentTime);
        for (int i = 0; i < 2; ++i) {
            button(display, 1, True, CurrentTime);
            button(display, 1, False, CurrentTime);
        }
        XFlush(display);
    }
};

/// The window's top left and size on the screen.
struct TPlace {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

TPlace PlaceOf(Display* display, Window window) {
    XWindowAttributes attributes{};
    XGetWindowAttributes(display, window, &attributes);
    TPlace place;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &place.x, &place.y,
                          &child);
    place.width = attributes.width;
    place.height = attributes.height;
    return place;
}

/// The colour of the screen's pixel at `x`, `y` (0xRRGGBB).
unsigned long ScreenPixel(Display* display, int x, int y) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

/// The process `root` and every process it started, by their parents in /proc.
std::vector<long> ProcessTree(long root) {
    std::map<long, std::vector<long>> children;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isProcess = false;
        const long pid = name.toLong(&isProcess);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
        if (!isProcess || !stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state parent ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1) {
            children[rest[1].toLong()].push_back(pid);
        }
    }
    std::vector<long> tree{root};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        for (const long child : children[tree[i]]) {
            tree.push_back(child);
        }
    }
    return tree;
}

/// The first "FIELD N kB" value of a /proc file, or 0.
long ProcField(long pid, const char* file, const QByteArray& field) {
    QFile text(QStringLiteral("/proc/%1/%2").arg(pid).arg(file));
    if (!text.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (QByteArray line = text.readLine(); !line.isEmpty(); line = text.readLine()) {
        if (line.startsWith(field)) {
            return line.mid(field.size()).trimmed().split(' ').front().toLong();
        }
    }
    return 0;
}

/// Runs `done` every millisecond until it is true or `deadline` passes; false if it passed.
template <typename Done>
bool PollUntil(std::int64_t deadline, Done done) {
    while (!done()) {
        if (NowNs() > deadline) {
            return false;
        }
        usleep(1000);
    }
    return true;
}

int Launch(int argc, char** argv) {
    enum class TFrame { NotWatched, AfterClick, FromStart } frame = TFrame::NotWatched;
    int clickAfterMs = 0;
    int idleMs = -1;
    while (argc > 1 && argv[0][0] == '-') {
        const std::string option = argv[0];
        if (option == "--click") {
            frame = TFrame::AfterClick;
            clickAfterMs = std::stoi(argv[1]);
        } else if (option == "--idle") {
            idleMs = std::stoi(argv[1]);
        } else if (option == "--frame") {
            frame = TFrame::FromStart;
            --argc;
            ++argv;
            continue;
        } else {
            std::cerr << "kelo-bench-window: unknown option " << option << "\n";
            return 2;
        }
        argc -= 2;
        argv += 2;
    }
    const TFakeInput input;
    if (frame == TFrame::AfterClick && !input.Usable()) {
        std::cerr << "kelo-bench-window: no X test extension library (libXtst.so.6)\n";
        return 1;
    }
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
    const auto waitFromMapping = [&](int milliseconds) {
        const std::int64_t until = mapped + std::int64_t{milliseconds} * 1000000;
        if (NowNs() < until) {
            usleep(static_cast<useconds_t>((until - NowNs()) / 1000));
        }
    };
    int status = 0;
    if (idleMs >= 0) {
        waitFromMapping(idleMs);
        long pss = 0;
        long hwmAll = 0;
        for (const long pid : ProcessTree(child)) {
            pss += ProcField(pid, "smaps_rollup", "Pss:");
            hwmAll += ProcField(pid, "status", "VmHWM:");
        }
        std::printf("hwm=%ld hwm_all=%ld pss=%ld\n", ProcField(child, "status", "VmHWM:"), hwmAll,
                    pss);
        std::fflush(stdout);
    }
    if (frame != TFrame::NotWatched) {
        const TPlace place = PlaceOf(display, window);
        std::int64_t from = start;
        if (frame == TFrame::AfterClick) {
            waitFromMapping(clickAfterMs);
            from = NowNs();
            input.DoubleClick(display, place.x + kFirstGameX, place.y + kFirstGameY);
        }
        const int middleX = place.x + place.width / 2;
        const int middleY = place.y + place.height / 2;
        if (PollUntil(from + kWaitSeconds * 1000000000LL,
                      [&] { return ScreenPixel(display, middleX, middleY) == kProbeBlue; })) {
            std::printf("frame=%.1f\n", Ms(from, NowNs()));
        } else {
            std::cerr << "kelo-bench-window: no first frame after " << kWaitSeconds << " s\n";
            status = 1;
        }
        std::fflush(stdout);
    }
    RequestClose(display, window);
    status = std::max(status, Reap(child, kWaitSeconds, args[0]));
    XCloseDisplay(display);
    return status;
}

/// Notes the first expose of a window that is then on the screen, and quits `loop` once that
/// expose has been handled: the window has drawn itself by then.
class TExposeWatch : public QObject {
  public:
    explicit TExposeWatch(QEventLoop& loop) : loop_(loop) {}
    std::int64_t exposed = 0;
    std::int64_t painted = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (exposed == 0 && event->type() == QEvent::Expose && watched->isWindowType() &&
            static_cast<QWindow*>(watched)->isExposed()) {
            exposed = NowNs();
            // Posted before anything the window posts while it handles the expose (the
            // application's filters come first), so it runs right after the paint.
            QMetaObject::invokeMethod(
                &loop_,
                [this] {
                    painted = NowNs();
                    loop_.quit();
                },
                Qt::QueuedConnection);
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
    QApplication::setApplicationName(kelo::ui::ApplicationTitle());
    // The launcher closes the window as soon as it is on the screen; the runtime's start is
    // still watched after that.
    QApplication::setQuitOnLastWindowClosed(false);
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
    auto* list = window.findChild<kelo::ui::TGameList*>("lsvGameList");
    std::vector<kelo::TGameInfo> games;
    for (const kelo::TCatalogueElement& element : kelo::ReadCatalogueElements(catalogueList)) {
        if (element.game) {
            games.push_back(*element.game);
            list->AppendGame(games.back(), games.size() - 1, run.runFolder);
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
    // The window draws itself while it handles the expose, then starts the player's web engine.
    auto* host = window.findChild<kelo::ui::TFlashHost*>("flash");
    while (!host->IsStarted()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const std::int64_t atHostStarted = NowNs();
    // Then the runtime starts in the background: the player's page loads, then the runtime
    // compiles its WebAssembly and plays its warm-up movie.
    std::int64_t atPageLoaded = 0;
    std::int64_t atRuntimeReady = 0;
    {
        QEventLoop runtimeLoop;
        QObject::connect(host->Page(), &QWebEnginePage::loadFinished,
                         [&] { atPageLoaded = atPageLoaded != 0 ? atPageLoaded : NowNs(); });
        QObject::connect(host, &kelo::ui::TFlashHost::RuntimeReady, &runtimeLoop, [&] {
            atRuntimeReady = NowNs();
            runtimeLoop.quit();
        });
        QTimer::singleShot(kWaitSeconds * 1000, &runtimeLoop, &QEventLoop::quit);
        if (!host->IsRuntimeReady()) {
            runtimeLoop.exec();
        }
    }

    std::printf(
        "games=%d start_to_main=%.1f application=%.1f window=%.1f payload=%.1f unpack=%.1f "
        "catalogue=%.1f fill=%.1f show=%.1f exposed=%.1f paint=%.1f host_start=%.1f "
        "page_loaded=%.1f "
        "runtime_ready=%.1f payload_cpu=%.1f unpack_cpu=%.1f catalogue_cpu=%.1f fill_cpu=%.1f\n",
        static_cast<int>(games.size()), Ms(start, atMain), Ms(atMain, atApplication),
        Ms(atApplication, atWindow), Ms(atWindow, atPayload), Ms(atPayload, atUnpack),
        Ms(atUnpack, atCatalogue), Ms(atCatalogue, atFilled), Ms(atFilled, watch.exposed),
        Ms(start, watch.exposed), Ms(watch.exposed, watch.painted),
        Ms(watch.painted, atHostStarted), Ms(atHostStarted, atPageLoaded),
        Ms(atHostStarted, atRuntimeReady), Ms(cpuAtWindow, cpuAtPayload),
        Ms(cpuAtPayload, cpuAtUnpack), Ms(cpuAtUnpack, cpuAtCatalogue),
        Ms(cpuAtCatalogue, cpuAtFilled));
    std::fflush(stdout);
    // Until the launcher closes the window, unless it did so already.
    while (window.isVisible()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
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
    std::cerr << "usage: kelo-bench-window launch [--click MS | --frame] [--idle MS] PROGRAM "
                 "[ARG...]\n"
                 "       kelo-bench-window steps START EXE IMAGE_SIZE EMPTY_EXE\n";
    return 2;
}
