#pragma once

// A minimal HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: answers
// every request with a small HTML page and remembers what it received.
// Requests whose path starts with a "held" prefix get no answer until the
// server goes, so a page can be kept loading.

#include <QByteArray>
#include <QHostAddress>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>

struct TReceivedRequest {
    QByteArray method;
    QByteArray target;                    // as on the request line: path and query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray path() const
    {
        const int q = target.indexOf('?');
        return q < 0 ? target : target.left(q);
    }
    QByteArray query() const
    {
        const int q = target.indexOf('?');
        return q < 0 ? QByteArray() : target.mid(q + 1);
    }
    QByteArray header(const QByteArray& name) const
    {
        for (const auto& h : headers)
            if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
        return {};
    }
    // The fully decoded value of one query parameter ("+" is no space here).
    QString queryValue(const QString& name) const
    {
        return QUrlQuery(QString::fromLatin1(query())).queryItemValue(name, QUrl::FullyDecoded);
    }
};

class TLocalHttpServer {
public:
    TLocalHttpServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    serve(socket, *buffer);
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    ~TLocalHttpServer() { m_server.close(); }

    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QString base() const { return QStringLiteral("http://") + hostAndPort(); }

    QList<TReceivedRequest> requests;
    QList<QByteArray> heldPrefixes;
    // The page served for a request; defaults to a small page naming its path.
    std::function<QByteArray(const TReceivedRequest&)> page;
    // Further header lines for a response, each ended by CR LF.
    std::function<QByteArray(const TReceivedRequest&)> extraHeaders;

    QList<TReceivedRequest> requestsTo(const QByteArray& path) const
    {
        QList<TReceivedRequest> found;
        for (const auto& r : requests)
            if (r.path() == path) found << r;
        return found;
    }

private:
    void serve(QTcpSocket* socket, QByteArray& buffer)
    {
        for (;;) {
            const int end = buffer.indexOf("\r\n\r\n");
            if (end < 0) return;
            TReceivedRequest r;
            const QList<QByteArray> lines = buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.target = first.value(1);
            qsizetype length = 0;
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines.at(i).trimmed();
                const int colon = line.indexOf(':');
                if (colon <= 0) continue;
                const QByteArray name = line.left(colon).trimmed();
                const QByteArray value = line.mid(colon + 1).trimmed();
                r.headers.append({name, value});
                if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
            }
            if (buffer.size() < end + 4 + length) return; // body still coming
            r.body = buffer.mid(end + 4, length);
            buffer.remove(0, end + 4 + length);
            requests.append(r);

            for (const QByteArray& prefix : heldPrefixes)
                if (r.target.startsWith(prefix)) return;

            const auto esc = [](const QByteArray& b) { return QString::fromLatin1(b).toHtmlEscaped().toUtf8(); };
            const QByteArray content = page ? page(r)
                                            : QByteArray("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>")
                                                  + esc(r.path()) + "</title></head><body><h1>" + esc(r.path())
                                                  + "</h1><p>" + r.method + " " + esc(r.target) + "</p></body></html>";
            // Nothing is cached unless the test's own headers say otherwise.
            const QByteArray extra = extraHeaders ? extraHeaders(r) : QByteArray();
            const QByteArray caching = extra.toLower().contains("cache-control:") ? QByteArray() : "Cache-Control: no-store\r\n";
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n" + caching + extra
                          + "Content-Length: " + QByteArray::number(content.size()) + "\r\n\r\n" + content);
        }
    }

    QTcpServer m_server;
};

// A port on 127.0.0.1 that was just in use and now refuses connections.
inline quint16 ClosedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) qFatal("cannot bind a probe port");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
