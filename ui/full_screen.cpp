#include "ui/full_screen.h"

#include <QMainWindow>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>

#include "ui/flash_host.h"

namespace kelo::ui {

TFullScreen::TFullScreen(QMainWindow& window, QTabWidget& sheets, QWidget& playerSheet,
                         TFlashHost& player)
    : QObject(&window),
      window_(window),
      sheets_(sheets),
      playerSheet_(playerSheet),
      player_(player) {
    auto* toggle = new QShortcut(QKeySequence(Qt::Key_F11), &window_);
    connect(toggle, &QShortcut::activated, this, &TFullScreen::Toggle);
    leaveByEscape_ = new QShortcut(QKeySequence(Qt::Key_Escape), &window_);
    leaveByEscape_->setEnabled(false);  // Esc belongs to the movie until full screen
    connect(leaveByEscape_, &QShortcut::activated, this, &TFullScreen::Leave);
}

void TFullScreen::Toggle() {
    if (on_) {
        Leave();
    } else if (player_.HasMovie()) {  // before any game, the whole screen would be blank
        Enter();
    }
}

void TFullScreen::Enter() {
    on_ = true;
    sheetBefore_ = sheets_.currentWidget();
    wasMaximized_ = window_.isMaximized();
    ShowSheet(&playerSheet_);
    window_.statusBar()->hide();
    // Nothing but the movie: no frame, and tabs of no height. The tab bar is not hidden: a
    // hidden tab bar left the movie without keys (seen under a window manager), while tabs of
    // no height take nothing from it.
    sheets_.setStyleSheet(
        QStringLiteral("QTabWidget::pane { border: 0; top: 0; }"
                       "QTabBar::tab { height: 0; min-height: 0; padding: 0; margin: 0; border: 0; "
                       "font-size: 1px; }"));
    leaveByEscape_->setEnabled(true);
    window_.showFullScreen();
    player_.SetFocusToMovie();
}

void TFullScreen::Leave() {
    if (!on_) {
        return;
    }
    on_ = false;
    leaveByEscape_->setEnabled(false);
    sheets_.setStyleSheet(QString());
    window_.statusBar()->show();
    if (wasMaximized_) {
        window_.showMaximized();
    } else {
        window_.showNormal();
    }
    ShowSheet(sheetBefore_);
    if (sheets_.currentWidget() == &playerSheet_) {
        player_.SetFocusToMovie();
    }
}

void TFullScreen::ShowSheet(QWidget* sheet) {
    const QSignalBlocker noPageChange(&sheets_);
    sheets_.setCurrentWidget(sheet);
}

}  // namespace kelo::ui
