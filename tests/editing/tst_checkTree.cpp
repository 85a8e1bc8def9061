#include "support/TreeShape.h"
#include "editing/CheckTree.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

class TestCheckTree : public QObject {
    Q_OBJECT

    std::unique_ptr<TCheckTree> tree;
    TNodeMap nodes;
    QStringList log;

    // A shown tree built from `shape`, with every event logged.
    void makeTree(const QString& shape)
    {
        tree = std::make_unique<TCheckTree>();
        tree->resize(320, 400);
        nodes = BuildShapedTree(tree.get(), shape);
        tree->expandAll();
        log.clear();
        tree->OnStateChanging = [this](TCheckTree* sender, TCatalogueNode* node, int newState, bool&) {
            QCOMPARE(sender, tree.get());
            log << QStringLiteral("changing %1 %2>%3").arg(node->caption()).arg(node->StateIndex).arg(newState);
        };
        tree->OnStateChange = [this](TCheckTree*, TCatalogueNode* node, int newState) {
            log << QStringLiteral("change %1 %2").arg(node->caption()).arg(newState);
            QCOMPARE(node->StateIndex, newState);
        };
        tree->OnUpdateChildren = [this](TCheckTree*) { log << QStringLiteral("children"); };
        tree->OnMouseUp = [this](TCheckTree*, Qt::MouseButton button, Qt::KeyboardModifiers, int, int) {
            // The handler must already see the states of the toggle.
            log << QStringLiteral("up %1 %2").arg(button == Qt::LeftButton ? u"left" : u"right", StateIndexes(tree.get()));
        };
    }

    void show()
    {
        tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(tree.get()));
        tree->viewport()->repaint();
    }

    QWidget* vp() const { return tree->viewport(); }
    QPoint image(const QString& name) const { return tree->StateImageRect(nodes[name]).center(); }
    QPoint caption(const QString& name) const { return tree->CaptionRect(nodes[name]).center(); }

