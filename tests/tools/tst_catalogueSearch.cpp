/*
 * Runs the built sondera-catalogue as a child process with its search command and checks its
 * merged output and exit statuses. initTestCase must run first: it starts two loopback HTTP
 * servers, gives each a handler returning a canned results page, then writes an encrypted
 * catalogue whose engines point at those servers and at a closed port. Each test row spawns the
 * tool through runSearch with that catalogue and a query, then parses stdout as JSON, CSV or
 * tab-separated text, or checks the exit code and stderr. The servers answer from this process
 * while the child runs, so the wait must keep the event loop turning.
 */
#include "core/Settings.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CipherStream.h"
#include "results/ResultAddress.h"

#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// exitCode stays -1 when the child does not finish in time, which fails every status check below.
struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs "sondera-catalogue search ARGS" with no display at all, its settings
// in `configHome`, while this program's event loop serves the loopback
// sites.
TRun runSearch(const QStringList& args, const QString& configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "QTWEBENGINE_CHROMIUM_FLAGS"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    QProcess p;
    p.setProcessEnvironment(env);
    // QSignalSpy::wait spins the event loop that serves the loopback sites;
    // QProcess::waitForFinished would block without running it.
    QSignalSpy finished(&p, &QProcess::finished);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../sondera-catalogue"),
            QStringList{QStringLiteral("search")} + args);
    TRun r;
    // Two-minute limit; on timeout the child is killed and the default TRun is returned.
    if (!finished.wait(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash gives -2, kept apart from both real exit codes and the -1 of a timeout.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// Encrypts with the key of the default passphrase, so the tool opens the file with no
// --passphrase, and the "wrong" passphrase row gets a key that cannot read it.
void writeCatalogue(const QString& path, const QByteArray& plain)
{
    const TCatalogueKey key = CatalogueKey(QString::fromLatin1(DefaultCataloguePassphrase));
    WriteFileAtomically(path, EncryptCatalogueBytes(plain, TTripleDes(key.data())));
}

// The address is element text and gets HTML-escaped, while `more` goes in raw as attributes, so
// entities in it must already be escaped, as "&gt;" in Alpha's selector.
QByteArray site(const char* id, const char* title, const QString& address, const QByteArray& more)
{
    return QByteArray("<site id=\"") + id + "\" title=\"" + title + "\" post=\"\" other=\"\" " + more + ">"
        + address.toHtmlEscaped().toUtf8() + "</site>";
}

// A page shaped like a big engine's: ads on top, navigation, results whose
// links go through the engine's own redirect, a link to page 2.
QByteArray alphaPage(const QByteArray& base)
{
    return "<!DOCTYPE html><html><body><header><a href=\"/\">Alpha</a> <a href=\"/images?q=x\">Images</a></header>"
           "<div id=\"ads\"><div class=\"ad\"><a href=\"https://shop.example/buy\">Buy now cheap</a></div></div>"
           "<div id=\"search\">"
           "<div class=\"g\"><a href=\"" + base + "/url?q=https://one.example/page&amp;sa=U\"><h3>One, the first</h3></a>"
           "<div class=\"snip\">About one, &lt;b&gt;plain&lt;/b&gt;</div></div>"
           "<div class=\"g\"><a href=\"https://two.example/?utm_source=alpha\"><h3>Two \"quoted\", with comma</h3></a>"
           "<div class=\"snip\">=SUM(A1)</div></div>"
           "<div class=\"g\"><a href=\"https://three.example/x\"><h3>Three</h3></a></div>"
           "</div><footer><a href=\"/search?q=x&amp;start=10\">Next</a></footer></body></html>";
}

// A plainer engine without a selector, read by the generic reader.
QByteArray betaPage()
{
    return "<!DOCTYPE html><html><body><nav><a href=\"/about\">About Beta</a><a href=\"/prefs\">Settings</a></nav>"
           "<main><ol>"
           "<li class=\"result\"><h2><a href=\"https://www.two.example/#top\">Two at Beta</a></h2><p>two</p></li>"
           "<li class=\"result\"><h2><a href=\"https://four.example/\">Four</a></h2><p>four</p></li>"
           "<li class=\"result\"><h2><a href=\"http://one.example/page\">One at Beta</a></h2><p>one</p></li>"
           "</ol></main></body></html>";
}

} // namespace

class TestCatalogueSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_alpha.listen());
        // Beta listens on a second loopback address, so its base differs from Alpha's in host as
        // well as port.
        QVERIFY(m_beta.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        // Alpha's base is captured to build the redirect link; the /empty path serves a page with
        // no results, for the Empty engine.
        m_alpha.answer = [base = m_alpha.base().toUtf8()](const TReceivedRequest& r) {
            THttpAnswer a;
            a.body = r.path() == "/empty" ? QByteArray("<html><body><main><p>Nothing found</p></main></body></html>")
                                          : alphaPage(base);
            return a;
        };
        m_beta.answer = [](const TReceivedRequest&) {
            THttpAnswer a;
            a.body = betaPage();
            return a;
        };
        // The servers must already listen here, since their bases with ports go into the engine
        // addresses.
        m_path = m_dir.filePath(QStringLiteral("sites.dat"));
        const QString a = m_alpha.base(), b = m_beta.base();
        // Gamma shares Beta's server but has autoselect="F"; the "category" rows expect only Alpha
        // and Beta in the badges, so naming "web" must skip Gamma. Down points at a port where
        // nothing listens.
        writeCatalogue(m_path,
                       "<sites><section title=\"Favourites\"></section><section title=\"Search Engines\">"
                       "<section id=\"{W}\" title=\"Web\" keyword=\"web\">"
                           + site("{A}", "Alpha", a + "/search?q=seekTerm",
                                  "autoselect=\"T\" keyword=\"a\" results=\"div.g &gt; a\" results-snippet=\".snip\"")
                           + site("{B}", "Beta", b + "/find?q=seekTerm", "autoselect=\"T\" keyword=\"b\"")
                           + site("{G}", "Gamma", b + "/find?q=seekTerm", "autoselect=\"F\" keyword=\"g\"")
                           + "</section>"
                           + site("{E}", "Empty", a + "/empty?q=seekTerm", "keyword=\"e\"")
                           + site("{D}", "Down", "http://" + m_closed.hostAndPort() + "/?q=seekTerm", "keyword=\"d\"")
                           + "</section></sites>");
    }

    // Engines named one by one or through their category give the same
    // merged list: a result two engines returned first, ranked by
    // reciprocal-rank fusion, with addresses unwrapped and cleaned.
    void mergedList_data()
    {
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("format");
        QTest::newRow("two engines, json") << QStringList{"a", "b"} << "json";
        QTest::newRow("the category, json") << QStringList{"web"} << "json";
        // Upper-case "WEB" requires keywords to match without case, and "a" named again must not
        // query Alpha twice, or its badge would repeat.
        QTest::newRow("category and engine again, csv") << QStringList{"WEB", "a"} << "csv";
        QTest::newRow("two engines, text") << QStringList{"a", "b"} << "text";
    }
    void mergedList()
    {
        QFETCH(QStringList, engines);
        QFETCH(QString, format);
        QStringList args;
        for (const QString& e : engines) args << QStringLiteral("--engine") << e;
        // Text is the default, so it gets no flag.
        if (format != u"text") args << QStringLiteral("--") + format;
        // Catalogue path, then the query, follow the options as positional arguments.
        const TRun r = runSearch(args << m_path << QStringLiteral("dark matter"), m_dir.path());
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // The last request to /search must carry the query decoded in q, so the tool substitutes
        // it for seekTerm.
        QCOMPARE(m_alpha.requestsTo("/search").last().queryValue(QStringLiteral("q")), QStringLiteral("dark matter"));

        // two: Alpha 2 and Beta 1 (1/62 + 1/61) beats one: Alpha 1 and
        // Beta 3 (1/61 + 1/63); then four (Beta 2) and three (Alpha 3).
        const QStringList urls{"https://two.example/", "https://one.example/page", "https://four.example/",
                               "https://three.example/x"};
        const QStringList badges{"Alpha:2; Beta:1", "Alpha:1; Beta:3", "Beta:2", "Alpha:3"};
        // Compares by ResultMatchKey rather than exact text, but a non-empty key and no utm_ left
        // are required.
        const auto sameResult = [](const QString& url, const QString& expected) {
            return !ResultMatchKey(QUrl(url)).isEmpty() && ResultMatchKey(QUrl(url)) == ResultMatchKey(QUrl(expected))
                && !url.contains(QLatin1String("utm_"));
        };
        if (format == u"json") {
            QJsonParseError error;
            const QJsonArray all = QJsonDocument::fromJson(r.out, &error).array();
            QVERIFY2(error.error == QJsonParseError::NoError, r.out.constData());
            QCOMPARE(all.size(), 4);
            for (int i = 0; i < 4; ++i) {
                const QJsonObject o = all[i].toObject();
                // QJsonObject::keys is sorted, so this pins the exact set of fields.
                QCOMPARE(o.keys(), QStringList({"engines", "score", "snippet", "title", "url"}));
                QVERIFY2(sameResult(o["url"].toString(), urls[i]), qPrintable(o["url"].toString()));
                QStringList got;
                double score = 0;
                for (const QJsonValue& e : o["engines"].toArray()) {
                    got << e["title"].toString() + u':' + QString::number(e["rank"].toInt());
                    // Recomputed fusion score: two gets 1/62 + 1/61 ≈ 0.032522, one gets 1/61 +
                    // 1/63 ≈ 0.032266.
                    score += 1.0 / (60 + e["rank"].toInt());
                    // The id is the title's first letter in braces, as {A} for Alpha, matching the
                    // catalogue's ids.
                    QCOMPARE(e["id"].toString(), u'{' + e["title"].toString().left(1) + u'}');
                }
                QCOMPARE(got.join(QStringLiteral("; ")), badges[i]);
                QVERIFY(qAbs(o["score"].toDouble() - score) < 1e-5);
            }
            // The best-ranked engine's title; the snippet as plain text.
            QCOMPARE(all[0]["title"].toString(), QStringLiteral("Two at Beta"));
            // For one, Alpha ranks 1 against Beta's 3, so Alpha's title wins; for two, Beta's rank
            // 1 wins.
            QCOMPARE(all[1]["title"].toString(), QStringLiteral("One, the first"));
            // The entities are decoded to "<b>" but the tags are kept as text.
            QCOMPARE(all[1]["snippet"].toString(), QStringLiteral("About one, <b>plain</b>"));
        } else if (format == u"csv") {
            const QList<QByteArray> lines = r.out.split('\n');
            QCOMPARE(lines.value(0).trimmed(), QByteArray("title,url,snippet,score,engines"));
            QVERIFY2(lines.value(1).startsWith("Two at Beta,"), lines.value(1).constData());
            QVERIFY2(lines.value(1).trimmed().endsWith(",Alpha:2; Beta:1"), lines.value(1).constData());
            QVERIFY2(lines.value(2).startsWith("\"One, the first\",https://one.example/page,"), lines.value(2).constData());
            QVERIFY2(lines.value(2).trimmed().endsWith(",Alpha:1; Beta:3"), lines.value(2).constData());
            // Splitting on the trailing line break leaves one empty last element.
            QCOMPARE(lines.size(), 6); // header, four rows, nothing after the last line break
        } else {
            // Five tab-separated fields, the first a 1-based rank and the fifth the address; the
            // badges read "Alpha 1" rather than "Alpha:1".
            const QStringList lines = QString::fromUtf8(r.out).split(u'\n', Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 4);
            for (int i = 0; i < 4; ++i) {
                const QStringList fields = lines[i].split(u'\t');
                QCOMPARE(fields.size(), 5);
                QCOMPARE(fields[0], QString::number(i + 1));
                QVERIFY2(sameResult(fields[4], urls[i]), qPrintable(lines[i]));
            }
            QVERIFY2(lines[1].contains(QLatin1String("Alpha 1")) && lines[1].contains(QLatin1String("Beta 3")),
                     qPrintable(lines[1]));
        }
    }

    // 0 when any engine gave results, 1 when none did, 2 for wrong usage and
    // for a catalogue that cannot be read.
    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("saying");
        // One engine giving results is enough for 0, while the failure of the other is still
        // reported on stderr.
        QTest::newRow("one gives, one is down") << QStringList{"--engine", "b", "--engine", "d"} << 0 << "no results read: Down";
        QTest::newRow("empty page") << QStringList{"--engine", "e"} << 1 << "no results read: Empty";
        QTest::newRow("down") << QStringList{"--engine", "d", "--timeout", "10"} << 1 << "no results read: Down";
        QTest::newRow("unknown keyword") << QStringList{"--engine", "zz"} << 2 << "keyword \"zz\"";
        QTest::newRow("no engine") << QStringList{} << 2 << "--engine";
        QTest::newRow("json and csv") << QStringList{"--engine", "a", "--json", "--csv"} << 2 << "cannot go together";
        QTest::newRow("jobs out of range") << QStringList{"--engine", "a", "--jobs", "0"} << 2 << "--jobs";
        QTest::newRow("unreadable catalogue") << QStringList{"--engine", "a", "--passphrase", "wrong"} << 2 << "";
    }
    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, saying);
        // "text" here is the query, not a format.
        const TRun r = runSearch(args << m_path << QStringLiteral("text"), m_dir.path());
        QVERIFY2(r.exitCode == status, r.err.constData());
        QVERIFY2(r.err.contains(saying.toUtf8()), r.err.constData());
        // A failing run writes nothing to stdout.
        if (status != 0) QVERIFY2(r.out.isEmpty(), r.out.constData());
    }

private:
    QTemporaryDir m_dir;
    TLocalHttpServer m_alpha;
    TLocalHttpServer m_beta;
    // A loopback port with nothing listening, for the Down engine.
    TClosedLoopbackPort m_closed;
    QString m_path;
};

QTEST_GUILESS_MAIN(TestCatalogueSearch)
#include "tst_catalogueSearch.moc"
