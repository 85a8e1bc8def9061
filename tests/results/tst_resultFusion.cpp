// Merging the engines' pages into one list: reciprocal-rank fusion, its tie
// rules, the engines' badges, replacing what an engine contributed, and the
// engines without results.
#include "results/ResultFusion.h"

#include <QTest>

#include <algorithm>

namespace {

// Engine n has id "e<n>" and title "E<n>". Its order decides the order of badges and breaks ties.
TResultEngine engine(int order)
{
    return {order, QStringLiteral("e%1").arg(order), QStringLiteral("E%1").arg(order)};
}

// The default title "Title of <href>" keeps titles distinct between links.
TPageResult link(const QString& href, const QString& title = QString(), const QString& snippet = QString())
{
    return {title.isEmpty() ? QStringLiteral("Title of ") + href : title, href, snippet};
}

// A page written as "ORDER[@PAGE] TOKEN...": a token is an address, a host
// name (for https://NAME.example/), "~N" for N filler results of that
// engine alone (named f<order>-<i>), or "!" for a page that failed.
void setPage(TResultFusion& fusion, const QString& page)
{
    QStringList tokens = page.split(u' ', Qt::SkipEmptyParts);
    const QString head = tokens.takeFirst();
    // -1 when there is no '@', and left(-1) then returns the whole head as the order.
    const qsizetype at = head.indexOf(u'@');
    const int order = head.left(at).toInt();
    const QUrl pageUrl(at < 0 ? QStringLiteral("https://search%1.engine/?q=a").arg(order) : head.mid(at + 1));
    // Only a page of a single "!" is a failure. A page with no tokens still goes through
    // SetContribution with an empty list.
    if (tokens == QStringList{"!"}) {
        fusion.SetFailed(engine(order));
        return;
    }
    QList<TPageResult> results;
    // The counter runs across all "~N" tokens of a page, so "1 ~2 x ~1" names f1-0, f1-1, then
    // f1-2 after x.
    int filler = 0;
    for (const QString& token : tokens) {
        if (token.startsWith(u'~')) {
            for (int i = 0; i < token.mid(1).toInt(); ++i)
                results << link(QStringLiteral("https://f%1-%2.example/").arg(order).arg(filler++));
        } else {
            // A token with ':' or a leading '/' is used as written, including "//" links. Anything
            // else is a host name.
            results << link(token.contains(u':') || token.startsWith(u'/') ? token
                                                                          : QStringLiteral("https://%1.example/").arg(token));
        }
    }
    fusion.SetContribution(engine(order), pageUrl, results);
}

// A row as "KEY E1:RANK E2:RANK...", fillers left out.
QStringList rowLines(const QList<TFusedResult>& rows)
{
    QStringList out;
    for (const TFusedResult& row : rows) {
        // Filler keys such as "f1-0.example" start with 'f' and contain '-'. A result key of that
        // shape would be left out too.
        if (row.key.startsWith(u'f') && row.key.contains(u'-')) continue;
        QString line = row.key;
        for (const TEngineRank& r : row.engines) line += u' ' + r.engine.title + u':' + QString::number(r.rank);
        out << line;
    }
    return out;
}

QStringList titles(const QList<TResultEngine>& engines)
{
    QStringList out;
    for (const TResultEngine& e : engines) out << e.title;
    return out;
}

} // namespace

