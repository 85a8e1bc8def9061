#include "app/untMain.h"
#include "editing/CheckTree.h"
#include "editing/ContextMenu.h"
#include "editing/untNewSite.h"
#include "search/EngineCheck.h"
#include "search/untCheckEngines.h"

#include "support/EditingFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
// One letter pair per item: S/h shown or hidden, E/d enabled or disabled.
QString pair(const TMenuItemRule& r) { return QString(r.shown ? u'S' : u'h') + QString(r.enabled ? u'E' : u'd'); }

QString describe(const TContextMenuState& m)
{
    return QStringList{pair(m.NewEngine), pair(m.NewCategory), QString(m.Spacer1.shown ? u'S' : u'h'),
                       pair(m.Properties), pair(m.MoveUp), pair(m.MoveDown), pair(m.AddToFavourites),
                       pair(m.AutoSelect), pair(m.Delete), m.AutoSelectChecked ? QStringLiteral("v") : QStringLiteral("-")}
        .join(u' ');
}

QString describe(const QList<QAction*>& actions)
{
    QStringList parts;
    for (QAction* a : actions)
        // A hidden action always reports itself disabled, so only shown ones tell.
        parts << (a->isVisible() ? QString(u'S') + QString(a->isEnabled() ? u'E' : u'd') : QStringLiteral("h-"));
    return parts.join(u' ');
}

void buildTree(QTreeWidget* tree)
{
    TCatalogueNode* fav = addNode(tree, nullptr, "Favourites", false, rec("id={F};title=Favourites;autoselect=T"));
    TCatalogueNode* cat = addNode(tree, fav, "Cat", false, rec("id={C};title=Cat;autoselect=T"));
    addNode(tree, cat, "Made", true, rec("id={M};title=Made;autoselect=T", "http://a/?q=seekTerm"));
    addNode(tree, fav, "Linked", true, rec("id={L};title=Linked;autoselect=T", "http://b/?q=seekTerm", "{S1}"));
    addNode(tree, fav, "BlankAddress", true, rec("id={B};title=BlankAddress;autoselect=F", " \t "));
    addNode(tree, fav, "NoAddress", true, rec("id={N};title=NoAddress;autoselect=T"));
    addNode(tree, fav, "NoFlag", true, rec("id={G};title=NoFlag", "http://g/?q=seekTerm"));
    TCatalogueNode* se = addNode(tree, nullptr, "Search Engines", false, rec("id={E};title=Search Engines;autoselect=T"));
    TCatalogueNode* seCat = addNode(tree, se, "SeCat", false, rec("id={SC};title=SeCat;autoselect=F"));
    addNode(tree, seCat, "SeEngine", true, rec("id={S1};title=SeEngine;autoselect=T", "http://c/?q=seekTerm"));
    addNode(tree, se, "SeLinked", true, rec("id={S2};title=SeLinked;autoselect=lowercase-t", "http://d/", "{X}"));
}
} // namespace

