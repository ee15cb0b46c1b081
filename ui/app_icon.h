#pragma once

#include <QIcon>
#include <QImage>

namespace kelo::ui {

/// The application's icon at `size` x `size` pixels: what the window shows and the package
/// installs for the desktop.
QImage DrawApplicationIcon(int size);

/// The application's icon, drawn in 48, 32 and 16 pixel sizes: a game pad on a rounded tile.
QIcon MakeApplicationIcon();

}  // namespace kelo::ui
