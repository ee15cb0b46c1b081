#pragma once

#include <QFont>

namespace kelo::ui {

/// The one font of the window's every text: Song at 9 points, or the Chinese font the system
/// has in its place.
QFont WindowFont();

}  // namespace kelo::ui
