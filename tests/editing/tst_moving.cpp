/*
 * Checks that MoveNodeUp and MoveNodeDown shift a node one place among its own siblings, both in a
 * small tree from buildTree and through the main window's MoveUp1 and MoveDown1 commands. Each
 * data-driven case selects a node by caption, moves it, then compares the tree's shape string, the
 * selection, the parent, the record and the expanded state. A move at either end returns false and
 * leaves everything as it was. Check states set beforehand are compared node by node after a move,
 * and an up followed by a down on the same node restores the shape. The window tests add that
 * Modified is set only by a real move, and that the selection, not the keyboard's current item,
 * decides which row moves.
 */
#include "editing/CheckTree.h"
#include "editing/Moving.h"

#include "support/EditingFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMap>
#include <QTest>

namespace {
// Built so its shape reads Fav[A[a1,a2],B,C[c1,c2]] SE[X,Y]: B is a lone engine between two
// categories, and each category has two children, so a first and a last child exist at both
// depths.
void buildTree(QTreeWidget* tree)
{
    TCatalogueNode* fav = addNode(tree, nullptr, "Fav", false, rec("id={F};title=Fav;autoselect=T"));
    TCatalogueNode* a = addNode(tree, fav, "A", false, rec("id={A};title=A;autoselect=T"));
    addNode(tree, a, "a1", true, rec("id={A1};title=a1;autoselect=T", "http://a1/seekTerm"));
    addNode(tree, a, "a2", true, rec("id={A2};title=a2;autoselect=F", "http://a2/seekTerm"));
    addNode(tree, fav, "B", true, rec("id={B};title=B;autoselect=T", "http://b/seekTerm"));
    TCatalogueNode* c = addNode(tree, fav, "C", false, rec("id={C};title=C;autoselect=T"));
    addNode(tree, c, "c1", true, rec("id={C1};title=c1;autoselect=T", "http://c1/seekTerm"));
    addNode(tree, c, "c2", true, rec("id={C2};title=c2;autoselect=T", "http://c2/seekTerm"));
    TCatalogueNode* se = addNode(tree, nullptr, "SE", false, rec("id={S};title=SE;autoselect=T"));
    addNode(tree, se, "X", true, rec("id={X};title=X;autoselect=T", "http://x/seekTerm"));
    addNode(tree, se, "Y", true, rec("id={Y};title=Y;autoselect=T", "http://y/seekTerm"));
}

// Maps each caption to its check state; every caption in buildTree's tree is distinct, so no entry
// overwrites another.
QMap<QString, int> states(const QTreeWidget* tree)
{
    QMap<QString, int> out;
    ForEachNode(tree, [&](TCatalogueNode* n) { out[n->caption()] = n->StateIndex; return true; });
    return out;
}
} // namespace

