#include "ui/save_bridge.h"

#include <QLoggingCategory>
#include <QRandomGenerator>

namespace kelo::ui {

Q_LOGGING_CATEGORY(SavesLog, "kelo.saves", QtInfoMsg)

TSaveBridge::TSaveBridge(const QString& saveFolder, QObject* parent) : QObject(parent) {
    if (!saveFolder.isEmpty()) {
        store_.emplace(saveFolder.toStdString());
    }
}

QString TSaveBridge::BeginPlay(const QByteArray& gameKey, QJsonObject& saves) {
    // A name nobody can guess: a change names its play, and through it its game.
    QString play;
    for (int part = 0; part < 4; ++part) {
        play += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, '0');
    }
    const std::string game = gameKey.toStdString();
    if (!saves::IsGameKey(game)) {
        return play;
    }
    plays_.insert(play, game);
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
        qCWarning(SavesLog).noquote() << "The game starts without its saves:" << error.what();
        return {};
    }
}

void TSaveBridge::Change(const QString& play, const QString& key, const QString& value,
                         bool removed) {
    const auto game = plays_.constFind(play);
    if (game == plays_.constEnd()) {
        qCDebug(SavesLog) << "Dropped a change of saves for an unknown play";
        return;
    }
    Apply(*game, key.toStdString(), value.toStdString(), removed);
    emit ChangeDone(play, key);
}

void TSaveBridge::Apply(const std::string& game, const std::string& key, const std::string& value,
                        bool removed) {
    if (!store_) {
        saves::TSaves& saves = inMemory_[game];
        saves::TSaves changed = saves;
        if (removed) {
            changed.erase(key);
        } else {
            changed.insert_or_assign(key, value);
        }
        if (saves::SizeOf(changed) <= saves::kGameQuotaBytes) {
            saves = std::move(changed);
        }
        return;
    }
    try {
        if (removed) {
            store_->Remove(game, key);
        } else {
            store_->Put(game, key, value);
        }
    } catch (const Error& error) {
        qCWarning(SavesLog).noquote() << "A game's save was lost:" << error.what();
    }
}

}  // namespace kelo::ui
