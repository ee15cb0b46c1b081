#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace kelo::ui {

class TSaveBridge;

/// The one way between the Flash host and its player page, published on the page's web channel
/// as "player" (the page's end is host.js). What the host asks the page is a signal the page
/// listens to; what the page reports is a slot it calls, which the host hears as a signal of
/// its own. Nothing else crosses: no script is run in the page, no console line is read.
///
/// A signal sent before the page is attached to the channel is lost, so the host keeps what it
/// must hand over until Attached.
class TPlayerBridge : public QObject {
    Q_OBJECT
    /// The most a game may save (saves::kGameQuotaBytes): the page refuses a save past it at
    /// once, as a browser's storage would, instead of the host losing it on the way.
    Q_PROPERTY(double savesQuotaBytes READ SavesQuotaBytes CONSTANT)

  public:
    /// `saves` takes the page's reports of changed saves.
    explicit TPlayerBridge(TSaveBridge* saves, QObject* parent = nullptr);

    static double SavesQuotaBytes();

    // What the page reports.
    /// The page is listening on the channel.
    Q_INVOKABLE void ReportAttached();
    /// The runtime is warm: the next movie plays without its start-up wait.
    Q_INVOKABLE void ReportWarm();
    /// A movie could not be loaded; `text` says why.
    Q_INVOKABLE void ReportLoadFailed(const QString& text);
    /// The answer to StatusAsked(`request`): the error the runtime shows, empty if none.
    Q_INVOKABLE void ReportStatus(int request, const QString& runtimeError);
    /// The game of `play` changed its saves: `changes` in the order made, each [key, value,
    /// removed] (see TSaveBridge::Changes).
    Q_INVOKABLE void ReportSaveChanges(const QString& play, const QJsonArray& changes);
    /// The answer to SavesFlushAsked(`request`): every change made before it has been reported.
    Q_INVOKABLE void ReportSavesFlushed(int request);
    /// The movie a game asked for at `url` could not be had from the network (no such host,
    /// refused, no answer): a blank movie at its last frame took its place, so that a game
    /// waiting for its sponsor's intro to end goes on.
    Q_INVOKABLE void ReportMovieStandIn(const QString& url);
    /// The movie playing starts again with the runtime's `renderer`: the first lacked what the
    /// movie draws with.
    Q_INVOKABLE void ReportMovieRestarted(const QString& renderer);

  signals:
    // What the host asks the page.
    /// Play the movie at `url` now, as the play `play` with the game's `saves`.
    void MoviePut(const QString& url, const QString& play, const QJsonObject& saves);
    /// Give the movie the keys.
    void FocusGiven();
    /// Answer with ReportStatus(`request`, ...).
    void StatusAsked(int request);
    /// Report every change of saves not reported yet, then answer with
    /// ReportSavesFlushed(`request`).
    void SavesFlushAsked(int request);

    // What the host hears.
    void Attached();
    void Warm();
    void LoadFailed(const QString& text);
    void StatusReported(int request, const QString& runtimeError);
    void SavesFlushed(int request);
    void MovieStoodIn(const QString& url);
    void MovieRestarted(const QString& renderer);

  private:
    TSaveBridge* saves_;
};

}  // namespace kelo::ui
