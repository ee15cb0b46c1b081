#pragma once

#include <QImage>
#include <QString>

namespace kelo::ui {

/// A game's picture when its movie shows nothing to make one of: its name in the window's font,
/// white on a plain dark colour that the name chooses (so that neighbouring cards differ),
/// as large as fits in two lines, centred.
QImage TitleCard(const QString& name, int width, int height);

}  // namespace kelo::ui
