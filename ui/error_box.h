#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace kelo::ui {

/// Every error the user sees goes through here: a critical message box captioned with the
/// application's title, returning once the user has closed it. The text goes to standard error
/// too, after "kelo: ".
void ShowErrorBox(QWidget* parent, const QString& text);

/// Tests watch error boxes through this instead of a modal dialog; an empty function restores
/// the real box.
void SetErrorBoxSinkForTests(std::function<void(const QString&)> sink);

}  // namespace kelo::ui
