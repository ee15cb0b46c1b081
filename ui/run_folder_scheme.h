#pragma once

#include <QUrl>
#include <QWebEngineUrlSchemeHandler>
#include <memory>
#include <string>
#include <string_view>

class QIODevice;

namespace kelo::ui {

/// The player page lives on a URL scheme of its own, "kelo", under one origin:
///   kelo://app/player/<file>  a file of the player page or of the Flash runtime (bundled)
///   kelo://app/run/<name>     the file <name> directly inside this run's folder
///   kelo://app/game/<key>/<name>  the same file, under a key that names the game: the
///                             runtime keeps a movie's saves by its address, so a game's address
///                             must not change from run to run, nor be shared with another game
/// Nothing else is served: the page cannot read any other local file through the scheme.
inline constexpr char kPlayerScheme[] = "kelo";

/// Registers the scheme with the web engine. Must run before the web engine starts; the Flash
/// host does it when the application object is created, so callers need not.
void RegisterPlayerScheme();

/// The address of the player page.
QUrl PlayerPageUrl();

/// The address under which the page reads `name` (GBK bytes, as in the catalogue) from the run
/// folder. The name travels byte for byte, percent-encoded as one path segment.
QUrl RunFolderFileUrl(std::string_view name);

/// The address under which the page plays the movie `name` of the run folder, keyed by a digest
/// of the movie's bytes: the same movie has the same address in every run and every pack, two
/// different movies never share one, whatever their file names. Files the movie loads by
/// relative address are read from the run folder too.
QUrl GameFileUrl(const QByteArray& movieBytesDigest, std::string_view name);

/// The game key of a GameFileUrl (32 lowercase hexadecimal digits), which also names the game's
/// saves; empty for any other address.
QByteArray GameKeyOf(const QUrl& url);

/// Answers the page's requests on the player scheme: the bundled player files, and plain file
/// names inside the run folder it was given. A name that is not one plain file name ("..", a
/// path separator, a NUL), a symbolic link, anything but a regular file, or a missing file is
/// refused as not found.
class TRunFolderSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
  public:
    /// `runFolder` ends in the path separator; an empty one serves no file of a run folder.
    explicit TRunFolderSchemeHandler(std::string runFolder, QObject* parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob* job) override;

    /// What `url` gives the page: an open device to read from, or none when it is refused.
    std::unique_ptr<QIODevice> Open(const QUrl& url) const;

    /// The address under which the page plays the run folder's movie `name` (GBK bytes): its
    /// GameFileUrl, keyed by the bytes read through this handler. A name the handler refuses
    /// gets its RunFolderFileUrl instead, which the page then finds missing.
    QUrl GameUrl(std::string_view name) const;

    /// The content type the page is told for the file `name`.
    static QByteArray ContentTypeOf(std::string_view name);

  private:
    std::string runFolder_;
};

}  // namespace kelo::ui
