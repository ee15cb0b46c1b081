// Kelo: plays the game pack carried at the end of its own executable.
#include <QApplication>
#include <QSocketNotifier>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "app/session.h"
#include "app/start_up.h"
#include "common/platform.h"
#include "ui/application.h"
#include "ui/error_box.h"
#include "ui/game_check.h"
#include "ui/licences.h"
#include "ui/main_window.h"
#include "ui/terminal.h"

int main(int argc, char** argv) {
    // The licences of what a bound player carries, for whoever received it without the tool
    // that prints them; no window, no run folder.
    if (argc == 2 && std::string_view(argv[1]) == "--licences") {
        std::cout << kelo::ui::CarriedLicences().toStdString();
        return 0;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "Kelo " KELO_VERSION "\n";
        return 0;
    }
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << "Usage: " << argv[0]
                  << " [--verbose | --help | --version | --licences]\n"
                     "Plays the Flash games packed into this program: double-click a game, or "
                     "choose it with\nthe arrow keys and press Enter; F11 shows the game alone "
                     "on the whole screen.\n"
                     "  --verbose   print the web engine's reports too (as KELO_DEBUG=1 does)\n"
                     "  --help      print this and end\n"
                     "  --version   print the player's version and end\n"
                     "  --licences  print the licences of Kelo and of what it carries, and end\n";
        return 0;
    }
    if (!kelo::ui::WantsVerboseTerminal(argc, argv)) {
        kelo::ui::QuietTerminal();
    }
    if (!kelo::HasGraphicalDisplay(argc, argv)) {
        std::cerr << kelo::kNoDisplayMessage << '\n';
        return 1;
    }
    // Before the application starts its threads, which read the environment.
    const std::optional<std::string> noHome = kelo::SettleHomeFolder();
    if (noHome) {
        std::cerr << *noHome << '\n';
    }
    const bool checkingGames =
        argc >= 2 && std::string_view(argv[1]) == kelo::ui::kCheckGamesOption;
    const kelo::TStartupSource source = kelo::TStartupSource::ThisProgram();
    kelo::TRunState run = kelo::FixRunFolder(source);
    if (!checkingGames && !kelo::platform::EnvironmentVariable("XDG_RUNTIME_DIR")) {
        kelo::KeepRuntimeFilesInRunFolder(run);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(kelo::ui::kApplicationTitle);

    // kelo-pack verify --play: the games of a pack tried in this player, without its window.
    if (checkingGames && argc >= 5 && argc <= 7) {
        kelo::ui::TGameCheckOptions check;
        check.source = argv[2];
        check.offset = std::stoull(argv[3]);
        check.seconds = std::stoi(argv[4]);
        check.shotsFolder = argc >= 6 ? QString::fromLocal8Bit(argv[5]) : QString();
        if (argc == 7 && std::string_view(argv[6]) == "ppm") {
            check.shotsFormat = QStringLiteral("ppm");
        }
        return kelo::ui::RunGameCheck(check);
    }

    // Log-out, Ctrl+C and a closed terminal end the player as its close button does, so that
    // the run folder is cleaned up; the signal itself only writes a byte for the event loop and
    // notes itself for the unpacking, which runs before the loop and stops at its next step.
    const int signalPipe = kelo::platform::CatchTerminationSignals();
    QSocketNotifier signalNotifier(signalPipe, QSocketNotifier::Read);

    kelo::ui::TWindowSettings settings;
    if (!noHome) {
        settings.player.saveFolder = kelo::ui::TFlashHost::UserSaveFolder();
        settings.placementFile = kelo::ui::TWindowPlacement::UserFile();
    }
    kelo::ui::TfrmMain frmMain(source, std::move(run), settings);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        kelo::platform::DrainSignalPipe(signalPipe);
        // Every window: the main one cleans up as it closes, and a message box on screen lets
        // go of its own event loop.
        QApplication::closeAllWindows();
        QCoreApplication::quit();
    });
    if (frmMain.Interrupted()) {
        // Dying of the signal itself, rather than exiting 128 + its number, lets a shell
        // or script that started the player see that it was stopped and stop in turn.
        kelo::platform::EndBySignal(kelo::platform::CaughtTerminationSignal());
    }
    if (frmMain.TerminationRequested()) {
        // Nothing to play: say so, then end as a failed start.
        kelo::ui::ShowErrorBox(nullptr, frmMain.StartFailure());
        return 1;
    }
    frmMain.show();
    application.exec();
    return 0;
}
