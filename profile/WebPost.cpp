#include "profile/WebPost.h"

#include "core/Encoding.h"
#include "core/UserPrompt.h"

#include <QApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <utility>

namespace {

// The system's own proxy settings, as the rest of the desktop uses them.
// Loopback addresses never go through a proxy. Remembers whether the last
// request it was asked about goes through a proxy, so that a proxy's refusal
// can be told from a server's answer.
class TSystemProxyFactory : public QNetworkProxyFactory {
public:
    explicit TSystemProxyFactory(std::shared_ptr<bool> proxied) : m_proxied(std::move(proxied)) {}

    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        QList<QNetworkProxy> proxies;
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0
            || (!address.isNull() && address.isLoopback()))
            proxies = {QNetworkProxy(QNetworkProxy::NoProxy)};
        else
            proxies = systemProxyForQuery(query);
        *m_proxied = !proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy
            && proxies.first().type() != QNetworkProxy::DefaultProxy;
        return proxies;
    }

private:
    std::shared_ptr<bool> m_proxied;
};

// The longest error text handed on, as the report has always done.
constexpr qsizetype MaxErrorText = 1024;

struct TSendError {
    int code;
    QString text;
};

// Failures are reported with the code numbers and meanings of the Windows
// internet functions the vendor's tools already know:
//   12002 timed out                     <- TimeoutError, ProxyTimeoutError
//   12003 server's own error text       <- a proxy that refused the request
//                                          and said why in its answer
//   12004 internal error (Qt's text)    <- anything not listed here
//   12005 invalid address               <- no server name, or an address
//                                          that cannot be formed
//   12006 unknown scheme                <- ProtocolUnknownError
//   12007 name not resolved             <- HostNotFoundError
//   12017 cancelled                     <- OperationCanceledError
//   12029 cannot connect                <- ConnectionRefusedError,
//                                          TemporaryNetworkFailureError,
//                                          NetworkSessionFailedError,
//                                          BackgroundRequestNotAllowedError
//   12030 connection aborted            <- RemoteHostClosedError,
//                                          ProxyConnectionClosedError
//   12152 invalid server response       <- ProtocolFailure and
//                                          ProtocolInvalidOperationError
//                                          before any answer arrived
//   12156 redirect failed               <- TooManyRedirectsError,
//                                          InsecureRedirectError
//   12157 secure channel error          <- SslHandshakeFailedError
//   12165 proxy unreachable             <- ProxyConnectionRefusedError,
//                                          ProxyNotFoundError,
//                                          ProxyAuthenticationRequiredError
//                                          and UnknownProxyError without a
//                                          text of the proxy's own
TSendError mapSendError(QNetworkReply::NetworkError error, const QString& qtText)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return {12002, QStringLiteral("The operation timed out")};
    case QNetworkReply::ProtocolUnknownError:
        return {12006, QStringLiteral("The URL does not use a recognized protocol")};
    case QNetworkReply::HostNotFoundError:
        return {12007, QStringLiteral("The server name or address could not be resolved")};
    case QNetworkReply::OperationCanceledError:
        return {12017, QStringLiteral("The operation was cancelled")};
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
        return {12029, QStringLiteral("A connection with the server could not be established")};
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return {12030, QStringLiteral("The connection with the server was terminated abnormally")};
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolInvalidOperationError:
        return {12152, QStringLiteral("The server returned an invalid or unrecognized response")};
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return {12156, QStringLiteral("The redirection failed")};
    case QNetworkReply::SslHandshakeFailedError:
        return {12157, QStringLiteral("An error occurred in the secure channel support")};
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return {12165, QStringLiteral("The proxy server could not be reached")};
    default:
        return {12004, qtText.isEmpty() ? QStringLiteral("An internal error occurred") : qtText};
    }
}

bool isProxyError(QNetworkReply::NetworkError error)
{
    return error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::UnknownProxyError;
}

// The errors Qt derives from an HTTP status of 4xx or 5xx. Such a status is
// still an answer: the page is read like any other and left to the caller.
// (Qt files 400 and 418 under "invalid operation" and 407 under the proxy
// errors, whoever sent them.)
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError)
        || error == QNetworkReply::ProtocolInvalidOperationError
        || error == QNetworkReply::ProxyAuthenticationRequiredError;
}

// The answer announced its length, is not compressed (a compressed body is
// announced by its compressed length) and all of it arrived.
bool completeBody(const QNetworkReply* reply, const QByteArray& received)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return length.isValid() && !reply->hasRawHeader("Content-Encoding") && received.size() >= length.toLongLong();
}

// A status Qt follows to another address: the answer it belongs to is not
// the one the caller waits for.
bool isRedirectStatus(int status)
{
    switch (status) {
    case 301: case 302: case 303: case 305: case 307: case 308:
        return true;
    default:
        return false;
    }
}

} // namespace

TWebPost::TWebPost(QObject* owner)
    : QObject(owner)
{
}

