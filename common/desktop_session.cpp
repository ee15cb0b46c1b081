/*
 * Settles what the process environment must offer before the player starts: a display, a home
 * folder, usable user folders, and an engine that will run for this user. Two functions may change
 * the environment, and the others only read it. Messages are returned to the caller, and nothing
 * here prints or ends the program.
 */
#include "common/desktop_session.h"

#include <sstream>
#include <string_view>

#include "common/messages.h"
#include "common/platform.h"

namespace kelo {
namespace {

// A variable that is present but empty counts as unset, so `DISPLAY=` names no display.
bool IsSet(const char* name) {
    const auto value = platform::EnvironmentVariable(name);
    return value.has_value() && !value->empty();
}

}  // namespace

std::string NoDisplayMessage() {
    return Tr(
        "kelo: a graphical display is needed: start the player from a desktop session (neither "
        "DISPLAY nor WAYLAND_DISPLAY is set)");
}

bool HasGraphicalDisplay(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        // The value after the argument is not looked at.
        if (std::string_view(argv[i]) == "-platform") {
            return true;
        }
    }
    return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

std::optional<std::string> SettleHomeFolder() {
    if (IsSet("HOME")) {
        return std::nullopt;
    }
    // Without HOME, Qt takes the root folder for the home, and saves would go to
    // /.local/share.
    if (const auto home = platform::UserHomeFromPasswordDatabase()) {
        platform::SetEnvironmentVariable("HOME", *home);
        return std::nullopt;
    }
    return Tr(
        "kelo: no home folder is known (HOME is not set and the user database names none): "
        "games' saves are off for this run");
}

void DropRelativeUserFolders() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
        const auto value = platform::EnvironmentVariable(name);
        // An empty value does not start with a slash either, so it is unset too.
        if (value && !value->starts_with('/')) {
            platform::UnsetEnvironmentVariable(name);
        }
    }
}

bool WebEngineRefusesToStart(bool isRoot, const std::optional<std::string>& disableSandbox,
                             const std::optional<std::string>& engineFlags) {
    // Presence alone decides here: an optional holding "" or "0" still ends the test with false.
    if (!isRoot || disableSandbox) {
        return false;
    }
    if (!engineFlags) {
        return true;
    }
    std::istringstream flags(*engineFlags);
    // Flags are compared as whole words split at white space: "--disable-gpu --no-sandbox" gives
    // false, while "--no-sandbox-x" is no match.
    for (std::string flag; flags >> flag;) {
        if (flag == "--no-sandbox") {
            return false;
        }
    }
    return true;
}

std::optional<std::string> RootRefusal() {
    // The variables go in as raw optionals, not through IsSet, which would take an empty
    // QTWEBENGINE_DISABLE_SANDBOX for unset.
    if (!WebEngineRefusesToStart(platform::IsAdministrator(),
                                 platform::EnvironmentVariable("QTWEBENGINE_DISABLE_SANDBOX"),
                                 platform::EnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"))) {
        return std::nullopt;
    }
    return Tr(
        "Kelo does not run as root (the administrator): the web engine that plays the games "
        "refuses to, to keep a game's code away from the whole system. Start it as a normal "
        "user. Where it has to run as root (a build server, a container), set "
        "QTWEBENGINE_DISABLE_SANDBOX=1 in its environment, knowing that the games then play "
        "without the engine's sandbox.");
}

}  // namespace kelo
