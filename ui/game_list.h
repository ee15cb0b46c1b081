#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "picture/bitmap.h"

namespace kelo::ui {

/// The game list: a large-icon view of the games, each a 120 x 70 picture with its caption
/// under it (at most two lines, then an ellipsis), one selection at most that stays visible when
/// the list loses the focus, captions that cannot be edited, items in the order they were added.
/// A game is chosen to play by a double-click with the left button on it, or by Enter on the one
/// selected: the list then emits GameChosen and does nothing else. A click beside the games lets
/// go of the selected one, so a double-click there chooses nothing.
class TGameList : public QListWidget {
    Q_OBJECT
  public:
    explicit TGameList(QWidget* parent = nullptr);

    /// Appends `game` as an item captioned with its name, whose icon is its 120 x 70 thumbnail,
    /// made from the picture file in `runFolder`; a game whose picture gives no thumbnail shows
    /// the placeholder. The list keeps one decoded copy of each picture file, which every item
    /// showing it shares, however many games name it. The item holds
    /// `index`, the game's place in the caller's games, which GameChosen gives back.
    void AppendGame(const TGameInfo& game, std::size_t index, const std::string& runFolder);

    /// The index the selected item holds; none when nothing is selected.
    std::optional<std::size_t> SelectedGame() const;

    /// Gives the list the keyboard with a game chosen, so that the arrows and Enter work at
    /// once: the game chosen before, or else the first.
    void TakeKeys();

  signals:
    /// The game that `index` names (see AppendGame) is to be played.
    void GameChosen(std::size_t index);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    /// The icon of the picture file at `picturePath`, decoded the first time it is asked for.
    QIcon Thumbnail(const std::string& picturePath);

    std::map<std::string, QIcon> thumbnails_;
};

/// A caption as the list shows it: broken into lines of at most `width` pixels, at word
/// boundaries where it can, and cut after the second line with an ellipsis.
QString GameCaptionLines(const QString& caption, const QFont& font, int width);

/// What a game without a picture shows: the program's icon on a light 120 x 70 tile.
QImage PlaceholderThumbnail();

/// A 24-bit bitmap of the core as a picture to show.
QImage ToImage(const TBitmap& bitmap);

}  // namespace kelo::ui
