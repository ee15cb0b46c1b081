#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <string>
#include <vector>

class QWidget;

namespace kelo::ui {

/// Where and how large the window was when it was last closed, kept per user for each pack, so
/// that it comes back as it was left. Only the normal (not maximised, not full-screen) place and
/// size are kept, with whether it was maximised; full screen is never brought back.
class TWindowPlacement {
  public:
    /// Keeps the places in `file` (an INI file, made when first written), under `packKey`. An
    /// empty file remembers nothing. The file is read only when it is a regular file (through
    /// links) of the size such a file has: anything else at its path (a FIFO, a device, a folder,
    /// a huge file) is never opened, and places nothing.
    TWindowPlacement(QString file, QByteArray packKey);

    /// The file in the user's configuration folder that the program keeps the places in.
    static QString UserFile();
    /// The key of a pack: a digest of its catalogue, which tells packs apart and stays the same
    /// from run to run and wherever the player was copied.
    static QByteArray PackKey(const std::vector<std::string>& catalogueList);

    /// Puts `window` (not yet shown) where it was when this pack's window was last closed, moved
    /// and shrunk onto the screen where it was, or the nearest, if that screen got smaller or
    /// is gone. Nothing is done when nothing was kept, or when what was kept is no place a
    /// window could have had (a size or a corner beyond any screen's).
    void Restore(QWidget& window) const;
    /// Keeps the place and size of `window`, as it is closed. A regular file too large to read
    /// is replaced; anything else that is no regular file is let be, and keeps nothing.
    void Keep(const QWidget& window) const;

    /// `frame` moved and shrunk as little as needed to lie inside `screen`; never empty.
    static QRect OnScreen(QRect frame, const QRect& screen);

  private:
    QString file_;
    QByteArray packKey_;
};

}  // namespace kelo::ui
