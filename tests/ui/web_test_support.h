#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace kelo::test {

/// A small web server on 127.0.0.1 for the window tests: it serves the pages it is given and
/// answers everything else with 404, and it remembers every path asked for, in order.
class TTestHttpServer : public QTcpServer {
    Q_OBJECT
  public:
    struct TResource {
        QByteArray contentType;
        QByteArray body;
    };

    /// Listens on a free port at once.
    explicit TTestHttpServer(QObject* parent = nullptr);

    /// "http://127.0.0.1:PORT", without a trailing slash, as a site address is written.
    QString Address() const;
    void Serve(const QString& path, const QByteArray& contentType, const QByteArray& body);

    const QStringList& Requests() const { return requests_; }
    int Count(const QString& path) const { return requests_.count(path); }

    /// An address on 127.0.0.1 where nothing listens: a site that cannot be reached.
    static QString UnreachableAddress();

  signals:
    void Requested(const QString& path);

  private:
    void Answer(QTcpSocket* socket);

    QMap<QString, TResource> resources_;
    QStringList requests_;
};

/// Takes the place of the user's browser for the schemes given: every address the program
/// hands to the desktop for them is recorded instead of opened. Puts the desktop back when it
/// goes.
class TUrlRecorder : public QObject {
    Q_OBJECT
  public:
    explicit TUrlRecorder(QStringList schemes = {"http", "https"});
    ~TUrlRecorder() override;
    const QList<QUrl>& Urls() const { return urls_; }

  public slots:
    void Open(const QUrl& url) { urls_ << url; }

  private:
    QStringList schemes_;
    QList<QUrl> urls_;
};

}  // namespace kelo::test
