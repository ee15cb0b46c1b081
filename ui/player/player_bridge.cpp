/*
 * Passes the page's calls on the web channel to the host as signals, one for one, except changed
 * saves, which go straight to the save bridge; saves_ is used unchecked, so it must be valid
 * whenever the page reports.
 */
#include "ui/player/player_bridge.h"

#include <QLoggingCategory>

#include "saves/save_store.h"
#include "ui/save_bridge.h"

namespace kelo::ui {
namespace {
// The threshold is info, so the debug line in ReportMovieStandIn appears only when logging rules
// enable it.
Q_LOGGING_CATEGORY(StandInLog, "kelo.player.standin", QtInfoMsg)
}  // namespace

TPlayerBridge::TPlayerBridge(TSaveBridge* saves, QObject* parent)
    : QObject(parent), saves_(saves) {}

double TPlayerBridge::SavesQuotaBytes() {
    // A script's numbers are doubles, so the page gets the quota in its own number type.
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

void TPlayerBridge::ReportMovieStandIn(const QString& url) {
    qCDebug(StandInLog).noquote() << "A blank movie stands in for" << url
                                  << "which could not be had from the network";
    emit MovieStoodIn(url);
}

void TPlayerBridge::ReportMovieRestarted(const QString& renderer) {
    emit MovieRestarted(renderer);
}

}  // namespace kelo::ui
