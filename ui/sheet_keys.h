#pragma once

#include <QObject>
#include <functional>

class QTabWidget;

namespace kelo::ui {

/// The keyboard's way through the sheets, as in other tabbed programs: Ctrl+Tab and Ctrl+PgDn
/// bring the next sheet to the front, Ctrl+Shift+Tab and Ctrl+PgUp the one before, wrapping
/// round, from whichever control has the keys. They are the window's shortcuts, seen before the
/// control with the focus, so a game in play keeps every other key but not these. The switch is
/// the page control's own, as a click on a tab would make it.
class TSheetKeys : public QObject {
  public:
    /// `paused` tells when the sheets are out of reach (the movie alone on the whole screen).
    TSheetKeys(QWidget& window, QTabWidget& sheets, std::function<bool()> paused);

  private:
    void Step(int by);

    QTabWidget& sheets_;
    std::function<bool()> paused_;
};

}  // namespace kelo::ui
