#pragma once

#include <QString>

namespace kelo::ui {

/// The application's title: the taskbar's and every message box's caption.
inline const QString kApplicationTitle = QStringLiteral("Kelo小游戏");

/// The vendor's web site (scheme and host, no trailing slash), fixed by the build.
inline QString SiteAddress() {
    return QStringLiteral(KELO_SITE_ADDRESS);
}

}  // namespace kelo::ui
