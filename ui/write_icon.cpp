// kelo-icon: a build step that writes the player's icon as a PNG, for the package's desktop entry.
#include <QImage>
#include <iostream>

#include "ui/app_icon.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: kelo-icon OUTPUT.png SIZE\n";
        return 2;
    }
    const int size = std::atoi(argv[2]);
    if (size <= 0 ||
        !kelo::ui::DrawApplicationIcon(size).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::cerr << "kelo-icon: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
