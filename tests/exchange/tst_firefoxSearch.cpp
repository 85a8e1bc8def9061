// Firefox's search-engine store: real mozLz4 containers (compressed here
// with liblz4, as Firefox writes them) around search settings shaped after
// the store Firefox writes, and containers that are damaged or not Firefox's.
#include "exchange/FirefoxSearch.h"

#include "support/BrowserStores.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>


namespace {

const TBrowserEngine* find(const TBrowserEngineRead& read, const QString& name)
{
    for (const TBrowserEngine& e : read.engines)
        if (e.Name == name) return &e;
    return nullptr;
}

} // namespace

class TestFirefoxSearch : public QObject {
    Q_OBJECT
private slots:
    void engines_data();
    void engines();
    void keepsTheOrderOfTheStore();
    void olderStore();
    void refusals_data();
    void refusals();
    void readsTheFile();
    void missingFile();
};

void TestFirefoxSearch::engines_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("postField");
    QTest::addColumn<QString>("otherFields");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<QString>("skipped"); // part of the reason; empty when importable

    QTest::newRow("shipped") << "Google" << "" << "" << "" << "" << false << "Firefox ships this engine";
    QTest::newRow("shipped and hidden") << "Bing" << "" << "" << "" << "" << true << "Firefox ships this engine";
    QTest::newRow("user, alias") << "Nix Packages" << "https://search.nixos.org/packages?channel=unstable&query=seekTerm"
                                 << "" << "" << "np" << false << "";
    QTest::newRow("OpenSearch, GET params, optional one left out")
        << "Example Wiki" << "https://wiki.example.org/w/index.php?q=seekTerm&fulltext=1" << "" << "" << "" << false << "";
    QTest::newRow("POST") << "Post Finder" << "https://post.example.net/find" << "query" << "lang=en" << "pf" << false << "";
    QTest::newRow("hidden, optional template pair dropped")
        << "Hidden Archive" << "https://archive.example.com/search?q=seekTerm" << "" << "" << "ha" << true << "";
    QTest::newRow("non-ASCII name") << QStringLiteral("Bücher & Wörter – 日本語")
                                    << "https://buecher.example.de/suche?q=seekTerm&ie=utf-8" << "" << "" << "bw" << false << "";
    QTest::newRow("add-on, defined alias") << "Add-on Search" << "https://addon.example/search?s=seekTerm&src=firefox" << ""
                                           << "" << "@addon" << false << "";
    QTest::newRow("not a web address") << "Local Files" << "" << "" << "" << "" << false << "http or https";
}

void TestFirefoxSearch::engines()
{
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, postField);
    QFETCH(QString, otherFields);
    QFETCH(QString, keyword);
    QFETCH(bool, hidden);
    QFETCH(QString, skipped);

    const TBrowserEngineRead read = ReadFirefoxSearchSettings(MozLz4(BrowserFixture(QStringLiteral("firefox-search-v13.json"))));
    QVERIFY2(read.ok, qPrintable(read.refusal));
    const TBrowserEngine* e = find(read, name);
    QVERIFY(e);
    QCOMPARE(e->Keyword, keyword);
    QCOMPARE(e->Hidden, hidden);
    if (!skipped.isEmpty()) {
        QVERIFY2(e->Skipped.contains(skipped), qPrintable(e->Skipped));
        QCOMPARE(e->Engine, TOpenSearchEngine{});
        return;
    }
    QVERIFY2(e->Skipped.isEmpty(), qPrintable(e->Skipped));
    QCOMPARE(e->Engine.Title, name);
    QCOMPARE(e->Engine.Address, address);
    QCOMPARE(e->Engine.PostField, postField);
    QCOMPARE(e->Engine.OtherFields, otherFields);
}

