/*
 * Measures how much of a label's text is visible by counting dark pixels in two renderings, and
 * reads its text through accessibility.
 */
#include "tests/ui/visible_text.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QPainter>

namespace kelo::test {
namespace {

/// Pixels clearly darker than the background: the text's ink.
int Ink(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return count;
}

}  // namespace

double VisibleShareOfText(QLabel& label) {
    const QImage seen = label.grab().toImage();
    // Twenty label heights leave room for the lines the label cuts off: a 25 pixel label gets a
    // 500 pixel sheet.
    QImage whole(label.width(), label.height() * 20, QImage::Format_RGB32);
    whole.fill(label.palette().color(label.backgroundRole()));
    QPainter painter(&whole);
    painter.setFont(label.font());
    painter.setPen(label.palette().color(label.foregroundRole()));
    painter.drawText(QRect(0, 0, label.width(), whole.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label.text());
    painter.end();
    const int wholeInk = Ink(whole);
    // Text that leaves no ink gives 0 rather than a division by zero; 300 dark pixels seen of 400
    // give 0.75.
    return wholeInk == 0 ? 0.0 : static_cast<double>(Ink(seen)) / wholeInk;
}

QString ShownText(QLabel& label) {
    return QAccessible::queryAccessibleInterface(&label)->text(QAccessible::Name);
}

}  // namespace kelo::test
