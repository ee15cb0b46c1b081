/*
 * Answers HTTP requests on the loopback interface from a table held in memory, and catches the
 * addresses passed to QDesktopServices. Serve fills the table, and Answer, driven by each socket's
 * readyRead signal, logs the path asked for before it looks it up. All of this runs on the event
 * loop, so a test sees a request only after letting the loop turn.
 */
#include "tests/ui/web_test_support.h"

#include <QDesktopServices>
#include <QTcpSocket>

namespace kelo::test {

TTestHttpServer::TTestHttpServer(QObject* parent) : QTcpServer(parent) {
    if (!listen(QHostAddress::LocalHost)) {
        qFatal("The test web server cannot listen: %s", qPrintable(errorString()));
    }
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Answer(socket); });
        }
    });
}

QString TTestHttpServer::Address() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(serverPort());
}

void TTestHttpServer::Serve(const QString& path, const QByteArray& contentType,
                            const QByteArray& body) {
    resources_[path] = {contentType, body};
}

void TTestHttpServer::Answer(QTcpSocket* socket) {
    // The request is complete at its blank line; a browser sends no body with GET.
    const QByteArray request = socket->property("received").toByteArray() + socket->readAll();
    // A request may arrive in pieces, each raising readyRead, so the bytes so far are kept on the
    // socket: connections can't mix them, and they go when it does.
    socket->setProperty("received", request);
    if (!request.contains("\r\n\r\n") || socket->property("answered").toBool()) {
        return;
    }
    // Set before the reply, so that later bytes on this connection log no second request.
    socket->setProperty("answered", true);
    const QList<QByteArray> requestLine = request.left(request.indexOf("\r\n")).split(' ');
    // "GET /a?x=1 HTTP/1.1" gives "/a?x=1": the query is part of the key.
    const QString path = requestLine.size() > 1 ? QString::fromUtf8(requestLine[1]) : QString();
    requests_ << path;
    emit Requested(path);

    QByteArray response;
    const auto found = resources_.constFind(path);
    if (found == resources_.constEnd()) {
        response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
        response = "HTTP/1.1 200 OK\r\nContent-Type: " + found->contentType +
                   "\r\nContent-Length: " + QByteArray::number(found->body.size()) +
                   "\r\nConnection: close\r\n\r\n" + found->body;
    }
    socket->write(response);
    // Closes only once the reply waiting in the buffer is sent.
    socket->disconnectFromHost();
}

QString TTestHttpServer::UnreachableAddress() {
    // A port that was free a moment ago and is closed again: connecting there is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

TUrlRecorder::TUrlRecorder(QStringList schemes) : schemes_(std::move(schemes)) {
    for (const QString& scheme : schemes_) {
        QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
}

TUrlRecorder::~TUrlRecorder() {
    for (const QString& scheme : schemes_) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

}  // namespace kelo::test
