// Chromium's search engines: a real "Web Data" SQLite database made here with
// the keywords table as Chromium creates it, rows shaped after the ones
// Chromium writes (a prepopulated engine, user engines, a POST engine, an
// {inputEncoding} engine, keywords without {searchTerms}), and files that are
// damaged or not Chromium's.
#include "exchange/ChromiumKeywords.h"

#include "support/BrowserStores.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives the first entry with that name, or nullptr. The pointer points into read.engines, so it is
// valid only while read lives.
const TBrowserEngine* find(const TBrowserEngineRead& read, const QString& name)
{
    for (const TBrowserEngine& e : read.engines)
        if (e.Name == name) return &e;
    return nullptr;
}

// A SHA-256 of the whole file, or an empty array when it cannot be opened. It is compared before
// and after a read to prove the bytes did not change.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

// rows() shares one fixture database made in initTestCase. The tests that change or lock a
// database make their own copy in a fresh folder.
class TestChromiumKeywords : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void rows_data();
    void rows();
    void placeholders_data();
    void placeholders();
    void suggestionAddresses_data();
    void suggestionAddresses();
    void suggestionAddressFromTheDatabase();
    void neverWritesTheBrowsersFile();
    void readsWhileTheBrowserHoldsALock();
    void refusals_data();
    void refusals();

private:
    // Lives as long as the test object, so the shared database outlasts every slot that reads it.
    QTemporaryDir m_dir;
    QString m_webData;
};

void TestChromiumKeywords::initTestCase()
{
    // Every read goes through Qt's SQLite driver. Checking it first makes a missing driver fail
    // here, not as a misleading refusal in each later slot.
    QVERIFY(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));
    m_webData = m_dir.filePath(QStringLiteral("Web Data"));
    // The two-argument form, as in refusals(), builds the database without the keywords table; the
    // default builds it with the table.
    MakeWebData(m_webData);
}

void TestChromiumKeywords::rows_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("postField");
    QTest::addColumn<QString>("otherFields");
    QTest::addColumn<QString>("keyword");
    // Holds part of the reason an entry is left out; empty means the row is expected to be
    // importable.
    QTest::addColumn<QString>("skipped");

    // The search placeholder becomes seekTerm and the encoding placeholder becomes UTF-8, as
    // ie=UTF-8 in the expected address shows.
    QTest::newRow("prepopulated") << "Google" << "https://www.google.com/search?q=seekTerm&ie=UTF-8" << "" << ""
                                  << "google.com" << "";
    QTest::newRow("user") << "Arch Wiki" << "https://wiki.archlinux.org/index.php?search=seekTerm&title=Wiki%3ASearch"
                          << "" << "" << "aw" << "";
    // A pair whose value is a {google:...} placeholder is dropped together with its name, leaving
    // q and x=1.
    QTest::newRow("google value dropped with its name") << "Example Client" << "https://example.com/s?q=seekTerm&x=1" << ""
                                                        << "" << "ex" << "";
    // A POST row keeps a bare address. The field holding the search text becomes postField, and
    // the other pairs become otherFields.
    QTest::newRow("POST") << "Post Search" << "https://post.example.org/search" << "q" << "source=chromium" << "ps" << "";
    QTest::newRow("inputEncoding") << "Yandex Encoded" << "https://yandex.example/search/?text=seekTerm&ie=UTF-8" << ""
                                   << "" << "ye" << "";
    QTest::newRow("non-ASCII name") << QStringLiteral("Ünïcode Suche") << "https://suche.example.de/?q=seekTerm" << ""
                                    << "" << "uni" << "";
    // Rows that cannot be imported still appear, keeping their keyword, with a reason and an empty
    // engine.
    QTest::newRow("keyword without searchTerms") << "History" << "" << "" << "" << "@history" << "no {searchTerms}";
    QTest::newRow("starter pack") << "Bookmarks" << "" << "" << "" << "@bookmarks" << "not an http or https address";
    QTest::newRow("inactive") << "Old Shop" << "" << "" << "" << "shop" << "inactive";
    // A placeholder under another browser's prefix is not known, and the reason quotes it.
    QTest::newRow("another browser's placeholder") << "Bing" << "" << "" << "" << "bing.com" << "{bing:baseURL}";
}

