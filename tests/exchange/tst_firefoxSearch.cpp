// Firefox's search-engine store: real mozLz4 containers (compressed here
// with liblz4, as Firefox writes them) around search settings shaped after
// the store Firefox writes, and containers that are damaged or not Firefox's.
#include "exchange/FirefoxSearch.h"

#include "core/Encoding.h"
#include "search/SearchRequest.h"
#include "support/BrowserStores.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>


namespace {

// Gives the first entry with that name, or nullptr, pointing into read.engines.
const TBrowserEngine* find(const TBrowserEngineRead& read, const QString& name)
{
    for (const TBrowserEngine& e : read.engines)
        if (e.Name == name) return &e;
    return nullptr;
}

// The name=value pairs of a query or form body, each decoded, so that "+"
// and "%20" (both a space) compare equal.
QStringList decodedPairs(const QString& text)
{
    // Splitting on "&" drops empty pieces, so a trailing "&" adds no pair. A piece without "="
    // becomes its decoded name followed by a lone "=", so "a" becomes "a=".
    QStringList pairs;
    for (const QString& pair : text.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        // Decoding both sides makes "tag=x+y" and "tag=x%20y" give the same "tag=x y".
        pairs << FormDecoded(pair.left(eq)) + u'=' + (eq < 0 ? QString() : FormDecoded(pair.mid(eq + 1)));
    }
    return pairs;
}

// Reads the policy fixture through a search list whose first path does not exist, so the second is
// the one found. The temporary folder goes away on return; only the parsed result leaves.
TFirefoxPolicies fixturePolicies()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("policies.json"));
    WriteBrowserFile(path, BrowserFixture(QStringLiteral("firefox-policies.json")));
    return ReadFirefoxPolicies({dir.filePath(QStringLiteral("absent.json")), path});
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
    void sendsWhatFirefoxSends_data();
    void sendsWhatFirefoxSends();
    void suggestionAddresses();
    void policyEngines_data();
    void policyEngines();
    void policyFileWithoutEngines();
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

    // Engines Firefox ships are listed but skipped, hidden or not, each with an empty engine.
    QTest::newRow("shipped") << "Google" << "" << "" << "" << "" << false << "Firefox ships this engine";
    QTest::newRow("shipped and hidden") << "Bing" << "" << "" << "" << "" << true << "Firefox ships this engine";
    // The user's alias becomes Keyword, and the search placeholder becomes seekTerm.
    QTest::newRow("user, alias") << "Nix Packages" << "https://search.nixos.org/packages?channel=unstable&query=seekTerm"
                                 << "" << "" << "np" << false << "";
    // An OpenSearch engine's GET params are appended to its template, and the optional one is left
    // out.
    QTest::newRow("OpenSearch, GET params, optional one left out")
        << "Example Wiki" << "https://wiki.example.org/w/index.php?q=seekTerm&fulltext=1" << "" << "" << "" << false << "";
    // A POST engine's search field becomes postField and its other params become otherFields,
    // while the address keeps no query.
    QTest::newRow("POST") << "Post Finder" << "https://post.example.net/find" << "query" << "lang=en" << "pf" << false << "";
    QTest::newRow("hidden, optional template pair dropped")
        << "Hidden Archive" << "https://archive.example.com/search?q=seekTerm" << "" << "" << "ha" << true << "";
    // Non-ASCII letters and "&" in the name must come through unchanged as the title.
    QTest::newRow("non-ASCII name") << QStringLiteral("Bücher & Wörter – 日本語")
                                    << "https://buecher.example.de/suche?q=seekTerm&ie=utf-8" << "" << "" << "bw" << false << "";
    // An alias the add-on defines is used as Keyword, "@" included.
    QTest::newRow("add-on, defined alias") << "Add-on Search" << "https://addon.example/search?s=seekTerm&src=firefox" << ""
                                           << "" << "@addon" << false << "";
    // A template that is not http or https is skipped, and the reason names the schemes accepted.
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

    // The store is given as bytes, so the parsing is tried without any file.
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
    // Nine entries in the order of the store, skipped ones included, with the first and last
    // checked by name.
    QCOMPARE(names.size(), 9);
    QCOMPARE(names.first(), QStringLiteral("Google"));
    QCOMPARE(names.last(), QStringLiteral("Local Files"));
    // An engine that expects another encoding is taken, with a warning.
    const TBrowserEngine* books = find(read, QStringLiteral("Bücher & Wörter – 日本語"));
    QVERIFY(books);
    // The warning must name the encoding the engine expects.
    QVERIFY(books->Warnings.join(u' ').contains(QLatin1String("windows-1252")));
}

