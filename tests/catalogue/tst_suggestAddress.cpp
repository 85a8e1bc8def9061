// Suggestion addresses: which addresses are taken, the pair in the attribute
// string, and the optional document attribute.
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/Keywords.h"
#include "catalogue/SuggestAddress.h"

#include <QTest>
#include <QTreeWidget>

namespace {

void load(QTreeWidget& tree, const QByteArray& text)
{
    pugi::xml_document doc;
    QString reason;
    if (!ParseCatalogueDocument(text, doc, &reason)) qFatal("fixture does not parse: %s", qPrintable(reason));
    BuildTreeFromXml(doc.document_element(), &tree, nullptr);
}

QByteArray write(QTreeWidget& tree)
{
    pugi::xml_document doc;
    doc.load_string("<sites></sites>");
    BuildXmlFromTree(doc.document_element(), asNode(tree.topLevelItem(0)), false);
    return SerialiseCatalogueDocument(doc);
}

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

// An address with every character the attribute string and XML treat
// specially: "=", "&", ";" and "%".
const QString Tricky = QStringLiteral("https://s.example/ac?a=1&q=seekTerm;x=%20y&z=");

const QByteArray Fixture =
    "<sites>"
    "<section id=\"{S}\" title=\"Search Engines\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"
    "<site id=\"{W}\" title=\"Wiki\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" keyword=\"w\" "
    "suggest=\"https://s.example/ac?a=1&amp;q=seekTerm;x=%20y&amp;z=\">http://w/?q=seekTerm</site>"
    "<site id=\"{N}\" title=\"Plain\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">http://n/?q=seekTerm</site>"
    "<site id=\"{B}\" title=\"Bad\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" "
    "suggest=\"file:///etc/passwd?seekTerm\">http://b/?q=seekTerm</site>"
    "</section></sites>";

} // namespace

