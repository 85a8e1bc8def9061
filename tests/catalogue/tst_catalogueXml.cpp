#include "catalogue/Attributes.h"
#include "catalogue/BuiltinDocuments.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"

#include "support/BuiltInCatalogue.h"

#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <sstream>

namespace {

pugi::xml_document parse(const char* text)
{
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_string(text);
    if (!r) qFatal("fixture does not parse: %s", r.description());
    return doc;
}

void load(QTreeWidget& tree, const char* text)
{
    const pugi::xml_document doc = parse(text);
    BuildTreeFromXml(doc.document_element(), &tree, nullptr);
}

// Writes every top-level node from the first into a fresh <sites> document.
std::string write(QTreeWidget& tree, bool onlyThisTopLevel = false, int first = 0)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("sites");
    BuildXmlFromTree(root, asNode(tree.topLevelItem(first)), onlyThisTopLevel);
    std::ostringstream out;
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration);
    return out.str();
}

// Elements, attribute names and values, and texts in document order.
std::string canonical(const pugi::xml_node& root)
{
    std::string out;
    struct Walker : pugi::xml_tree_walker {
        std::string* out;
        bool for_each(pugi::xml_node& n) override
        {
            *out += std::to_string(depth()) + ":";
            if (n.type() == pugi::node_element) {
                *out += std::string("<") + n.name();
                for (pugi::xml_attribute a : n.attributes()) *out += std::string(" ") + a.name() + "=\"" + a.value() + "\"";
                *out += ">";
            } else if (n.type() == pugi::node_pcdata) {
                *out += std::string("text:") + n.value();
            }
            *out += "\n";
            return true;
        }
    } walker;
    walker.out = &out;
    pugi::xml_node copy = root;
    copy.traverse(walker);
    return out;
}

using enum TBuiltin;

const char* builtinText(TBuiltin document)
{
    return document == Favourites ? FavouritesDefault : CatalogueDefault;
}

// Elements of a document in document order, each with its path.
QStringList elementPaths(const pugi::xml_node& parent, const QString& prefix = QString())
{
    QStringList paths;
    int i = 0;
    for (pugi::xml_node c : parent.children()) {
        if (c.type() != pugi::node_element) continue;
        const QString path = prefix.isEmpty() ? QString::number(i) : prefix + u'.' + QString::number(i);
        ++i;
        paths << path << elementPaths(c, path);
    }
    return paths;
}

} // namespace

class TestCatalogueXml : public QObject {
    Q_OBJECT
private slots:
    void builtinFavouritesShape()
    {
        QTreeWidget tree;
        load(tree, FavouritesDefault);
        QCOMPARE(tree.topLevelItemCount(), 1);
        TCatalogueNode* fav = asNode(tree.topLevelItem(0));
        QCOMPARE(fav->caption(), QString("Favourites"));
        QCOMPARE(fav->ImageIndex, 5);
        QCOMPARE(fav->SelectedIndex, 6);
        QCOMPARE(fav->record()->Attributes, QString("id={0c7dc23f-ad55-4e01-8aa8-02a3476b86f9};title=Favourites;autoselect=T"));
        TCatalogueNode* inner = fav->child(0);
        QCOMPARE(inner->caption(), QString("Search Engines"));
        QCOMPARE(inner->childCount(), 3);
        const TCatalogueNode* google = inner->child(0);
        QCOMPARE(google->caption(), QString("Google"));
        QCOMPARE(google->ImageIndex, 15);
        QCOMPARE(google->SelectedIndex, 15);
        QCOMPARE(google->StateIndex, int(StateNew));
        QCOMPARE(google->record()->Attributes, QString("id={54D7174B-75E6-4BAC-88DB-9630739651BC};title=Google;autoselect=T"));
        QCOMPARE(google->record()->Address, QString("http://www.google.com/search?hl=en&q=seekTerm"));
        QCOMPARE(inner->child(1)->caption(), QString("AllTheWeb"));
        QCOMPARE(inner->child(2)->record()->Address, QString("http://www.excite.com/info.xcite/search/web/seekTerm"));
    }