quint16 TWebPost::EffectivePort(int port)
{
    // Only the low 16 bits reach the connection; 0 stands for the default.
    const quint16 low = static_cast<quint16>(static_cast<quint32>(port) & 0xFFFFu);
    return low == 0 ? quint16(80) : low;
}

QUrl TWebPost::RequestUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(Server);
    url.setPort(EffectivePort(Port));
    QString path = Action;
    const qsizetype question = path.indexOf(u'?');
    QString query;
    if (question >= 0) {
        query = path.mid(question + 1);
        path.truncate(question);
    }
    if (!path.startsWith(u'/')) path.prepend(u'/');
    url.setPath(path, QUrl::TolerantMode);
    if (question >= 0) url.setQuery(query, QUrl::TolerantMode);
    return url;
}

QByteArray TWebPost::RequestBody() const
{
    QByteArray body;
    for (const TWebPostItem& item : Items) {
        if (!body.isEmpty()) body += '&';
        body += FormEncoded(item.Name) + '=' + FormEncoded(item.Value);
    }
    return body;
}

bool TWebPost::Submit()
{
    // The events handled while waiting may try to send again; one send at a
    // time per component.
    if (m_busy) return false;
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });

    const QUrl url = RequestUrl();
    const QByteArray body = RequestBody();
    ResponseText.clear();
    // No server (a vendor host nobody set) is said in words, not as a
    // malformed address.
    if (Server.trimmed().isEmpty()) {
        ReportError(12005, QStringLiteral("No server is set for this form, so nothing was sent"));
        return false;
    }
    if (!url.isValid()) {
        ReportError(12005, QStringLiteral("The URL is invalid"));
        return false;
    }

    QNetworkAccessManager manager;
    const auto proxied = std::make_shared<bool>(false);
    manager.setProxyFactory(new TSystemProxyFactory(proxied));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, Agent);

    QNetworkReply* reply = manager.post(request, body);
    QEventLoop loop;
    // A server that goes silent for too long ends the wait; every sign of
    // life starts the count again.
    bool timedOut = false;
    QTimer silence;
    silence.setSingleShot(true);
    connect(&silence, &QTimer::timeout, &loop, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    const auto alive = [this, &silence] {
        if (ReceiveTimeout > 0) silence.start(ReceiveTimeout);
    };
    connect(reply, &QNetworkReply::readyRead, &loop, [this, reply, alive] {
        ResponseText += reply->readAll();
        alive();
    });
    connect(reply, &QNetworkReply::uploadProgress, &loop, alive);
    connect(reply, &QNetworkReply::metaDataChanged, &loop, alive);
    connect(reply, &QNetworkReply::redirected, &loop, alive);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    alive();
    if (!reply->isFinished()) loop.exec();
    silence.stop();
    if (!reply->isFinished()) {
        // The application is quitting and ended every event loop: the answer
        // will never be read.
        reply->abort();
        return false;
    }
    // An aborted reply is closed; what it had read is in ResponseText already.
    if (reply->isOpen()) ResponseText += reply->readAll();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status line of the answer itself arrived (not that of a redirect
    // still being followed).
    const bool answered = status.isValid() && !isRedirectStatus(status.toInt());
    if (answered) {
        if (error == QNetworkReply::NoError) return true;
        // A read that broke off (or went silent) keeps what arrived and is
        // not reported. Qt can report a connection error after the whole
        // answer arrived (seen after a redirect on a busy machine): a plain
        // body as long as announced is complete, whatever Qt says.
        if (timedOut) return false;
        if (!isStatusError(error)) return completeBody(reply, ResponseText);
        // Only a proxy's 407 is a refusal to send; from the server itself it
        // is a page like any other.
        if (!(error == QNetworkReply::ProxyAuthenticationRequiredError && *proxied)) {
            // Qt does not notice when an error page breaks off: the length the
            // server announced tells. (A compressed body is announced by its
            // compressed length, so only a plain one can be measured.)
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            return !(length.isValid() && !reply->hasRawHeader("Content-Encoding")
                && ResponseText.size() < length.toLongLong());
        }
    } else if (timedOut) {
        ReportError(12002, QStringLiteral("The operation timed out"));
        return false;
    } else if (error == QNetworkReply::NoError) {
        return true;
    }
    if (isProxyError(error)) {
        // A proxy that explains its refusal: its own words are the report.
        const QString own = QString::fromUtf8(ResponseText).trimmed();
        if (!own.isEmpty()) {
            ReportError(12003, own);
            return false;
        }
    }
    const TSendError mapped = mapSendError(error, reply->errorString());
    ReportError(mapped.code, mapped.text);
    return false;
}

void TWebPost::ReportError(int code, const QString& text)
{
    if (code == 0) return;
    const QString shown = text.left(MaxErrorText);
    if (OnError) {
        OnError(this, shown, code);
        return;
    }
    QWidget* owner = qobject_cast<QWidget*>(parent());
    AskUser(owner, {QMessageBox::Critical, QStringLiteral("WebPostError"), QApplication::applicationName(), shown});
}
