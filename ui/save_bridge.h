#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "saves/save_store.h"

namespace kelo::ui {

/// The host's side of games' saves: the host takes a game's saves when it puts a movie
/// (BeginPlay) and hands on the changes the page reports through the player bridge (Changes),
/// which this writes to the game's own folder of the save store. A change is taken only for a
/// play this bridge began, so the page can neither pick a game nor a folder.
///
/// The changes of a game are gathered and written together, at most kWriteDelay after the
/// first of them, in one writing of the store: a game that saves many times a second costs one
/// writing of its file for each batch, not for each change. What is gathered is written at once
/// when a play of the same game begins (so that it starts from everything saved), on
/// WritePending (the host calls it before the window closes) and when the bridge goes.
///
/// Without a save folder, saves are kept in memory for the bridge's lifetime: a game that is
/// played again in the same run finds what it saved.
class TSaveBridge : public QObject {
    Q_OBJECT
  public:
    /// How long a change waits for others to be written with.
    static constexpr std::chrono::milliseconds kWriteDelay{300};

    /// `saveFolder` exists; empty keeps saves in memory only.
    explicit TSaveBridge(const QString& saveFolder, QObject* parent = nullptr);
    /// Writes what is still gathered.
    ~TSaveBridge() override;

    /// Begins a play of the game `gameKey` (see saves::IsGameKey; anything else plays with
    /// saves that last for that play only): returns the play's name, and in `saves` what the
    /// game has saved, as the page takes it.
    QString BeginPlay(const QByteArray& gameKey, QJsonObject& saves);

    /// The page's report of changes of `play`'s saves, in the order made: each an array of the
    /// key, the value and whether the key was removed instead. Failures (a full disk, the
    /// quota) lose those changes and are logged.
    void Changes(const QString& play, const QJsonArray& changes);
    /// One such change.
    void Change(const QString& play, const QString& key, const QString& value, bool removed);

    /// Writes every change taken so far now.
    void WritePending();

  signals:
    /// A change has been dealt with: written to the disk, or refused and logged.
    void ChangeDone(const QString& play, const QString& key);

  private:
    /// A change taken and not written yet.
    struct TPending {
        QString play;
        saves::TSaveChange change;
    };

    saves::TSaves Load(const std::string& game);
    void ApplyInMemory(const std::string& game, const saves::TSaveChange& change);

    std::optional<saves::TSaveStore> store_;
    std::map<std::string, saves::TSaves> inMemory_;         ///< without a store
    QHash<QString, std::string> plays_;                     ///< play name → game key
    std::map<std::string, std::vector<TPending>> pending_;  ///< game key → its changes in order
    QTimer writeTimer_;
};

}  // namespace kelo::ui