private slots:
    void cleanup()
    {
        tree.reset();
        nodes.clear();
    }

    void cascade_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QString>("refuse");
        QTest::addColumn<QString>("expected");

        QTest::newRow("tick category, sibling unticked") << "S:1|.A:1|..a:1|..b:1|.B:1|..c:1" << "A" << ""
                                                         << "S=3 A=2 a=2 b=2 B=1 c=1";
        QTest::newRow("tick last unticked sibling") << "S:1|.A:2|..a:2|.B:1|..c:1" << "B" << "" << "S=2 A=2 a=2 B=2 c=2";
        QTest::newRow("untick partly ticked") << "S:3|.A:3|..a:2|..b:1|.B:2" << "A" << "" << "S=3 A=1 a=1 b=1 B=2";
        QTest::newRow("untick the only ticked") << "S:3|.A:2|..a:2|.B:1" << "A" << "" << "S=1 A=1 a=1 B=1";
        QTest::newRow("partly ticked child makes parent partly ticked") << "S:1|.A:1|..a:1|.B:3" << "a" << ""
                                                                         << "S=3 A=2 a=2 B=3";
        QTest::newRow("star unticks its subtree") << "F:4|.a:2|.b:3|..c:2|S:1" << "F" << "" << "F=4 a=1 b=1 c=1 S=1";
        QTest::newRow("star ancestor keeps its star") << "F:4|.A:1|..a:1" << "A" << "" << "F=4 A=2 a=2";
        QTest::newRow("children all star or unknown") << "P:2|.x:0|.y:4" << "y" << "" << "P=1 x=0 y=4";
        QTest::newRow("unknown state: nothing") << "P:1|.x:0|..z:1" << "x" << "" << "P=1 x=0 z=1";
        QTest::newRow("new children do not count") << "P:1|.a:1|.n:-1" << "a" << "" << "P=2 a=2 n=-1";
        QTest::newRow("new child ticked by cascade") << "P:1|.n:-1" << "P" << "" << "P=2 n=2";
        QTest::newRow("new node keeps its state, subtree unticked") << "P:1|.n:-1|..m:2" << "n" << "" << "P=1 n=-1 m=1";
        QTest::newRow("refused descendant, its children still ticked") << "S:1|.A:1|..B:1|...c:1|..d:1" << "A" << "B"
                                                                       << "S=2 A=2 B=1 c=2 d=2";
        QTest::newRow("refused toggled node: its state decides") << "S:1|.A:1|..a:1" << "A" << "A" << "S=1 A=1 a=1";
        QTest::newRow("refused ancestor, walk goes on") << "R:1|.S:1|..a:1" << "a" << "S" << "R=1 S=1 a=2";
        QTest::newRow("refused ancestor keeps ticked") << "R:2|.S:2|..a:2|..b:2" << "a" << "S" << "R=2 S=2 a=1 b=2";
    }

    void cascade()
    {
        QFETCH(QString, shape);
        QFETCH(QString, toggle);
        QFETCH(QString, refuse);
        QFETCH(QString, expected);
        makeTree(shape);
        const QStringList refused = refuse.split(u',', Qt::SkipEmptyParts);
        tree->OnStateChanging = [&](TCheckTree*, TCatalogueNode* node, int, bool& allow) {
            QVERIFY(allow);
            if (refused.contains(node->caption())) allow = false;
        };
        tree->ToggleCheckState(nodes[toggle]);
        QCOMPARE(StateIndexes(tree.get()), expected);
    }

    void eventsInOrder()
    {
        makeTree("S:1|.A:1|..a:1|..b:1");
        auto changing = tree->OnStateChanging;
        tree->OnStateChanging = [&](TCheckTree* t, TCatalogueNode* node, int s, bool& allow) {
            changing(t, node, s, allow);
            if (node->caption() == u"a") allow = false;
        };
        tree->ToggleCheckState(nodes["A"]);
        const QStringList expected{
            "changing A 1>2", "change A 2",
            "changing a 1>2",                 // refused: no change event
            "changing b 1>2", "change b 2",
            "children",
            "changing S 1>2", "change S 2",   // worked out from A alone
        };
        QCOMPARE(log, expected);
    }

    void unknownStateRaisesNothing()
    {
        makeTree("P:1|.x:0|..z:1");
        tree->ToggleCheckState(nodes["x"]);
        QVERIFY(log.isEmpty());
    }

    void withoutCascadeOnlyTheNodeChanges()
    {
        makeTree("S:1|.A:1|..a:1");
        tree->CascadeChecks = false;
        tree->ToggleCheckState(nodes["A"]);
        QCOMPARE(StateIndexes(tree.get()), QString("S=1 A=2 a=1"));
        QCOMPARE(log, QStringList({"changing A 1>2", "change A 2"}));
    }

    void directAssignmentRaisesNothing()
    {
        makeTree("S:1|.A:1|..a:-1");
        tree->SetStateIndex(nodes["A"], StatePartial);
        tree->SetStateIndex(nodes["S"], StateStar);
        QVERIFY(log.isEmpty());
        QCOMPARE(tree->ItemCheckState(0), quint8(4));
        QCOMPARE(tree->ItemCheckState(1), quint8(3));
        QCOMPARE(tree->ItemCheckState(2), quint8(255)); // -1 as a byte
    }

    // The index list behind ItemCheckState must follow every change of the
    // tree's structure.
    void absoluteIndexesFollowStructure()
    {
        makeTree("S:1|.A:1|..a:1|..b:1|.B:1|T:1|.c:1");
        const auto same = [&] {
            QCOMPARE(tree->Count(), NodeCount(tree.get()));
            for (int i = 0; i < tree->Count(); ++i) {
                QCOMPARE(tree->Items(i), NodeAt(tree.get(), i));
                QCOMPARE(tree->IndexOf(tree->Items(i)), i);
            }
            QCOMPARE(tree->Items(tree->Count()), nullptr);
            QCOMPARE(tree->Items(-1), nullptr);
        };
        same();
        auto* fresh = new TCatalogueNode(static_cast<QTreeWidgetItem*>(nodes["S"]), "x");
        fresh->StateIndex = StateChecked;
        same();
        QCOMPARE(tree->ItemCheckState(tree->IndexOf(fresh)), quint8(2));
        nodes["A"]->insertChild(0, new TCatalogueNode("y"));
        same();
        delete nodes["b"];
        same();
        // A move: take the subtree out and put it back elsewhere.
        QTreeWidgetItem* moved = nodes["S"]->takeChild(nodes["S"]->indexOfChild(nodes["A"]));
        same();
        nodes["T"]->insertChild(0, moved);
        same();
        tree->sortItems(0, Qt::DescendingOrder);
        same();
        tree->clear();
        same();
        QCOMPARE(tree->Count(), 0);
    }

    void newNodesBecomeUncheckedBeforePaint()
    {
        makeTree("S:1|.A:2|..a:2");
        show();
        auto* added = new TCatalogueNode(static_cast<QTreeWidgetItem*>(nodes["A"]), "n");
        // A subtree built aside and attached in one step.
        auto* branch = new TCatalogueNode("m");
        auto* leaf = new TCatalogueNode(static_cast<QTreeWidgetItem*>(branch), "l");
        nodes["S"]->addChild(branch);
        QCOMPARE(added->StateIndex, StateNew);
        QCOMPARE(leaf->StateIndex, StateNew);
        tree->viewport()->repaint();
        QCOMPARE(added->StateIndex, StateUnchecked);
        QCOMPARE(branch->StateIndex, StateUnchecked);
        QCOMPARE(leaf->StateIndex, StateUnchecked);
        // The category keeps its state until a toggle works it out again.
        QCOMPARE(nodes["A"]->StateIndex, StateChecked);
        QVERIFY(log.isEmpty());

        // A removal between insertion and paint must not leave a node behind.
        auto* other = new TCatalogueNode(static_cast<QTreeWidgetItem*>(nodes["S"]), "o");
        delete added;
        tree->viewport()->repaint();
        QCOMPARE(other->StateIndex, StateUnchecked);

        // Many insertions at once.
        QList<TCatalogueNode*> many;
        for (int i = 0; i < 5000; ++i) many << new TCatalogueNode(static_cast<QTreeWidgetItem*>(nodes["S"]), "k");
        tree->viewport()->repaint();
        for (TCatalogueNode* n : many) QCOMPARE(n->StateIndex, StateUnchecked);
    }

    void deletingAPopulatedTreeRunsNoSlotOnIt_data()
    {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("pendingNodes");
        QTest::newRow("never shown") << false << false;
        QTest::newRow("shown") << true << false;
        QTest::newRow("nodes added after the last paint") << true << true;
    }

    // Deleting the tree deletes its model, which then announces a reset; a
    // slot of the tree running then works on a half-destroyed object (the
    // sanitizer run reports it as a member call of the wrong dynamic type).
    void deletingAPopulatedTreeRunsNoSlotOnIt()
    {
        QFETCH(bool, shown);
        QFETCH(bool, pendingNodes);
        makeTree("S:1|.A:2|..a:2|.b:1|T:1|.c:1");
        if (shown) show();
        if (pendingNodes)
            for (int i = 0; i < 3; ++i) new TCatalogueNode(static_cast<QTreeWidgetItem*>(nodes["A"]), "n");
        tree->SetSelected(nodes["b"]);
        QPointer<QAbstractItemModel> model = tree->model();
        int resets = 0;
        connect(model.data(), &QAbstractItemModel::modelAboutToBeReset, this, [&] { ++resets; });
        tree.reset();
        nodes.clear();
        QVERIFY(model.isNull());
        // The reset that used to reach the tree's slots did happen.
        QCOMPARE(resets, 1);
    }

    void clickOnStateImageToggles()
    {
        makeTree("S:1|.A:1|..a:1|..b:1|.B:1");
        show();
        tree->SetSelected(nodes["B"]);
        QTest::mouseClick(vp(), Qt::LeftButton, {}, image("A"));
        QCOMPARE(tree->Selected(), nodes["A"]);
        QCOMPARE(StateIndexes(tree.get()), QString("S=3 A=2 a=2 b=2 B=1"));
        QCOMPARE(log.last(), QString("up left S=3 A=2 a=2 b=2 B=1"));
        QVERIFY(!tree->PressOnStateImage());

        log.clear();
        QTest::mouseClick(vp(), Qt::LeftButton, {}, image("A"));
        QCOMPARE(StateIndexes(tree.get()), QString("S=1 A=1 a=1 b=1 B=1"));
    }

    void clickOnCaptionOnlySelects()
    {
        makeTree("S:1|.A:1|..a:1|.B:1");
        show();
        QTest::mouseClick(vp(), Qt::LeftButton, {}, caption("A"));
        QCOMPARE(tree->Selected(), nodes["A"]);
        QCOMPARE(log, QStringList{"up left S=1 A=1 a=1 B=1"});
    }

    // The hit area is the 16 pixels ending on the caption's left edge.
    void hitArea_data()
    {
        QTest::addColumn<int>("dx");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("left of the image") << -16 << false;
        QTest::newRow("first column") << -15 << true;
        QTest::newRow("middle") << -8 << true;
        QTest::newRow("caption's left edge") << 0 << true;
        QTest::newRow("inside the caption") << 1 << false;
        QTest::newRow("caption text") << 20 << false;
    }

    void hitArea()
    {
        QFETCH(int, dx);
        QFETCH(bool, toggles);
        makeTree("S:1|.A:1|.B:1");
        show();
        const QRect r = tree->CaptionRect(nodes["A"]);
        QTest::mouseClick(vp(), Qt::LeftButton, {}, QPoint(r.left() + dx, r.center().y()));
        QCOMPARE(tree->Selected(), nodes["A"]);
        QCOMPARE(nodes["A"]->StateIndex, toggles ? StateChecked : StateUnchecked);
    }

    void pressDraggedOutOfClientAreaDoesNotToggle()
    {
        makeTree("S:1|.A:1|.B:1");
        show();
        QTest::mousePress(vp(), Qt::LeftButton, {}, image("A"));
        QVERIFY(tree->PressOnStateImage());
        QCOMPARE(tree->PressIndex(), 1);
        QTest::mouseMove(vp(), QPoint(vp()->width() + 30, image("A").y()));
        QTest::mouseRelease(vp(), Qt::LeftButton, {}, QPoint(vp()->width() + 30, image("A").y()));
        QCOMPARE(nodes["A"]->StateIndex, StateUnchecked);
        QCOMPARE(log.size(), 1); // the release is still reported
        // A later plain click on the caption does not pick up the old press.
        QTest::mouseClick(vp(), Qt::LeftButton, {}, caption("A"));
        QCOMPARE(StateIndexes(tree.get()), QString("S=1 A=1 B=1"));
    }

    void rightClickLeavesSelectionAndStates()
    {
        makeTree("S:1|.A:1|.B:1");
        show();
        tree->SetSelected(nodes["A"]);
        QTest::mouseClick(vp(), Qt::RightButton, {}, image("B"));
        QCOMPARE(tree->Selected(), nodes["A"]);
        QCOMPARE(StateIndexes(tree.get()), QString("S=1 A=1 B=1"));
        QCOMPARE(log, QStringList{"up right S=1 A=1 B=1"});
        // A right-click on the selected node's own image does not toggle either.
        QTest::mouseClick(vp(), Qt::RightButton, {}, image("A"));
        QCOMPARE(nodes["A"]->StateIndex, StateUnchecked);
    }

    void ctrlClickKeepsSelection()
    {
        makeTree("S:1|.A:1");
        show();
        tree->SetSelected(nodes["A"]);
        QTest::mouseClick(vp(), Qt::LeftButton, Qt::ControlModifier, caption("A"));
        QCOMPARE(tree->Selected(), nodes["A"]);
    }

    void doubleClickOnImageTogglesTwice()
    {
        makeTree("S:1|.A:1|..a:1|.B:1");
        show();
        tree->SetSelected(nodes["A"]);
        // Through the window, so the press/release/press/release sequence
        // arrives as the platform would send it.
        QTest::mouseDClick(tree->windowHandle(), Qt::LeftButton, {}, vp()->mapTo(tree.get(), image("A")));
        QCOMPARE(StateIndexes(tree.get()), QString("S=1 A=1 a=1 B=1"));
        QCOMPARE(log.count(QStringLiteral("change A 2")), 1);
        QCOMPARE(log.count(QStringLiteral("change A 1")), 1);
        QVERIFY(nodes["A"]->isExpanded());
    }

    void spaceTogglesOnRelease()
    {
        makeTree("S:1|.A:1|..a:1|.B:1");
        show();
        tree->setFocus();
        tree->SetSelected(nodes["A"]);
        QTest::keyPress(tree.get(), Qt::Key_Space);
        QCOMPARE(nodes["A"]->StateIndex, StateUnchecked);
        QTest::keyRelease(tree.get(), Qt::Key_Space);
        QCOMPARE(StateIndexes(tree.get()), QString("S=3 A=2 a=2 B=1"));
        // No mouse-up for a key.
        QVERIFY(!log.join(u',').contains(u"up "));
        QCOMPARE(tree->Selected(), nodes["A"]);
    }

    void spaceWithoutSelectionDoesNothing()
    {
        makeTree("S:1|.A:1|.B:1");
        show();
        tree->setFocus();
        tree->setCurrentItem(nullptr);
        tree->clearSelection();
        QCOMPARE(tree->Selected(), nullptr);
        QTest::keyClick(tree.get(), Qt::Key_Space);
        QCOMPARE(StateIndexes(tree.get()), QString("S=1 A=1 B=1"));
        QVERIFY(log.isEmpty());
        QCOMPARE(tree->Selected(), nullptr);
    }

    void spaceActsOnTheHighlightedNode()
    {
        makeTree("S:1|.A:1|.B:1");
        show();
        tree->setFocus();
        tree->SetSelected(nodes["A"]);
        // The keyboard's current item moves away without taking the selection.
        tree->selectionModel()->setCurrentIndex(tree->indexFromItem(nodes["B"]), QItemSelectionModel::NoUpdate);
        QCOMPARE(tree->Selected(), nodes["A"]);
        QTest::keyClick(tree.get(), Qt::Key_Space);
        QCOMPARE(StateIndexes(tree.get()), QString("S=3 A=2 B=1"));
        // ... and brings the keyboard's focus back to it.
        QCOMPARE(tree->currentItem(), nodes["A"]);
    }

    // Collapsing a branch by a click on its arrow: when the selected node
    // goes out of sight, the collapsed node becomes the selected one, so no
    // command (Space here) acts on a hidden node.
    void collapseByArrowClick_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("collapse");
        QTest::addColumn<QString>("expected");
        QTest::newRow("engine inside the category") << "a" << "A" << "A";
        QTest::newRow("two levels down") << "a" << "S" << "S";
        QTest::newRow("child of the last category") << "c" << "B" << "B";
        QTest::newRow("outside the branch") << "c" << "A" << "c";
        QTest::newRow("in another section") << "d" << "S" << "d";
        QTest::newRow("the branch itself") << "A" << "A" << "A";
    }

    void collapseByArrowClick()
    {
        QFETCH(QString, selected);
        QFETCH(QString, collapse);
        QFETCH(QString, expected);
        makeTree("S:1|.A:1|..a:1|..b:1|.B:1|..c:1|T:1|.d:1");
        show();
        QTest::mouseClick(vp(), Qt::LeftButton, {}, caption(selected));
        QCOMPARE(tree->Selected(), nodes[selected]);
        const QRect row = tree->visualItemRect(nodes[collapse]);
        QTest::mouseClick(vp(), Qt::LeftButton, {}, QPoint(row.left() - tree->indentation() / 2, row.center().y()));
        QVERIFY(!nodes[collapse]->isExpanded());
        QCOMPARE(tree->Selected(), nodes[expected]);
        QCOMPARE(tree->currentItem(), nodes[expected]);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{nodes[expected]});
        tree->setFocus();
        QTest::keyClick(tree.get(), Qt::Key_Space);
        QCOMPARE(nodes[expected]->StateIndex, StateChecked);
    }

    // The keyboard's focus alone inside a collapsed branch comes up to the
    // branch; the selection stays where it is.
    void collapseLiftsAStrayFocus()
    {
        makeTree("S:1|.A:1|..a:1|T:1");
        show();
        tree->SetSelected(nodes["T"]);
        tree->selectionModel()->setCurrentIndex(tree->indexFromItem(nodes["a"]), QItemSelectionModel::NoUpdate);
        tree->collapseItem(nodes["A"]);
        QCOMPARE(tree->currentItem(), nodes["A"]);
        QCOMPARE(tree->Selected(), nodes["T"]);
    }

    // Changes of check state are announced once per toggle with all its
    // cascades, and for each single assignment, whatever caused them.
    void checkStatesAnnounced_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<int>("announcements");
        QTest::newRow("click on a box, with cascades") << "click on box" << 1;
        QTest::newRow("Space, with cascades") << "Space" << 1;
        QTest::newRow("cascade called alone") << "cascade" << 1;
        QTest::newRow("direct assignment") << "assign" << 1;
        QTest::newRow("assignment of the same state") << "assign same" << 0;
        QTest::newRow("click on a caption") << "click on caption" << 0;
        QTest::newRow("toggle refused everywhere") << "refused" << 0;
    }

    void checkStatesAnnounced()
    {
        QFETCH(QString, cause);
        QFETCH(int, announcements);
        makeTree("S:1|.A:1|..a:1|..b:1|.B:1|..c:1");
        show();
        QSignalSpy spy(tree.get(), &TCheckTree::CheckStatesChanged);
        QSignalSpy content(tree.get(), &TCheckTree::CatalogueChanged);
        if (cause == "click on box") {
            QTest::mouseClick(vp(), Qt::LeftButton, {}, caption("A"));
            spy.clear();
            QTest::mouseClick(vp(), Qt::LeftButton, {}, image("A"));
            QCOMPARE(StateIndexes(tree.get()), QString("S=3 A=2 a=2 b=2 B=1 c=1"));
        } else if (cause == "Space") {
            tree->SetSelected(nodes["S"]);
            tree->setFocus();
            QTest::keyClick(tree.get(), Qt::Key_Space);
            QCOMPARE(StateIndexes(tree.get()), QString("S=2 A=2 a=2 b=2 B=2 c=2"));
        } else if (cause == "cascade") {
            tree->CascadeToChildren(nodes["B"], true);
            QCOMPARE(nodes["c"]->StateIndex, StateChecked);
        } else if (cause == "assign") {
            tree->SetStateIndex(nodes["b"], StateChecked);
        } else if (cause == "assign same") {
            tree->SetStateIndex(nodes["b"], StateUnchecked);
        } else if (cause == "click on caption") {
            QTest::mouseClick(vp(), Qt::LeftButton, {}, caption("B"));
            QCOMPARE(tree->Selected(), nodes["B"]);
        } else if (cause == "refused") {
            tree->OnStateChanging = [](TCheckTree*, TCatalogueNode*, int, bool& allow) { allow = false; };
            tree->SetSelected(nodes["A"]);
            tree->ToggleCheckState(nodes["A"]);
            QCOMPARE(StateIndexes(tree.get()), QString("S=1 A=1 a=1 b=1 B=1 c=1"));
        } else {
            QFAIL(qPrintable("no such cause: " + cause));
        }
        QCOMPARE(spy.size(), announcements);
        // A change of state is no change of the catalogue.
        QCOMPARE(content.size(), 0);
    }

    // What the tree announces as a change of the catalogue, and what not.
    void catalogueChangeAnnounced_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("announced");
        QTest::newRow("node added") << "add" << true;
        QTest::newRow("node deleted") << "delete" << true;
        QTest::newRow("node taken out and put back elsewhere") << "move" << true;
        QTest::newRow("record replaced, caption kept") << "record" << true;
        QTest::newRow("record removed") << "clear record" << true;
        QTest::newRow("caption changed") << "caption" << true;
        QTest::newRow("tree cleared") << "clear" << true;
        QTest::newRow("same caption set again") << "same caption" << false;
        QTest::newRow("check state toggled") << "toggle" << false;
        QTest::newRow("state assigned") << "assign" << false;
        QTest::newRow("collapsed and expanded") << "collapse" << false;
        QTest::newRow("selection moved") << "select" << false;
        QTest::newRow("record of a detached node") << "detached" << false;
    }

    void catalogueChangeAnnounced()
    {
        QFETCH(QString, change);
        QFETCH(bool, announced);
        makeTree("S:1|.A:1|..a:1|..b:1|.B:1");
        show();
        QSignalSpy spy(tree.get(), &TCheckTree::CatalogueChanged);
        TCatalogueNode* A = nodes["A"];
        if (change == "add") new TCatalogueNode(static_cast<QTreeWidgetItem*>(A), "new");
        else if (change == "delete") delete nodes["b"];
        else if (change == "move") nodes["B"]->addChild(A->takeChild(0));
        else if (change == "record") A->setRecord({"id={A};title=A;autoselect=F", {}, {}, {}, {}});
        else if (change == "clear record") A->clearRecord();
        else if (change == "caption") A->setCaption("A2");
        else if (change == "clear") tree->clear();
        else if (change == "same caption") A->setCaption("A");
        else if (change == "toggle") tree->ToggleCheckState(A);
        else if (change == "assign") tree->SetStateIndex(A, StatePartial);
        else if (change == "collapse") {
            tree->collapseItem(A);
            tree->expandItem(A);
        } else if (change == "select") tree->SetSelected(nodes["b"]);
        else if (change == "detached") {
            TCatalogueNode loose("loose");
            loose.setRecord({"id={L}", {}, {}, {}, {}});
        } else QFAIL("no such change");
        QCOMPARE(!spy.isEmpty(), announced);
    }

    void spaceNeverReachesTypeAheadSearch()
    {
        makeTree("S:1|.Banana:1|.B c:1|.Cherry:1");
        show();
        tree->setFocus();
        tree->SetSelected(nodes["S"]);
        QTest::keyClick(tree.get(), Qt::Key_B);
        QCOMPARE(tree->Selected(), nodes["Banana"]);
        // Were the space part of the search, "b " would move to "B c".
        QTest::keyClick(tree.get(), Qt::Key_Space);
        QCOMPARE(tree->Selected(), nodes["Banana"]);
        QCOMPARE(nodes["Banana"]->StateIndex, StateChecked);
        QCOMPARE(nodes["B c"]->StateIndex, StateUnchecked);
    }

    void stateImagesReadOnLightAndDark_data()
    {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<QColor>("text");
        QTest::newRow("light") << QColor(Qt::white) << QColor(Qt::black);
        QTest::newRow("dark") << QColor(0x1e, 0x1e, 0x1e) << QColor(0xe8, 0xe8, 0xe8);
    }

    void stateImagesReadOnLightAndDark()
    {
        QFETCH(QColor, base);
        QFETCH(QColor, text);
        QPalette pal;
        pal.setColor(QPalette::Base, base);
        pal.setColor(QPalette::Text, text);
        const QList<QPixmap> images = TCheckTree::BuildStateImages(pal, 1.0);
        QCOMPARE(images.size(), 5);
        const auto contrast = [](QColor a, QColor b) { return qAbs(a.lightness() - b.lightness()) + qAbs(a.hue() - b.hue()) / 4; };
        const auto strongest = [&](const QPixmap& pm, QRect area) {
            const QImage img = pm.toImage();
            int best = 0;
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (c.alpha() > 200) best = qMax(best, contrast(c, base));
                }
            return best;
        };
        for (const QPixmap& pm : images) QCOMPARE(pm.size(), QSize(16, 16));
        // The box's border stands out from the row, its inside is the row.
        QVERIFY(strongest(images[1], QRect(0, 0, 16, 16)) > 60);
        QCOMPARE(strongest(images[1], QRect(4, 4, 8, 8)), 0);
        // Tick and square stand out inside the box.
        QVERIFY(strongest(images[2], QRect(4, 4, 8, 8)) > 60);
        QVERIFY(strongest(images[3], QRect(5, 5, 6, 6)) > 60);
        QVERIFY(strongest(images[4], QRect(5, 5, 6, 6)) > 60);
        QCOMPARE(images[0].toImage(), images[4].toImage());
    }

    // The image is drawn where the hit test looks for it.
    void imageDrawnWhereItIsHit()
    {
        makeTree("S:1|.A:2|.B:3");
        show();
        const QImage shot = vp()->grab().toImage();
        for (const QString name : {"A", "B"}) {
            const QRect r = tree->StateImageRect(nodes[name]);
            const QImage drawn = shot.copy(r);
            const QImage expected = tree->ImageList1().at(nodes[name]->StateIndex).toImage().convertToFormat(drawn.format());
            // Compare the opaque inside of the box.
            for (int y = 3; y < 13; ++y)
                for (int x = 3; x < 13; ++x)
                    QCOMPARE(drawn.pixelColor(x, y), expected.pixelColor(x, y));
        }
    }
};

QTEST_MAIN(TestCheckTree)
#include "tst_checkTree.moc"
