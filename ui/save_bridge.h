#pragma once

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <map>
#include <optional>
#include <string>

#include "saves/save_store.h"

namespace kelo::ui {

/// The host's side of games' saves: the host takes a game's saves when it puts a movie
/// (BeginPlay) and hands on every change the page reports through the player bridge (Change),
/// which this writes to the game's own folder of the save store. A change is taken only for a
/// play this bridge began, so the page can neither pick a game nor a folder.
///
/// Without a save folder, saves are kept in memory for the bridge's lifetime: a game that is
/// played again in the same run finds what it saved.
class TSaveBridge : public QObject {
    Q_OBJECT
  public:
    /// `saveFolder` exists; empty keeps saves in memory only.
    explicit TSaveBridge(const QString& saveFolder, QObject* parent = nullptr);

    /// Begins a play of the game `gameKey` (see saves::IsGameKey; anything else plays with
    /// saves that last for that play only): returns the play's name, and in `saves` what the
    /// game has saved, as the page takes it.
    QString BeginPlay(const QByteArray& gameKey, QJsonObject& saves);

    /// The page's report of one change of `play`'s saves: `value` kept under `key`, or `key`
    /// removed. Failures (a full disk, the quota) lose that one change and are logged.
    void Change(const QString& play, const QString& key, const QString& value, bool removed);

  signals:
    /// A change has been dealt with: written, or refused and logged.
    void ChangeDone(const QString& play, const QString& key);

  private:
    saves::TSaves Load(const std::string& game);
    void Apply(const std::string& game, const std::string& key, const std::string& value,
               bool removed);

    std::optional<saves::TSaveStore> store_;
    std::map<std::string, saves::TSaves> inMemory_;  ///< without a store
    QHash<QString, std::string> plays_;              ///< play name → game key
};

}  // namespace kelo::ui