void TestChromiumKeywords::rows()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, postField);
    QFETCH(QString, otherFields);
    QFETCH(QString, keyword);
    QFETCH(QString, skipped);

    const TBrowserEngineRead read = ReadChromiumKeywords(m_webData);
    QVERIFY2(read.ok, qPrintable(read.refusal));
    // Every fixture row gives one entry, skipped or not, so the count equals the fixture's row
    // count.
    QCOMPARE(read.engines.size(), qsizetype(std::size(FixtureKeywordRows)));
    const TBrowserEngine* e = find(read, name);
    QVERIFY(e);
    QCOMPARE(e->Keyword, keyword);
    if (!skipped.isEmpty()) {
        QVERIFY2(e->Skipped.contains(skipped), qPrintable(e->Skipped));
        // A skipped entry must carry a default-constructed engine, with no fields half filled.
        QCOMPARE(e->Engine, TOpenSearchEngine{});
        return;
    }
    QVERIFY2(e->Skipped.isEmpty(), qPrintable(e->Skipped));
    QCOMPARE(e->Engine, (TOpenSearchEngine{name, address, postField, otherFields, {}}));
}

void TestChromiumKeywords::placeholders_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("postParams");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("skipped");

    // A placeholder standing alone with no "=" is removed together with its "&" separator, leaving
    // only q=seekTerm.
    QTest::newRow("alone at the start of the query")
        << "https://s.example/?{google:RLZ}q={searchTerms}" << "" << "https://s.example/?q=seekTerm" << "";
    QTest::newRow("alone at the end") << "https://s.example/?q={searchTerms}&{google:RLZ}" << ""
                                      << "https://s.example/?q=seekTerm" << "";
    // A placeholder as the value of a pair drops the whole pair, here c=..., whether it is the
    // first pair or, below, the last.
    QTest::newRow("value of the first pair") << "https://s.example/?c={google:searchClient}&q={searchTerms}" << ""
                                             << "https://s.example/?q=seekTerm" << "";
    // The fragment after "#" is kept after the last pair is dropped.
    QTest::newRow("value of the last pair, before a fragment")
        << "https://s.example/?q={searchTerms}&c={google:searchClient}#top" << "" << "https://s.example/?q=seekTerm#top" << "";
    // A name ending in "?" marks an optional parameter, which is dropped with its pair.
    QTest::newRow("optional parameter") << "https://s.example/?q={searchTerms}&p={startPage?}" << ""
                                        << "https://s.example/?q=seekTerm" << "";
    // In a GET value, text around the search placeholder stays, so "site:x+" is kept in front of
    // seekTerm.
    QTest::newRow("search text inside other text") << "https://s.example/?q=site:x+{searchTerms}" << ""
                                                   << "https://s.example/?q=site:x+seekTerm" << "";
    // A POST field must hold the search placeholder alone; text around it refuses the engine. The
    // address column is empty because it is not checked for refused rows.
    QTest::newRow("POST field with text around the search text")
        << "https://s.example/" << "q=x {searchTerms}" << "" << "other text around";
    // POST params with no field for the search text refuse the engine, even though the URL carries
    // {searchTerms}.
    QTest::newRow("POST without a search field") << "https://s.example/?q={searchTerms}" << "a=b" << "" << "without a field";
    // A placeholder the reader does not handle refuses the whole engine and is named in the
    // reason.
    QTest::newRow("unknown placeholder") << "https://s.example/?q={searchTerms}&l={language}" << "" << "" << "{language}";
}

