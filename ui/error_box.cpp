#include "ui/error_box.h"

#include <QMessageBox>
#include <iostream>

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
    // Whoever started the player from a terminal reads there what the box says.
    std::cerr << "kelo: " << text.toStdString() << std::endl;
    // The text names files and addresses from outside (a pack's name, its catalogue's entries):
    // shown as written, never as markup.
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void SetErrorBoxSinkForTests(std::function<void(const QString&)> sink) {
    Sink() = std::move(sink);
}

}  // namespace kelo::ui