    void builtinCatalogueShape()
    {
        QTreeWidget tree;
        load(tree, CatalogueDefault);
        TCatalogueNode* section = asNode(tree.topLevelItem(0));
        QCOMPARE(section->caption(), QString("Search Engines"));
        QCOMPARE(ReadAttribute(section->record()->Attributes, "id", ""), QString("{39585A0C-E19C-4C1D-9180-07BBC8E894F4}"));
        const QStringList titles = BuiltinTitles(Catalogue, "0");
        QCOMPARE(titles.size(), 20);
        QCOMPARE(section->childCount(), 20);
        for (int i = 0; i < 20; ++i) {
            const TCatalogueNode* site = section->child(i);
            QCOMPARE(site->caption(), titles.at(i));
            QVERIFY2(site->record()->Address.startsWith("http://"), qPrintable(site->record()->Address));
            QVERIFY(site->record()->Address.contains("seekTerm"));
            QCOMPARE(ReadAttribute(site->record()->Attributes, "autoselect", ""), QString("T"));
            QVERIFY(site->record()->PostField.isEmpty());
        }
        QVERIFY(section->child(8)->record()->Address.endsWith("/search?k7h=318064&q=seekTerm"));
        QVERIFY(section->child(10)->record()->Address.endsWith("/r_search?look=&pin=417305x9c2e80b5d17a64fe093&key=seekTerm"));
        QVERIFY(section->child(13)->record()->Address.endsWith("from=topsearchbox.%2Findex.adp&query=seekTerm"));
        QCOMPARE(ReadAttribute(section->child(19)->record()->Attributes, "id", ""), QString("{7B83F274-B885-4F6B-B328-2C09F04FFC0A}"));
    }

    void builtinEntries_data()
    {
        QTest::addColumn<int>("entry");
        for (int i = 0; i < int(std::size(BuiltinEntries)); ++i) {
            const TBuiltinEntry& e = BuiltinEntries[i];
            QTest::addRow("%s %s %s", e.document == Favourites ? "favourites" : "catalogue", e.path, e.title) << i;
        }
    }
    void builtinEntries()
    {
        QFETCH(int, entry);
        const TBuiltinEntry& e = BuiltinEntries[entry];
        pugi::xml_document doc;
        QString error;
        // The built-in documents pass the same check as any file.
        QVERIFY2(ParseCatalogueDocument(builtinText(e.document), doc, &error), qPrintable(error));
        QTreeWidget tree;
        BuildTreeFromXml(doc.document_element(), &tree, nullptr);

        pugi::xml_node element = doc.document_element();
        QTreeWidgetItem* item = nullptr;
        for (const QString& step : QString::fromLatin1(e.path).split(u'.')) {
            const int index = step.toInt();
            element = element.first_child();
            for (int n = 0; n < index && element; ++n) element = element.next_sibling();
            item = item ? item->child(index) : tree.topLevelItem(index);
            QVERIFY(element);
            QVERIFY(item);
        }
        QCOMPARE(QString(element.name()), QString(e.site ? "site" : "section"));
        QStringList attributes;
        for (pugi::xml_attribute a : element.attributes())
            if (std::string_view(a.name()) != "id" && std::string_view(a.name()) != "title")
                attributes << QString::fromUtf8(a.name()) + u'=' + QString::fromUtf8(a.value());
        QCOMPARE(QString::fromUtf8(element.first_attribute().name()), QString("id"));
        QCOMPARE(QString::fromUtf8(element.first_attribute().next_attribute().name()), QString("title"));
        QCOMPARE(attributes.join(u' '), QString(e.attributes));

        const TCatalogueNode* node = asNode(item);
        QCOMPARE(node->caption(), QString::fromUtf8(e.title));
        QCOMPARE(node->ImageIndex, e.site ? 15 : 5);
        QCOMPARE(node->SelectedIndex, e.site ? 15 : 6);
        QCOMPARE(node->record()->Attributes, QStringLiteral("id=%1;title=%2;autoselect=T").arg(e.id, QString::fromUtf8(e.title)));
        QCOMPARE(node->record()->Address, QString::fromUtf8(e.address));
        QCOMPARE(node->record()->PostField, QString());
        QCOMPARE(node->record()->OtherFields, QString());
        QCOMPARE(node->record()->Link, QString());
        QCOMPARE(node->childCount(), int(std::count_if(std::begin(BuiltinEntries), std::end(BuiltinEntries), [&](const TBuiltinEntry& o) {
                     const QString p = QString::fromLatin1(o.path);
                     return o.document == e.document && p.startsWith(QString(e.path) + u'.') && p.count(u'.') == QString(e.path).count(u'.') + 1;
                 })));
    }

