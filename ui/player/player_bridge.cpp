#include "ui/player/player_bridge.h"

#include "saves/save_store.h"
#include "ui/save_bridge.h"

namespace kelo::ui {

TPlayerBridge::TPlayerBridge(TSaveBridge* saves, QObject* parent)
    : QObject(parent), saves_(saves) {}

double TPlayerBridge::SavesQuotaBytes() {
    return static_cast<double>(saves::kGameQuotaBytes);
}

void TPlayerBridge::ReportAttached() {
    emit Attached();
}

void TPlayerBridge::ReportWarm() {
    emit Warm();
}

void TPlayerBridge::ReportLoadFailed(const QString& text) {
    emit LoadFailed(text);
}

void TPlayerBridge::ReportStatus(int request, const QString& runtimeError) {
    emit StatusReported(request, runtimeError);
}

void TPlayerBridge::ReportSaveChanges(const QString& play, const QJsonArray& changes) {
    saves_->Changes(play, changes);
}

void TPlayerBridge::ReportSavesFlushed(int request) {
    emit SavesFlushed(request);
}

}  // namespace kelo::ui
