// What a result page hands over, taken apart as outside input: only plain
// text within the limits and absolute web addresses come out, whatever the
// page's reader answered.
#include "results/PageResults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <utility>

namespace {

QVariantMap entry(const QVariant& title, const QVariant& href, const QVariant& snippet = QVariant())
{
    QVariantMap map;
    if (title.isValid()) map.insert(QStringLiteral("t"), title);
    if (href.isValid()) map.insert(QStringLiteral("u"), href);
    if (snippet.isValid()) map.insert(QStringLiteral("s"), snippet);
    return map;
}

// One line per result: title, address and snippet between "|".
QStringList lines(const QList<TPageResult>& results)
{
    QStringList out;
    for (const TPageResult& r : results) out << r.title + u'|' + r.href + u'|' + r.snippet;
    return out;
}

int utf8Size(const QString& text)
{
    return int(text.toUtf8().size());
}

bool wellFormed(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && !(i + 1 < text.size() && text.at(i + 1).isLowSurrogate())) return false;
        if (text.at(i).isLowSurrogate() && !(i > 0 && text.at(i - 1).isHighSurrogate())) return false;
    }
    return true;
}

} // namespace

class TestPageResults : public QObject {
    Q_OBJECT
private slots:
    void entries_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QStringList>("expected");
        const QString a = QStringLiteral("https://example.com/a");
        const auto list = [](std::initializer_list<QVariant> items) { return QVariant(QVariantList(items)); };

        QTest::newRow("title, address, snippet")
            << list({entry("Cats", a, "All about cats"), entry("Dogs", "http://example.org/", QVariant())})
            << QStringList{"Cats|https://example.com/a|All about cats", "Dogs|http://example.org/|"};
        QTest::newRow("white space collapsed")
            << list({entry(QString::fromUtf8("  Big\n\t cats\u2028and\u00a0\u3000dogs \r\n"), a,
                           QString::fromUtf8("one\u2029two\u0085three\u000bfour"))})
            << QStringList{"Big cats and dogs|https://example.com/a|one two three four"};
        QTest::newRow("control characters are spaces")
            << list({entry(QStringLiteral("a") + QChar(0) + u'b' + QChar(7) + u'c' + QChar(0x9b) + u'd', a)})
            << QStringList{"a b c d|https://example.com/a|"};
        QTest::newRow("a lone surrogate becomes U+FFFD")
            << list({entry(QString(QChar(0xd800)) + u'x' + QChar(0xdc00), a)})
            << QStringList{QString::fromUtf8("\uFFFDx\uFFFD|https://example.com/a|")};
        QTest::newRow("no title") << list({entry(QVariant(), a, "s")}) << QStringList{};
        QTest::newRow("blank title") << list({entry(QString::fromUtf8(" \n\u00a0 "), a)}) << QStringList{};
        QTest::newRow("title not a string") << list({entry(42, a), entry(QVariantList{"x"}, a), entry(true, a)})
                                            << QStringList{};
        QTest::newRow("snippet not a string is empty") << list({entry("T", a, QVariantMap{{"x", 1}})})
                                                       << QStringList{"T|https://example.com/a|"};
        QTest::newRow("no address") << list({entry("T", QVariant())}) << QStringList{};
        QTest::newRow("address not a string") << list({entry("T", 7)}) << QStringList{};
        QTest::newRow("relative address") << list({entry("T", "/url?q=https://example.com/")}) << QStringList{};
        QTest::newRow("protocol-relative address") << list({entry("T", "//example.com/")}) << QStringList{};
        QTest::newRow("javascript:") << list({entry("T", "javascript:alert(1)")}) << QStringList{};
        QTest::newRow("data:") << list({entry("T", "data:text/html,x")}) << QStringList{};
        QTest::newRow("ftp:") << list({entry("T", "ftp://example.com/")}) << QStringList{};
        QTest::newRow("no host") << list({entry("T", "https:///path")}) << QStringList{};
        QTest::newRow("white space around the address") << list({entry("T", " https://example.com/")}) << QStringList{};
        QTest::newRow("address kept as written") << list({entry("T", "HTTPS://Example.com/a?b=%7e#c")})
                                                 << QStringList{"T|HTTPS://Example.com/a?b=%7e#c|"};
        QTest::newRow("entries that are no maps are skipped")
            << list({"text", 5, QVariantList{entry("Nested", a)}, QVariant(), entry("Kept", a)})
            << QStringList{"Kept|https://example.com/a|"};
        QTest::newRow("hash entries") << QVariant(QVariantList{QVariantHash{{"t", "H"}, {"u", a}}})
                                      << QStringList{"H|https://example.com/a|"};
        QTest::newRow("repeats are the fusion's business") << list({entry("A", a), entry("A", a)})
                                                           << QStringList{"A|https://example.com/a|", "A|https://example.com/a|"};

