#include "profile/WebPost.h"

#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <utility>

namespace {

struct TRecordedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;   // names in lower case
    QByteArray body;
};

// A minimal HTTP/1.1 server on 127.0.0.1: records each request and answers
// with the configured status and body, one request per connection.
class TestHttpServer : public QObject {
public:
    explicit TestHttpServer(std::optional<QSslConfiguration> tls = std::nullopt)
    {
        m_server.tls = std::move(tls);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    handle(socket, *buffer);
                });
            }
        });
        if (!m_server.listen(QHostAddress::LocalHost)) qFatal("test server cannot listen");
    }
    quint16 port() const { return m_server.serverPort(); }

    QList<TRecordedRequest> requests;
    QByteArray status = "200 OK";
    QByteArray responseBody = "thanks";
    // Header lines added to the answer, each ending in CRLF.
    QByteArray extraHeaders;
    int delayMs = 0;
    // Announces a longer body than it sends, then closes.
    bool breakOff = false;
    // Announces a longer body than it sends, then keeps the connection open.
    bool stallInBody = false;
    // Reads the request and never answers.
    bool silent = false;
    // Runs when a whole request has arrived.
    std::function<void()> onRequest;
    QString base() const { return QStringLiteral("%1://127.0.0.1:%2").arg(m_server.tls ? "https" : "http").arg(port()); }

private:
    void handle(QTcpSocket* socket, const QByteArray& data)
    {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) return;
        TRecordedRequest request;
        const QList<QByteArray> lines = data.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (data.size() - end - 4 < length) return;
        request.body = data.mid(end + 4, length);
        requests << request;
        socket->disconnect(this);
        if (onRequest) onRequest();
        if (silent) return;
        auto respond = [this, socket = QPointer<QTcpSocket>(socket)] {
            if (!socket) return;
            QByteArray answer = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                + extraHeaders;
            if (stallInBody) {
                answer += "Content-Length: " + QByteArray::number(responseBody.size() + 1000) + "\r\n\r\n" + responseBody;
                socket->write(answer);
                socket->flush();
                return;
            }
            if (breakOff) {
                answer += "Content-Length: " + QByteArray::number(responseBody.size() + 1000) + "\r\n\r\n" + responseBody;
                socket->write(answer);
                socket->flush();
                socket->abort();
                return;
            }
            answer += "Content-Length: " + QByteArray::number(responseBody.size()) + "\r\n\r\n" + responseBody;
            socket->write(answer);
            socket->disconnectFromHost();
        };
        if (delayMs > 0) QTimer::singleShot(delayMs, this, respond);
        else respond();
    }

    TLoopbackListener m_server;
};

// The fields as a form decoder on the server sees them.
QList<std::pair<QString, QString>> decodeForm(const QByteArray& body)
{
    QList<std::pair<QString, QString>> fields;
    if (body.isEmpty()) return fields;
    for (QByteArray pair : body.split('&')) {
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        const QByteArray name = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        fields.append({QString::fromUtf8(QByteArray::fromPercentEncoding(name)),
            QString::fromUtf8(QByteArray::fromPercentEncoding(value))});
    }
    return fields;
}

struct TErrorRecord {
    TWebPost* sender = nullptr;
    QString text;
    int code = 0;
    int calls = 0;
};

void recordErrors(TWebPost& post, TErrorRecord& record)
{
    post.OnError = [&record](TWebPost* sender, const QString& text, int code) {
        record.sender = sender;
        record.text = text;
        record.code = code;
        ++record.calls;
    };
}

// Sets an environment variable for the life of the object.
class EnvironmentScope {
public:
    EnvironmentScope(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value.isNull()) qunsetenv(name);
        else qputenv(name, value);
    }
    ~EnvironmentScope()
    {
        if (m_had) qputenv(m_name, m_old);
        else qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

using Fields = QList<std::pair<QString, QString>>;

} // namespace

Q_DECLARE_METATYPE(Fields)

class TestWebPost : public QObject {
    Q_OBJECT
private slots:
    void noItems()
    {
        TestHttpServer server;
        TWebPost post;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/sondera/user_update.asp";
        QVERIFY(post.Submit());
        QCOMPARE(server.requests.size(), 1);
        const TRecordedRequest& request = server.requests[0];
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.path, QByteArray("/sondera/user_update.asp"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.headers.value("user-agent"), QByteArray("WebPost"));
        QCOMPARE(request.headers.value("content-length"), QByteArray("0"));
        QCOMPARE(request.body, QByteArray());
        QCOMPARE(post.ResponseText, QByteArray("thanks"));
    }

