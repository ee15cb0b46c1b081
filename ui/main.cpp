// Kelo: plays the game pack carried at the end of its own executable, or the pack or Flash movie
// it is given.
#include <QApplication>
#include <QLocale>
#include <QSocketNotifier>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/start_up.h"
#include "check/check_protocol.h"
#include "common/desktop_session.h"
#include "common/error.h"
#include "common/messages.h"
#include "common/platform.h"
#include "common/run_folder.h"
#include "ui/application.h"
#include "ui/error_box.h"
#include "ui/game_check.h"
#include "ui/licences.h"
#include "ui/main_window.h"
#include "ui/software_gl.h"
#include "ui/terminal.h"
#include "ui/web_engine_processes.h"

int main(int argc, char** argv) {
    kelo::platform::UseUsersLocaleForSystemMessages();
    const bool verbose = kelo::ui::WantsVerboseTerminal(argc, argv);
    const kelo::TPlayerCommandLine command =
        kelo::ParsePlayerCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    using TAction = kelo::TPlayerCommandLine::TAction;
    switch (command.action) {
        case TAction::Licences:
            // The licences of what a bound player carries, for whoever received it without the
            // tool that prints them; no window, no run folder.
            std::cout << kelo::ui::CarriedLicences().toStdString();
            return 0;
        case TAction::Version:
            std::cout << "Kelo " KELO_VERSION "\n";
            return 0;
        case TAction::Help:
            std::cout << kelo::PlayerUsage(argv[0]);
            return 0;
        case TAction::Misuse:
            std::cerr << "kelo: " << command.misuse << "\n" << kelo::PlayerUsage(argv[0]);
            return 2;
        case TAction::Play:
        case TAction::CheckGames:
            break;
    }
    // kelo-pack verify --play: the games of a pack tried in this player, without its window.
    // Its arguments are checked before anything starts.
    std::optional<kelo::TCheckOptions> check;
    if (command.action == TAction::CheckGames) {
        try {
            check = kelo::ParseCheckGamesArguments(command.checkArguments);
        } catch (const kelo::Error& error) {
            std::cerr << "kelo: " << error.what() << "\n" << kelo::CheckGamesUsage(argv[0]);
            return 2;
        }
    }
    if (!verbose) {
        kelo::ui::QuietTerminal();
    }
    kelo::ui::KeepSoundServiceInProcess();
    if (!kelo::HasGraphicalDisplay(argc, argv)) {
        std::cerr << kelo::NoDisplayMessage() << '\n';
        return 1;
    }
    // The application object sees only its own options: the file to play is never taken for
    // one of them, whatever its name.
    std::vector<std::string> qtArguments{argv[0]};
    qtArguments.insert(qtArguments.end(), command.qtArguments.begin(), command.qtArguments.end());
    std::vector<char*> qtArgv;
    for (std::string& argument : qtArguments) {
        qtArgv.push_back(argument.data());
    }
    qtArgv.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArguments.size());
    // Before the application starts its threads, which read the environment.
    const std::optional<std::string> noHome = kelo::SettleHomeFolder();
    kelo::DropRelativeUserFolders();
    if (noHome) {
        std::cerr << *noHome << '\n';
    }
    // The run folder's path is fixed before the application starts, so that runtime files
    // without a home of their own can go inside it.
    const kelo::TStartupSource source = check ? kelo::ui::CheckedPack(*check)
                                        : command.file
                                            ? kelo::TStartupSource::OpenedFile(*command.file)
                                            : kelo::TStartupSource::ThisProgram();
    kelo::TRunState run = kelo::FixRunFolder(source);
    if (!kelo::platform::EnvironmentVariable("XDG_RUNTIME_DIR")) {
        kelo::KeepRuntimeFilesInRunFolder(run);
    }
    QApplication application(qtArgc, qtArgv.data());
    // The web engine takes its language from Qt's: the runtime's own menu and panels then speak
    // the language Kelo's texts do.
    const bool chinese = kelo::UserLanguage() == kelo::TLanguage::Chinese;
    QLocale::setDefault(chinese ? QLocale(QLocale::Chinese, QLocale::China)
                                : QLocale(QLocale::English, QLocale::UnitedStates));
    QApplication::setApplicationName(kelo::ui::ApplicationTitle());
    // Before the first web view starts the web engine: what OpenGL draws with decides whether
    // movies may have WebGL on the processor.
    kelo::ui::AllowWebGlOnSoftwareGl();

    // As root, the web engine would end the program as it starts, without a word: say why
    // instead, and leave nothing behind.
    if (const std::optional<std::string> refusal = kelo::RootRefusal()) {
        if (check) {
            std::cout << kelo::FormatCheckLine(kelo::TCheckStartLine{*refusal}) << std::endl;
        } else {
            kelo::ui::ShowErrorBox(nullptr, QString::fromStdString(*refusal));
        }
        if (run.runLock) {
            kelo::CleanRunFolder(run.runFolder);
        }
        return check ? 0 : 1;
    }

    if (check) {
        return kelo::ui::RunGameCheck(*check, std::move(run));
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
    // A file named on the command line (or opened from the desktop) is played instead of the
    // player's own pack, through the same start-up.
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