void TestFirefoxSearch::keepsTheOrderOfTheStore()
{
    const TBrowserEngineRead read = ReadFirefoxSearchSettings(MozLz4(BrowserFixture(QStringLiteral("firefox-search-v13.json"))));
    QStringList names;
    for (const TBrowserEngine& e : read.engines) names << e.Name;
    QCOMPARE(names.size(), 9);
    QCOMPARE(names.first(), QStringLiteral("Google"));
    QCOMPARE(names.last(), QStringLiteral("Local Files"));
    // An engine that expects another encoding is taken, with a warning.
    const TBrowserEngine* books = find(read, QStringLiteral("Bücher & Wörter – 日本語"));
    QVERIFY(books);
    QVERIFY(books->Warnings.join(u' ').contains(QLatin1String("windows-1252")));
}

void TestFirefoxSearch::olderStore()
{
    // Version 12 marks Firefox's own engines _isAppProvided.
    const TBrowserEngineRead read = ReadFirefoxSearchSettings(MozLz4(BrowserFixture(QStringLiteral("firefox-search-v12.json"))));
    QVERIFY2(read.ok, qPrintable(read.refusal));
    QCOMPARE(read.engines.size(), 2);
    QVERIFY(read.engines[0].Skipped.contains(QLatin1String("Firefox ships this engine")));
    QCOMPARE(read.engines[1].Engine.Address,
             QStringLiteral("https://packages.debian.org/search?keywords=seekTerm&searchon=names"));
    QCOMPARE(read.engines[1].Keyword, QStringLiteral("deb"));
}

void TestFirefoxSearch::refusals_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("refusal");

    const QByteArray good = MozLz4(BrowserFixture(QStringLiteral("firefox-search-v13.json")));
    QTest::newRow("PNG renamed") << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489")
                                 << "not a Firefox mozLz4 file";
    QTest::newRow("empty") << QByteArray() << "not a Firefox mozLz4 file";
    QTest::newRow("magic only") << QByteArray("mozLz40\0", 8) << "not a Firefox mozLz4 file";
    QTest::newRow("truncated block") << good.left(good.size() / 2) << "damaged or cut short";
    QTest::newRow("declared size too small") << QByteArray(good).replace(8, 4, LittleEndian32(100)) << "damaged or cut short";
    QTest::newRow("declared size too large") << QByteArray(good).replace(8, 4, LittleEndian32(5000000)) << "damaged or cut short";
    QTest::newRow("declared size over the limit") << QByteArray(good).replace(8, 4, LittleEndian32(0xFFFFFFFFu))
                                                  << "more than the limit of 16 MB";
    QTest::newRow("not JSON") << MozLz4("{\"engines\": [") << "not JSON";
    QTest::newRow("another mozLz4 file (session store)") << MozLz4("{\"windows\": [], \"version\": [\"sessionrestore\", 1]}")
                                                         << "no engine list";
    QTest::newRow("engines not a list") << MozLz4("{\"version\": 13, \"engines\": {}}") << "no engine list";
}

void TestFirefoxSearch::refusals()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, refusal);
    const TBrowserEngineRead read = ReadFirefoxSearchSettings(bytes);
    QVERIFY(!read.ok);
    QVERIFY(read.engines.isEmpty());
    QVERIFY2(read.refusal.contains(refusal), qPrintable(read.refusal));
}

void TestFirefoxSearch::readsTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(FirefoxSearchFileName));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(MozLz4(BrowserFixture(QStringLiteral("firefox-search-v13.json"))));
    f.close();
    QCOMPARE(ReadFirefoxSearchFile(path).engines.size(), 9);

    // Anything over the size limit is refused before it is decompressed.
    QVERIFY(f.open(QIODevice::Append));
    f.write(QByteArray(MaxFirefoxSearchFileSize, ' '));
    f.close();
    const TBrowserEngineRead big = ReadFirefoxSearchFile(path);
    QVERIFY(!big.ok);
    QVERIFY2(big.refusal.contains(QLatin1String("4 MB")), qPrintable(big.refusal));
}

void TestFirefoxSearch::missingFile()
{
    QTemporaryDir dir;
    const TBrowserEngineRead read = ReadFirefoxSearchFile(dir.filePath(QStringLiteral("absent.mozlz4")));
    QVERIFY(!read.ok);
    QVERIFY(!read.refusal.isEmpty());
}

QTEST_GUILESS_MAIN(TestFirefoxSearch)
#include "tst_firefoxSearch.moc"
