/*
 * Serves the player page, its runtime and the run folder's files to the web engine under a scheme
 * of their own. The address builders and SplitPath must agree on one path shape, whose area tells
 * Open to read bundled resources or the run folder. Bundled files are answered at once. GET
 * requests for run folder files share a limited number of places: openLoads_ counts the replies
 * still alive, waitingLoads_ holds requests in order of arrival, and LoadEnded starts the next
 * ones as jobs are destroyed.
 */
#include "ui/run_folder_scheme.h"

#include <algorithm>
#include <cctype>

#include <QCryptographicHash>
#include <QFile>
#include <QIODevice>
#include <QLoggingCategory>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "common/error.h"
#include "common/files.h"
#include "common/platform.h"
#include "saves/game_key.h"

namespace kelo::ui {
namespace {

Q_LOGGING_CATEGORY(SchemeLog, "kelo.scheme", QtWarningMsg)

constexpr char kHost[] = "app";
// The area is the first segment of the path. "run" and "game" both lead to the run folder; a game
// address also carries a key made from the movie's bytes.
constexpr char kPlayerArea[] = "player";
constexpr char kRunFolderArea[] = "run";
constexpr char kGameArea[] = "game";
constexpr char kBundledFolder[] = ":/kelo/player/";

/// A run-folder file read in place, so that a big movie is never held whole in memory.
class TFileDevice : public QIODevice {
  public:
    explicit TFileDevice(platform::TFile file) : file_(std::move(file)), size_(file_.Size()) {
        // Unbuffered, so QIODevice keeps no second copy of what the web engine reads.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return false; }
    qint64 size() const override { return size_; }
    bool seek(qint64 position) override {
        // The base class must move its own position first; position_ follows only when that
        // worked, so the two stay in step.
        if (!QIODevice::seek(position)) {
            return false;
        }
        position_ = position;
        return true;
    }

  protected:
    qint64 readData(char* data, qint64 maxSize) override {
        // Only what the file held when it was opened: a file that grows, or one of the system's
        // that reports no size and never ends, cannot keep a reader going.
        const qint64 count = std::min(maxSize, size_ - position_);
        // With size 100 and position 90, a request for 64 bytes is cut to 10 and the next one gets
        // 0. A seek past the end makes the count negative and also gives 0.
        if (count <= 0) {
            return 0;
        }
        try {
            const std::size_t got = file_.ReadAt(position_, data, static_cast<std::size_t>(count));
            // Moves by what was really read, which may be less than asked for, so the next read
            // continues without a gap.
            position_ += static_cast<qint64>(got);
            return static_cast<qint64>(got);
        } catch (const Error&) {
            // A file error becomes QIODevice's failure value here, so no exception travels up
            // through Qt's read call.
            return -1;
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    // Must stay declared before size_, which is initialised from it.
    platform::TFile file_;
    qint64 size_;
    qint64 position_ = 0;
};

/// Splits ".../<area>/<name>", or ".../game/<key>/<name>", into its area, its decoded name and
/// the game's key (empty outside the game area); false for any other shape.
bool SplitPath(const QUrl& url, QByteArray& area, std::string& name,
               QByteArray* gameKey = nullptr) {
    if (url.scheme() != QLatin1String(kPlayerScheme) || url.host() != QLatin1String(kHost)) {
        return false;
    }
    // Split while still percent-encoded, so an encoded slash stays inside its segment:
    // "/run/a%2Fb.swf" gives "", "run" and "a%2Fb.swf", and only then is the name decoded to
    // "a/b.swf".
    const QList<QByteArray> parts = url.path(QUrl::FullyEncoded).toLatin1().split('/');
    const bool game = parts.size() == 4 && parts[1] == kGameArea &&
                      saves::IsGameKey(std::string_view(parts[2].constData(), parts[2].size()));
    // The leading slash makes the first part empty, so an area and a name are three parts. Four
    // are accepted only for the game area with a well-formed key.
    if ((parts.size() != 3 && !game) || !parts[0].isEmpty()) {
        return false;
    }
    area = parts[1];
    name = QByteArray::fromPercentEncoding(parts.back()).toStdString();
    if (gameKey != nullptr) {
        *gameKey = game ? parts[2] : QByteArray();
    }
    return true;
}

std::unique_ptr<QIODevice> OpenBundled(const std::string& name) {
    auto file =
        std::make_unique<QFile>(QString::fromLatin1(kBundledFolder) + QString::fromStdString(name));
    if (!file->open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    return file;
}

// The name is appended as it is, so runFolder must end with its separator. A failure to open the
// file or to read its size gives null.
std::unique_ptr<QIODevice> OpenInRunFolder(const std::string& runFolder, const std::string& name) {
    try {
        return std::make_unique<TFileDevice>(
            platform::TFile::Open(runFolder + name, platform::TFile::TMode::ReadPlainFile));
    } catch (const Error&) {
        return nullptr;
    }
}

}  // namespace

void RegisterPlayerScheme() {
    // An unknown scheme comes back with an empty name, so a second call registers nothing. Qt
    // wants schemes registered before the application object is made.
    if (QWebEngineUrlScheme::schemeByName(kPlayerScheme).name().isEmpty()) {
        QWebEngineUrlScheme scheme(kPlayerScheme);
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
}

QUrl PlayerPageUrl() {
    return QUrl(QStringLiteral("%1://%2/%3/index.html").arg(kPlayerScheme, kHost, kPlayerArea));
}

namespace {
// The area goes in unencoded because GameFileUrl passes two segments in it; the name is encoded
// whole, so "my game.swf" becomes "my%20game.swf" and a slash or question mark cannot change the
// path's shape.
QUrl AreaFileUrl(const QByteArray& area, std::string_view name) {
    const QByteArray segment =
        QByteArray(name.data(), static_cast<qsizetype>(name.size())).toPercentEncoding();
    return QUrl::fromEncoded(QByteArray(kPlayerScheme) + "://" + kHost + "/" + area + "/" + segment,
                             QUrl::StrictMode);
}
}  // namespace

QUrl RunFolderFileUrl(std::string_view name) {
    return AreaFileUrl(kRunFolderArea, name);
}

QUrl GameFileUrl(const QByteArray& movieBytesDigest, std::string_view name) {
    // The hex digest is cut to the length of a game key, so the same bytes give the same key
    // whatever the file is called.
    const QByteArray key = movieBytesDigest.toHex().left(saves::kGameKeyLength);
    return AreaFileUrl(QByteArray(kGameArea) + "/" + key, name);
}

QByteArray GameKeyOf(const QUrl& url) {
    QByteArray area;
    std::string name;
    QByteArray key;
    return SplitPath(url, area, name, &key) ? key : QByteArray();
}

TRunFolderSchemeHandler::TRunFolderSchemeHandler(std::string runFolder, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent), runFolder_(std::move(runFolder)) {}

QUrl TRunFolderSchemeHandler::GameUrl(std::string_view name) const {
    const QUrl inRunFolder = RunFolderFileUrl(name);
    const std::unique_ptr<QIODevice> movie = Open(inRunFolder);
    if (!movie) {
        // Without a readable movie there is no digest, so the caller gets the address without a
        // key; a read error further down ends the same way.
        return inRunFolder;
    }
    // This runs on the window's thread: the device gives at most the size the movie had when it
    // was opened, and the digest stops there too.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    // A movie of 2.5 MiB takes at least three reads, of 1, 1 and 0.5 MiB. A read of 0 means the
    // file has become shorter, and the digest covers what was there.
    for (qint64 left = movie->size(); left > 0;) {
        const qint64 got = movie->read(chunk.data(), std::min<qint64>(chunk.size(), left));
        if (got < 0) {
            return inRunFolder;
        }
        if (got == 0) {
            break;
        }
        left -= got;
        digest.addData(QByteArrayView(chunk.constData(), static_cast<qsizetype>(got)));
    }
    return GameFileUrl(digest.result(), name);
}

std::unique_ptr<QIODevice> TRunFolderSchemeHandler::Open(const QUrl& url) const {
    QByteArray area;
    std::string name;
    // The check sees the decoded name, the same string that is joined to the folder. The key in a
    // game address plays no part in choosing the file.
    if (!SplitPath(url, area, name) || PlainFileNameFault(name)) {
        return nullptr;
    }
    if (area == kPlayerArea) {
        return OpenBundled(name);
    }
    if ((area == kRunFolderArea || area == kGameArea) && !runFolder_.empty()) {
        return OpenInRunFolder(runFolder_, name);
    }
    return nullptr;
}

QByteArray TRunFolderSchemeHandler::ContentTypeOf(std::string_view name) {
    std::string lower(name);
    // Lower case lets "GAME.SWF" match as well. The parameter is unsigned char because tolower is
    // undefined for negative values.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.ends_with(".html")) {
        return "text/html; charset=utf-8";
    }
    if (lower.ends_with(".js")) {
        return "text/javascript; charset=utf-8";
    }
    if (lower.ends_with(".wasm")) {
        return "application/wasm";
    }
    if (lower.ends_with(".swf")) {
        return "application/x-shockwave-flash";
    }
    return "application/octet-stream";
}

void TRunFolderSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    QByteArray area;
    std::string name;
    const bool split = SplitPath(url, area, name);
    const bool runFolderFile = split && (area == kGameArea || area == kRunFolderArea);
    if (runFolderFile) {
        // Any request for a run folder file, whatever its method, clears this flag; while it is
        // clear, the player area is refused below.
        servesPlayerFiles_ = false;
    }
    if (runFolderFile && job->requestMethod() == "GET") {
        if (openLoads_ < kMaxOpenLoads) {
            ServeRunFolderFile(job);
            return;
        }
        // Dropped requests do not keep a place.
        std::erase_if(waitingLoads_, [](const auto& waiting) { return waiting.isNull(); });
        if (waitingLoads_.size() < static_cast<std::size_t>(kMaxWaitingLoads)) {
            // Neither answered nor failed yet: the job stays pending until LoadEnded reaches it.
            // The guarded pointer turns null if the engine deletes the job first.
            waitingLoads_.emplace_back(job);
            return;
        }
        qCDebug(SchemeLog) << job->requestMethod() << url.toString() << "refused: too many loads";
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    std::unique_ptr<QIODevice> content;
    // Addresses of another shape or area still go to Open, which gives null for them; other
    // methods leave content empty, so all of these fail as not found.
    if (job->requestMethod() == "GET" && (servesPlayerFiles_ || !split || area != kPlayerArea)) {
        content = Open(url);
    }
    qCDebug(SchemeLog) << job->requestMethod() << url.toString()
                       << (content ? "served" : "refused");
    if (!content) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // The web engine reads the device on its own thread until the job is gone.
    QIODevice* device = content.release();
    connect(job, &QObject::destroyed, device, &QObject::deleteLater);
    job->reply(ContentTypeOf(job->requestUrl().fileName().toStdString()), device);
}

void TRunFolderSchemeHandler::ServeRunFolderFile(QWebEngineUrlRequestJob* job) {
    std::unique_ptr<QIODevice> content = Open(job->requestUrl());
    qCDebug(SchemeLog) << job->requestMethod() << job->requestUrl().toString()
                       << (content ? "served" : "refused");
    if (!content) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Counted only once the file is open, so a missing file takes no place and needs no LoadEnded.
    ++openLoads_;
    // The web engine reads the device on its own thread until the job is gone; the file is closed
    // with the device. The next load starts once this one's job is gone, from the event loop
    // rather than from inside the web engine's deleting of it.
    QIODevice* device = content.release();
    connect(job, &QObject::destroyed, device, &QObject::deleteLater);
    connect(job, &QObject::destroyed, this, &TRunFolderSchemeHandler::LoadEnded,
            Qt::QueuedConnection);
    job->reply(ContentTypeOf(job->requestUrl().fileName().toStdString()), device);
}

void TRunFolderSchemeHandler::LoadEnded() {
    --openLoads_;
    // Loops because a waiting entry may not fill the free place: if the first was dropped and the
    // second's file is missing, the third is started in the same pass.
    while (openLoads_ < kMaxOpenLoads && !waitingLoads_.empty()) {
        const QPointer<QWebEngineUrlRequestJob> next = waitingLoads_.front();
        waitingLoads_.pop_front();
        if (!next.isNull()) {
            ServeRunFolderFile(next);
        }
    }
}

}  // namespace kelo::ui