class TestResultFusion : public QObject {
    Q_OBJECT
private slots:
    // A row is shown cleaned, and remembers the address as the best-ranked
    // engine linked it (unwrapped, tracking parameters and all) for a user
    // who keeps them.
    void linkedAddressOfTheBestEngine()
    {
        TResultFusion fusion;
        fusion.SetContribution(engine(1), QUrl("https://search1.engine/?q=a"),
                               {link("https://x.example/"), link("https://s.example/p?id=1&utm_source=one")});
        fusion.SetContribution(engine(2), QUrl("https://www.google.com/search?q=a"),
                               {link("/url?q=https%3A%2F%2Fs.example%2Fp%3Fid%3D1%26fbclid%3Dtwo&sa=U")});
        fusion.SetContribution(engine(3), QUrl("https://search3.engine/?q=a"), {link("https://o.example/?gclid=3#top")});
        const QList<TFusedResult> rows = fusion.Rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).url, QUrl("https://s.example/p?id=1"));
        QCOMPARE(rows.at(0).linked, QUrl("https://s.example/p?id=1&fbclid=two"));
        QCOMPARE(rows.at(2).url, QUrl("https://o.example/#top"));
        QCOMPARE(rows.at(2).linked, QUrl("https://o.example/?gclid=3#top"));
    }

    // Each row is "KEY E<order>:RANK…", and withoutResults lists engine titles.
    void order_data()
    {
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("withoutResults");
        const QStringList none;

        QTest::newRow("one engine keeps its order") << QStringList{"1 a b c"}
                                                    << QStringList{"a.example E1:1", "b.example E1:2", "c.example E1:3"}
                                                    << none;
        // c scores 1/63 + 1/61. b and d both score 1/62 with best rank 2, and b wins because E1
        // comes before E2.
        QTest::newRow("agreement first, then ties by engine order")
            << QStringList{"1 a b c", "2 c d"}
            << QStringList{"c.example E1:3 E2:1", "a.example E1:1", "b.example E1:2", "d.example E2:2"} << none;
        QTest::newRow("badges in engine order whatever order the pages came in")
            << QStringList{"3 a", "1 b a", "2 a"}
            << QStringList{"a.example E1:2 E2:1 E3:1", "b.example E1:1"} << none;
        // 1/61 = 2/122 exactly: the same score, and the better best rank
        // wins over the earlier engines.
        QTest::newRow("equal scores: the better best rank first")
            << QStringList{"1 ~61 y", "2 ~61 y", "3 x"} << QStringList{"x.example E3:1", "y.example E1:62 E2:62"}
            << none;
        QTest::newRow("equal scores and best ranks: the earlier engine first")
            << QStringList{"2 b", "1 a"} << QStringList{"a.example E1:1", "b.example E2:1"} << none;
        // Repeats of a key on one page are dropped before ranks are given, so c is rank 3, not 6.
        QTest::newRow("a repeat on one page counts once, ranks counted again")
            << QStringList{"1 a b http://www.a.example a https://a.example/#top c"}
            << QStringList{"a.example E1:1", "b.example E1:2", "c.example E1:3"} << none;
        // Refused links take no rank. The relative link is resolved against search1.engine and
        // counts as a result.
        QTest::newRow("links that give no address are not counted")
            << QStringList{"1 javascript:void(0) a ftp://b.example/ /relative-but-resolved b"}
            << QStringList{"a.example E1:1", "search1.engine/relative-but-resolved E1:2", "b.example E1:3"} << none;
        // Wrapped Google and DuckDuckGo links meet direct ones. The unwrapped target's utm_source
        // is removed, so the keys match.
        QTest::newRow("wrapped links meet direct ones")
            << QStringList{"1@https://www.google.com/search?q=a /url?q=https://a.example/%3Futm_source%3Dx&sa=U b",
                           "2@https://html.duckduckgo.com/html/?q=a //duckduckgo.com/l/?uddg=https%3A%2F%2Fb.example%2F a"}
            << QStringList{"a.example E1:1 E2:2", "b.example E1:2 E2:1"} << none;
        // E1's page is empty and E3 failed, and both are listed in engine order. b and a tie at
        // 1/61, and E2 comes before E4.
        QTest::newRow("failed and empty engines listed in their order")
            << QStringList{"4 a", "3 !", "1", "2 b"} << QStringList{"b.example E2:1", "a.example E4:1"}
            << QStringList{"E1", "E3"};
        // A page whose only link is refused counts as an engine without results.
        QTest::newRow("a page of nothing but non-results is empty")
            << QStringList{"1 javascript:x", "2 a"} << QStringList{"a.example E2:1"} << QStringList{"E1"};
        QTest::newRow("nothing") << QStringList{} << QStringList{} << none;
    }
    void order()
    {
        QFETCH(QStringList, pages);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, withoutResults);
        TResultFusion fusion;
        for (const QString& page : pages) setPage(fusion, page);
        QCOMPARE(rowLines(fusion.Rows()), rows);
        QCOMPARE(titles(fusion.EnginesWithoutResults()), withoutResults);
    }

    // Each rank r adds 1/(60 + r): c gets 1/63 from E1 and 1/61 from E2.
    void scoresAreReciprocalRanks()
    {
        TResultFusion fusion;
        setPage(fusion, "1 a b c");
        setPage(fusion, "2 c");
        const QList<TFusedResult> rows = fusion.Rows();
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].key, "c.example");
        QCOMPARE(rows[0].score, 1.0 / 63 + 1.0 / 61);
        QCOMPARE(rows[0].bestRank(), 1);
        QCOMPARE(rows[1].score, 1.0 / 61);
        QCOMPARE(rows[2].score, 1.0 / 62);
        QCOMPARE(rows[2].bestRank(), 2);
        QCOMPARE(rows[0].engines.size(), 2);
        QCOMPARE(rows[0].engines[0].engine.id, "e1");
        QCOMPARE(rows[0].engines[1].engine.id, "e2");
    }

    void sameRanksSameScore()
    {
        // Three engines with the same ranks in turned-around order: the sums
        // are equal to the last bit, so the tie rules decide.
        TResultFusion fusion;
        setPage(fusion, "1 a ~2 b ~3 c");
        setPage(fusion, "2 b ~2 c ~3 a");
        setPage(fusion, "3 c ~2 a ~3 b");
        const QList<TFusedResult> rows = fusion.Rows();
        // Every key gets ranks 1, 4 and 8, the same sum and best rank 1. The engine of that best
        // rank decides: a via E1, b via E2, c via E3.
        QCOMPARE(rowLines(rows), (QStringList{"a.example E1:1 E2:8 E3:4", "b.example E1:4 E2:1 E3:8",
                                             "c.example E1:8 E2:4 E3:1"}));
        QCOMPARE(rows[0].score, rows[1].score);
        QCOMPARE(rows[1].score, rows[2].score);
    }

    void titleAddressAndSnippetFromTheBestRank()
    {
        // The rank is counted per engine page, so x.example pushes a.example to rank 2 for E1 and
        // E2.
        TResultFusion fusion;
        const QUrl page("https://search.engine/?q=a");
        fusion.SetContribution(engine(1), page,
                               {link("https://x.example/"), link("http://www.a.example/", "A from 1", "")});
        fusion.SetContribution(engine(2), page,
                               {link("https://x.example/"), link("https://a.example", "A from 2", "S from 2")});
        fusion.SetContribution(engine(3), page, {link("https://a.example/#s", "A from 3", "")});
        fusion.SetContribution(engine(4), page, {link("https://a.example/?utm_source=4", "A from 4", "S from 4")});
        const QList<TFusedResult> rows = fusion.Rows();
        const auto a = std::find_if(rows.begin(), rows.end(), [](const TFusedResult& r) { return r.key == "a.example"; });
        QVERIFY(a != rows.end());
        // Ranks 2, 2, 1, 1: engine 3 ranked it best and is the earlier of the
        // two; it had no snippet, engine 4 (rank 1) had one.
        QCOMPARE(a->title, "A from 3");
        QCOMPARE(a->url, QUrl("https://a.example/#s"));
        QCOMPARE(a->snippet, "S from 4");
        // hrefs keeps each engine's raw link, in engine order.
        QCOMPARE(a->hrefs, (QStringList{"http://www.a.example/", "https://a.example", "https://a.example/#s",
                                        "https://a.example/?utm_source=4"}));
    }

    // a.example ranks 1, 2, 1 and 3. The title comes from E1, the earliest engine with rank 1. The
    // snippet comes from E2, the best rank that has one, rather than E4 at rank 3.
    void snippetFromTheBestRankThatHasOne()
    {
        TResultFusion fusion;
        const QUrl page("https://search.engine/?q=a");
        fusion.SetContribution(engine(1), page, {link("https://a.example/", "T1", "")});
        fusion.SetContribution(engine(2), page, {link("https://z.example/"), link("https://a.example/", "T2", "S2")});
        fusion.SetContribution(engine(3), page, {link("https://a.example/", "T3", "")});
        fusion.SetContribution(engine(4), page,
                               {link("https://y.example/"), link("https://z.example/"), link("https://a.example/", "T4", "S4")});
        const TFusedResult a = fusion.Rows().first();
        QCOMPARE(a.key, "a.example");
        QCOMPARE(a.title, "T1");
        QCOMPARE(a.snippet, "S2");
    }

    // The Bing redirect is shown unwrapped, while hrefs keeps the link exactly as the engine gave
    // it.
    void addressShownIsUnwrappedAndClean()
    {
        TResultFusion fusion;
        fusion.SetContribution(engine(1), QUrl("https://www.bing.com/search?q=cat"),
                               {link("https://www.bing.com/ck/a?!&&p=1&u=a1aHR0cHM6Ly9lbi53aWtpcGVkaWEub3JnL3dpa2kvQ2F0&ntb=1"),
                                link("https://example.com/a?fbclid=x&id=2")});
        const QList<TFusedResult> rows = fusion.Rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].url, QUrl("https://en.wikipedia.org/wiki/Cat"));
        QCOMPARE(rows[0].hrefs, QStringList{"https://www.bing.com/ck/a?!&&p=1&u=a1aHR0cHM6Ly9lbi53aWtpcGVkaWEub3JnL3dpa2kvQ2F0&ntb=1"});
        QCOMPARE(rows[1].url, QUrl("https://example.com/a?id=2"));
    }

    // A new page from an engine replaces everything that engine gave before.
    void aNewPageReplacesTheContribution()
    {
        TResultFusion fusion;
        setPage(fusion, "1 a b");
        setPage(fusion, "2 b");
        QCOMPARE(rowLines(fusion.Rows()), (QStringList{"b.example E1:2 E2:1", "a.example E1:1"}));
        // Page 2 of engine 1.
        setPage(fusion, "1 c");
        // c (E1) and b (E2) both score 1/61 with rank 1, so the earlier engine E1 comes first.
        QCOMPARE(rowLines(fusion.Rows()), (QStringList{"c.example E1:1", "b.example E2:1"}));
        // The reload failed: engine 1 gives nothing and is listed.
        setPage(fusion, "1 !");
        QCOMPARE(rowLines(fusion.Rows()), QStringList{"b.example E2:1"});
        QCOMPARE(titles(fusion.EnginesWithoutResults()), QStringList{"E1"});
        // Loaded again.
        setPage(fusion, "1 a");
        QCOMPARE(rowLines(fusion.Rows()), (QStringList{"a.example E1:1", "b.example E2:1"}));
        QVERIFY(fusion.EnginesWithoutResults().isEmpty());
    }

    // An engine is known once it has given results, failed or come up empty. Clear() forgets every
    // engine and every row.
    void knownAndCleared()
    {
        TResultFusion fusion;
        QVERIFY(!fusion.IsKnown(1));
        setPage(fusion, "1 a");
        setPage(fusion, "2 !");
        setPage(fusion, "3");
        QVERIFY(fusion.IsKnown(1));
        QVERIFY(fusion.IsKnown(2));
        QVERIFY(fusion.IsKnown(3));
        QVERIFY(!fusion.IsKnown(4));
        fusion.Clear();
        QVERIFY(!fusion.IsKnown(1));
        QVERIFY(!fusion.IsKnown(2));
        QVERIFY(fusion.Rows().isEmpty());
        QVERIFY(fusion.EnginesWithoutResults().isEmpty());
        QVERIFY(fusion.SharedHrefs().isEmpty());
    }

    // SharedHrefs returns the raw hrefs of keys given by more than one engine. a and c qualify
    // with all their hrefs, including E1's repeat "#again". b comes from one engine only, and
    // d.example/x is a different key from d.example/.
    void sharedHrefs()
    {
        TResultFusion fusion;
        fusion.SetContribution(engine(1), QUrl("https://www.google.com/search?q=a"),
                               {link("https://www.google.com/url?q=https://a.example/&sa=U"), link("https://b.example/"),
                                link("https://a.example/#again"), link("https://c.example/")});
        fusion.SetContribution(engine(2), QUrl("https://search.engine/?q=a"),
                               {link("http://www.a.example"), link("https://d.example/"), link("https://c.example")});
        fusion.SetContribution(engine(3), QUrl("https://other.engine/?q=a"), {link("https://d.example/x")});
        QStringList shared = fusion.SharedHrefs();
        // Sorted because the order SharedHrefs returns is not part of the check.
        shared.sort();
        QCOMPARE(shared, (QStringList{"http://www.a.example", "https://a.example/#again", "https://c.example",
                                      "https://c.example/", "https://www.google.com/url?q=https://a.example/&sa=U"}));
    }
};

QTEST_GUILESS_MAIN(TestResultFusion)
#include "tst_resultFusion.moc"
