// Searching by keyword from the search box: typed with real key events into
// the real window, searched by the real web engine against an engine server
// on 127.0.0.1.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/Keywords.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace {
constexpr int LoadTimeout = 60000; // the web engine's first start can be slow on a busy machine

TCatalogueNode* addEntry(QTreeWidgetItem* parent, QTreeWidget* tree, const QString& title, const QString& keyword,
                         const QString& address = {}, bool autoSelect = true)
{
    auto* n = parent ? new TCatalogueNode(parent, title) : new TCatalogueNode(tree, title);
    TMyRec rec;
    rec.Attributes = WithKeyword(CanonicalAttributes(NewId(), title, autoSelect ? "T" : "F"), keyword);
    rec.Address = address;
    n->ImageIndex = address.isEmpty() ? ImageSection : ImageSite;
    n->SelectedIndex = address.isEmpty() ? SelectedImageSection : ImageSite;
    n->setRecord(rec);
    return n;
}
} // namespace

class TestKeywordSearch : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private:
    TempSettingsScope* scope = nullptr;
    TLocalHttpServer* server = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;

    // Favourites: "Fav Wiki" (w). Search Engines: category "Reference"
    // (ref) with "Wiki" (w), "Dictionary" and "Quiet" (Auto Select off);
    // "Plain" (p).
    void buildCatalogue()
    {
        QTreeWidget* tree = w->trvMain;
        tree->clear();
        TCatalogueNode* favourites = addEntry(nullptr, tree, "Favourites", "");
        favourites->StateIndex = StateStar;
        addEntry(favourites, tree, "Fav Wiki", "w", server->base() + "/fav?q=seekTerm");
        TCatalogueNode* engines = addEntry(nullptr, tree, "Search Engines", "");
        TCatalogueNode* reference = addEntry(engines, tree, "Reference", "ref");
        addEntry(reference, tree, "Wiki", "w", server->base() + "/wiki?q=seekTerm");
        addEntry(reference, tree, "Dictionary", "", server->base() + "/dict?q=seekTerm");
        addEntry(reference, tree, "Quiet", "", server->base() + "/quiet?q=seekTerm", false);
        addEntry(engines, tree, "Plain", "p", server->base() + "/plain?q=seekTerm");
        tree->expandAll();
        QTest::qWait(0);
    }
    TCatalogueNode* node(const QString& title) const
    {
        TCatalogueNode* found = nullptr;
        ForEachNode(w->trvMain, [&](TCatalogueNode* n) {
            if (n->caption() != title) return true;
            found = n;
            return false;
        });
        return found;
    }
    QStringList ticked() const
    {
        QStringList titles;
        ForEachNode(w->trvMain, [&](TCatalogueNode* n) {
            if (n->StateIndex == StateChecked) titles << n->caption();
            return true;
        });
        return titles;
    }
    // Types into the search box and presses Enter, as a user does.
    void typeAndEnter(const QString& text)
    {
        w->txtFind->setFocus();
        w->txtFind->clear();
        QTest::keyClicks(w->txtFind, text);
        QCOMPARE(w->txtFind->text(), text);
        QTest::keyClick(w->txtFind, Qt::Key_Return);
    }
    // What arrived at `path` as the search text.
    QString searchedAt(const QByteArray& path)
    {
        if (!QTest::qWaitFor([&] { return !server->requestsTo(path).isEmpty(); }, LoadTimeout)) return "<nothing>";
        return server->requestsTo(path).first().queryValue("q");
    }

private slots:
    void init()
    {
        scope = new TempSettingsScope;
        server = new TLocalHttpServer;
        QVERIFY(server->listen());
        WriteSetting(SettingsKey, "VendorHost", server->hostAndPort());
        TMainOptions options;
        options.executablePath = dir.filePath("sondera");
        w = std::make_unique<TfrmMain>(options);
        w->resize(1000, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        buildCatalogue();
    }
    void cleanup()
    {
        w.reset();
        delete server;
        server = nullptr;
        delete scope;
        scope = nullptr;
    }

    void keywordSearchesItsEntryAlone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("tickedAfter");
        QTest::addColumn<QByteArrayList>("searchedPaths");
        QTest::addColumn<QString>("rest");
        QTest::newRow("engine") << "p a&b  c+d%e/x" << QStringList{"Plain"} << QByteArrayList{"/plain"} << "a&b  c+d%e/x";
        QTest::newRow("with a bang") << "!p dark matter" << QStringList{"Plain"} << QByteArrayList{"/plain"} << "dark matter";
        QTest::newRow("letter case ignored") << "P dark matter" << QStringList{"Plain"} << QByteArrayList{"/plain"} << "dark matter";
        QTest::newRow("category honours Auto Select")
            << "ref dark matter" << QStringList{"Wiki", "Dictionary"} << QByteArrayList{"/wiki", "/dict"}
            << "dark matter";
        QTest::newRow("favourite takes over a catalogue keyword")
            << "!W dark matter" << QStringList{"Fav Wiki"} << QByteArrayList{"/fav"} << "dark matter";
    }
    void keywordSearchesItsEntryAlone()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, tickedAfter);
        QFETCH(QByteArrayList, searchedPaths);
        QFETCH(QString, rest);
        // Ticks left from before are cleared.
        w->trvMain->SetStateIndex(node("Quiet"), StateChecked);
        w->trvMain->SetStateIndex(node("Wiki"), StateChecked);

        typeAndEnter(typed);
        QCOMPARE(ticked(), tickedAfter);
        QCOMPARE(w->txtFind->text(), rest);
        QCOMPARE(w->lblSelect->text(), QStringLiteral("Select Search Engines - %1 selected").arg(searchedPaths.size()));
        QCOMPARE(w->pagMain->count(), 1 + int(searchedPaths.size()));
        for (const QByteArray& path : searchedPaths) QCOMPARE(searchedAt(path), rest);
    }

    void otherTextIsSearchedAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("first word is no keyword") << "pp dark matter";
        QTest::newRow("keyword alone") << "ref";
        QTest::newRow("keyword and blanks") << "ref  ";
        QTest::newRow("keyword not at the start") << "dark ref matter";
    }
    void otherTextIsSearchedAsTyped()
    {
        QFETCH(QString, typed);
        w->trvMain->SetStateIndex(node("Plain"), StateChecked);
        typeAndEnter(typed);
        QCOMPARE(ticked(), QStringList{"Plain"});
        QCOMPARE(w->txtFind->text(), typed);
        QCOMPARE(w->pagMain->count(), 2);
        QCOMPARE(searchedAt("/plain"), typed);
    }

    void goButtonSearchesByKeywordToo()
    {
        w->txtFind->setText("p by button");
        QTest::mouseClick(w->btnGo, Qt::LeftButton);
        QCOMPARE(ticked(), QStringList{"Plain"});
        QCOMPARE(w->txtFind->text(), QStringLiteral("by button"));
        QCOMPARE(searchedAt("/plain"), QStringLiteral("by button"));
        QCOMPARE(w->trvMain->Selected(), node("Plain"));
    }
};

QTEST_MAIN(TestKeywordSearch)
#include "tst_keywordSearch.moc"
