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

void ShowErrorBox(QWidget* parent, const QString& text, bool blocking) {
    if (Sink()) {
        Sink()(text);
        return;
    }
    if (blocking) {
        QMessageBox::critical(parent, kApplicationTitle, text);
        return;
    }
    auto* box =
        new QMessageBox(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void SetErrorBoxSinkForTests(std::function<void(const QString&)> sink) {
    Sink() = std::move(sink);
}

}  // namespace kelo::ui
