#include "ui/player_resources.h"

#include <QtGlobal>
#include <mutex>

// Q_INIT_RESOURCE declares the resources' registration function where it is used, so it must be
// used outside any namespace.
static void RegisterPlayerResources() {
    Q_INIT_RESOURCE(kelo_player);
}

void kelo::ui::InitPlayerResources() {
    static std::once_flag registered;
    std::call_once(registered, RegisterPlayerResources);
}
