#include "ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kelo::ui {

QImage DrawApplicationIcon(int size) {
    // Drawn into an image, which needs no application object: the build draws the installed
    // icon file with this too.
    QImage pixmap(size, size, QImage::Format_ARGB32_Premultiplied);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The tile: a warm orange square with rounded corners.
    QLinearGradient tile(0, 0, 0, s);
    tile.setColorAt(0, QColor(255, 176, 59));
    tile.setColorAt(1, QColor(230, 92, 32));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.22, s * 0.22);
    // The pad: a white rounded body with a cross on the left and two buttons on the right.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(s * 0.12, s * 0.34, s * 0.76, s * 0.36), s * 0.16, s * 0.16);
    painter.setBrush(QColor(60, 60, 70));
    const qreal arm = s * 0.07;
    const QPointF cross(s * 0.32, s * 0.52);
    painter.drawRect(QRectF(cross.x() - arm * 1.5, cross.y() - arm / 2, arm * 3, arm));
    painter.drawRect(QRectF(cross.x() - arm / 2, cross.y() - arm * 1.5, arm, arm * 3));
    painter.setBrush(QColor(220, 40, 60));
    painter.drawEllipse(QPointF(s * 0.64, s * 0.55), s * 0.05, s * 0.05);
    painter.setBrush(QColor(40, 120, 220));
    painter.drawEllipse(QPointF(s * 0.74, s * 0.47), s * 0.05, s * 0.05);
    return pixmap;
}

QIcon MakeApplicationIcon() {
    QIcon icon;
    for (const int size : {48, 32, 16}) {
        icon.addPixmap(QPixmap::fromImage(DrawApplicationIcon(size)));
    }
    return icon;
}

}  // namespace kelo::ui
