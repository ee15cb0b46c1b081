#pragma once

#include <string>

namespace kelo::ui {

/// Adds `flag` to the flags the web engine reads from QTWEBENGINE_CHROMIUM_FLAGS when it starts,
/// after whatever the person who started the player put there. A "--disable-features=" list
/// joins the one already there instead of replacing it. Must run before the first web view or
/// profile is made, which starts the engine.
void AddWebEngineFlag(const std::string& flag);

/// Runs the web engine's sound service in the player's own process instead of a process of its
/// own, as the engine already runs its network service. Must run before the application object
/// is made.
void KeepSoundServiceInProcess();

}  // namespace kelo::ui
