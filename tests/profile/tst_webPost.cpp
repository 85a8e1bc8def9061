#include "profile/WebPost.h"

#include "support/TestSupport.h"

#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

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
    TestHttpServer()
    {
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
    int delayMs = 0;
    // Announces a longer body than it sends, then closes.
    bool breakOff = false;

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
        auto respond = [this, socket = QPointer<QTcpSocket>(socket)] {
            if (!socket) return;
            QByteArray answer = "HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nConnection: close\r\n";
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

    QTcpServer m_server;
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

// A port on 127.0.0.1 that was just in use and now refuses connections.
quint16 closedPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost)) qFatal("cannot bind a probe port");
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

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

    void errorPageIsStillAnAnswer()
    {
        TestHttpServer server;
        server.status = "500 Internal Server Error";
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

    void brokenOffReadKeepsBytesWithoutReport()
    {
        TestHttpServer server;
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
        post.Port = closedPort();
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
        post.Port = closedPort();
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
