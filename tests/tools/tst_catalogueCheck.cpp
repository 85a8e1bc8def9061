#include "core/Settings.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CipherStream.h"

#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {

struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString toolPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../sondera-catalogue");
}

// The environment of a run with no display at all, the web engine's
// switches left to the tool.
QProcessEnvironment checkEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QTWEBENGINE_CHROMIUM_FLAGS"})
        env.remove(QLatin1String(name));
    return env;
}

// Runs "sondera-catalogue check ARGS" in `env` with its settings in
// `configHome`, while this program's event loop keeps serving the loopback
// server.
TRun runCheck(const QStringList& args, const QString& configHome, QProcessEnvironment env = checkEnvironment())
{
    QProcess p;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(toolPath(), QStringList{QStringLiteral("check")} + args);
    TRun r;
    if (!finished.wait(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

const QString Default = QString::fromLatin1(DefaultCataloguePassphrase);

void writeCatalogue(const QString& path, const QByteArray& plain, const QString& passphrase = Default)
{
    const TCatalogueKey key = CatalogueKey(passphrase);
    WriteFileAtomically(path, EncryptCatalogueBytes(plain, TTripleDes(key.data())));
}

QByteArray site(const char* id, const char* title, const QString& address, const char* post = "", const char* other = "")
{
    return QByteArray("<site id=\"") + id + "\" title=\"" + title + "\" post=\"" + post + "\" other=\"" + other
        + "\">" + address.toHtmlEscaped().toUtf8() + "</site>";
}

QByteArray catalogue(const QByteArray& favourites, const QByteArray& engines = {})
{
    return "<sites><section title=\"Favourites\">" + favourites + "</section><section title=\"Search Engines\">"
        + "<section title=\"General\">" + engines + "</section></section></sites>";
}

THttpAnswer answerFor(const TReceivedRequest& r, quint16 port)
{
    THttpAnswer a;
    const QByteArray path = r.path();
    if (path == "/missing") {
        a.status = 404;
        a.body = "<html><body>Not here</body></html>";
    } else if (path == "/broken") {
        a.status = 500;
        a.body = "<html><body>Broken</body></html>";
    } else if (path == "/away") {
        a.status = 302;
        a.headers = "Location: http://localhost:" + QByteArray::number(port) + "/landing\r\n";
    } else if (path == "/hold") {
        a.fate = THttpAnswer::Fate::Hold;
    } else if (path == "/scripted") {
        a.body = "<!DOCTYPE html><html><head><script>document.write('<p>Results</p>')</script></head></html>";
    } else if (path == "/post") {
        const bool posted = r.method == "POST" && r.body.startsWith("q=test&") && r.body.contains("lang=en");
        a.status = posted ? 200 : 405;
        a.body = "<html><body>Posted</body></html>";
    } else {
        a.body = "<html><body>Results</body></html>";
    }
    return a;
}

} // namespace

class TestCatalogueCheck : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_server = std::make_unique<TLocalHttpServer>();
        QVERIFY(m_server->listen());
        m_server->answer = [port = m_server->port()](const TReceivedRequest& r) { return answerFor(r, port); };
        m_path = m_dir.filePath(QStringLiteral("sites.dat"));
    }
    void cleanup() { m_server.reset(); }

    // One engine per verdict, in text and in JSON.
    void everyVerdict_data()
    {
        QTest::addColumn<bool>("json");
        QTest::newRow("text") << false;
        QTest::newRow("json") << true;
    }
    void everyVerdict()
    {
        QFETCH(bool, json);
        TClosedLoopbackPort closed;
        const QString base = m_server->base();
        writeCatalogue(m_path, catalogue(site("{1}", "Page", base + "/find?q=seekTerm")
                                             + site("{2}", "Scripted", base + "/scripted?q=seekTerm")
                                             + site("{3}", "Poster", base + "/post", "q", "lang=en&amp;x=1")
                                             + site("{4}", "Missing", base + "/missing?q=seekTerm"),
                                         site("{5}", "Broken", base + "/broken?q=seekTerm")
                                             + site("{6}", "Away", base + "/away?q=seekTerm")
                                             + site("{7}", "Closed", "http://" + closed.hostAndPort() + "/?q=seekTerm")
                                             + site("{8}", "Silent", base + "/hold?q=seekTerm")));
        QStringList args{QStringLiteral("--timeout"), QStringLiteral("5"), m_path};
        if (json) args.prepend(QStringLiteral("--json"));
        const TRun r = runCheck(args, m_dir.path());
        QVERIFY2(r.exitCode == 1, r.err.constData());
        QVERIFY2(!r.err.contains("Checking engines"), "no progress line when standard error is no terminal");
        const QStringList verdicts{"ok", "ok", "ok", "http-error", "http-error", "moved", "unreachable", "timeout"};
        const QStringList titles{"Page", "Scripted", "Poster", "Missing", "Broken", "Away", "Closed", "Silent"};

        if (!json) {
            const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 9);
            for (int i = 0; i < 8; ++i) {
                const QStringList fields = lines[i].split(u'\t');
                QCOMPARE(fields.size(), 4);
                QCOMPARE(fields[0], verdicts[i]);
                QCOMPARE(fields[1], titles[i]);
                QVERIFY2(!fields[2].isEmpty(), qPrintable(lines[i]));
                QVERIFY2(fields[3].endsWith(QLatin1String(" ms")), qPrintable(lines[i]));
            }
            QVERIFY(lines[3].contains(QLatin1String("404")));
            QVERIFY(lines[4].contains(QLatin1String("500")));
            QVERIFY(lines[5].contains(QLatin1String("localhost")));
            QCOMPARE(lines[8], QStringLiteral("8 engines checked: 3 ok, 1 moved, 2 http-error, 1 unreachable, 1 timeout"));
            return;
        }

        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonArray all = doc.array();
        QCOMPARE(all.size(), 8);
        for (int i = 0; i < 8; ++i) {
            const QJsonObject o = all[i].toObject();
            QCOMPARE(o.keys(), QStringList({"detail", "final", "id", "ms", "status", "title", "verdict"}));
            QCOMPARE(o["id"].toString(), QStringLiteral("{%1}").arg(i + 1));
            QCOMPARE(o["title"].toString(), titles[i]);
            QCOMPARE(o["verdict"].toString(), verdicts[i]);
            QVERIFY(o["ms"].isDouble() && o["ms"].toDouble() >= 0);
            QVERIFY(o["detail"].isString() && !o["detail"].toString().isEmpty());
            const bool reached = i < 6;
            QCOMPARE(o["final"].isNull(), !reached);
            QCOMPARE(o["status"].isNull() || o["status"].isDouble(), true);
            if (!reached) QVERIFY(o["status"].isNull());
        }
        QCOMPARE(all[3].toObject()["status"].toInt(), 404);
        QCOMPARE(all[4].toObject()["status"].toInt(), 500);
        QCOMPARE(QUrl(all[5].toObject()["final"].toString()).host(), QStringLiteral("localhost"));
        QCOMPARE(QUrl(all[0].toObject()["final"].toString()).path(), QStringLiteral("/find"));
        QVERIFY(all[7].toObject()["ms"].toDouble() >= 5000);
        // The form post went out as the engine describes it.
        QCOMPARE(m_server->requestsTo("/post").value(0).method, QByteArray("POST"));
    }

    void allOkExitsZeroAndSendsTheText()
    {
        writeCatalogue(m_path, catalogue(site("{1}", "One", m_server->base() + "/one?q=seekTerm")),
                       QStringLiteral("own words"));
        const TRun r = runCheck({QStringLiteral("--passphrase"), QStringLiteral("own words"), QStringLiteral("--text"),
                                 QStringLiteral("two words&more"), m_path},
                                m_dir.path());
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith(QLatin1String("ok\tOne\t")));
        QCOMPARE(lines[1], QStringLiteral("1 engines checked: 1 ok, 0 moved, 0 http-error, 0 unreachable, 0 timeout"));
        QCOMPARE(m_server->requestsTo("/one").value(0).queryValue(QStringLiteral("q")), QStringLiteral("two words&more"));
        // The check's throw-away profile says Global Privacy Control too.
        QCOMPARE(m_server->requestsTo("/one").value(0).header("Sec-GPC"), QByteArray("1"));
    }

    void jobsHonoured()
    {
        // Each answer goes out 400 ms after its request came; the next page
        // can only start after a verdict, so the requests whose answers are
        // still due when another arrives are the pages loading at once.
        QByteArray sites;
        for (int i = 0; i < 6; ++i)
            sites += site("{x}", "Slow", m_server->base() + QStringLiteral("/slow%1?q=seekTerm").arg(i));
        writeCatalogue(m_path, catalogue(sites));
        QElapsedTimer clock;
        clock.start();
        QList<qint64> arrivals;
        m_server->onRequest = [&](const TReceivedRequest&) { arrivals << clock.elapsed(); };
        const int delay = 400;
        m_server->answer = [](const TReceivedRequest&) {
            THttpAnswer a;
            a.body = "<html><body>slow</body></html>";
            a.delayMs = delay;
            return a;
        };
        const TRun r = runCheck({QStringLiteral("--jobs"), QStringLiteral("2"), m_path}, m_dir.path());
        QVERIFY2(r.exitCode == 0, (r.err + r.out).constData());
        m_server->onRequest = nullptr;
        QCOMPARE(arrivals.size(), 6);
        int mostAtOnce = 0;
        for (qint64 t : arrivals) {
            int open = 0;
            for (qint64 s : arrivals) open += s <= t && t < s + delay;
            mostAtOnce = qMax(mostAtOnce, open);
        }
        QCOMPARE(mostAtOnce, 2);
    }

    // On a terminal the tool says how far it is; the results stay the same.
    void progressOnATerminal()
    {
        writeCatalogue(m_path, catalogue(site("{1}", "One", m_server->base() + "/one?q=seekTerm")));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p.setProcessEnvironment(env);
        QSignalSpy finished(&p, &QProcess::finished);
        // script(1) gives the tool a terminal for its standard streams.
        p.start(QStringLiteral("script"), {QStringLiteral("-qec"), toolPath() + QStringLiteral(" check '") + m_path + u'\'',
                                           QStringLiteral("/dev/null")});
        QVERIFY(finished.wait(120000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray all = p.readAllStandardOutput();
        QVERIFY2(all.contains("Checking engines: 0 of 1 done"), all.constData());
        QVERIFY2(all.contains("ok\tOne\t"), all.constData());
    }

    void helpNamesTheCommand()
    {
        const TRun r = runCheck({QStringLiteral("--help")}, m_dir.path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.contains("sondera-catalogue check [--text TEXT] [--jobs N] [--timeout SECONDS]"));
        QVERIFY(r.out.contains("--json"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");   // "FILE" stands for a good catalogue
        QTest::newRow("no catalogue") << QStringList{};
        QTest::newRow("two catalogues") << QStringList{"FILE", "FILE"};
        QTest::newRow("jobs zero") << QStringList{"--jobs", "0", "FILE"};
        QTest::newRow("jobs not a number") << QStringList{"--jobs", "many", "FILE"};
        QTest::newRow("jobs without value") << QStringList{"FILE", "--jobs"};
        QTest::newRow("timeout zero") << QStringList{"--timeout=0", "FILE"};
        QTest::newRow("timeout not a number") << QStringList{"--timeout", "soon", "FILE"};
        QTest::newRow("unknown option") << QStringList{"--fast", "FILE"};
        QTest::newRow("option of another command") << QStringList{"--category", "X", "FILE"};
        QTest::newRow("missing file") << QStringList{"NOFILE"};
        QTest::newRow("not a catalogue file") << QStringList{"JUNK"};
        QTest::newRow("wrong passphrase") << QStringList{"--passphrase", "wrong", "FILE"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        writeCatalogue(m_path, catalogue(site("{1}", "One", m_server->base() + "/one?q=seekTerm")));
        const QString junk = m_dir.filePath(QStringLiteral("junk.dat"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not a catalogue at all") > 0);
        f.close();
        for (QString& a : args) {
            if (a == u"FILE") a = m_path;
            else if (a == u"NOFILE") a = m_dir.filePath(QStringLiteral("absent.dat"));
            else if (a == u"JUNK") a = junk;
        }
        const TRun r = runCheck(args, m_dir.path());
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        QVERIFY(r.err.contains("sondera-catalogue: "));
        QVERIFY(m_server->requests.isEmpty());
    }

    // Chromium cannot start its sandbox as root: the tool switches it off
    // then and says so once, unless the user has decided either way.
    void sandboxAsRoot_data()
    {
        QTest::addColumn<QString>("variable"); // QTWEBENGINE_DISABLE_SANDBOX; "-": not set
        QTest::addColumn<QString>("flags");    // QTWEBENGINE_CHROMIUM_FLAGS
        QTest::addColumn<bool>("said");
        QTest::newRow("not set") << "-" << "" << true;
        QTest::newRow("set by the user") << "1" << "" << false;
        QTest::newRow("set empty by the user") << "" << "" << false;
        QTest::newRow("--no-sandbox among the flags") << "-" << "--disable-gpu --no-sandbox" << false;
    }
    void sandboxAsRoot()
    {
        QFETCH(QString, variable);
        QFETCH(QString, flags);
        QFETCH(bool, said);
        if (::geteuid() != 0 && variable == u"-" && flags.isEmpty())
            QSKIP("only a run as root has its sandbox switched off");
        writeCatalogue(m_path, catalogue(site("{1}", "One", m_server->base() + "/one?q=seekTerm")));
        QProcessEnvironment env = checkEnvironment();
        env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
        if (variable != u"-") env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), variable);
        if (!flags.isEmpty()) env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), flags);
        const TRun r = runCheck({m_path}, m_dir.path(), env);
        QVERIFY2(r.exitCode == 0, (r.err + r.out).constData());
        QVERIFY(r.out.startsWith("ok\tOne\t"));
        const QByteArray line = "sondera-catalogue: running as root: the web engine's sandbox is switched off for this run\n";
        QCOMPARE(r.err.count(line), said ? 1 : 0);
    }

    // An engine that cannot start is one line of the tool's own and exit
    // status 2, never a verdict on the engines.
    void engineThatCannotStart_data()
    {
        QTest::addColumn<QString>("helper"); // the engine's helper process
        QTest::addColumn<QString>("reason");
        QTest::newRow("helper missing") << "/nonexistent/QtWebEngineProcess" << " (its own message is above)";
        QTest::newRow("helper that cannot run") << "/bin/false" << ": its page process";
    }
    void engineThatCannotStart()
    {
        QFETCH(QString, helper);
        QFETCH(QString, reason);
        writeCatalogue(m_path, catalogue(site("{1}", "One", m_server->base() + "/one?q=seekTerm")));
        QProcessEnvironment env = checkEnvironment();
        env.insert(QStringLiteral("QTWEBENGINEPROCESS_PATH"), helper);
        const TRun r = runCheck({m_path}, m_dir.path(), env);
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.out.isEmpty());
        const QList<QByteArray> lines = r.err.trimmed().split('\n');
        QVERIFY2(lines.last().startsWith("sondera-catalogue: the web engine could not start" + reason.toUtf8()), r.err.constData());
        QCOMPARE(r.err.count("sondera-catalogue: "), 1);
        QVERIFY(m_server->requests.isEmpty());
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TLocalHttpServer> m_server;
    QString m_path;
};

QTEST_MAIN(TestCatalogueCheck)
#include "tst_catalogueCheck.moc"
