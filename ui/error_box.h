#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kelo::ui {

/// Every error the user sees goes through here: a critical message box captioned with the
/// application's title. `blocking` false opens the box without waiting for it, for a program
/// that is about to end anyway.
void ShowErrorBox(QWidget* parent, const QString& text, bool blocking = true);

/// Tests watch error boxes through this instead of a modal dialog; an empty function restores
/// the real box.
void SetErrorBoxSinkForTests(std::function<void(const QString&)> sink);

}  // namespace kelo::ui
