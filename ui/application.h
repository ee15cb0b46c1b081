#pragma once

#include <QString>

#include "bound/image_size.h"
#include "bound/player_texts.h"
#include "bound/site_address.h"

namespace kelo::ui {

/// The application's title: the taskbar's and every message box's caption. The publisher's,
/// where `kelo-pack bind --title` recorded one in this player; else Kelo's own.
inline QString ApplicationTitle() {
    return QString::fromStdString(OwnPlayerTexts().Shown(TPlayerText::Title));
}

/// The publisher's web site (scheme, host and at most a folder, no trailing slash): the one
/// `kelo-pack bind --site` recorded in this player, else the build's.
inline QString SiteAddress() {
    const std::string recorded = OwnSiteAddress();
    if (!recorded.empty() && !SiteAddressFault(recorded)) {
        return QString::fromStdString(recorded);
    }
    return QStringLiteral(KELO_SITE_ADDRESS);
}

}  // namespace kelo::ui
