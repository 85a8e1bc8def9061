// Result selectors: which selectors are kept, the pairs in the attribute
// string, and the optional document attributes.
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/Keywords.h"
#include "catalogue/ResultSelectors.h"
#include "catalogue/SuggestAddress.h"

#include <QTest>
#include <QTreeWidget>

namespace {

// Parses the fixture text into a pugi document and builds the tree from its root element; a parse
// failure stops the whole test run through qFatal, printing the reason the parser gave.
void load(QTreeWidget& tree, const QByteArray& text)
{
    pugi::xml_document doc;
    QString reason;
    if (!ParseCatalogueDocument(text, doc, &reason)) qFatal("fixture does not parse: %s", qPrintable(reason));
    BuildTreeFromXml(doc.document_element(), &tree, nullptr);
}

// Writes only the first top-level item into a fresh <sites> root and returns the serialised bytes,
// so each fixture here holds exactly one section.
QByteArray write(QTreeWidget& tree)
{
    pugi::xml_document doc;
    doc.load_string("<sites></sites>");
    BuildXmlFromTree(doc.document_element(), asNode(tree.topLevelItem(0)), false);
    return SerialiseCatalogueDocument(doc);
}

// Finds the first node whose caption matches: the callback returns true to pass over other nodes
// and false once a match is stored. The result is nullptr when no caption matches, and the tests
// below dereference it directly.
TCatalogueNode* byTitle(const QTreeWidget& tree, const QString& title)
{
    TCatalogueNode* found = nullptr;
    ForEachNode(&tree, [&](TCatalogueNode* n) {
        if (n->caption() != title) return true;
        found = n;
        return false;
    });
    return found;
}

// A selector with what the attribute string and XML treat specially:
// "=", ";", "%", quotes, "&", "<" and ">".
const QString Tricky = QStringLiteral("#links > div[data-x=\"a;b%20\"] a[href^='https://'][title~=\"&<x>\"]");

// Five sites under one section. Wiki carries a keyword, a suggestion, the XML-escaped form of
// Tricky and a snippet selector. Only results has no snippet, and Plain has neither. Bad has a
// results value of 1025 characters, one past the 1024 kept in keptSelectors, and Orphan snippet
// has a snippet with no results selector.
const QByteArray Fixture = QByteArray()
    + "<sites>"
    "<section id=\"{S}\" title=\"Search Engines\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"
    "<site id=\"{W}\" title=\"Wiki\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" keyword=\"w\" "
    "suggest=\"https://s.example/ac?q=seekTerm\" "
    "results=\"#links &gt; div[data-x=&quot;a;b%20&quot;] a[href^='https://'][title~=&quot;&amp;&lt;x&gt;&quot;]\" "
    "results-snippet=\".result__snippet\">http://w/?q=seekTerm</site>"
    "<site id=\"{R}\" title=\"Only results\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" results=\"li.b_algo h2 a\">"
    "http://r/?q=seekTerm</site>"
    "<site id=\"{N}\" title=\"Plain\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">http://n/?q=seekTerm</site>"
    "<site id=\"{B}\" title=\"Bad\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" results=\"" + QByteArray(1025, 'a') + "\" "
    "results-snippet=\"p\">http://b/?q=seekTerm</site>"
    "<site id=\"{O}\" title=\"Orphan snippet\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" results-snippet=\"p\">"
    "http://o/?q=seekTerm</site>"
    "</section></sites>";

} // namespace

