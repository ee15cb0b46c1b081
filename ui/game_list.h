#pragma once

#include <QFont>
#include <QImage>
#include <QListWidget>
#include <cstddef>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "picture/bitmap.h"

namespace kelo::ui {

/// Makes `list` the game list's large-icon view: a 120 x 70 picture with its caption under it
/// (at most two lines, then an ellipsis), one selection at most that stays visible when the list
/// loses the focus, captions that cannot be edited, items in the order they were added.
void SetUpGameListView(QListWidget& list);

/// A caption as the list shows it: broken into lines of at most `width` pixels, at word
/// boundaries where it can, and cut after the second line with an ellipsis.
QString GameCaptionLines(const QString& caption, const QFont& font, int width);

/// Appends `game` as an item captioned with its name, whose icon is its 120 x 70 thumbnail, made
/// from the picture file in `runFolder`; a game whose picture gives no thumbnail shows the
/// placeholder. The item's icon is the list's only copy of the picture. The item holds `index`,
/// the game's place in the caller's games.
void AppendGame(QListWidget& list, const TGameInfo& game, std::size_t index,
                const std::string& runFolder);

/// The index the selected item holds; none when nothing is selected.
std::optional<std::size_t> SelectedGame(const QListWidget& list);

/// Gives `list` the keyboard with a game chosen, so that the arrows and Enter work at once: the
/// game chosen before, or else the first.
void FocusGameList(QListWidget& list);

/// What a game without a picture shows: the program's icon on a light 120 x 70 tile.
QImage PlaceholderThumbnail();

/// A 24-bit bitmap of the core as a picture to show.
QImage ToImage(const TBitmap& bitmap);

}  // namespace kelo::ui