void TestChromiumKeywords::placeholders()
{
    QFETCH(QString, url);
    QFETCH(QString, postParams);
    QFETCH(QString, address);
    QFETCH(QString, skipped);
    // ChromiumEngine builds one entry from name, keyword, URL and post params without any
    // database, so the placeholder rules are tried on their own.
    const TBrowserEngine e = ChromiumEngine(QStringLiteral("E"), QStringLiteral("e"), url, postParams);
    if (!skipped.isEmpty()) {
        QVERIFY2(e.Skipped.contains(skipped), qPrintable(e.Skipped));
        return;
    }
    QVERIFY2(e.Skipped.isEmpty(), qPrintable(e.Skipped));
    QCOMPARE(e.Engine.Address, address);
}

void TestChromiumKeywords::suggestionAddresses_data()
{
    QTest::addColumn<QString>("suggestUrl");
    QTest::addColumn<QString>("suggestPost");
    QTest::addColumn<QString>("suggest");  // empty: left out
    QTest::addColumn<QString>("warning");  // part of the line that says so

    QTest::newRow("none") << "" << "" << "" << "";
    QTest::newRow("plain") << "https://s.example/complete?q={searchTerms}&fmt=json" << ""
                           << "https://s.example/complete?q=seekTerm&fmt=json" << "";
    // The base placeholder expands to the fixed address shown. The trial, client, input-type and
    // prefetch pieces are dropped, and the encoding becomes UTF-8.
    QTest::newRow("Google's, placeholders filled or dropped")
        << "{google:baseSuggestURL}search?{google:searchFieldtrialParameter}client={google:suggestClient}&q={searchTerms}"
           "&{google:inputType}{google:prefetchSource}ie={inputEncoding}"
        << "" << "https://www.google.com/complete/search?q=seekTerm&ie=UTF-8" << "";
    // An unknown placeholder in the suggestions address drops only that address, with one warning
    // naming the placeholder.
    QTest::newRow("a placeholder only the browser fills") << "https://s.example/ac?q={searchTerms}&l={language}" << "" << ""
                                                          << "placeholder {language}";
    // A suggestions address sent as a form post is left out with a warning.
    QTest::newRow("form post") << "https://s.example/ac" << "q={searchTerms}" << "" << "form post";
    // An address without {searchTerms}, like one with a scheme other than http or https, cannot be
    // used for suggestions.
    QTest::newRow("without the search text") << "https://s.example/ac?q=x" << "" << "" << "cannot be used";
    QTest::newRow("not http") << "javascript:alert({searchTerms})" << "" << "" << "cannot be used";
}

void TestChromiumKeywords::suggestionAddresses()
{
    QFETCH(QString, suggestUrl);
    QFETCH(QString, suggestPost);
    QFETCH(QString, suggest);
    QFETCH(QString, warning);
    // The search URL is importable as it stands, so only the suggestions handling varies from row
    // to row.
    const TBrowserEngine e = ChromiumEngine(QStringLiteral("E"), QStringLiteral("e"), QStringLiteral("https://s.example/?q={searchTerms}"),
                                            QString(), suggestUrl, suggestPost);
    // The engine itself is taken either way.
    QVERIFY2(e.Skipped.isEmpty(), qPrintable(e.Skipped));
    QCOMPARE(e.Engine.Address, QStringLiteral("https://s.example/?q=seekTerm"));
    // An empty expected value means the suggestions address was left out.
    QCOMPARE(e.Engine.Suggest, suggest);
    if (warning.isEmpty()) {
        QVERIFY(e.Warnings.isEmpty());
    } else {
        // Exactly one warning for each left-out suggestions address, and none otherwise.
        QCOMPARE(e.Warnings.size(), 1);
        QVERIFY2(e.Warnings.first().contains(warning), qPrintable(e.Warnings.first()));
    }
}