class TestResultSelectors : public QObject {
    Q_OBJECT
private slots:
    // The rows fix the rules for IsResultSelector: lengths 1 to 1024 are kept and 1025 is refused.
    // Unbalanced CSS such as "div[" is kept, so syntax is not checked. Non-ASCII letters pass,
    // while empty or blank strings, tabs, line breaks, DEL and C1 controls are refused.
    void keptSelectors_data()
    {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<bool>("kept");
        QTest::newRow("simple") << "li.b_algo h2 a" << true;
        QTest::newRow("special characters") << Tricky << true;
        QTest::newRow("not parsed here") << "div[" << true;
        QTest::newRow("non-ASCII") << QStringLiteral("a.r\u00e9sultat") << true;
        QTest::newRow("longest") << QString(1024, u'a') << true;
        QTest::newRow("too long") << QString(1025, u'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank") << "  " << false;
        QTest::newRow("tab") << "a\tb" << false;
        QTest::newRow("line break") << "a\nb" << false;
        QTest::newRow("delete") << QStringLiteral("a\u007fb") << false;
        QTest::newRow("C1 control") << QStringLiteral("a\u0085b") << false;
    }
    void keptSelectors()
    {
        QFETCH(QString, selector);
        QFETCH(bool, kept);
        QCOMPARE(IsResultSelector(selector), kept);
    }

    // The attribute string is a run of name=value pairs split by ";". Tricky and "p.s;x" contain
    // ";", "=" and "%", so they only read back if WithResultSelectors encodes them. The rows add
    // pairs, replace old ones, remove them with empty values, and sit beside keyword and suggest
    // pairs.
    void pairsSurviveTheAttributeString_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("snippet");
        QTest::newRow("added") << "id=A;title=B;autoselect=T" << Tricky << "p.s;x";
        QTest::newRow("replaced") << "id=A;results=old;results-snippet=older;title=B" << Tricky << "";
        QTest::newRow("removed") << "id=A;results=old;results-snippet=older;title=B" << "" << "";
        QTest::newRow("beside keyword and suggestion") << "id=A;title=B;keyword=w;suggest=https://s/?q=seekTerm"
                                                       << "a.r" << "p";
    }
    void pairsSurviveTheAttributeString()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, results);
        QFETCH(QString, snippet);
        // An empty results and snippet pair removes both pairs, as the "removed" row shows by
        // reading back empty strings.
        const QString updated = WithResultSelectors(attributes, {results, snippet});
        const TResultSelectors read = ResultSelectorsOf(updated);
        QCOMPARE(read.results, results);
        QCOMPARE(read.snippet, snippet);
        // The other pairs read as before.
        QCOMPARE(ReadAttribute(updated, "title", QString()), "B");
        QCOMPARE(ReadAttribute(updated, "id", QString()), "A");
        // Keyword and suggestion are compared with what the untouched string gives, so editing
        // selectors must not disturb their pairs.
        QCOMPARE(KeywordOf(updated), KeywordOf(attributes));
        QCOMPARE(SuggestOf(updated), SuggestOf(attributes));
        // Writing the same selectors a second time must leave the string unchanged, so replacement
        // neither duplicates nor reorders pairs.
        QCOMPARE(WithResultSelectors(updated, {results, snippet}), updated);
    }

    void documentRoundTrip()
    {
        QTreeWidget tree;
        // The expected warnings are registered before load because they are raised while the tree
        // is built; an unexpected or missing one fails the test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("result selector of \"Bad\" is ignored"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("snippet selector of \"Orphan snippet\" is ignored"));
        load(tree, Fixture);
        QCOMPARE(NodeResultSelectors(byTitle(tree, "Wiki")).results, Tricky);
        QCOMPARE(NodeResultSelectors(byTitle(tree, "Wiki")).snippet, ".result__snippet");
        QCOMPARE(NodeSuggest(byTitle(tree, "Wiki")), "https://s.example/ac?q=seekTerm");
        QCOMPARE(NodeResultSelectors(byTitle(tree, "Only results")).results, "li.b_algo h2 a");
        QVERIFY(NodeResultSelectors(byTitle(tree, "Only results")).snippet.isEmpty());
        QVERIFY(NodeResultSelectors(byTitle(tree, "Plain")).isEmpty());
        // What cannot be kept is not taken, and a snippet selector goes only
        // with a results one.
        for (const char* title : {"Bad", "Orphan snippet"}) {
            QVERIFY(NodeResultSelectors(byTitle(tree, title)).isEmpty());
            // The refused value is not stored in the record at all, which is why write, below,
            // leaves it out instead of copying the raw attribute.
            QVERIFY(!byTitle(tree, title)->record()->Attributes.contains("results"));
        }

        const QByteArray written = write(tree);
        // In the written attribute, ">" stays literal, while "<", "&" and the double quotes are
        // escaped, and the pairs follow in the order suggest, results, results-snippet. QVERIFY2
        // prints the whole output on failure.
        QVERIFY2(written.contains("suggest=\"https://s.example/ac?q=seekTerm\" results=\"#links > div[data-x=&quot;a;b%20&quot;] "
                                  "a[href^='https://'][title~=&quot;&amp;&lt;x>&quot;]\" results-snippet=\".result__snippet\">"),
                 written.constData());
        QVERIFY(written.contains("link=\"\" results=\"li.b_algo h2 a\">http://r/?q=seekTerm</site>"));
        QVERIFY(written.contains("<site id=\"{N}\" title=\"Plain\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"));
        // Bad loses its snippet too, since a snippet is only written with a results selector.
        QVERIFY(written.contains("<site id=\"{B}\" title=\"Bad\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"));

        // Loading the written bytes and writing again must give the same bytes, so the escaped
        // Tricky reaches a fixed point after one pass.
        QTreeWidget again;
        load(again, written);
        QCOMPARE(write(again), written);
        QCOMPARE(NodeResultSelectors(byTitle(again, "Wiki")).results, Tricky);
    }

    void selectorsGivenLaterAreWritten()
    {
        QTreeWidget tree;
        // The same two load warnings as above, matched loosely here.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is ignored"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is ignored"));
        load(tree, Fixture);
        TCatalogueNode* plain = byTitle(tree, "Plain");
        // The record is copied, edited and set back through setRecord.
        TMyRec r = *plain->record();
        r.Attributes = WithResultSelectors(r.Attributes, {"div.r > a", "span.st"});
        plain->setRecord(r);
        QVERIFY(write(tree).contains("link=\"\" results=\"div.r > a\" results-snippet=\"span.st\">http://n/?q=seekTerm</site>"));
        // A snippet selector without a results one is not written.
        r.Attributes = WithResultSelectors(r.Attributes, {"", "span.st"});
        plain->setRecord(r);
        QVERIFY(write(tree).contains("<site id=\"{N}\" title=\"Plain\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"));
    }

    // With every selector attribute stripped, the output must equal a plain serialisation of the
    // input, so catalogues without selectors gain nothing on write.
    void catalogueWithoutSelectorsIsWrittenAsBefore()
    {
        QByteArray without = Fixture;
        for (const char* name : {" results-snippet=", " results="}) {
            // Each pass removes from the leading space through the closing quote. The search
            // starts one past the opening quote that follows "=". Escaped values hold &quot;
            // rather than a raw quote, so the first quote found closes the value.
            for (qsizetype at; (at = without.indexOf(name)) >= 0;) {
                const qsizetype quote = without.indexOf('"', at + qstrlen(name) + 1);
                without.remove(at, quote + 1 - at);
            }
        }
        QVERIFY(!without.contains("results=") && !without.contains("results-snippet="));
        QTreeWidget tree;
        load(tree, without);
        const QByteArray written = write(tree);
        pugi::xml_document document;
        QVERIFY(ParseCatalogueDocument(without, document));
        QCOMPARE(written, SerialiseCatalogueDocument(document));
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestResultSelectors)
#include "tst_resultSelectors.moc"
