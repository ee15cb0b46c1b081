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

void TPlayerBridge::ReportSaveChange(const QString& play, const QString& key, const QString& value,
                                     bool removed) {
    saves_->Change(play, key, value, removed);
}

}  // namespace kelo::ui
