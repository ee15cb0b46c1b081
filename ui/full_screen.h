#pragma once

#include <QObject>

class QMainWindow;
class QShortcut;
class QTabWidget;
class QWidget;

namespace kelo::ui {

class TFlashHost;

/// Full screen for the player: F11 fills the screen with the movie alone (no sheets, no status
/// bar); F11 or Esc gives the window back as it was, on the sheet that was active. The movie
/// keeps running and keeps the keyboard across both switches. A double-click in the player
/// does nothing of the kind: movies use double-clicks themselves.
class TFullScreen : public QObject {
  public:
    TFullScreen(QMainWindow& window, QTabWidget& sheets, QWidget& playerSheet, TFlashHost& player);

    bool IsOn() const { return on_; }
    void Toggle();

  private:
    void Enter();
    void Leave();
    /// Makes `sheet` the active one without running the page control's change handler.
    void ShowSheet(QWidget* sheet);

    QMainWindow& window_;
    QTabWidget& sheets_;
    QWidget& playerSheet_;
    TFlashHost& player_;
    QShortcut* leaveByEscape_ = nullptr;
    bool on_ = false;
    QWidget* sheetBefore_ = nullptr;
    bool wasMaximized_ = false;
};

}  // namespace kelo::ui