void TestFirefoxSearch::olderStore()
{
    // Version 12 marks Firefox's own engines _isAppProvided.
    const TBrowserEngineRead read = ReadFirefoxSearchSettings(MozLz4(BrowserFixture(QStringLiteral("firefox-search-v12.json"))));
    QVERIFY2(read.ok, qPrintable(read.refusal));
    // The v12 store holds two engines: a shipped one first, then a user engine with alias deb.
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
    // The PNG, the empty input and the magic alone all fail the container check, with the same
    // reason.
    QTest::newRow("PNG renamed") << QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489")
                                 << "not a Firefox mozLz4 file";
    QTest::newRow("empty") << QByteArray() << "not a Firefox mozLz4 file";
    // The 8 magic bytes alone carry no declared size and no block.
    QTest::newRow("magic only") << QByteArray("mozLz40\0", 8) << "not a Firefox mozLz4 file";
    // Half of a real container keeps the start but cuts the compressed block short.
    QTest::newRow("truncated block") << good.left(good.size() / 2) << "damaged or cut short";
    // Bytes 8 to 11 hold the declared decompressed size, little-endian. Here it is replaced with a
    // value that differs from the real size, and both a smaller and a larger one are refused as
    // damaged.
    QTest::newRow("declared size too small") << QByteArray(good).replace(8, 4, LittleEndian32(100)) << "damaged or cut short";
    QTest::newRow("declared size too large") << QByteArray(good).replace(8, 4, LittleEndian32(5000000)) << "damaged or cut short";
    // A declared size above 16 MB is refused with a reason naming that limit, not reported as
    // damage.
    QTest::newRow("declared size over the limit") << QByteArray(good).replace(8, 4, LittleEndian32(0xFFFFFFFFu))
                                                  << "more than the limit of 16 MB";
    // A valid container around text that breaks off mid-JSON is refused as not JSON.
    QTest::newRow("not JSON") << MozLz4("{\"engines\": [") << "not JSON";
    // Valid JSON with no engines list is refused, so another store in the same container format is
    // not taken for the search store.
    QTest::newRow("another mozLz4 file (session store)") << MozLz4("{\"windows\": [], \"version\": [\"sessionrestore\", 1]}")
                                                         << "no engine list";
    // engines must be a list; an object there is refused the same way.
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
    // The store is written under the file name FirefoxSearchFileName gives, then read back through
    // the file path.
    const QString path = dir.filePath(QString::fromLatin1(FirefoxSearchFileName));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(MozLz4(BrowserFixture(QStringLiteral("firefox-search-v13.json"))));
    f.close();
    QCOMPARE(ReadFirefoxSearchFile(path).engines.size(), 9);

    // Anything over the size limit is refused before it is decompressed.
    QVERIFY(f.open(QIODevice::Append));
    // Appending MaxFirefoxSearchFileSize spaces puts the file over the limit whatever the
    // fixture's size. The refusal must name 4 MB.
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
    // A missing file is refused with a reason, not read as an empty store.
    QVERIFY(!read.refusal.isEmpty());
}

void TestFirefoxSearch::sendsWhatFirefoxSends_data()
{
    // What Firefox itself sends for "seek Term" (its own submission for
    // these engines): the address, and the body of a form post.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("body");

    // The body keeps fields form-encoded: a space as "+", and "&" inside a value as "%26", so "a
    // b" is sent as "a+b".
    QTest::newRow("form post, fields kept form-encoded") << "Form Post FR" << "https://formpost.example.fr/search"
                                                          << "query=seek+Term&lang=fr&a+b=c%26d";
    // One engine keeps its params apart from the template and its copy has them all in the
    // template; both must send the same address.
    QTest::newRow("GET, params apart from the template")
        << "Spaced GET" << "https://get.example.org/find?q=seek+Term&tag=x+y&sort=date%3Adesc" << "";
    QTest::newRow("GET, all in the template") << "Copy of Spaced GET"
                                              << "https://get.example.org/find?q=seek+Term&tag=x+y&sort=date%3Adesc" << "";
    // The two policy rows read their engines from the policy fixture given with the store.
    QTest::newRow("policy, GET") << "Intranet" << "https://intranet.example.com/search?q=seek+Term&src=ff" << "";
    QTest::newRow("policy, POST") << "Staff Post" << "https://staff.example.com/find" << "term=seek+Term&scope=all+staff";
}