class TestMoving : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void moves_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QString>("expected");
        // Expected shape for the rows where the move is refused at either end of its sibling list.
        const QString same = "Fav[A[a1,a2],B,C[c1,c2]] SE[X,Y]";
        QTest::newRow("first child up") << "A" << true << false << same;
        QTest::newRow("last child down") << "C" << false << false << same;
        QTest::newRow("nested first child up") << "a1" << true << false << same;
        QTest::newRow("nested last child down") << "c2" << false << false << same;
        QTest::newRow("middle up") << "B" << true << true << "Fav[B,A[a1,a2],C[c1,c2]] SE[X,Y]";
        QTest::newRow("middle down") << "B" << false << true << "Fav[A[a1,a2],C[c1,c2],B] SE[X,Y]";
        // C passing B upward gives the same tree as B passing C downward; the category's children
        // travel with it.
        QTest::newRow("last child up with subtree") << "C" << true << true << "Fav[A[a1,a2],C[c1,c2],B] SE[X,Y]";
        QTest::newRow("first child down with subtree") << "A" << false << true << "Fav[B,A[a1,a2],C[c1,c2]] SE[X,Y]";
        QTest::newRow("nested up") << "a2" << true << true << "Fav[A[a2,a1],B,C[c1,c2]] SE[X,Y]";
        QTest::newRow("catalogue section engine up") << "Y" << true << true << "Fav[A[a1,a2],B,C[c1,c2]] SE[Y,X]";
        QTest::newRow("catalogue section engine down") << "X" << false << true << "Fav[A[a1,a2],B,C[c1,c2]] SE[Y,X]";
    }

    void moves()
    {
        QFETCH(QString, node);
        QFETCH(bool, up);
        QFETCH(bool, moved);
        QFETCH(QString, expected);
        TCheckTree tree;
        buildTree(&tree);
        // Expanded first, so the loop at the end can demand that every node with children is still
        // expanded after the move.
        tree.expandAll();
        TCatalogueNode* s = findCaption(&tree, node);
        tree.SetSelected(s);
        const TMyRec before = *s->record();
        // Kept to tell apart the two outcomes checked below: a move replaces the record with an
        // equal new one, and no move keeps the same object.
        const TMyRec* oldRecord = s->record();
        const QTreeWidgetItem* parent = s->parent();

        QCOMPARE(up ? MoveNodeUp(&tree, s) : MoveNodeDown(&tree, s), moved);
        QCOMPARE(shape(&tree), expected);
        QCOMPARE(tree.Selected(), s);
        QCOMPARE(s->parent(), parent);
        QCOMPARE(*s->record(), before);
        if (moved) QVERIFY(s->record() != oldRecord);   // a fresh record
        else QCOMPARE(s->record(), oldRecord);
        // Expanded subtrees stay expanded, whichever node was taken out.
        ForEachNode(&tree, [](TCatalogueNode* n) {
            // Wrapped in a lambda called at once because QVERIFY2 returns on failure, and a plain
            // return would not compile inside the visitor, which must return bool.
            if (n->childCount() > 0) [&] { QVERIFY2(n->isExpanded(), qPrintable(n->caption())); }();
            return true;
        });
    }

    void statesAndSubtreesKept_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("up");
        QTest::newRow("ticked category down") << "A" << false;
        QTest::newRow("partial category up") << "C" << true;
        QTest::newRow("engine between them up") << "B" << true;
        QTest::newRow("engine between them down") << "B" << false;
    }

    void statesAndSubtreesKept()
    {
        QFETCH(QString, node);
        QFETCH(bool, up);
        TCheckTree tree;
        buildTree(&tree);
        // Fav's state stays as assigned: a move works nothing out again.
        const QMap<QString, int> assigned{{"Fav", StateStar}, {"A", StateChecked}, {"a1", StateChecked},
                                          {"a2", StateChecked}, {"B", StateUnchecked}, {"C", StatePartial},
                                          {"c1", StateChecked}, {"c2", StateUnchecked}, {"SE", StateUnchecked},
                                          {"X", StateChecked}, {"Y", StateUnchecked}};
        for (auto it = assigned.begin(); it != assigned.end(); ++it)
            tree.SetStateIndex(findCaption(&tree, it.key()), it.value());
        TCatalogueNode* s = findCaption(&tree, node);
        tree.SetSelected(s);
        QVERIFY(up ? MoveNodeUp(&tree, s) : MoveNodeDown(&tree, s));
        QCOMPARE(states(&tree), assigned);
    }

    void upThenDownRestores()
    {
        TCheckTree tree;
        buildTree(&tree);
        const QString before = shape(&tree);
        TCatalogueNode* c = findCaption(&tree, "C");
        QVERIFY(MoveNodeUp(&tree, c));
        QVERIFY(MoveNodeDown(&tree, c));
        QCOMPARE(shape(&tree), before);
    }

    // The menu commands set Modified only when something moved.
    void commandsSetModifiedOnlyWhenMoved()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(mainOptions(dir.filePath("sondera")));
        // The second top-level node of the window's own tree; the QVERIFY makes sure it has at
        // least two children to reorder.
        TCatalogueNode* se = asNode(w.trvMain->topLevelItem(1));
        QVERIFY(se && se->childCount() >= 2);
        TCatalogueNode* first = se->child(0);
        TCatalogueNode* second = se->child(1);
        w.trvMain->SetSelected(first);
        QVERIFY(!w.Modified);
        // The first child cannot go up: the command changes nothing and leaves Modified false.
        w.MoveUp1->trigger();
        QVERIFY(!w.Modified);
        QCOMPARE(se->child(0), first);

        w.MoveDown1->trigger();
        QVERIFY(w.Modified);
        QCOMPARE(se->child(0), second);
        QCOMPARE(se->child(1), first);
        QCOMPARE(w.trvMain->Selected(), first);

        w.Modified = false;
        TCatalogueNode* last = se->child(se->childCount() - 1);
        w.trvMain->SetSelected(last);
        // Down on the last child is refused in the same way; the up that follows does move it, one
        // place from the end.
        w.MoveDown1->trigger();
        QVERIFY(!w.Modified);
        w.MoveUp1->trigger();
        QVERIFY(w.Modified);
        QCOMPARE(se->child(se->childCount() - 2), last);
    }

    // The keyboard's focus strays from the highlighted row (as Ctrl+arrow
    // does in some styles). A command still acts on the highlighted row and
    // leaves focus and highlight together on it.
    void commandsBringFocusBackToTheSelectedRow()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(mainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TCheckTree* tree = w.trvMain;
        TCatalogueNode* se = asNode(tree->topLevelItem(1));
        QVERIFY(se && se->childCount() >= 3);
        tree->expandItem(se);
        TCatalogueNode* first = se->child(0);
        TCatalogueNode* second = se->child(1);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->CaptionRect(first).center());
        // NoUpdate moves only the current item, so focus sits on second while the selection stays
        // on first.
        tree->selectionModel()->setCurrentIndex(tree->indexFromItem(second), QItemSelectionModel::NoUpdate);
        QCOMPARE(tree->currentItem(), second);
        QCOMPARE(tree->Selected(), first);

        // The command follows the selection, not the current item: first moves down past second,
        // and current item and selection are brought back together on it.
        w.MoveDown1->trigger();
        QCOMPARE(se->child(0), second);
        QCOMPARE(se->child(1), first);
        QCOMPARE(tree->currentItem(), first);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{first});
        // The next one moves the same row again.
        w.MoveDown1->trigger();
        QCOMPARE(se->child(2), first);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{first});
    }
};

QTEST_MAIN(TestMoving)
#include "tst_moving.moc"