void TestChromiumKeywords::suggestionAddressFromTheDatabase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Web Data"));
    MakeWebData(path);
    {
        // A named connection, apart from any the reader opens. It sits in an inner block so the
        // QSqlDatabase copy is gone before removeDatabase; Qt warns when a connection is removed
        // while still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("suggest"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Only the aw row gets a suggest_url, so other rows must read back without one, as checked
        // below.
        QVERIFY(q.exec(QStringLiteral("UPDATE keywords SET suggest_url='https://wiki.archlinux.org/api.php?action=opensearch"
                                      "&search={searchTerms}' WHERE keyword='aw'")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("suggest"));
    const TBrowserEngineRead read = ReadChromiumKeywords(path);
    QVERIFY2(read.ok, qPrintable(read.refusal));
    QCOMPARE(find(read, QStringLiteral("Arch Wiki"))->Engine.Suggest,
             QStringLiteral("https://wiki.archlinux.org/api.php?action=opensearch&search=seekTerm"));
    // A row whose suggest_url was never set leaves Suggest empty.
    QVERIFY(find(read, QStringLiteral("Ünïcode Suche"))->Engine.Suggest.isEmpty());
}

void TestChromiumKeywords::neverWritesTheBrowsersFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Web Data"));
    MakeWebData(path);
    // The browser's own file may well be read-only to us.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner));
    // The hash, the modification time and the folder's file list are taken before the read and
    // compared after it.
    const QByteArray before = digest(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    const QStringList entries = QDir(dir.path()).entryList(QDir::Files);

    const TBrowserEngineRead read = ReadChromiumKeywords(path);
    QVERIFY2(read.ok, qPrintable(read.refusal));
    QCOMPARE(digest(path), before);
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    // No journal or lock files beside it either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), entries);
    // And no connection is left behind.
    for (const QString& name : QSqlDatabase::connectionNames()) QVERIFY2(!name.startsWith(QLatin1String("sondera")), qPrintable(name));
}

void TestChromiumKeywords::readsWhileTheBrowserHoldsALock()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Web Data"));
    MakeWebData(path);
    {
        // A second connection stands in for the browser. It holds an exclusive transaction with an
        // uncommitted change while the reader runs.
        QSqlDatabase browser = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("browser"));
        browser.setDatabaseName(path);
        QVERIFY(browser.open());
        QSqlQuery q(browser);
        // The browser is in the middle of writing.
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("UPDATE keywords SET short_name = 'Changing' WHERE id = 2")));

        // The read must still succeed under the exclusive lock and find the row by its committed
        // name.
        const TBrowserEngineRead read = ReadChromiumKeywords(path);
        QVERIFY2(read.ok, qPrintable(read.refusal));
        QVERIFY(find(read, QStringLiteral("Arch Wiki")));

        // The rollback, finish and close undo the change and release the connection before it is
        // removed.
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        q.finish();
        browser.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("browser"));
}

void TestChromiumKeywords::refusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("refusal");
    // Missing and truncated rows give an empty part, which any refusal contains. For them, only a
    // non-empty reason is required.
    QTest::newRow("missing") << "missing" << "";
    QTest::newRow("PNG renamed") << "png" << "not an SQLite file";
    QTest::newRow("SQLite without keywords") << "nokeywords" << "no keywords table";
    QTest::newRow("truncated") << "truncated" << "";
}

void TestChromiumKeywords::refusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Web Data"));
    if (kind == u"png") {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489"));
    } else if (kind == u"nokeywords") {
        // false builds a real SQLite file without the keywords table.
        MakeWebData(path, false);
    } else if (kind == u"truncated") {
        MakeWebData(path);
        QFile f(path);
        // Cutting the file to a third of its size must make it refused, not read in part.
        QVERIFY(f.resize(QFileInfo(path).size() / 3));
    }
    const TBrowserEngineRead read = ReadChromiumKeywords(path);
    // Every refusal comes with no engines and a non-empty reason.
    QVERIFY(!read.ok);
    QVERIFY(read.engines.isEmpty());
    QVERIFY(!read.refusal.isEmpty());
    QVERIFY2(read.refusal.contains(refusal), qPrintable(read.refusal));
}

QTEST_GUILESS_MAIN(TestChromiumKeywords)
#include "tst_chromiumKeywords.moc"
