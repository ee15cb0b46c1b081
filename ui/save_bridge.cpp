/*
 * Page reports pass from Changes to Change, which looks up the play in `plays_` and either applies
 * the change in memory or queues it under its game key. WritePending empties that queue with one
 * store call per game and then announces each change. BeginPlay has to come first, since it makes
 * the entry in `plays_` that Change needs.
 */
#include "ui/save_bridge.h"

#include <QLoggingCategory>
#include <QRandomGenerator>
#include <utility>

#include "common/messages.h"

namespace kelo::ui {

Q_LOGGING_CATEGORY(SavesLog, "kelo.saves", QtInfoMsg)

TSaveBridge::TSaveBridge(const QString& saveFolder, QObject* parent) : QObject(parent) {
    // An unset `store_` is what selects memory mode in Load and Change. In that mode nothing
    // enters `pending_`, so WritePending can use `store_` inside its loop without testing it.
    if (!saveFolder.isEmpty()) {
        store_.emplace(saveFolder.toStdString());
    }
    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(kWriteDelay);
    connect(&writeTimer_, &QTimer::timeout, this, &TSaveBridge::WritePending);
}

TSaveBridge::~TSaveBridge() {
    WritePending();
}

QString TSaveBridge::BeginPlay(const QByteArray& gameKey, QJsonObject& saves) {
    // A name nobody can guess: a change names its play, and through it its game.
    QString play;
    // Padding keeps each 32-bit part at eight digits (0x2a gives "0000002a"), so the name has 32
    // digits and different draws cannot run together into the same text.
    for (int part = 0; part < 4; ++part) {
        play += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    }
    const std::string game = gameKey.toStdString();
    // Returning before the play is entered in `plays_` makes Change drop whatever this play
    // reports, without a ChangeDone.
    if (!saves::IsGameKey(game)) {
        return play;
    }
    plays_.insert(play, game);
    // The play starts from what the disk holds, everything taken so far included; a change
    // that could not be written is not handed back as if it had been.
    WritePending();
    saves = {};
    for (const auto& [key, value] : Load(game)) {
        saves.insert(QString::fromStdString(key), QString::fromStdString(value));
    }
    return play;
}

saves::TSaves TSaveBridge::Load(const std::string& game) {
    if (!store_) {
        return inMemory_[game];
    }
    try {
        return store_->Load(game);
    } catch (const Error& error) {
        qCWarning(SavesLog).noquote() << QString::fromStdString(
            TrFormat("The game starts without its saves: {1}", {error.what()}));
        return {};
    }
}

void TSaveBridge::Changes(const QString& play, const QJsonArray& changes) {
    for (const QJsonValue& change : changes) {
        const QJsonArray fields = change.toArray();
        // An entry that is not an array converts to an empty one, so the size test drops it too;
        // the entries after it are still taken.
        if (fields.size() != 3 || !fields[0].isString() || !fields[1].isString() ||
            !fields[2].isBool()) {
            qCDebug(SavesLog) << "Dropped a change of saves that is not one";
            continue;
        }
        Change(play, fields[0].toString(), fields[1].toString(), fields[2].toBool());
    }
}

void TSaveBridge::Change(const QString& play, const QString& key, const QString& value,
                         bool removed) {
    const auto game = plays_.constFind(play);
    if (game == plays_.constEnd()) {
        qCDebug(SavesLog) << "Dropped a change of saves for an unknown play";
        return;
    }
    saves::TSaveChange change{key.toStdString(), removed ? std::string() : value.toStdString(),
                              removed};
    if (!store_) {
        ApplyInMemory(*game, change);
        emit ChangeDone(play, key);
        return;
    }
    pending_[*game].push_back({play, std::move(change)});
    // A running timer is not restarted: changes at 0, 100 and 200 ms are all written at about 300
    // ms. Restarting it would let a steady stream put the write off.
    if (!writeTimer_.isActive()) {
        writeTimer_.start();
    }
}

void TSaveBridge::ApplyInMemory(const std::string& game, const saves::TSaveChange& change) {
    saves::TSaves& saves = inMemory_[game];
    // The change is tried on a copy, so one that goes past the quota leaves the earlier saves
    // whole.
    saves::TSaves changed = saves;
    if (change.removed) {
        changed.erase(change.key);
    } else {
        changed.insert_or_assign(change.key, change.value);
    }
    if (saves::SizeOf(changed) <= saves::kGameQuotaBytes) {
        saves = std::move(changed);
    }
}

void TSaveBridge::WritePending() {
    // Stopping comes first so that a timer started by a ChangeDone slot further down stays
    // running.
    writeTimer_.stop();
    // Taken out first: a slot of ChangeDone may report changes again.
    const auto pending = std::exchange(pending_, {});
    for (const auto& [game, changes] : pending) {
        std::vector<saves::TSaveChange> batch;
        batch.reserve(changes.size());
        for (const TPending& change : changes) {
            batch.push_back(change.change);
        }
        try {
            const std::vector<std::size_t> refused = store_->Apply(game, batch);
            if (!refused.empty()) {
                qCWarning(SavesLog).noquote() << QString::fromStdString(TrFormat(
                    "{1} of a game's saves were refused: they would take its saves past {2} KiB",
                    {std::to_string(refused.size()),
                     std::to_string(saves::kGameQuotaBytes / 1024)}));
            }
        } catch (const Error& error) {
            // A failure costs only this game's batch; the loop goes on to the next game.
            qCWarning(SavesLog).noquote()
                << QString::fromStdString(TrFormat("{1} of a game's saves were lost: {2}",
                                                   {std::to_string(changes.size()), error.what()}));
        }
    }
    // Signals wait until every game's batch has been tried, and go out for refused or lost changes
    // as well.
    for (const auto& [game, changes] : pending) {
        for (const TPending& change : changes) {
            emit ChangeDone(change.play, QString::fromStdString(change.change.key));
        }
    }
}

}  // namespace kelo::ui