    void characterReferences_data()
    {
        // References to control characters are what the writer produces for
        // them and read back; every other reference XML 1.0 refuses stays
        // refused.
        QTest::addColumn<QByteArray>("reference");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("title");
        QTest::newRow("escape, decimal") << QByteArray("&#27;") << true << QStringLiteral("a\x1b" "b");
        QTest::newRow("escape, hex") << QByteArray("&#x1B;") << true << QStringLiteral("a\x1b" "b");
        QTest::newRow("leading zeros") << QByteArray("&#0001;") << true << QStringLiteral("a\x01" "b");
        QTest::newRow("unit separator") << QByteArray("&#x1f;") << true << QStringLiteral("a\x1f" "b");
        QTest::newRow("tab") << QByteArray("&#9;") << true << QStringLiteral("a\tb");
        QTest::newRow("ampersand") << QByteArray("&#38;") << true << QStringLiteral("a&b");
        QTest::newRow("NUL") << QByteArray("&#0;") << false << QString();
        QTest::newRow("surrogate") << QByteArray("&#xD800;") << false << QString();
        QTest::newRow("beyond Unicode") << QByteArray("&#x110000;") << false << QString();
        QTest::newRow("overflowing number") << QByteArray("&#4294967323;") << false << QString();
        QTest::newRow("no digits") << QByteArray("&#;") << false << QString();
        QTest::newRow("no semicolon") << QByteArray("&#27") << false << QString();
    }
    void characterReferences()
    {
        QFETCH(QByteArray, reference);
        QFETCH(bool, read);
        QFETCH(QString, title);
        pugi::xml_document doc;
        QString error;
        const bool parsed = ParseCatalogueDocument("<sites><section title=\"a" + reference + "b\"/></sites>", doc, &error);
        QCOMPARE(parsed, read);
        if (!read) {
            QVERIFY(!error.isEmpty());
            QVERIFY(!error.contains(u'\n'));
            return;
        }
        QCOMPARE(ElementAttribute(doc.document_element().first_child(), "title"), title);
        // The same reference in a CDATA section is text, whatever it names.
        QVERIFY(ParseCatalogueDocument("<sites><site title=\"t\"><![CDATA[" + reference + "]]></site></sites>", doc));
        QCOMPARE(ElementText(doc.document_element().first_child()), QString::fromLatin1(reference));
    }

    void builtinEntriesListEveryElement()
    {
        for (TBuiltin document : {Favourites, Catalogue}) {
            QStringList listed;
            for (const TBuiltinEntry& e : BuiltinEntries)
                if (e.document == document) listed << QString::fromLatin1(e.path);
            const pugi::xml_document doc = parse(builtinText(document));
            QCOMPARE(listed, elementPaths(doc.document_element()));
        }
    }

    void favouritesRoundTripIsIdentical()
    {
        QTreeWidget tree;
        load(tree, FavouritesDefault);
        const std::string written = write(tree, true);
        const pugi::xml_document original = parse(FavouritesDefault);
        const pugi::xml_document again = parse(written.c_str());
        QCOMPARE(canonical(again.document_element()), canonical(original.document_element()));
    }

    void catalogueRoundTripAddsEmptyFields()
    {
        QTreeWidget tree;
        load(tree, CatalogueDefault);
        const pugi::xml_document doc = parse(write(tree).c_str());
        const pugi::xml_node section = doc.document_element().first_child();
        QCOMPARE(std::string(section.name()), std::string("section"));
        const pugi::xml_node google = section.first_child();
        std::vector<std::string> names;
        for (pugi::xml_attribute a : google.attributes()) names.push_back(a.name());
        QCOMPARE(names, (std::vector<std::string>{"id", "title", "autoselect", "post", "other", "link"}));
        QCOMPARE(std::string(google.attribute("post").value()), std::string());
        QCOMPARE(std::string(google.child_value()), std::string("http://www.google.com/search?hl=en&q=seekTerm"));
        QCOMPARE(int(std::distance(section.begin(), section.end())), 20);
    }

