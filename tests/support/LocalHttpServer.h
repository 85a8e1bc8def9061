#pragma once

// A minimal HTTP/1.1 server on 127.0.0.1 for tests and benchmarks: answers
// every request with a small HTML page and remembers what it received.
// Requests whose path starts with a "held" prefix get no answer until the
// server goes, so a page can be kept loading. A test that needs more sets
// `answer`: any status and headers, a delay, a connection dropped before or
// in the middle of the body, or no answer at all; the server can also speak
// TLS with the loopback test certificate.

#include <QByteArray>
#include <QHostAddress>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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

// How the server answers one request (see TLocalHttpServer::answer).
struct THttpAnswer {
    enum class Fate {
        Answer,          // the status line, headers and body
        Hold,            // no answer until the server goes
        Close,           // the connection is closed without a byte
        BreakOffInBody,  // announces the whole body, sends half of it and closes
        StallInBody,     // announces the whole body, sends half of it and waits
    };
    int status = 200;
    QByteArray reason;   // empty: the usual phrase for the status
    QByteArray contentType = "text/html; charset=utf-8";
    // Further header lines, each ended by CR LF. Unless they set
    // Cache-Control themselves the answer says "no-store".
    QByteArray headers;
    QByteArray body;
    int delayMs = 0;     // the answer (or the closing) goes out this late
    Fate fate = Fate::Answer;
};

// Listens on 127.0.0.1, handing out plain sockets or, given a configuration,
// sockets that start server-side TLS.
class TLoopbackListener : public QTcpServer {
public:
    std::optional<QSslConfiguration> tls;

protected:
    void incomingConnection(qintptr handle) override
    {
        if (!tls) {
            QTcpServer::incomingConnection(handle);
            return;
        }
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        socket->setSslConfiguration(*tls);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }
};

// The server side of TLS with the loopback test certificate (127.0.0.1 and
// localhost, valid for a century).
QSslConfiguration LoopbackTlsConfiguration();

// Makes the loopback test certificate trusted by every Qt Network client of
// the process for the life of the object. (The web engine keeps its own
// trust store and still refuses it.)
class TTrustLoopbackCertificate {
public:
    TTrustLoopbackCertificate();
    ~TTrustLoopbackCertificate();
    TTrustLoopbackCertificate(const TTrustLoopbackCertificate&) = delete;
    TTrustLoopbackCertificate& operator=(const TTrustLoopbackCertificate&) = delete;

private:
    QSslConfiguration m_old;
};

class TLocalHttpServer {
public:
    // Plain HTTP, or HTTPS with `tls` (see LoopbackTlsConfiguration).
    explicit TLocalHttpServer(std::optional<QSslConfiguration> tls = std::nullopt)
    {
        m_server.tls = std::move(tls);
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

    // On 127.0.0.1, or on another loopback address (127.0.0.2 is a second
    // site to the web engine).
    bool listen(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) { return m_server.listen(address, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QString hostAndPort() const { return QStringLiteral("%1:%2").arg(m_server.serverAddress().toString()).arg(port()); }
    QString base() const { return (m_server.tls ? QStringLiteral("https://") : QStringLiteral("http://")) + hostAndPort(); }

    QList<TReceivedRequest> requests;
    QList<QByteArray> heldPrefixes;
    // The page served for a request; defaults to a small page naming its path.
    std::function<QByteArray(const TReceivedRequest&)> page;
    // Further header lines for a response, each ended by CR LF.
    std::function<QByteArray(const TReceivedRequest&)> extraHeaders;
    // Decides the whole answer to a request. When set, `page` and
    // `extraHeaders` are not asked; held prefixes still hold.
    std::function<THttpAnswer(const TReceivedRequest&)> answer;
    // Called as each whole request arrives, before it is answered.
    std::function<void(const TReceivedRequest&)> onRequest;

    // Answers every request held so far (by a held prefix or Fate::Hold)
    // with `answer`, so a test decides when a held answer goes out.
    void releaseHeld(const THttpAnswer& answer)
    {
        const QList<QPointer<QTcpSocket>> held = std::exchange(m_held, {});
        for (const QPointer<QTcpSocket>& socket : held)
            if (socket) reply(socket, answer);
    }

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
            if (onRequest) onRequest(r);

            for (const QByteArray& prefix : heldPrefixes)
                if (r.target.startsWith(prefix)) {
                    m_held << socket;
                    return;
                }

            if (answer) {
                const THttpAnswer a = answer(r);
                if (a.fate == THttpAnswer::Fate::Hold) m_held << socket;
                reply(socket, a);
                continue;
            }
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

    void reply(QTcpSocket* socket, const THttpAnswer& a)
    {
        const auto send = [a, socket = QPointer<QTcpSocket>(socket)] {
            if (!socket) return;
            if (a.fate == THttpAnswer::Fate::Close) {
                socket->abort();
                return;
            }
            QByteArray head = "HTTP/1.1 " + QByteArray::number(a.status) + ' '
                + (a.reason.isEmpty() ? ReasonPhrase(a.status) : a.reason) + "\r\n";
            if (!a.contentType.isEmpty()) head += "Content-Type: " + a.contentType + "\r\n";
            if (!a.headers.toLower().contains("cache-control:")) head += "Cache-Control: no-store\r\n";
            head += a.headers + "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n";
            if (a.fate == THttpAnswer::Fate::Answer) {
                socket->write(head + a.body);
                return;
            }
            socket->write(head + a.body.left(a.body.size() / 2));
            socket->flush();
            if (a.fate == THttpAnswer::Fate::BreakOffInBody) socket->abort();
        };
        if (a.fate == THttpAnswer::Fate::Hold) return;
        if (a.delayMs > 0) QTimer::singleShot(a.delayMs, socket, send);
        else send();
    }

    static QByteArray ReasonPhrase(int status)
    {
        switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
        }
    }

    TLoopbackListener m_server;
    QList<QPointer<QTcpSocket>> m_held;
};

// A port on 127.0.0.1 that refuses every connection for as long as the
// object lives: it is bound, so nothing else can take it, but it never
// listens.
class TClosedLoopbackPort {
public:
    TClosedLoopbackPort();
    ~TClosedLoopbackPort();
    TClosedLoopbackPort(const TClosedLoopbackPort&) = delete;
    TClosedLoopbackPort& operator=(const TClosedLoopbackPort&) = delete;
    quint16 port() const { return m_port; }
    // "127.0.0.1:<port>"
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};
