// Keywords: the rule for a valid keyword, the pair in the attribute string,
// the optional document attribute, and which entry a keyword finds.
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/Keywords.h"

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

// The tree written back as the program writes a file.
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

// Favourites, then the catalogue: "w" is used twice, "G" and "g" differ
// only in case.
const QByteArray Fixture =
    "<sites>"
    "<section id=\"{F}\" title=\"Favourites\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"
    "<section id=\"{FW}\" title=\"Mine\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"
    "<site id=\"{FA}\" title=\"My Wiki\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" keyword=\"w\">http://a/?q=seekTerm</site>"
    "</section></section>"
    "<section id=\"{S}\" title=\"Search Engines\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"
    "<section id=\"{C}\" title=\"Reference\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" keyword=\"ref\">"
    "<site id=\"{W}\" title=\"Wikipedia\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" keyword=\"w\">http://w/?q=seekTerm</site>"
    "<site id=\"{G}\" title=\"Google\" autoselect=\"F\" post=\"q\" other=\"a=1\" link=\"\" keyword=\"G\">http://g/</site>"
    "<site id=\"{N}\" title=\"Plain\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">http://n/?q=seekTerm</site>"
    "</section></section></sites>";

} // namespace

class TestKeywords : public QObject {
    Q_OBJECT
private slots:
    void validKeywords_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("valid");
        QTest::newRow("one letter") << "g" << true;
        QTest::newRow("letters digits and marks") << "Arxiv-2_0.x" << true;
        QTest::newRow("32 characters") << QString(32, u'k') << true;
        QTest::newRow("33 characters") << QString(33, u'k') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blank inside") << "a b" << false;
        QTest::newRow("bang") << "!w" << false;
        QTest::newRow("semicolon") << "a;b" << false;
        QTest::newRow("equals") << "a=b" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("letter outside ASCII") << QString::fromUtf8("caf\xC3\xA9") << false;
        QTest::newRow("digit outside ASCII") << QString::fromUtf8("\xD9\xA3") << false;
    }
    void validKeywords()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, valid);
        QCOMPARE(IsValidKeyword(keyword), valid);
    }

    void invalidMessageSaysWhatIsAllowed()
    {
        const QString text = InvalidKeywordMessage("a b");
        QVERIFY(text.contains("\"a b\""));
        QVERIFY(text.contains("32"));
        for (const char* allowed : {"letters", "digits", "\"-\"", "\"_\"", "\".\""}) QVERIFY2(text.contains(allowed), allowed);
    }

    void keywordPair_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("expected");
        QTest::newRow("added last") << "id=A;title=B;autoselect=T" << "w" << "id=A;title=B;autoselect=T;keyword=w";
        QTest::newRow("replaced by the update pattern, now last") << "id=A;keyword=x;title=B" << "w" << "id=A;;title=B;keyword=w";
        QTest::newRow("removed") << "id=A;title=B;autoselect=T;keyword=x" << "" << "id=A;title=B;autoselect=T";
        QTest::newRow("removing nothing changes nothing") << "id=A;title=B" << "" << "id=A;title=B";
        QTest::newRow("same keyword changes nothing") << "id=A;keyword=w;title=B" << "w" << "id=A;keyword=w;title=B";
        QTest::newRow("a title holding keyword= is no pair") << "id=A;title=keyword=x" << "w" << "id=A;title=keyword=x;keyword=w";
    }
    void keywordPair()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, keyword);
        QFETCH(QString, expected);
        const QString updated = WithKeyword(attributes, keyword);
        QCOMPARE(updated, expected);
        QCOMPARE(KeywordOf(updated), keyword);
        QCOMPARE(ReadAttribute(updated, "title", "?"), ReadAttribute(attributes, "title", "?"));
    }

    void splitSearchText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("split");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("rest");
        QTest::newRow("keyword and words") << "w dark matter" << true << "w" << "dark matter";
        QTest::newRow("bang") << "!w dark matter" << true << "w" << "dark matter";
        QTest::newRow("rest kept exactly") << "w  a&b  c+d% " << true << "w" << "a&b  c+d% ";
        QTest::newRow("tab separates") << "w\tx" << true << "w" << "x";
        QTest::newRow("leading blanks") << "  w x" << true << "w" << "x";
        QTest::newRow("word alone") << "w" << false << "" << "";
        QTest::newRow("word and blanks") << "w   " << false << "" << "";
        QTest::newRow("bang alone before text") << "! x" << false << "" << "";
        QTest::newRow("empty") << "" << false << "" << "";
    }
    void splitSearchText()
    {
        QFETCH(QString, text);
        QFETCH(bool, split);
        QFETCH(QString, keyword);
        QFETCH(QString, rest);
        const std::optional<TKeywordText> got = SplitKeywordText(text);
        QCOMPARE(got.has_value(), split);
        if (!got) return;
        QCOMPARE(got->keyword, keyword);
        QCOMPARE(got->rest, rest);
    }

    void documentAttributeLoadsIntoTheRecord()
    {
        QTreeWidget tree;
        load(tree, Fixture);
        QCOMPARE(byTitle(tree, "Wikipedia")->record()->Attributes, "id={W};title=Wikipedia;autoselect=T;keyword=w");
        QCOMPARE(byTitle(tree, "Reference")->record()->Attributes, "id={C};title=Reference;autoselect=T;keyword=ref");
        QCOMPARE(byTitle(tree, "Plain")->record()->Attributes, "id={N};title=Plain;autoselect=T");
        QCOMPARE(NodeKeyword(byTitle(tree, "Google")), "G");
        QCOMPARE(NodeKeyword(byTitle(tree, "Plain")), "");
    }

    void keywordWrittenAfterLinkOnlyWhenSet()
    {
        QTreeWidget tree;
        load(tree, Fixture);
        // A keyword given later, and one removed.
        TCatalogueNode* plain = byTitle(tree, "Plain");
        TMyRec r = *plain->record();
        r.Attributes = WithKeyword(r.Attributes, "p.1");
        plain->setRecord(r);
        TCatalogueNode* wiki = byTitle(tree, "My Wiki");
        r = *wiki->record();
        r.Attributes = WithKeyword(r.Attributes, "");
        wiki->setRecord(r);

        const QByteArray written = write(tree);
        QVERIFY(written.contains("<site id=\"{N}\" title=\"Plain\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" keyword=\"p.1\">"));
        QVERIFY(written.contains("<section id=\"{C}\" title=\"Reference\" autoselect=\"T\" post=\"\" other=\"\" link=\"\" keyword=\"ref\">"));
        QVERIFY(written.contains("<site id=\"{FA}\" title=\"My Wiki\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"));
        QVERIFY(written.contains("<site id=\"{G}\" title=\"Google\" autoselect=\"F\" post=\"q\" other=\"a=1\" link=\"\" keyword=\"G\">"));

        // Written, read back, written again: nothing moves.
        QTreeWidget again;
        load(again, written);
        QCOMPARE(write(again), written);
        QCOMPARE(NodeKeyword(byTitle(again, "Plain")), "p.1");
    }

    void catalogueWithoutKeywordsIsWrittenAsBefore()
    {
        // The written form of a catalogue that uses no keywords, byte for byte.
        QByteArray without = Fixture;
        without.replace(" keyword=\"w\"", "").replace(" keyword=\"ref\"", "").replace(" keyword=\"G\"", "");
        QTreeWidget tree;
        load(tree, without);
        const QByteArray written = write(tree);
        QVERIFY(!written.contains("keyword"));
        pugi::xml_document document;
        QVERIFY(ParseCatalogueDocument(without, document));
        QCOMPARE(written, SerialiseCatalogueDocument(document));
        QVERIFY(written.endsWith(without.mid(without.indexOf("<sites>"))));
    }

    void tooltipShowsTheKeyword()
    {
        QTreeWidget tree;
        load(tree, Fixture);
        QCOMPARE(byTitle(tree, "Wikipedia")->toolTip(0), "Keyword: w");
        QCOMPARE(byTitle(tree, "Reference")->toolTip(0), "Keyword: ref");
        QCOMPARE(byTitle(tree, "Plain")->toolTip(0), "");
    }

    void findKeyword_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("title");
        QTest::newRow("favourite takes over a catalogue keyword") << "w" << "My Wiki";
        QTest::newRow("letter case ignored") << "W" << "My Wiki";
        QTest::newRow("category") << "REF" << "Reference";
        QTest::newRow("stored upper case") << "g" << "Google";
        QTest::newRow("unknown") << "x" << "";
        QTest::newRow("empty") << "" << "";
    }
    void findKeyword()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, title);
        QTreeWidget tree;
        load(tree, Fixture);
        TCatalogueNode* found = FindKeywordNode(&tree, keyword);
        QCOMPARE(found ? found->caption() : QString(), title);
    }

    void findKeywordBelowOneSection()
    {
        QTreeWidget tree;
        load(tree, Fixture);
        QCOMPARE(FindKeywordNode(asNode(tree.topLevelItem(1)), "w")->caption(), "Wikipedia");
        QCOMPARE(FindKeywordNode(asNode(tree.topLevelItem(0)), "ref"), nullptr);
    }
};

QTEST_MAIN(TestKeywords)
#include "tst_keywords.moc"
