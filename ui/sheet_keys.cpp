#include "ui/sheet_keys.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTabWidget>

namespace kelo::ui {

TSheetKeys::TSheetKeys(QWidget& window, QTabWidget& sheets, std::function<bool()> paused)
    : QObject(&window), sheets_(sheets), paused_(std::move(paused)) {
    const auto bind = [&](const QList<QKeySequence>& keys, int by) {
        for (const QKeySequence& key : keys) {
            auto* shortcut = new QShortcut(key, &window);
            connect(shortcut, &QShortcut::activated, this, [this, by] { Step(by); });
        }
    };
    bind({QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
    // One sequence for Ctrl+Shift+Tab, however the keyboard reports it. The shortcut map reads a
    // press every way the keyboard's layout allows (Ctrl+Shift+Tab and Ctrl+Backtab for this
    // one); two shortcuts matching one press are ambiguous, and then neither fires. A press
    // reported as Backtab with Shift, with no layout to read it by, is tried as Tab too.
    bind(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
        -1);
}

void TSheetKeys::Step(int by) {
    const int count = sheets_.count();
    if (count < 2 || (paused_ && paused_())) {
        return;
    }
    sheets_.setCurrentIndex((sheets_.currentIndex() + by + count) % count);
}

}  // namespace kelo::ui