    void fieldsArriveIntact_data()
    {
        QTest::addColumn<Fields>("fields");
        QTest::addColumn<QByteArray>("rawBody");   // empty: not checked
        QTest::newRow("two items") << Fields{{"a", "1"}, {"b", "2"}} << QByteArray("a=1&b=2");
        QTest::newRow("spaces travel as +") << Fields{{"town", "two words"}} << QByteArray("town=two+words");
        QTest::newRow("reserved characters") << Fields{{"q", "a&b=c+d%e"}, {"x&y=z", "1"}} << QByteArray();
        QTest::newRow("percent escapes are not decoded twice") << Fields{{"p", "%41%2"}} << QByteArray();
        QTest::newRow("non-ASCII") << Fields{{"name", QString::fromUtf8("Zoë Ørsted – 東京")}, {"ü", "ß"}}
                                   << QByteArray();
        QTest::newRow("empty value") << Fields{{"empty", ""}, {"after", "x"}} << QByteArray("empty=&after=x");
    }
    void fieldsArriveIntact()
    {
        QFETCH(Fields, fields);
        QFETCH(QByteArray, rawBody);
        TestHttpServer server;
        TWebPost post;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        for (const auto& [name, value] : fields) {
            TWebPostItem& item = post.Items.Add();
            item.Name = name;
            item.Value = value;
        }
        QVERIFY(post.Submit());
        QCOMPARE(server.requests.size(), 1);
        if (!rawBody.isEmpty()) QCOMPARE(server.requests[0].body, rawBody);
        QCOMPARE(decodeForm(server.requests[0].body), fields);
        // Qt's own form decoder agrees.
        const QUrlQuery query(QString::fromLatin1(QByteArray(server.requests[0].body).replace('+', "%20")));
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), fields.size());
    }

    void itemsCopyKeepsOwner()
    {
        TWebPost a;
        TWebPost b;
        a.Items.Add().Name = "one";
        a.Items.Add().Name = "two";
        b.Items = a.Items;
        QCOMPARE(b.Items.Count(), 2);
        QCOMPARE(b.Items[1].Name, QString("two"));
        QCOMPARE(b.Items.Owner(), &b);
        b.Items[0].Name = "changed";
        QCOMPARE(a.Items[0].Name, QString("one"));
    }

    void portMapping_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("connects");
        QTest::newRow("0 is the HTTP default") << 0 << 80;
        QTest::newRow("given port") << 8080 << 8080;
        QTest::newRow("highest port") << 65535 << 65535;
        QTest::newRow("only the low 16 bits count") << (65536 + 8080) << 8080;
        QTest::newRow("low 16 bits zero") << 65536 << 80;
    }
    void portMapping()
    {
        QFETCH(int, port);
        QFETCH(int, connects);
        QCOMPARE(int(TWebPost::EffectivePort(port)), connects);
        TWebPost post;
        post.Server = "profiles.example.test";
        post.Port = port;
        post.Action = "/sondera/user_update.asp";
        const QUrl url = post.RequestUrl();
        QCOMPARE(url.scheme(), QString("http"));
        QCOMPARE(url.host(), QString("profiles.example.test"));
        QCOMPARE(url.port(), connects);
        QCOMPARE(url.path(), QString("/sondera/user_update.asp"));
    }

    void errorPageIsStillAnAnswer_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("headers");
        QTest::newRow("400") << QByteArray("400 Bad Request") << QByteArray();
        QTest::newRow("401 with a challenge") << QByteArray("401 Unauthorized")
                                              << QByteArray("WWW-Authenticate: Basic realm=\"members\"\r\n");
        QTest::newRow("403") << QByteArray("403 Forbidden") << QByteArray();
        QTest::newRow("404") << QByteArray("404 Not Found") << QByteArray();
        // The server itself, not a proxy, asks for proxy credentials.
        QTest::newRow("407 from the server") << QByteArray("407 Proxy Authentication Required")
                                             << QByteArray("Proxy-Authenticate: Basic realm=\"gate\"\r\n");
        QTest::newRow("410") << QByteArray("410 Gone") << QByteArray();
        QTest::newRow("418") << QByteArray("418 I'm a teapot") << QByteArray();
        QTest::newRow("429") << QByteArray("429 Too Many Requests") << QByteArray("Retry-After: 60\r\n");
        QTest::newRow("500") << QByteArray("500 Internal Server Error") << QByteArray();
        QTest::newRow("503") << QByteArray("503 Service Unavailable") << QByteArray();
        QTest::newRow("599") << QByteArray("599 Network Connect Timeout") << QByteArray();
    }
    void errorPageIsStillAnAnswer()
    {
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, headers);
        TestHttpServer server;
        server.status = status;
        server.extraHeaders = headers;
        server.responseBody = "database down";
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        QVERIFY(post.Submit());
        QCOMPARE(post.ResponseText, QByteArray("database down"));
        QCOMPARE(errors.calls, 0);
        QCOMPARE(server.requests.size(), 1);
    }

    void customAgentReachesTheServer()
    {
        TestHttpServer server;
        TWebPost post;
        post.Agent = "Sondera/4.2 (profile update)";
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        QVERIFY(post.Submit());
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].headers.value("user-agent"), QByteArray("Sondera/4.2 (profile update)"));
    }

    void failedRedirectIsReported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("loop") << "loop" << 12156;
        QTest::newRow("to a closed port") << "unreachable" << 12029;
        QTest::newRow("back from https to http") << "insecure" << 12156;
        QTest::newRow("to another scheme") << "scheme" << 12006;
    }
    void failedRedirectIsReported()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        TestHttpServer server;
        server.status = "302 Found";
        server.responseBody = "moved";
        TestHttpServer secure(LoopbackTlsConfiguration());
        secure.status = "302 Found";
        TTrustLoopbackCertificate trust;
        TClosedLoopbackPort closed;
        if (kind == "loop") server.extraHeaders = "Location: " + server.base().toLatin1() + "/form\r\n";
        else if (kind == "unreachable")
            server.extraHeaders = "Location: http://" + closed.hostAndPort().toLatin1() + "/form\r\n";
        else if (kind == "scheme") server.extraHeaders = "Location: ftp://127.0.0.1/form\r\n";
        else {
            server.extraHeaders = "Location: " + secure.base().toLatin1() + "/secure\r\n";
            secure.extraHeaders = "Location: " + server.base().toLatin1() + "/plain\r\n";
        }
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        QVERIFY(!post.Submit());
        QCOMPARE(errors.calls, 1);
        QCOMPARE(errors.code, code);
        QVERIFY(!errors.text.isEmpty());
        if (kind == "loop") QVERIFY(server.requests.size() > 5);
        // The https leg really was reached: the refusal is the step back.
        if (kind == "insecure") QCOMPARE(secure.requests.size(), 1);
    }

    void redirectIsFollowedToTheAnswer()
    {
        TestHttpServer target;
        target.responseBody = "arrived";
        TestHttpServer server;
        server.status = "307 Temporary Redirect";
        server.extraHeaders = "Location: " + target.base().toLatin1() + "/elsewhere\r\n";
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        post.Items.Add() = {"a", "1"};
        QVERIFY(post.Submit());
        QCOMPARE(post.ResponseText, QByteArray("arrived"));
        QCOMPARE(errors.calls, 0);
        QCOMPARE(target.requests.size(), 1);
        QCOMPARE(target.requests[0].path, QByteArray("/elsewhere"));
    }

    void silentServerTimesOut()
    {
        TestHttpServer server;
        server.silent = true;
        TWebPost post;
        QCOMPARE(post.ReceiveTimeout, 30000);
        TErrorRecord errors;
        recordErrors(post, errors);
        post.ReceiveTimeout = 1000;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        QVERIFY(!post.Submit());
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(errors.calls, 1);
        QCOMPARE(errors.code, 12002);
        QCOMPARE(errors.text, QString("The operation timed out"));
    }

    void stallInTheBodyKeepsBytesWithoutReport()
    {
        TestHttpServer server;
        server.stallInBody = true;
        server.responseBody = "partial";
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        post.ReceiveTimeout = 1000;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        QVERIFY(!post.Submit());
        QCOMPARE(post.ResponseText, QByteArray("partial"));
        QCOMPARE(errors.calls, 0);
    }

    void quittingWhileWaitingIsNoSuccess()
    {
        TestHttpServer server;
        server.silent = true;
        // The application is told to quit as soon as the request is out.
        server.onRequest = [] { QCoreApplication::quit(); };
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        // Long enough that only the quit can end the wait.
        post.ReceiveTimeout = 20000;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        std::optional<bool> result;
        QTimer::singleShot(0, [&] { result = post.Submit(); });
        QCoreApplication::exec();
        QVERIFY(result.has_value());
        QVERIFY(!*result);
        QCOMPARE(errors.calls, 0);
        QCOMPARE(server.requests.size(), 1);
    }

    void proxyRefusalIsReported()
    {
        TestHttpServer proxy;
        proxy.status = "407 Proxy Authentication Required";
        proxy.extraHeaders = "Proxy-Authenticate: Basic realm=\"office\"\r\n";
        proxy.responseBody = "Ask the help desk for access";
        const EnvironmentScope httpProxy("http_proxy", proxy.base().toLatin1());
        const EnvironmentScope noProxy("no_proxy", QByteArray());
        const EnvironmentScope noProxyUpper("NO_PROXY", QByteArray());
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        post.Server = "profiles.example.test";
        post.Action = "/sondera/user_update.asp";
        QVERIFY(!post.Submit());
        QCOMPARE(proxy.requests.size(), 1);
        // The request went to the proxy, naming the server it is meant for.
        QCOMPARE(proxy.requests[0].path, QByteArray("http://profiles.example.test:80/sondera/user_update.asp"));
        QCOMPARE(errors.calls, 1);
        QCOMPARE(errors.code, 12003);
        QCOMPARE(errors.text, QString("Ask the help desk for access"));
    }

    void longResponseIsReadWhole()
    {
        TestHttpServer server;
        server.responseBody = QByteArray(50000, 'x') + "end";
        TWebPost post;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        QVERIFY(post.Submit());
        QCOMPARE(post.ResponseText, server.responseBody);
        // The next send starts from an empty response.
        server.responseBody = "short";
        QVERIFY(post.Submit());
        QCOMPARE(post.ResponseText, QByteArray("short"));
    }

    void brokenOffReadKeepsBytesWithoutReport_data()
    {
        QTest::addColumn<QByteArray>("status");
        QTest::newRow("200") << QByteArray("200 OK");
        QTest::newRow("404") << QByteArray("404 Not Found");
        QTest::newRow("500") << QByteArray("500 Internal Server Error");
    }
    void brokenOffReadKeepsBytesWithoutReport()
    {
        QFETCH(QByteArray, status);
        TestHttpServer server;
        server.status = status;
        server.breakOff = true;
        server.responseBody = "partial";
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        QVERIFY(!post.Submit());
        QCOMPARE(post.ResponseText, QByteArray("partial"));
        QCOMPARE(errors.calls, 0);
    }

    void userInterfaceRunsWhileWaiting()
    {
        TestHttpServer server;
        server.delayMs = 300;
        TWebPost post;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start();
        QVERIFY(post.Submit());
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
    }

    void secondSubmitWhileBusyIsRefused()
    {
        TestHttpServer server;
        server.delayMs = 200;
        TWebPost post;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        bool inner = true;
        QTimer::singleShot(50, [&] { inner = post.Submit(); });
        QVERIFY(post.Submit());
        QVERIFY(!inner);
        QCOMPARE(server.requests.size(), 1);
    }

    void refusedConnectionReportsThroughOnError()
    {
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        post.Server = "127.0.0.1";
        TClosedLoopbackPort closed;
        post.Port = closed.port();
        post.Action = "/form";
        QVERIFY(!post.Submit());
        QCOMPARE(errors.calls, 1);
        QCOMPARE(errors.sender, &post);
        QCOMPARE(errors.code, 12029);
        QCOMPARE(errors.text, QString("A connection with the server could not be established"));
        QCOMPARE(post.ResponseText, QByteArray());
    }

    void refusedConnectionWithoutHandlerShowsMessage()
    {
        UseProgramNames();
        TWebPost post;
        post.Server = "127.0.0.1";
        TClosedLoopbackPort closed;
        post.Port = closed.port();
        post.Action = "/form";
        QString shown;
        AnswerNextMessageBox(QMessageBox::Ok, &shown);
        QVERIFY(!post.Submit());
        QCOMPARE(shown, QString("A connection with the server could not be established"));
    }

    void noServerIsReported()
    {
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        post.Action = "/form";
        QVERIFY(!post.Submit());
        QCOMPARE(errors.calls, 1);
        QCOMPARE(errors.code, 12005);
        QVERIFY(!errors.text.isEmpty());
    }
};

QTEST_MAIN(TestWebPost)
#include "tst_webPost.moc"
