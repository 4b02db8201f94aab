#pragma once
// A small HTTP server on 127.0.0.1, run in the test's own event loop: each whole request is
// handed to the test, which answers it at once or later (a server that answers late), or
// never.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace testsupport {

class TLocalHttpServer : public QObject {
public:
    TLocalHttpServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
            }
        });
    }
    bool Listening() const { return m_server.isListening(); }
    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    // A whole request came, for the path: the handler may answer it with Reply (now or
    // later) or leave it waiting.
    std::function<void(QTcpSocket* socket, const QByteArray& path)> OnRequest;

    static QByteArray Answer(const QByteArray& status, const QByteArray& headers, const QByteArray& body) {
        return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
    }
    // Writes the answer and closes the connection (a socket gone meanwhile is passed over).
    static void Reply(const QPointer<QTcpSocket>& socket, const QByteArray& answer) {
        if (!socket) return;
        socket->write(answer);
        socket->disconnectFromHost();
    }

private:
    void Read(QTcpSocket* socket) {
        QByteArray& request = m_requests[socket];
        const bool whole = request.contains("\r\n\r\n");
        request += socket->readAll();
        if (whole || !request.contains("\r\n\r\n")) return;
        if (OnRequest) OnRequest(socket, request.split(' ').value(1));
    }

    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_requests;
};

}  // namespace testsupport
