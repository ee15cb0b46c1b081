/*
 * Joins the two licence texts from the player's resources, in order, and throws if either cannot
 * be opened.
 */
#include "ui/licences.h"

#include <QFile>

#include "common/error.h"
#include "ui/player_resources.h"

namespace kelo::ui {

QByteArray CarriedLicences() {
    InitPlayerResources();
    QByteArray text;
    for (const char* name : {":/licences/LICENSE", ":/licences/THIRD-PARTY-NOTICES.md"}) {
        QFile file(QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly)) {
            throw Error(std::string("The player was built without its licence file ") + name);
        }
        text += file.readAll();
        // Keeps the notices off the licence's last line should that lack a line break.
        text += '\n';
    }
    return text;
}

}  // namespace kelo::ui
