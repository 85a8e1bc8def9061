#include "profile/WebPost.h"

#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <utility>

namespace {

// The answer of the tests' form handler: plain text with `status`, given as
// its status line ("404 Not Found").
THttpAnswer textAnswer(const QByteArray& body, const QByteArray& status = "200 OK")
{
    THttpAnswer a;
    a.status = status.left(3).toInt();
    a.reason = status.mid(4);
    a.contentType = "text/plain";
    a.body = body;
    return a;
}

// The loopback server, listening, giving every request `reply`.
struct TFormServer : TLocalHttpServer {
    explicit TFormServer(std::optional<QSslConfiguration> tls = std::nullopt) : TLocalHttpServer(std::move(tls))
    {
        answer = [this](const TReceivedRequest&) { return reply; };
        if (!listen()) qFatal("test server cannot listen");
    }
    THttpAnswer reply = textAnswer("thanks");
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
        TFormServer server;
        TWebPost post;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/sondera/user_update.asp";
        QVERIFY(post.Submit());
        QCOMPARE(server.requests.size(), 1);
        const TReceivedRequest& request = server.requests[0];
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/sondera/user_update.asp"));
        QCOMPARE(request.header("content-type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.header("user-agent"), QByteArray("WebPost"));
        QCOMPARE(request.header("content-length"), QByteArray("0"));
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
        TFormServer server;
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
        TFormServer server;
        server.reply = textAnswer("thanks", status);
        server.reply.headers = headers;
        server.reply.body = "database down";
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
        TFormServer server;
        TWebPost post;
        post.Agent = "Sondera/4.2 (profile update)";
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        QVERIFY(post.Submit());
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests[0].header("user-agent"), QByteArray("Sondera/4.2 (profile update)"));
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
        TFormServer server;
        server.reply = textAnswer("thanks", "302 Found");
        server.reply.body = "moved";
        TFormServer secure(LoopbackTlsConfiguration());
        secure.reply = textAnswer("thanks", "302 Found");
        TTrustLoopbackCertificate trust;
        TClosedLoopbackPort closed;
        if (kind == "loop") server.reply.headers = "Location: " + server.base().toLatin1() + "/form\r\n";
        else if (kind == "unreachable")
            server.reply.headers = "Location: http://" + closed.hostAndPort().toLatin1() + "/form\r\n";
        else if (kind == "scheme") server.reply.headers = "Location: ftp://127.0.0.1/form\r\n";
        else {
            server.reply.headers = "Location: " + secure.base().toLatin1() + "/secure\r\n";
            secure.reply.headers = "Location: " + server.base().toLatin1() + "/plain\r\n";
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
        TFormServer target;
        target.reply.body = "arrived";
        TFormServer server;
        server.reply = textAnswer("thanks", "307 Temporary Redirect");
        server.reply.headers = "Location: " + target.base().toLatin1() + "/elsewhere\r\n";
        TWebPost post;
        TErrorRecord errors;
        recordErrors(post, errors);
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        post.Items.Add() = {"a", "1"};
        QVERIFY2(post.Submit(), qPrintable(QString("%1 %2").arg(errors.code).arg(errors.text)));
        QCOMPARE(post.ResponseText, QByteArray("arrived"));
        QCOMPARE(errors.calls, 0);
        QCOMPARE(target.requests.size(), 1);
        QCOMPARE(target.requests[0].target, QByteArray("/elsewhere"));
    }

    void silentServerTimesOut()
    {
        TFormServer server;
        server.reply.fate = THttpAnswer::Fate::Hold;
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
        TFormServer server;
        // Half the body announced comes, then nothing more.
        server.reply.fate = THttpAnswer::Fate::StallInBody;
        server.reply.body = "partial-------";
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
        TFormServer server;
        server.reply.fate = THttpAnswer::Fate::Hold;
        // The application is told to quit as soon as the request is out.
        server.onRequest = [](const TReceivedRequest&) { QCoreApplication::quit(); };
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
        TFormServer proxy;
        proxy.reply = textAnswer("thanks", "407 Proxy Authentication Required");
        proxy.reply.headers = "Proxy-Authenticate: Basic realm=\"office\"\r\n";
        proxy.reply.body = "Ask the help desk for access";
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
        QCOMPARE(proxy.requests[0].target, QByteArray("http://profiles.example.test:80/sondera/user_update.asp"));
        QCOMPARE(errors.calls, 1);
        QCOMPARE(errors.code, 12003);
        QCOMPARE(errors.text, QString("Ask the help desk for access"));
    }

    void longResponseIsReadWhole()
    {
        TFormServer server;
        server.reply.body = QByteArray(50000, 'x') + "end";
        TWebPost post;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        QVERIFY(post.Submit());
        QCOMPARE(post.ResponseText, server.reply.body);
        // The next send starts from an empty response.
        server.reply.body = "short";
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
        TFormServer server;
        server.reply = textAnswer("thanks", status);
        // Half the body announced comes, then the connection closes.
        server.reply.fate = THttpAnswer::Fate::BreakOffInBody;
        server.reply.body = "partial-------";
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
        TFormServer server;
        server.reply.fate = THttpAnswer::Fate::Hold;
        bool waiting = false;
        server.onRequest = [&](const TReceivedRequest&) { waiting = true; };
        TWebPost post;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        // The answer goes out only once the window's timer has ticked three
        // times while the post waits for it.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, [&] {
            if (waiting && ++ticks == 3) server.releaseHeld(textAnswer("late"));
        });
        timer.start();
        QVERIFY(post.Submit());
        QCOMPARE(ticks, 3);
        QCOMPARE(post.ResponseText, QByteArray("late"));
    }

    void secondSubmitWhileBusyIsRefused()
    {
        TFormServer server;
        server.reply.fate = THttpAnswer::Fate::Hold;
        TWebPost post;
        post.Server = "127.0.0.1";
        post.Port = server.port();
        post.Action = "/form";
        // A second send while the first waits for its answer; then the answer.
        std::optional<bool> inner;
        server.onRequest = [&](const TReceivedRequest&) {
            QTimer::singleShot(0, [&] {
                inner = post.Submit();
                server.releaseHeld(textAnswer("thanks"));
            });
        };
        QVERIFY(post.Submit());
        QCOMPARE(inner, std::optional<bool>(false));
        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(post.ResponseText, QByteArray("thanks"));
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
