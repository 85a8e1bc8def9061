#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// Serves one attachment in two halves, the second only when told: a
// download kept under way for as long as a test needs.
class THalfwayDownload {
public:
    explicit THalfwayDownload(QByteArray body)
        : m_body(std::move(body))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_request += socket->readAll();
                if (m_client || !m_request.contains("\r\n\r\n")) return;
                m_client = socket;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Disposition: attachment; filename=\"halves.bin\"\r\nCache-Control: no-store\r\n"
                              "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n\r\n"
                              + m_body.left(m_body.size() / 2));
            });
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/halves.bin").arg(m_server.serverPort()); }
    bool started() const { return !m_client.isNull(); }
    void finish()
    {
        m_client->write(m_body.mid(m_body.size() / 2));
        m_client->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_request;
    QByteArray m_body;
};
