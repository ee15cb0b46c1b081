/*
 * Builds the font from an ordered family list: Qt takes a later name when earlier ones are
 * missing.
 */
#include "ui/window_font.h"

#include <QStringList>

namespace kelo::ui {

QFont WindowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    return font;
}

}  // namespace kelo::ui