class TestContextMenu : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void rules_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("expected");
        //                                   NewEng NewCat Sp Edit MoveUp MoveDn AddFav Auto Delete Check
        QTest::newRow("Favourites section") << "Favourites" << "SE SE S Sd Sd Sd hd SE Sd v";
        QTest::newRow("category in Favourites") << "Cat" << "SE SE S SE SE SE hd SE SE v";
        QTest::newRow("engine made in Favourites") << "Made" << "SE Sd S SE SE SE hd SE SE v";
        QTest::newRow("linked engine in Favourites") << "Linked" << "SE Sd S Sd SE SE hd SE SE v";
        QTest::newRow("blank address counts as none") << "BlankAddress" << "SE SE S SE SE SE hd SE SE -";
        QTest::newRow("engine without address") << "NoAddress" << "SE SE S SE SE SE hd SE SE v";
        QTest::newRow("no autoselect key: no check mark") << "NoFlag" << "SE Sd S SE SE SE hd SE SE -";
        QTest::newRow("Search Engines section") << "Search Engines" << "hd hE h Sd Sd Sd SE SE hE v";
        QTest::newRow("category under Search Engines") << "SeCat" << "hd hE h Sd SE SE SE SE hE -";
        QTest::newRow("engine under Search Engines") << "SeEngine" << "hd hd h Sd SE SE SE SE hE v";
        QTest::newRow("flag compared exactly; link outside Favourites") << "SeLinked" << "hd hd h Sd SE SE SE SE hE -";
    }

    void rules()
    {
        QFETCH(QString, node);
        QFETCH(QString, expected);
        TCheckTree tree;
        buildTree(&tree);
        TCatalogueNode* n = findCaption(&tree, node);
        QVERIFY(n);
        const auto state = ContextMenuState(&tree, n);
        QVERIFY(state.has_value());
        QCOMPARE(describe(*state), expected);
    }

    // Import goes with "New Search Engine"; export needs an engine with an
    // address at or below the node.
    void openSearchItems_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("expected"); // import, export
        QTest::newRow("Favourites section") << "Favourites" << "SE SE";
        QTest::newRow("category in Favourites") << "Cat" << "SE SE";
        QTest::newRow("engine made in Favourites") << "Made" << "SE SE";
        QTest::newRow("blank address: nothing to export") << "BlankAddress" << "SE Sd";
        QTest::newRow("no address: nothing to export") << "NoAddress" << "SE Sd";
        QTest::newRow("Search Engines section") << "Search Engines" << "hd SE";
        QTest::newRow("category under Search Engines") << "SeCat" << "hd SE";
        QTest::newRow("engine under Search Engines") << "SeEngine" << "hd SE";
        QTest::newRow("empty category after a full one") << "Empty" << "SE Sd";
    }
    void openSearchItems()
    {
        QFETCH(QString, node);
        QFETCH(QString, expected);
        TCheckTree tree;
        buildTree(&tree);
        // A category without engines, followed by engines outside it.
        TCatalogueNode* fav = FirstTopLevelNode(&tree);
        TCatalogueNode* empty = addNode(&tree, fav, "Empty", false, rec("id={Y};title=Empty;autoselect=T"));
        const int at = fav->indexOfChild(empty);
        fav->insertChild(at - 1, fav->takeChild(at));
        QCOMPARE(fav->child(at)->text(0), QStringLiteral("NoFlag"));
        TCatalogueNode* n = findCaption(&tree, node);
        QVERIFY(n);
        const auto state = ContextMenuState(&tree, n);
        QVERIFY(state.has_value());
        QCOMPARE(pair(state->ImportOpenSearch) + u' ' + pair(state->ExportOpenSearch), expected);
    }

    // "Check Engines…" is on every node and checks the engines with an
    // address at or below it.
    void checkEngines_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QStringList>("engines");
        QTest::newRow("Favourites section") << "Favourites" << QStringList{"Made", "Linked", "NoFlag"};
        QTest::newRow("category") << "Cat" << QStringList{"Made"};
        QTest::newRow("engine") << "Made" << QStringList{"Made"};
        QTest::newRow("engine without address") << "NoAddress" << QStringList{};
        QTest::newRow("blank address") << "BlankAddress" << QStringList{};
        QTest::newRow("Search Engines section") << "Search Engines" << QStringList{"SeEngine", "SeLinked"};
        QTest::newRow("category under Search Engines") << "SeCat" << QStringList{"SeEngine"};
    }
    void checkEngines()
    {
        QFETCH(QString, node);
        QFETCH(QStringList, engines);
        TCheckTree tree;
        buildTree(&tree);
        TCatalogueNode* n = findCaption(&tree, node);
        QVERIFY(n);
        QStringList found;
        for (const TCatalogueNode* e : EnginesBelow(n)) found << e->caption();
        QCOMPARE(found, engines);
        const auto state = ContextMenuState(&tree, n);
        QVERIFY(state.has_value());
        QCOMPARE(pair(state->CheckEngines), engines.isEmpty() ? QStringLiteral("Sd") : QStringLiteral("SE"));
    }

    void noSelectionGivesNoState()
    {
        TCheckTree tree;
        buildTree(&tree);
        QVERIFY(!ContextMenuState(&tree, nullptr).has_value());
    }

    // The real menu of the main window, opened on one node after another.
    void menuFollowsSelectionAtEveryOpening()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(mainOptions(dir.filePath("sondera")));
        QCOMPARE(w.btnSearchEngine->menu(), w.PopupMenu1);
        const QList<QAction*> all = w.PopupMenu1->actions();
        QCOMPARE(all.size(), 16);
        QStringList names, captions;
        for (QAction* a : all) {
            names << a->objectName();
            captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
        }
        QCOMPARE(names, QStringList({"mnuNewEngine", "mnuImportOpenSearch", "mnuNewCategory", "N2", "mnuProperties",
                                     "mnuSetKeyword", "mnuSpacer1", "MoveUp1", "MoveDown1", "N7", "AddtoFavourites1", "AutoSelect",
                                     "mnuExportOpenSearch", "mnuCheckEngines", "N1", "mnuDelete"}));
        QCOMPARE(captions, QStringList({"New Search Engine", "Import OpenSearch Description…", "New Category", "-",
                                        "Edit Details", "Set Keyword…", "-", "Move Up", "Move Down", "-", "Add to Favourites",
                                        "Auto Select", "Export as OpenSearch…", "Check Engines…", "-", "Delete"}));
        QVERIFY(!w.MoveUp1->icon().isNull());
        QVERIFY(!w.MoveDown1->icon().isNull());
        QVERIFY(!w.mnuDelete->icon().isNull());
        QVERIFY(w.mnuProperties->icon().isNull());
        // Before the first opening.
        QCOMPARE(describe(all), QString("h- h- h- SE SE h- h- SE SE SE SE SE SE SE SE h-"));

        TCatalogueNode* fav = FirstTopLevelNode(w.trvMain);
        TCatalogueNode* se = asNode(w.trvMain->topLevelItem(1));
        QVERIFY(fav && se && se->childCount() > 0);
        w.trvMain->SetSelected(fav->child(0));
        emit w.PopupMenu1->aboutToShow();
        QCOMPARE(describe(all), QString("SE SE SE SE SE SE SE SE SE SE h- SE SE SE SE SE"));

        // Hidden items come back hidden on the catalogue section.
        TCatalogueNode* engine = se->child(0);
        w.trvMain->SetSelected(engine);
        emit w.PopupMenu1->aboutToShow();
        QCOMPARE(describe(all), QString("h- h- h- SE Sd h- h- SE SE SE SE SE SE SE SE h-"));
        QCOMPARE(w.AutoSelect->isChecked(), true);

        // The check mark follows the flag, whatever it showed before.
        TMyRec r = *engine->record();
        r.Attributes = RemoveAttribute(r.Attributes, "autoselect") + ";autoselect=F";
        engine->setRecord(r);
        emit w.PopupMenu1->aboutToShow();
        QCOMPARE(w.AutoSelect->isChecked(), false);

        // Nothing selected: everything disabled, visibility as it was.
        w.trvMain->setCurrentItem(nullptr);
        QVERIFY(!w.trvMain->Selected());
        emit w.PopupMenu1->aboutToShow();
        QCOMPARE(describe(all), QString("h- h- h- Sd Sd h- h- Sd Sd Sd Sd Sd Sd Sd Sd h-"));
    }

    // The menu's "Check Engines…" opens a window that never blocks the main
    // one, and whose "Show in Tree" and "Edit Details…" act on the tree.
    void checkEnginesWindowActsOnTheTree()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        server.answer = [](const TReceivedRequest& r) {
            THttpAnswer a;
            if (r.path() == "/missing") a.status = 404;
            a.body = "<html><body>answer</body></html>";
            return a;
        };
        TfrmMain w(mainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TCatalogueNode* fav = FirstTopLevelNode(w.trvMain);
        TCatalogueNode* cat = addNode(w.trvMain, fav, "Checked", false, rec("id={CK};title=Checked;autoselect=T"));
        addNode(w.trvMain, cat, "Good", true, rec("id={GD};title=Good;autoselect=T", server.base() + "/good?q=seekTerm"));
        TCatalogueNode* bad =
            addNode(w.trvMain, cat, "Bad", true, rec("id={BD};title=Bad;autoselect=T", server.base() + "/missing?q=seekTerm"));
        w.trvMain->SetSelected(cat);
        emit w.PopupMenu1->aboutToShow();
        QVERIFY(w.mnuCheckEngines->isVisible() && w.mnuCheckEngines->isEnabled());
        w.mnuCheckEngines->trigger();
        auto* check = w.findChild<TfrmCheckEngines*>();
        QVERIFY(check);
        QVERIFY(check->isVisible() && !check->isModal());
        QCOMPARE(check->Check()->Engines().size(), 2);
        QCOMPARE(check->Check()->Engines().at(1).Title, QStringLiteral("Bad"));
        QTRY_VERIFY_WITH_TIMEOUT(!check->Check()->IsRunning(), 30000);
        QCOMPARE(server.requestsTo("/missing").value(0).queryValue(QStringLiteral("q")), QStringLiteral("test"));

        auto* list = check->findChild<QTreeWidget*>(QStringLiteral("lvwResults"));
        QVERIFY(list);
        QTreeWidgetItem* badRow = nullptr;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == u"Bad") badRow = list->topLevelItem(i);
        QVERIFY(badRow);
        list->setCurrentItem(badRow);
        w.trvMain->SetSelected(fav);
        QTest::mouseClick(check->findChild<QPushButton*>(QStringLiteral("btnShowInTree")), Qt::LeftButton);
        QCOMPARE(w.trvMain->Selected(), bad);

        w.trvMain->SetSelected(fav);
        QString shown;
        OnNextDialog<TfrmNewSite>([&](TfrmNewSite* d) {
            shown = d->windowTitle();
            d->reject();
        });
        QTest::mouseClick(check->findChild<QPushButton*>(QStringLiteral("btnEditDetails")), Qt::LeftButton);
        QVERIFY(!shown.isNull());
        QCOMPARE(w.trvMain->Selected(), bad);

        QPointer<TfrmCheckEngines> gone(check);
        QVERIFY(check->close());
        QTRY_VERIFY(!gone);
    }

    void rightClickOpensMenuWithoutSelecting()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(mainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TCatalogueNode* fav = FirstTopLevelNode(w.trvMain);
        TCatalogueNode* se = asNode(w.trvMain->topLevelItem(1));
        w.trvMain->SetSelected(fav);
        const QPoint onSe = w.trvMain->visualItemRect(se).center();
        QTest::mousePress(w.trvMain->viewport(), Qt::RightButton, {}, onSe);
        QTest::mouseRelease(w.trvMain->viewport(), Qt::RightButton, {}, onSe);
        QCOMPARE(w.trvMain->Selected(), fav);

        QContextMenuEvent ev(QContextMenuEvent::Mouse, onSe, w.trvMain->viewport()->mapToGlobal(onSe));
        QApplication::sendEvent(w.trvMain->viewport(), &ev);
        QTRY_VERIFY(w.PopupMenu1->isVisible());
        // Opened for the selected node (Favourites), not the one under the pointer.
        QVERIFY(w.mnuNewEngine->isVisible());
        QVERIFY(!w.AddtoFavourites1->isVisible());
        QCOMPARE(w.trvMain->Selected(), fav);
        w.PopupMenu1->hide();
    }

    void keyboardOpensMenuAtSelectedNode_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("menu key") << int(Qt::Key_Menu) << int(Qt::NoModifier);
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier);
    }

    void keyboardOpensMenuAtSelectedNode()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(mainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TCatalogueNode* se = asNode(w.trvMain->topLevelItem(1));
        w.trvMain->SetSelected(se);
        w.trvMain->setFocus();
        // The keyboard's focus strays to the row above without the
        // highlight; the menu still belongs to the highlighted row.
        w.trvMain->selectionModel()->setCurrentIndex(w.trvMain->indexFromItem(w.trvMain->topLevelItem(0)),
                                                     QItemSelectionModel::NoUpdate);
        QCOMPARE(w.trvMain->Selected(), se);
        QTest::keyClick(w.trvMain, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(w.PopupMenu1->isVisible());
        QVERIFY(w.AddtoFavourites1->isVisible());
        const QRect row = w.trvMain->visualItemRect(se);
        const QPoint at = w.trvMain->viewport()->mapFromGlobal(w.PopupMenu1->pos());
        QVERIFY2(row.contains(at), qPrintable(QString("menu at %1,%2").arg(at.x()).arg(at.y())));
        QVERIFY(at.x() > row.left() + TCheckTree::StateImageWidth);
        w.PopupMenu1->hide();

        // Without a selected node it opens at the tree's top-left corner.
        w.trvMain->setCurrentItem(nullptr);
        QTest::keyClick(w.trvMain, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(w.PopupMenu1->isVisible());
        QCOMPARE(w.PopupMenu1->pos(), w.trvMain->viewport()->mapToGlobal(QPoint(0, 0)));
        QVERIFY(!w.MoveUp1->isEnabled());
        w.PopupMenu1->hide();
    }
};

QTEST_MAIN(TestContextMenu)
#include "tst_contextmenu.moc"
