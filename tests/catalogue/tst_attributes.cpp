#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"

#include <QTest>
#include <QTreeWidget>

class TestAttributes : public QObject {
    Q_OBJECT
private slots:
    void readAttribute_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty string gives the default") << "" << "id" << "{}" << "{}";
        QTest::newRow("empty value stays empty") << "id=A;title=;autoselect=T" << "title" << "x" << "";
        QTest::newRow("keys ignore case") << "ID=A;Title=B" << "title" << "" << "B";
        QTest::newRow("key must start a pair") << "id=A;subtitle=Q;title=B" << "title" << "" << "B";
        QTest::newRow("value may hold =") << "id=A;title=B=C;autoselect=T" << "title" << "" << "B=C";
        QTest::newRow("empty segments are skipped") << "id=A;title=B;;autoselect=F" << "autoselect" << "T" << "F";
        QTest::newRow("missing key") << "id=A" << "title" << "dflt" << "dflt";
        QTest::newRow("value keeps its case") << "id=aBc" << "ID" << "" << "aBc";
        QTest::newRow("escaped semicolon") << "id=A;title=x%3By" << "title" << "" << "x;y";
        QTest::newRow("escaped percent") << "title=50%25" << "title" << "" << "50%";
        QTest::newRow("lone percent kept") << "title=50%" << "title" << "" << "50%";
    }
    void readAttribute()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, key);
        QFETCH(QString, defaultValue);
        QFETCH(QString, expected);
        const QString got = ReadAttribute(attributes, key, defaultValue);
        QCOMPARE(got, expected);
        QCOMPARE(got.isNull() && !expected.isNull(), false);
    }

    void removeAttribute_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first pair") << "id=A;title=B;autoselect=T" << "id" << "title=B;autoselect=T";
        QTest::newRow("middle pair keeps separator") << "id=A;title=B;autoselect=T" << "title" << "id=A;;autoselect=T";
        QTest::newRow("last pair") << "id=A;title=B;autoselect=T" << "autoselect" << "id=A;title=B;";
        QTest::newRow("absent key") << "id=A;title=B;autoselect=T" << "link" << "id=A;title=B;autoselect=T";
        // A value that contains another key's text is not cut.
        QTest::newRow("only at pair start") << "id=A;title=xautoselect=Q;autoselect=T" << "autoselect"
                                            << "id=A;title=xautoselect=Q;";
        QTest::newRow("case-insensitive key") << "ID=A;title=B" << "id" << "title=B";
    }
    void removeAttribute()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QCOMPARE(RemoveAttribute(attributes, key), expected);
    }

    void toggleUpdatePattern()
    {
        const QString toggled = RemoveAttribute("id=X;title=Y;autoselect=T", "autoselect") + ";autoselect=F";
        QCOMPARE(toggled, QString("id=X;title=Y;;autoselect=F"));
        QCOMPARE(ReadAttribute(toggled, "id", ""), QString("X"));
        QCOMPARE(ReadAttribute(toggled, "title", ""), QString("Y"));
        QCOMPARE(ReadAttribute(toggled, "autoselect", ""), QString("F"));
    }

    void semicolonTitleSurvives()
    {
        const QString a = CanonicalAttributes("{1}", "Tom; Jerry 100%", "T");
        QCOMPARE(ReadAttribute(a, "title", ""), QString("Tom; Jerry 100%"));
        QCOMPARE(ReadAttribute(a, "autoselect", ""), QString("T"));
        const QString renamed = RemoveAttribute(a, "title") + ";title=" + AttributeValue("a;b");
        QCOMPARE(ReadAttribute(renamed, "title", ""), QString("a;b"));
        QCOMPARE(ReadAttribute(renamed, "id", ""), QString("{1}"));
    }

    void trim32()
    {
        QCOMPARE(Trim32(QString(" \t\r\n x y \x01")), QString("x y"));
        QVERIFY(IsBlank(" \t "));
        QVERIFY(!IsBlank(" a "));
    }

    void newIdIsBracedUpperCase()
    {
        const QString id = NewId();
        QCOMPARE(id.size(), 38);
        QVERIFY(id.startsWith('{') && id.endsWith('}'));
        QCOMPARE(id, id.toUpper());
        QVERIFY(id != NewId());
    }

    void findNodeByIdAndTopLevel()
    {
        QTreeWidget tree;
        auto* fav = new TCatalogueNode(&tree, "Favourites");
        fav->setRecord({"id=F;title=Favourites;autoselect=T", {}, {}, {}, {}});
        auto* cat = new TCatalogueNode(fav, "Cat");
        cat->setRecord({"id=C;title=Cat", {}, {}, {}, {}});
        auto* site = new TCatalogueNode(cat, "Site");
        site->setRecord({"id={ab};title=Site", "http://x", {}, {}, {}});
        auto* noRecord = new TCatalogueNode(&tree, "Second");
        auto* dup = new TCatalogueNode(noRecord, "Dup");
        dup->setRecord({"id={ab}", {}, {}, {}, {}});

        QCOMPARE(FindNodeById(&tree, "{ab}"), site);           // first in pre-order
        QCOMPARE(FindNodeById(&tree, "{AB}"), nullptr);        // case matters
        QCOMPARE(FindNodeById(&tree, "C"), cat);
        QCOMPARE(TopLevelNode(site), fav);
        QCOMPARE(TopLevelNode(fav), fav);
        QCOMPARE(TopLevelNode(dup), noRecord);
        QCOMPARE(NodeCount(&tree), 5);
        QCOMPARE(NodeAt(&tree, 3), noRecord);
        QCOMPARE(AbsoluteIndex(dup), 4);
        QCOMPARE(site->level(), 2);
    }
};

QTEST_MAIN(TestAttributes)
#include "tst_attributes.moc"
