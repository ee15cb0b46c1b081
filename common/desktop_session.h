#pragma once

#include <optional>
#include <string>

namespace kelo {

/// Whether the player can hope to open a window: a display is named (DISPLAY or
/// WAYLAND_DISPLAY) or a window system was chosen for Qt (QT_QPA_PLATFORM, or `-platform` among
/// the arguments). Without one, Qt would end the program with advice that does not apply.
bool HasGraphicalDisplay(int argc, const char* const* argv);

/// The line to print, on standard error, when there is no graphical display.
std::string NoDisplayMessage();

/// Makes sure HOME names the user's home, where games keep their saves: when it is unset or
/// empty, sets it to the home the user database records. Call it while the process has one
/// thread. Returns the warning to print when no home is known either way: games' saves are then
/// off for this run.
std::optional<std::string> SettleHomeFolder();

/// Unsets XDG_DATA_HOME and XDG_CONFIG_HOME when they hold no full path: a relative folder would
/// move with the working folder, and the XDG rules have such a value ignored, so the player's
/// saves and window places go to `~/.local/share` and `~/.config` instead. Call it while the
/// process has one thread.
void DropRelativeUserFolders();

/// The web engine that plays the games does not run as the administrator (root) with its
/// sandbox on: it ends the program at its start, without a word. True when it would, for a
/// program run as root (`isRoot`) with the sandbox left on: QTWEBENGINE_DISABLE_SANDBOX
/// (`disableSandbox`) unset (the engine takes any value, even empty or "0", for "off"), and no
/// --no-sandbox among QTWEBENGINE_CHROMIUM_FLAGS (`engineFlags`).
bool WebEngineRefusesToStart(bool isRoot, const std::optional<std::string>& disableSandbox,
                             const std::optional<std::string>& engineFlags);

/// What to tell whoever started a player, or a program that runs one, when the web engine would
/// refuse to start for this process (see WebEngineRefusesToStart): why, and what to do. None
/// when it will start.
std::optional<std::string> RootRefusal();

}  // namespace kelo