void TestFirefoxSearch::sendsWhatFirefoxSends()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, body);
    const TBrowserEngineRead read =
        ReadFirefoxSearchSettings(MozLz4(BrowserFixture(QStringLiteral("firefox-search-v14.json"))), fixturePolicies());
    QVERIFY2(read.ok, qPrintable(read.refusal));
    const TBrowserEngine* e = find(read, name);
    QVERIFY(e);
    QVERIFY2(e->Skipped.isEmpty(), qPrintable(e->Skipped));
    // A TMyRec with empty first and last fields, carrying the imported address and fields, goes
    // into the program's own request builder.
    const TMyRec rec{QString(), e->Engine.Address, e->Engine.PostField, e->Engine.OtherFields, QString()};
    // "seek Term" holds a space and a capital, so both the encoding and the case of the sent text
    // are put to the test.
    const SearchRequest sent = BuildSearchRequest(rec, QStringLiteral("seek Term"));
    if (body.isEmpty()) {
        QCOMPARE(sent.kind, SearchRequest::Plain);
        // For GET, the text before "?" is compared as it is and the query as decoded pairs in
        // order. "+" versus "%20" is no difference there, but the order of the pairs is.
        const qsizetype q = url.indexOf(u'?');
        QCOMPARE(sent.Url.left(sent.Url.indexOf(u'?')), url.left(q));
        QCOMPARE(decodedPairs(sent.Url.mid(sent.Url.indexOf(u'?') + 1)), decodedPairs(url.mid(q + 1)));
    } else {
        QCOMPARE(sent.kind, SearchRequest::FormPost);
        QCOMPARE(sent.Url, url);
        // The body as Firefox sends it, byte for byte (the program's own
        // trailing "&" aside, which adds no field).
        QByteArray got = sent.Body;
        if (got.endsWith('&')) got.chop(1);
        QCOMPARE(QString::fromLatin1(got), body);
    }
}

void TestFirefoxSearch::suggestionAddresses()
{
    const TBrowserEngineRead read = ReadFirefoxSearchSettings(MozLz4(BrowserFixture(QStringLiteral("firefox-search-v14.json"))));
    const TBrowserEngine* spaced = find(read, QStringLiteral("Spaced GET"));
    QVERIFY(spaced);
    // The client value keeps its "+" form-encoded in the suggestions address.
    QCOMPARE(spaced->Engine.Suggest, QStringLiteral("https://get.example.org/suggest?q=seekTerm&client=fire+fox"));
    // One that cannot be used is left out, saying so, and the engine stays.
    const TBrowserEngine* bad = find(read, QStringLiteral("Bad Suggestions"));
    QVERIFY(bad);
    // The engine is imported and only its unusable suggestions address is dropped, with a warning.
    QVERIFY(bad->Skipped.isEmpty());
    QVERIFY(bad->Engine.Suggest.isEmpty());
    QVERIFY2(bad->Warnings.join(u' ').contains(QLatin1String("suggestions address cannot be used")),
             qPrintable(bad->Warnings.join(u' ')));
    // The older fixture's Example Wiki names one too.
    const TBrowserEngineRead v13 = ReadFirefoxSearchSettings(MozLz4(BrowserFixture(QStringLiteral("firefox-search-v13.json"))));
    QCOMPARE(find(v13, QStringLiteral("Example Wiki"))->Engine.Suggest, QStringLiteral("https://wiki.example.org/suggest?q=seekTerm"));
}