    void blankIdGetsFreshIdThatIsKept_data()
    {
        QTest::addColumn<QString>("idAttribute");
        QTest::newRow("missing") << "";
        QTest::newRow("blank") << " id=\"  \"";
    }
    void blankIdGetsFreshIdThatIsKept()
    {
        QFETCH(QString, idAttribute);
        const QByteArray text = "<sites><site" + idAttribute.toUtf8() + " title=\"X\">http://x/?q=seekTerm</site></sites>";
        QTreeWidget tree;
        load(tree, text.constData());
        const QString id = ReadAttribute(asNode(tree.topLevelItem(0))->record()->Attributes, "id", "");
        QCOMPARE(id.size(), 38);
        QVERIFY(id.startsWith('{'));
        // The fresh id is written and read back unchanged from then on.
        QTreeWidget again;
        load(again, write(tree).c_str());
        QCOMPARE(ReadAttribute(asNode(again.topLevelItem(0))->record()->Attributes, "id", ""), id);
    }

    void idWithBlanksKeptUnchanged()
    {
        QTreeWidget tree;
        load(tree, "<sites><site id=\" {A} \" title=\"X\"/></sites>");
        QCOMPARE(ReadAttribute(asNode(tree.topLevelItem(0))->record()->Attributes, "id", ""), QString(" {A} "));
    }

    void siteWithoutAutoselectIsT()
    {
        QTreeWidget tree;
        load(tree, "<sites><site id=\"{A}\" title=\"X\">u</site><section id=\"{B}\" title=\"S\" autoselect=\"F\"/></sites>");
        QCOMPARE(ReadAttribute(asNode(tree.topLevelItem(0))->record()->Attributes, "autoselect", ""), QString("T"));
        QCOMPARE(ReadAttribute(asNode(tree.topLevelItem(1))->record()->Attributes, "autoselect", ""), QString("F"));
    }

    void recordWithoutAutoselectWritesEmpty()
    {
        QTreeWidget tree;
        auto* node = new TCatalogueNode(&tree, "N");
        node->setRecord({"id={A};title=N", {}, {}, {}, {}});
        new TCatalogueNode(&tree, "NoRecord");
        const pugi::xml_document doc = parse(write(tree).c_str());
        const pugi::xml_node first = doc.document_element().first_child();
        QCOMPARE(std::string(first.attribute("autoselect").value()), std::string());
        QVERIFY(!first.attribute("autoselect").empty());
        QCOMPARE(std::string(first.next_sibling().attribute("autoselect").value()), std::string("T"));
        QCOMPARE(std::string(first.next_sibling().attribute("id").value()).size(), size_t(38));
        QTreeWidget again;
        load(again, write(tree).c_str());
        QCOMPARE(ReadAttribute(asNode(again.topLevelItem(0))->record()->Attributes, "autoselect", "x"), QString());
    }

    void unknownElementIsCategory()
    {
        QTreeWidget tree;
        load(tree, "<sites><group id=\"{G}\" title=\"G\" post=\"p\"><site id=\"{S}\" title=\"S\">a</site></group></sites>");
        TCatalogueNode* g = asNode(tree.topLevelItem(0));
        QCOMPARE(g->ImageIndex, 5);
        QCOMPARE(g->childCount(), 1);
        QVERIFY(g->record()->PostField.isEmpty());
        const pugi::xml_document doc = parse(write(tree).c_str());
        QCOMPARE(std::string(doc.document_element().first_child().name()), std::string("section"));
    }

    void siteFieldsAndEscaping()
    {
        QTreeWidget tree;
        load(tree, "<sites><site id=\"{S}\" title=\"A &amp; B\" post=\" q \" other=\"a=1&amp;b=2\" link=\"{L}\">"
                   "  http://h/p?x=1&amp;y=seekTerm </site></sites>");
        const TMyRec* rec = asNode(tree.topLevelItem(0))->record();
        QCOMPARE(asNode(tree.topLevelItem(0))->caption(), QString("A & B"));
        QCOMPARE(rec->Address, QString("  http://h/p?x=1&y=seekTerm "));
        QCOMPARE(rec->PostField, QString(" q "));
        QCOMPARE(rec->OtherFields, QString("a=1&b=2"));
        QCOMPARE(rec->Link, QString("{L}"));
        QTreeWidget again;
        load(again, write(tree).c_str());
        QCOMPARE(*asNode(again.topLevelItem(0))->record(), *rec);
    }

