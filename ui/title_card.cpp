/*
 * Paints a name onto a filled image, stepping the font down one pixel at a time until the wrapped
 * text fits the room inside 4-pixel margins.
 */
#include "ui/title_card.h"

#include <QPainter>
#include <QTextOption>
#include <array>

#include "ui/window_font.h"

namespace kelo::ui {

QImage TitleCard(const QString& name, int width, int height) {
    // QColor ignores the alpha byte of a QRgb, so these fill opaque without one.
    static constexpr std::array<QRgb, 6> kBackgrounds = {0x2f4a6d, 0x6d2f3c, 0x2f6d4f,
                                                         0x5a3f6d, 0x6d552f, 0x3f5a5a};
    QImage card(width, height, QImage::Format_RGB32);
    card.fill(QColor(kBackgrounds[qHash(name) % kBackgrounds.size()]));
    QPainter painter(&card);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::white);
    const QRectF room(4, 4, width - 8, height - 8);
    QTextOption option(Qt::AlignCenter);
    // Chinese names break between any two characters, Latin ones between words where they can.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QFont font = WindowFont();
    font.setBold(true);
    // At height 90 the sizes run from 30 down to 9, which stays when none fits.
    for (int pixels = height / 3; pixels >= 9; --pixels) {
        font.setPixelSize(pixels);
        painter.setFont(font);
        const QRectF needed = painter.boundingRect(room, name, option);
        // With a font height of 20 the limit is 50: two lines pass, three do not.
        if (needed.width() <= room.width() && needed.height() <= room.height() &&
            needed.height() <= 2.5 * QFontMetricsF(font).height()) {
            break;
        }
    }
    painter.drawText(room, name, option);
    return card;
}

}  // namespace kelo::ui
