#pragma once

#include <QByteArray>

namespace kelo::ui {

/// Kelo's licence followed by the notices of everything the player carries (the Flash runtime
/// among them), as built into the player's resources. Works before any Qt application exists.
QByteArray CarriedLicences();

}  // namespace kelo::ui
