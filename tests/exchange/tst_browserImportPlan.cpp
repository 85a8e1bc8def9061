// Which engines read from a browser an import adds: engines already in the
// catalogue and twins within one import are left out, judged by address,
// method and fields together.
#include "exchange/BrowserImport.h"

#include <QTest>

namespace {

TBrowserEngine engine(const QString& name, const QString& address, const QString& postField = {},
                      const QString& otherFields = {})
{
    TBrowserEngine e;
    e.Name = name;
    e.Engine = TOpenSearchEngine{name, address, postField, otherFields, QString()};
    return e;
}

} // namespace

class TestBrowserImportPlan : public QObject {
    Q_OBJECT
private slots:
    void sameEngine_data();
    void sameEngine();
    void plan();
};

void TestBrowserImportPlan::sameEngine_data()
{
    // Each row is the three strings EngineIdentity takes, in its own order; an empty post field
    // makes that side a GET engine.
    QTest::addColumn<QStringList>("a"); // address, post field, other fields
    QTest::addColumn<QStringList>("b");
    QTest::addColumn<bool>("same");

    const QString url = QStringLiteral("https://post.example/search");
    // The second address differs only by trailing spaces, and the two identities are expected to
    // be equal, so surrounding whitespace must not count.
    QTest::newRow("GET, same address") << QStringList{url + "?q=seekTerm", "", ""} << QStringList{url + "?q=seekTerm  ", "", ""} << true;
    QTest::newRow("GET, other address") << QStringList{url + "?q=seekTerm", "", ""} << QStringList{url + "?s=seekTerm", "", ""} << false;
    QTest::newRow("POST, other fields") << QStringList{url, "q", "section=news"} << QStringList{url, "q", "section=images"} << false;
    // Other fields are expected to compare as a set of pairs, so "a=1&b=2" and "b=2&a=1" give one
    // identity.
    QTest::newRow("POST, same fields in another order")
        << QStringList{url, "q", "a=1&b=2"} << QStringList{url, "q", "b=2&a=1"} << true;
    QTest::newRow("POST, other search field") << QStringList{url, "q", "a=1"} << QStringList{url, "query", "a=1"} << false;
    // One address sent as GET and as POST with field q are two engines, so the method is part of
    // the identity.
    QTest::newRow("GET and POST on one address") << QStringList{url, "", ""} << QStringList{url, "q", ""} << false;
}

void TestBrowserImportPlan::sameEngine()
{
    QFETCH(QStringList, a);
    QFETCH(QStringList, b);
    QFETCH(bool, same);
    // Only equality of two identities is checked, so any string form will do as long as equal
    // engines map to equal strings.
    QCOMPARE(EngineIdentity(a[0], a[1], a[2]) == EngineIdentity(b[0], b[1], b[2]), same);
}

void TestBrowserImportPlan::plan()
{
    const QString url = QStringLiteral("https://post.example/search");
    const QList<TBrowserEngine> engines{
        engine(QStringLiteral("News"), url, QStringLiteral("q"), QStringLiteral("section=news")),
        engine(QStringLiteral("Images"), url, QStringLiteral("q"), QStringLiteral("section=images")),
        engine(QStringLiteral("News again"), url, QStringLiteral("q"), QStringLiteral("section=news")),
        engine(QStringLiteral("Known"), QStringLiteral("https://known.example/?q=seekTerm")),
        engine(QStringLiteral("Known, posted"), QStringLiteral("https://known.example/?q=seekTerm"), QStringLiteral("q")),
    };
    // The catalogue holds only the GET identity of the known address, so "Known" matches it and
    // "Known, posted" differs by method.
    const QSet<QString> known{EngineIdentity(QStringLiteral("https://known.example/?q=seekTerm"), {}, {})};
    const QList<TBrowserImportStep> steps = PlanBrowserImport(engines, known, {}, false);
    // One step per engine in input order, whether it is added or not.
    QCOMPARE(steps.size(), engines.size());
    QStringList got;
    // An added step is recorded as "add" and a left-out one by its reason, so both kinds fit one
    // list.
    for (const TBrowserImportStep& s : steps) got << (s.add ? QStringLiteral("add") : s.why);
    // Index 2 repeats the address, field and fields of index 0, so it is left out as a twin within
    // this import; index 3 is left out for the catalogue; index 4 is added.
    QCOMPARE(got, (QStringList{QStringLiteral("add"), QStringLiteral("add"), QStringLiteral("the same engine as \"News\" above"),
                               QStringLiteral("its address is already in the catalogue"), QStringLiteral("add")}));
}

QTEST_GUILESS_MAIN(TestBrowserImportPlan)
#include "tst_browserImportPlan.moc"
