#include "ui/error_box.h"

#include <QMessageBox>

#include "ui/application.h"

namespace kelo::ui {
namespace {

std::function<void(const QString&)>& Sink() {
    static std::function<void(const QString&)> sink;
    return sink;
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& text) {
    if (Sink()) {
        Sink()(text);
        return;
    }
    QMessageBox::critical(parent, kApplicationTitle, text);
}

void SetErrorBoxSinkForTests(std::function<void(const QString&)> sink) {
    Sink() = std::move(sink);
}

}  // namespace kelo::ui