void TestFirefoxSearch::policyEngines_data()
{
    QTest::addColumn<QByteArray>("policyFile"); // empty: no policy file at all
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QString>("suggest");
    QTest::addColumn<QString>("skipped");

    const QByteArray policies = BrowserFixture(QStringLiteral("firefox-policies.json"));
    // The policy engine's address, alias and suggestions address all come from the policy file.
    QTest::newRow("GET from the policy, its alias")
        << policies << "Intranet" << "https://intranet.example.com/search?q=seekTerm&src=ff" << "intra"
        << "https://intranet.example.com/suggest?q=seekTerm" << "";
    // A POST policy engine has no suggestions address, and its keyword comes from the user's
    // store.
    QTest::newRow("POST from the policy, the user's alias kept")
        << policies << "Staff Post" << "https://staff.example.com/find" << "staff" << "" << "";
    // The store marks the engine as added by a policy, but the policy file no longer holds it, so
    // it is skipped and the reason names the file.
    QTest::newRow("not in the policy file") << policies << "Withdrawn" << "" << "" << ""
                                            << "added by a policy of this computer; Firefox keeps no address for it, "
                                               "and the policy file";
    // With no policy file at all, the same engine is skipped with a reason saying none was found.
    QTest::newRow("no policy file") << QByteArray() << "Intranet" << "" << "" << ""
                                    << "added by a policy of this computer; Firefox keeps no address for it, and no "
                                       "policy file was found";
    // A policy file that breaks off mid-JSON skips the engine and passes the JSON error on in the
    // reason.
    QTest::newRow("policy file not JSON") << QByteArray("{\"policies\": ") << "Intranet" << "" << "" << ""
                                          << "cannot be read: not JSON";
    // A policy template with a scheme other than http or https is refused like one from the store.
    QTest::newRow("policy address not http")
        << QByteArray(R"({"policies":{"SearchEngines":{"Add":[{"Name":"Intranet","URLTemplate":"file:///etc/passwd?{searchTerms}"}]}}})")
        << "Intranet" << "" << "" << "" << "not an http or https address";
}

void TestFirefoxSearch::policyEngines()
{
    QFETCH(QByteArray, policyFile);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, keyword);
    QFETCH(QString, suggest);
    QFETCH(QString, skipped);

    QTemporaryDir dir;
    const QString store = dir.filePath(QString::fromLatin1(FirefoxSearchFileName));
    WriteBrowserFile(store, MozLz4(BrowserFixture(QStringLiteral("firefox-search-v14.json"))));
    // The etc path is never written. The distribution path is written only when the row gives a
    // file. Both are passed in that order as the places to look.
    const QString etc = dir.filePath(QStringLiteral("etc/firefox/policies/policies.json"));
    const QString distribution = dir.filePath(QStringLiteral("usr/lib/firefox-esr/distribution/policies.json"));
    if (!policyFile.isEmpty()) WriteBrowserFile(distribution, policyFile);
    // The second argument is the list of policy paths tried, replacing any default ones.
    const TBrowserEngineRead read = ReadFirefoxSearchFile(store, {etc, distribution});
    QVERIFY2(read.ok, qPrintable(read.refusal));
    const TBrowserEngine* e = find(read, name);
    QVERIFY(e);
    if (!skipped.isEmpty()) {
        QVERIFY2(e->Skipped.contains(skipped), qPrintable(e->Skipped));
        QCOMPARE(e->Engine, TOpenSearchEngine{});
        return;
    }
    QVERIFY2(e->Skipped.isEmpty(), qPrintable(e->Skipped));
    QCOMPARE(e->Engine.Address, address);
    QCOMPARE(e->Keyword, keyword);
    QCOMPARE(e->Engine.Suggest, suggest);
}

void TestFirefoxSearch::policyFileWithoutEngines()
{
    // Firefox reads the first policy file it finds and no other: one without
    // search engines hides those of a later one.
    QTemporaryDir dir;
    const QString etc = dir.filePath(QStringLiteral("etc.json"));
    const QString distribution = dir.filePath(QStringLiteral("distribution.json"));
    WriteBrowserFile(etc, R"({"policies": {"DisableTelemetry": true}})");
    WriteBrowserFile(distribution, BrowserFixture(QStringLiteral("firefox-policies.json")));
    const TFirefoxPolicies read = ReadFirefoxPolicies({etc, distribution});
    // The first file found is reported as Path even though it holds no engines, and the later file
    // is not read.
    QCOMPARE(read.Path, etc);
    QVERIFY(read.Refusal.isEmpty());
    QVERIFY(read.Engines.isEmpty());
    // The later file read alone holds two engines, so the empty list above comes from stopping at
    // the first file.
    QCOMPARE(ReadFirefoxPolicies({distribution}).Engines.size(), 2);

    // Over the size limit: refused unread.
    WriteBrowserFile(etc, QByteArray(MaxFirefoxPolicyFileSize + 1, ' '));
    // A policy file one byte over the limit is refused, with a reason that mentions the limit.
    QVERIFY2(ReadFirefoxPolicies({etc}).Refusal.contains(QLatin1String("limit")), qPrintable(ReadFirefoxPolicies({etc}).Refusal));
}

QTEST_GUILESS_MAIN(TestFirefoxSearch)
#include "tst_firefoxSearch.moc"