    void semicolonTitleSurvivesSaveAndReload()
    {
        QTreeWidget tree;
        load(tree, "<sites><site id=\"{S}\" title=\"Cats; dogs 50%\">u</site></sites>");
        QCOMPARE(asNode(tree.topLevelItem(0))->caption(), QString("Cats; dogs 50%"));
        const pugi::xml_document doc = parse(write(tree).c_str());
        QCOMPARE(std::string(doc.document_element().first_child().attribute("title").value()), std::string("Cats; dogs 50%"));
        QTreeWidget again;
        load(again, write(tree).c_str());
        QCOMPARE(asNode(again.topLevelItem(0))->caption(), QString("Cats; dogs 50%"));
    }

    void titleWrittenFromAttributesNotCaption()
    {
        QTreeWidget tree;
        auto* node = new TCatalogueNode(&tree, "Caption");
        node->setRecord({"id={A};title=Attr;autoselect=T", {}, {}, {}, {}});
        const pugi::xml_document doc = parse(write(tree).c_str());
        QCOMPARE(std::string(doc.document_element().first_child().attribute("title").value()), std::string("Attr"));
    }

    void missingTitleAndNonElementChildren()
    {
        QTreeWidget tree;
        load(tree, "<sites><!-- note --><?pi x?>text<section id=\"{A}\"><![CDATA[ignored]]><site id=\"{B}\"><![CDATA[http://c/]]></site></section></sites>");
        QCOMPARE(tree.topLevelItemCount(), 1);
        TCatalogueNode* section = asNode(tree.topLevelItem(0));
        QCOMPARE(section->caption(), QString());
        QCOMPARE(section->childCount(), 1);
        QCOMPARE(section->child(0)->record()->Address, QString("http://c/"));
    }

    void siteWithChildrenSurvives()
    {
        QTreeWidget tree;
        load(tree, "<sites><site id=\"{P}\" title=\"P\">http://p/<site id=\"{C}\" title=\"C\">http://c/</site></site></sites>");
        TCatalogueNode* parent = asNode(tree.topLevelItem(0));
        QCOMPARE(parent->record()->Address, QString("http://p/"));
        QCOMPARE(parent->childCount(), 1);
        QCOMPARE(parent->child(0)->record()->Address, QString("http://c/"));
        QTreeWidget again;
        load(again, write(tree).c_str());
        TCatalogueNode* p2 = asNode(again.topLevelItem(0));
        QCOMPARE(p2->record()->Address, QString("http://p/"));
        QCOMPARE(p2->childCount(), 1);
        QCOMPARE(ReadAttribute(p2->child(0)->record()->Attributes, "id", ""), QString("{C}"));
    }

    void onlyThisTopLevel()
    {
        QTreeWidget tree;
        load(tree, FavouritesDefault);
        load(tree, CatalogueDefault);
        load(tree, "<sites><section id=\"{X}\" title=\"Third\"/></sites>");
        const pugi::xml_document only = parse(write(tree, true, 0).c_str());
        QCOMPARE(int(std::distance(only.document_element().begin(), only.document_element().end())), 1);
        QCOMPARE(std::string(only.document_element().first_child().attribute("title").value()), std::string("Favourites"));
        const pugi::xml_document rest = parse(write(tree, false, 1).c_str());
        QCOMPARE(int(std::distance(rest.document_element().begin(), rest.document_element().end())), 2);
        QCOMPARE(std::string(rest.document_element().last_child().attribute("title").value()), std::string("Third"));
    }

    void depthIsMeasuredWithoutRecursion()
    {
        // 100,000 levels: measured (and refused by the loader) without
        // touching the stack in proportion to the depth.
        std::string text = "<sites>";
        const int levels = 100000;
        for (int i = 0; i < levels; ++i) text += "<section>";
        for (int i = 0; i < levels; ++i) text += "</section>";
        text += "</sites>";
        pugi::xml_document doc;
        QVERIFY(doc.load_string(text.c_str()));
        QCOMPARE(ElementDepth(doc.document_element()), levels);
        QVERIFY(ElementDepth(doc.document_element()) > MaxCatalogueDepth);
        const pugi::xml_document flat = parse(CatalogueDefault);
        QCOMPARE(ElementDepth(flat.document_element()), 2);
    }
};

QTEST_MAIN(TestCatalogueXml)
#include "tst_catalogueXml.moc"
