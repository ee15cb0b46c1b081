#include "ui/save_carrier.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <map>
#include <utility>

#include "common/platform.h"
#include "saves/save_store.h"
#include "ui/run_folder_scheme.h"

namespace kelo::ui {
namespace {

Q_LOGGING_CATEGORY(CarryLog, "kelo.saves", QtInfoMsg)

// The earlier player's web profile: its name, and where the web engine kept its storage.
constexpr char kEngineProfileName[] = "player";
constexpr char kEngineStorage[] = "Local Storage";
constexpr int kGiveUpMs = 60000;

/// Where the web engine kept what it did not put in the save folder.
QString EngineDataFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/QtWebEngine/") + kEngineProfileName;
}

/// Everything in `saveFolder` that is not a game's folder of saves goes: it is the engine's.
void RemoveEngineFiles(const QString& saveFolder) {
    QDir folder(saveFolder);
    const auto entries =
        folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (saves::IsGameKey(entry.fileName().toStdString()) && entry.isDir() &&
            !entry.isSymLink()) {
            continue;
        }
        if (entry.isDir() && !entry.isSymLink()) {
            QDir(entry.filePath()).removeRecursively();
        } else {
            folder.remove(entry.fileName());
        }
    }
    QDir engineData(EngineDataFolder());
    engineData.removeRecursively();
    // Its parents too, when nothing else is in them.
    engineData.cdUp();
    if (QDir().rmdir(engineData.path())) {
        engineData.cdUp();
        QDir().rmdir(engineData.path());
    }
}

}  // namespace

bool TSaveCarrier::IsNeeded(const QString& saveFolder) {
    const QString storage = saveFolder + "/" + kEngineStorage;
    // An earlier player that runs now has the storage open: its saves are carried at a later
    // start, once it has ended, rather than read half-written or removed under it.
    return !saveFolder.isEmpty() && QFileInfo::exists(storage) &&
           !platform::IsRecordLockedByAnotherProcess((storage + "/leveldb/LOCK").toStdString());
}

TSaveCarrier::TSaveCarrier(QString saveFolder, QObject* parent)
    : QObject(parent), saveFolder_(std::move(saveFolder)) {
    profile_ = new QWebEngineProfile(QString::fromLatin1(kEngineProfileName), this);
    profile_->setPersistentStoragePath(saveFolder_);
    profile_->setCachePath(saveFolder_);
    profile_->setHttpCacheType(QWebEngineProfile::NoCache);
    // The storage belongs to the origin of the player page, which the page must be served from.
    profile_->installUrlSchemeHandler(kPlayerScheme, new TRunFolderSchemeHandler({}, profile_));
    page_ = new QWebEnginePage(profile_, this);
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (ok) {
            Read();
        } else {
            Finish();
        }
    });
    page_->load(PlayerPageUrl().resolved(QUrl(QStringLiteral("carry.html"))));
    // Games wait for their saves, but not for ever: the carrying is tried again at the next start.
    QTimer::singleShot(kGiveUpMs, this, &TSaveCarrier::Finish);
}

TSaveCarrier::~TSaveCarrier() {
    delete page_;  // a page goes before its profile
}

void TSaveCarrier::Read() {
    page_->runJavaScript(QStringLiteral("JSON.stringify(Object.entries(localStorage))"),
                         [this](const QVariant& entries) { Carry(entries.toString()); });
}

void TSaveCarrier::Carry(const QString& entries) {
    // The runtime's keys name the movie's address, and so the game: ".../game/<key>/<file>/...".
    static const QRegularExpression gameOfKey(QStringLiteral("(?:^|/)game/([0-9a-f]{32})/"));
    std::map<std::string, saves::TSaves> byGame;
    for (const QJsonValue& entry : QJsonDocument::fromJson(entries.toUtf8()).array()) {
        const QString key = entry.toArray().at(0).toString();
        const QRegularExpressionMatch game = gameOfKey.match(key);
        if (game.hasMatch()) {
            byGame[game.captured(1).toStdString()].emplace(
                key.toStdString(), entry.toArray().at(1).toString().toStdString());
        }
    }
    saves::TSaveStore store(saveFolder_.toStdString());
    bool carried = true;
    for (const auto& [game, saves] : byGame) {
        try {
            store.AddMissing(game, saves);
        } catch (const Error& error) {
            carried = false;
            qCWarning(CarryLog).noquote()
                << "Earlier saves could not be carried over:" << error.what();
        }
    }
    // Nothing is removed before everything is carried: a full disk now means another try at
    // the next start.
    if (!carried) {
        Finish();
        return;
    }
    // The engine's files go once its profile is gone; this runs inside a call of the page.
    connect(profile_, &QObject::destroyed, this, [this] {
        RemoveEngineFiles(saveFolder_);
        Finish();
    });
    std::exchange(page_, nullptr)->deleteLater();
    std::exchange(profile_, nullptr)->deleteLater();
}

void TSaveCarrier::Finish() {
    if (!done_) {
        done_ = true;
        emit Done();
    }
}

}  // namespace kelo::ui