        QTest::newRow("a map") << QVariant(entry("T", a)) << QStringList{};
        QTest::newRow("a string") << QVariant(QStringLiteral("[{\"t\":\"T\"}]")) << QStringList{};
        QTest::newRow("a number") << QVariant(1.5) << QStringList{};
        QTest::newRow("nothing") << QVariant() << QStringList{};
        QTest::newRow("a string list") << QVariant(QStringList{"T", a}) << QStringList{};
    }
    void entries()
    {
        QFETCH(QVariant, answer);
        QFETCH(QStringList, expected);
        QCOMPARE(lines(PageResultsFromVariant(answer)), expected);
    }

    void jsonReadsTheSame()
    {
        // The same answer as JSON and as the variant the page's script gives.
        const QVariantList answer = {entry(" Cats ", "https://example.com/a", "about\ncats"), entry("x", "ftp://x/"),
                                     entry(3, "https://example.com/b"), entry("Dogs", "https://example.org/")};
        const QByteArray json = QJsonDocument(QJsonArray::fromVariantList(answer)).toJson();
        QCOMPARE(lines(PageResultsFromJson(json)), lines(PageResultsFromVariant(answer)));
        QCOMPARE(lines(PageResultsFromJson(json)),
                 (QStringList{"Cats|https://example.com/a|about cats", "Dogs|https://example.org/|"}));
    }

    void hostileJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("count");
        QTest::newRow("not JSON") << QByteArray("<html>") << 0;
        QTest::newRow("cut off") << QByteArray("[{\"t\":\"T\",\"u\":\"https://a.example/") << 0;
        QTest::newRow("an object") << QByteArray("{\"t\":\"T\",\"u\":\"https://a.example/\"}") << 0;
        QTest::newRow("a string") << QByteArray("\"https://a.example/\"") << 0;
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("nulls and numbers") << QByteArray("[null,1,true,[],{\"t\":null,\"u\":null},{\"t\":1e308,\"u\":2}]") << 0;
        QTest::newRow("wrong types beside a good one")
            << QByteArray("[{\"t\":[\"T\"],\"u\":\"https://a.example/\"},{\"t\":\"T\",\"u\":\"https://a.example/\",\"s\":{}}]")
            << 1;
        QTest::newRow("deeply nested") << QByteArray(100000, '[') + QByteArray(100000, ']') << 0;
        QTest::newRow("deeply nested objects")
            << QByteArray("[") + QByteArray("{\"t\":").repeated(20000) + "1" + QByteArray("}").repeated(20000) + "]" << 0;
        QTest::newRow("escaped NUL and surrogates")
            << QByteArray("[{\"t\":\"a\\u0000b\\ud800\",\"u\":\"https://a.example/\"}]") << 1;
    }
    void hostileJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, count);
        const QList<TPageResult> results = PageResultsFromJson(json);
        QCOMPARE(results.size(), count);
        for (const TPageResult& r : results) QVERIFY(wellFormed(r.title));
    }

    void jsonOverTheSizeLimitIsRefused()
    {
        // Valid and harmless, but too large to be a reader's answer.
        QByteArray json = "[{\"t\":\"T\",\"u\":\"https://a.example/\",\"s\":\"" + QByteArray(5 * 1024 * 1024, 'x') + "\"}]";
        QVERIFY(PageResultsFromJson(json).isEmpty());
        json = "[{\"t\":\"T\",\"u\":\"https://a.example/\",\"s\":\"" + QByteArray(3 * 1024 * 1024, 'x') + "\"}]";
        QCOMPARE(PageResultsFromJson(json).size(), 1);
    }

    void textsAreCutAtTheLimits_data()
    {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("unitBytes");
        QTest::newRow("ASCII") << QStringLiteral("a") << 1;
        QTest::newRow("two-byte") << QString::fromUtf8("é") << 2;
        QTest::newRow("three-byte") << QString::fromUtf8("€") << 3;
        QTest::newRow("surrogate pair") << QString::fromUtf8("😀") << 4;
        QTest::newRow("odd start, surrogate pairs") << QString::fromUtf8("a😀") << 5;
    }
    void textsAreCutAtTheLimits()
    {
        QFETCH(QString, unit);
        QFETCH(int, unitBytes);
        const QString longText = unit.repeated(3 * MaxResultSnippetBytes / unitBytes);
        const QList<TPageResult> results =
            PageResultsFromVariant(QVariantList{entry(longText, "https://example.com/", longText)});
        QCOMPARE(results.size(), 1);
        for (const auto& [text, limit] : {std::pair{results[0].title, MaxResultTitleBytes},
                                          std::pair{results[0].snippet, MaxResultSnippetBytes}}) {
            QVERIFY(utf8Size(text) <= limit);
            // Cut at the last whole character that fits.
            QVERIFY(utf8Size(text) > limit - 4);
            QVERIFY(wellFormed(text));
            QVERIFY(longText.startsWith(text));
        }
    }

    void cutNeverEndsInASpace()
    {
        // The limit falls on the space between two words: the space goes.
        const QString title = QString(MaxResultTitleBytes, u'a') + QStringLiteral(" b");
        QCOMPARE(PageResultsFromVariant(QVariantList{entry(title, "https://example.com/")}).value(0).title,
                 QString(MaxResultTitleBytes, u'a'));
        const QString shorter = QString(MaxResultTitleBytes - 1, u'a') + QStringLiteral("   b");
        QCOMPARE(PageResultsFromVariant(QVariantList{entry(shorter, "https://example.com/")}).value(0).title,
                 QString(MaxResultTitleBytes - 1, u'a'));
    }

    void addressLimit()
    {
        const QString head = QStringLiteral("https://example.com/");
        const QString atLimit = head + QString(MaxResultAddressBytes - head.size(), u'a');
        const QString overLimit = atLimit + u'a';
        // Multi-byte characters count in UTF-8 bytes.
        const QString overInBytes = head + QString::fromUtf8("é").repeated((MaxResultAddressBytes - head.size()) / 2 + 1);
        QVERIFY(overInBytes.size() < MaxResultAddressBytes);
        const QList<TPageResult> results = PageResultsFromVariant(
            QVariantList{entry("at", atLimit), entry("over", overLimit), entry("bytes", overInBytes)});
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].title, "at");
        QCOMPARE(results[0].href, atLimit);
    }

    void atMostAPageOfResults()
    {
        QVariantList answer;
        for (int i = 0; i < 300; ++i) {
            // Every third entry is no result; it neither counts nor stops the reading.
            const QString href = i % 3 == 2 ? QStringLiteral("javascript:%1").arg(i)
                                            : QStringLiteral("https://example.com/%1").arg(i);
            answer << entry(QString::number(i), href);
        }
        const QList<TPageResult> results = PageResultsFromVariant(answer);
        QCOMPARE(results.size(), MaxResultsPerPage);
        QCOMPARE(results.first().title, "0");
        QCOMPARE(results.at(1).title, "1");
        QCOMPARE(results.at(2).title, "3");
        QCOMPARE(results.last().title, QString::number(148));

        QByteArray json = "[";
        for (int i = 0; i < 150; ++i) json += (i ? "," : "") + QByteArray("{\"t\":\"T\",\"u\":\"https://a.example/\"}");
        json += "]";
        QCOMPARE(PageResultsFromJson(json).size(), MaxResultsPerPage);
    }

    void hugeTexts()
    {
        // A page that hands over 64 MB texts: what comes out is within the
        // limits, and reading stops there.
        const QString huge(32 * 1024 * 1024, u'x');
        QVariantList answer;
        for (int i = 0; i < 20; ++i) answer << entry(huge, "https://example.com/", huge);
        const QList<TPageResult> results = PageResultsFromVariant(answer);
        QCOMPARE(results.size(), 20);
        QCOMPARE(results[0].title.size(), MaxResultTitleBytes);
        QCOMPARE(results[0].snippet.size(), MaxResultSnippetBytes);
    }

    void deeplyNestedVariant()
    {
        QVariant nested = QVariantList{entry("T", "https://example.com/")};
        for (int i = 0; i < 1000; ++i) nested = QVariantList{nested, QVariantMap{{"t", nested}}};
        QVERIFY(PageResultsFromVariant(nested).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestPageResults)
#include "tst_pageResults.moc"
