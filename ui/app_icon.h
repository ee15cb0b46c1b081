#pragma once

#include <QIcon>

namespace kelo::ui {

/// The application's icon, drawn in 48, 32 and 16 pixel sizes: a game pad on a rounded tile.
QIcon MakeApplicationIcon();

}  // namespace kelo::ui
