#include "ui/image_panel.h"

#include <QPainter>

namespace kelo::ui {

TImagePanel::TImagePanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
}

void TImagePanel::SetPicture(const QImage& picture) {
    // QImage shares its pixels until one side writes; a deep copy keeps the caller's later
    // writes from ever reaching the panel, whatever Qt's sharing does.
    picture_ = picture.copy();
    repaint();
}

void TImagePanel::SetCaption(const QString& caption) {
    caption_ = caption;
    update();
}

QColor TImagePanel::Color() const {
    return palette().color(QPalette::Window);
}

void TImagePanel::SetColor(const QColor& color) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
    update();
}

void TImagePanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (picture_.isNull()) {
        painter.fillRect(rect(), Color());
        return;
    }
    PaintPlainPanel(painter);
    painter.drawImage(rect(), picture_);
}

void TImagePanel::PaintPlainPanel(QPainter& painter) {
    painter.fillRect(rect(), Color());
    drawFrame(&painter);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

}  // namespace kelo::ui
