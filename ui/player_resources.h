#pragma once

namespace kelo::ui {

/// Registers the player's resources (the Flash runtime's files and the licences). They live in
/// a static library, so nothing would pull them into the executable unless something names
/// them. Safe to call any number of times.
void InitPlayerResources();

}  // namespace kelo::ui
