#pragma once

namespace kelo::ui {

/// Whether the person who started the player asked for the web engine's and Qt's own reports
/// (KELO_DEBUG=1 in the environment, or --verbose, which is then taken off the arguments).
bool WantsVerboseTerminal(int& argc, char** argv);

/// Keeps the terminal quiet on a normal run: the web engine's start-up report, its routine
/// errors and the web pages' console lines go nowhere; the player's own reports (the "kelo.*"
/// categories) and every critical message still print. Must run before the application object
/// is made: the web engine reads its flags from the environment then.
void QuietTerminal();

}  // namespace kelo::ui