class TestSuggestAddress : public QObject {
    Q_OBJECT
private slots:
    void acceptedAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << "https://en.wikipedia.org/w/api.php?action=opensearch&search=seekTerm" << true;
        QTest::newRow("http, scheme in capitals") << "HTTP://s.example/?q=seekTerm" << true;
        QTest::newRow("special characters") << Tricky << true;
        QTest::newRow("no seekTerm") << "https://s.example/?q=" << false;
        QTest::newRow("file") << "file:///tmp/seekTerm" << false;
        QTest::newRow("javascript") << "javascript:alert('seekTerm')" << false;
        QTest::newRow("no scheme") << "s.example/?q=seekTerm" << false;
        QTest::newRow("no host") << "https:///?q=seekTerm" << false;
        QTest::newRow("empty") << "" << false;
    }
    void acceptedAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(IsSuggestAddress(address), accepted);
        if (!accepted) QVERIFY(InvalidSuggestAddressMessage(address).contains("http or https"));
    }

    // What the entry dialog takes: what an imported description must meet.
    void typedAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("refusalSays"); // empty: taken
        QTest::newRow("https") << "https://en.wikipedia.org/w/api.php?action=opensearch&search=seekTerm" << "";
        QTest::newRow("http, token in other case") << "HTTP://s.example/?q=SEEKTERM" << "";
        QTest::newRow("special characters") << Tricky << "";
        QTest::newRow("no seekTerm") << "https://s.example/?q=" << "must hold seekTerm";
        QTest::newRow("seekTerm twice") << "https://s.example/?q=seekTerm&r=seekterm" << "only once";
        QTest::newRow("ftp") << "ftp://s.example/?q=seekTerm" << "http or https";
        QTest::newRow("javascript") << "javascript:alert('seekTerm')" << "http or https";
        QTest::newRow("no scheme") << "s.example/?q=seekTerm" << "http or https";
        QTest::newRow("no host") << "https:///?q=seekTerm" << "http or https";
        QTest::newRow("space inside") << "https://s.example/?q=seek Term seekTerm" << "http or https";
        QTest::newRow("broken escape") << "https://s.example/?q=seekTerm&x=%zz" << "http or https";
    }
    void typedAddresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, refusalSays);
        const QString refusal = SuggestAddressRefusal(address);
        if (refusalSays.isEmpty()) {
            QCOMPARE(refusal, QString());
            // Whatever the dialog takes, loading and the fetcher take too.
            QVERIFY(IsSuggestAddress(address));
        } else {
            QVERIFY2(refusal.contains(refusalSays), qPrintable(refusal));
            QVERIFY2(refusal.contains(address.left(20)), qPrintable(refusal));
        }
    }

    void pairSurvivesTheAttributeString_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("address");
        QTest::newRow("added") << "id=A;title=B;autoselect=T" << Tricky;
        QTest::newRow("replaced") << "id=A;suggest=https://old/?q=seekTerm;title=B" << Tricky;
        QTest::newRow("removed") << "id=A;suggest=https://old/?q=seekTerm;title=B" << "";
        QTest::newRow("beside a keyword") << "id=A;title=B;keyword=w" << Tricky;
    }
    void pairSurvivesTheAttributeString()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, address);
        const QString updated = WithSuggest(attributes, address);
        QCOMPARE(SuggestOf(updated), address);
        // The other pairs read as before.
        QCOMPARE(ReadAttribute(updated, "title", QString()), ReadAttribute(attributes, "title", QString()));
        QCOMPARE(ReadAttribute(updated, "id", QString()), "A");
        QCOMPARE(KeywordOf(updated), KeywordOf(attributes));
        QCOMPARE(WithSuggest(updated, address), updated);
    }

    void documentRoundTrip()
    {
        QTreeWidget tree;
        load(tree, Fixture);
        QCOMPARE(NodeSuggest(byTitle(tree, "Wiki")), Tricky);
        QCOMPARE(NodeKeyword(byTitle(tree, "Wiki")), "w");
        QCOMPARE(NodeSuggest(byTitle(tree, "Plain")), "");
        // A suggestion address that is no web address is not taken.
        QCOMPARE(NodeSuggest(byTitle(tree, "Bad")), "");
        QVERIFY(!byTitle(tree, "Bad")->record()->Attributes.contains("suggest"));

        const QByteArray written = write(tree);
        QVERIFY(written.contains("link=\"\" keyword=\"w\" suggest=\"https://s.example/ac?a=1&amp;q=seekTerm;x=%20y&amp;z=\">"));
        QVERIFY(written.contains("<site id=\"{N}\" title=\"Plain\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"));
        QVERIFY(!written.contains("passwd"));

        QTreeWidget again;
        load(again, written);
        QCOMPARE(write(again), written);
        QCOMPARE(NodeSuggest(byTitle(again, "Wiki")), Tricky);
    }

    void addressGivenLaterIsWritten()
    {
        QTreeWidget tree;
        load(tree, Fixture);
        TCatalogueNode* plain = byTitle(tree, "Plain");
        TMyRec r = *plain->record();
        r.Attributes = WithSuggest(r.Attributes, "http://n/s?q=seekTerm");
        plain->setRecord(r);
        QVERIFY(write(tree).contains("link=\"\" suggest=\"http://n/s?q=seekTerm\">http://n/?q=seekTerm</site>"));
    }

    void catalogueWithoutSuggestionsIsWrittenAsBefore()
    {
        QByteArray without = Fixture;
        const qsizetype a = without.indexOf(" suggest=");
        without.remove(a, without.indexOf('>', a) - a);
        const qsizetype b = without.indexOf(" suggest=");
        without.remove(b, without.indexOf('>', b) - b);
        QVERIFY(!without.contains("suggest"));
        QTreeWidget tree;
        load(tree, without);
        const QByteArray written = write(tree);
        pugi::xml_document document;
        QVERIFY(ParseCatalogueDocument(without, document));
        QCOMPARE(written, SerialiseCatalogueDocument(document));
    }
};

QTEST_MAIN(TestSuggestAddress)
#include "tst_suggestAddress.moc"
