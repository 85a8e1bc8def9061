/*
 * Tests the rules that decide which catalogue nodes get ticked and the counter that reports them.
 * The veto cases click a node's check box in a bare TCheckTree with SelectionStateChanging
 * installed as its OnStateChanging hook, then compare every node's state index. Other cases check
 * that KeywordEngines agrees with TickOnly without a tree, how the autoselect flag is read and
 * rewritten in a record's attribute string, and what CountTickedEngines counts. The last group
 * drives a real TfrmMain by mouse, keyboard and menu, so selection, counter and Modified are seen
 * together.
 */
#include "support/TestSupport.h"
#include "support/TreeShape.h"
#include "app/untMain.h"
#include "editing/CheckTree.h"
#include "editing/Selection.h"
#include "catalogue/Keywords.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QtTest>

#include <memory>

// Each test builds its own tree or window, so no state carries from one case to the next.
class TestSelection : public QObject {
    Q_OBJECT

    static QPoint imageOf(TCheckTree* tree, TCatalogueNode* node) { return tree->StateImageRect(node).center(); }
    // Clicking at this point selects a node without toggling it, unlike a click on the state
    // image.
    static QPoint captionOf(TCheckTree* tree, TCatalogueNode* node) { return tree->CaptionRect(node).center(); }

    // The selection is no business of web pages: the browsers only record.
    static TMainOptions options(const QTemporaryDir& dir) { return TestMainOptions(dir.filePath("sondera")); }

    // Waits until the widget is exposed, so that simulated clicks land on laid-out item
    // rectangles.
    static void showTree(QWidget* w)
    {
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

public:
    // The main window may create embedded browsers.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    // Every case is driven by a click on the toggled node's check box, so
    // the toggled node is the selected one, as in the program.
    void veto_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<QString>("expected");

        // In a shape, each leading dot adds one level of depth, the number is the starting state
        // index and the letter is the autoselect flag, with "-" for a record without the key and
        // "N" for no record. In the expected strings, 2 is ticked, 1 unticked and 3 partial, as
        // the rows show.
        QTest::newRow("all flags T: whole section") << "F:4:T|S:1:T|.C:1:T|..e:1:T|..f:1:T|.g:1:T" << "S"
                                                    << "F=4 S=2 C=2 e=2 f=2 g=2";
        // Traced: ticking C cascades to a and c, which say T, while b says F and stays at 1, so C
        // and S end partial (3).
        QTest::newRow("one F engine in a category") << "S:1:T|.C:1:T|..a:1:T|..b:1:F|..c:1:T" << "C"
                                                    << "S=3 C=3 a=2 b=1 c=2";
        // The clicked node itself is never refused: b ticks despite its F, and only its ancestors
        // turn partial.
        QTest::newRow("the F engine by its own box") << "S:1:T|.C:1:T|..a:1:T|..b:1:F|..c:1:T" << "b"
                                                     << "S=3 C=3 a=1 b=2 c=1";
        QTest::newRow("A/B/C") << "A:1:T|.B:1:T|..C:1:F" << "A" << "A=2 B=3 C=1";
        // A refusing ancestor keeps its state, so K and S stay unticked while only e is ticked.
        QTest::newRow("engine inside an F category") << "S:1:T|.K:1:F|..e:1:T|..f:1:T" << "e" << "S=1 K=1 e=2 f=1";
        QTest::newRow("only engine of an F category") << "S:1:T|.K:1:F|..e:1:T" << "e" << "S=1 K=1 e=2";
        // Unticking cascades through every node, F or not.
        QTest::newRow("unticking ignores flags") << "S:2:T|.K:2:F|..e:2:F|.g:3:F" << "S" << "S=1 K=1 e=1 g=1";
        QTest::newRow("refused category, its engines judged alone") << "S:1:T|.K:1:F|..e:1:T|..f:1:F" << "S"
                                                                    << "S=3 K=1 e=2 f=1";
        QTest::newRow("no autoselect key counts as F") << "S:1:T|.x:1:-" << "S" << "S=3 x=1";
        QTest::newRow("node without record may change") << "S:1:T|.x:1:N" << "S" << "S=2 x=2";
        QTest::newRow("refusing ancestor makes its ticked parent partial") << "R:2:F|.K:1:F|..e:1:T|.z:2:T" << "e"
                                                                         << "R=3 K=1 e=2 z=2";
        QTest::newRow("ancestor with T takes its worked-out state") << "R:1:T|.K:1:T|..e:1:T|..f:1:T" << "e"
                                                                    << "R=3 K=3 e=2 f=1";
        // An F ancestor refuses only ticking, so the untick reaches R and K.
        QTest::newRow("ancestor with F may be unticked") << "R:2:F|.K:2:F|..e:2:T" << "e" << "R=1 K=1 e=1";
    }

    void veto()
    {
        QFETCH(QString, shape);
        QFETCH(QString, toggle);
        QFETCH(QString, expected);
        TCheckTree tree;
        tree.resize(300, 400);
        const TNodeMap nodes = BuildShapedTree(&tree, shape);
        tree.expandAll();
        tree.OnStateChanging = SelectionStateChanging;
        showTree(&tree);
        // The click both selects the node and toggles it, which is why the next check expects the
        // selection to have moved.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, imageOf(&tree, nodes[toggle]));
        QCOMPARE(tree.Selected(), nodes[toggle]);
        QCOMPARE(StateIndexes(&tree), expected);
    }

    // The command line's search reads a keyword's engines without a check
    // tree; it must find exactly the engines ticking the entry alone ticks.
    void keywordEnginesAreWhatTickOnlyTicks_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::newRow("all T") << "S:1:T|.C:1:T|..e:1:T|..f:1:T|.g:1:T";
        QTest::newRow("F engine and F category") << "S:1:T|.C:1:T|..a:1:T|..b:1:F|.K:1:F|..e:1:T|..f:1:F";
        QTest::newRow("no key, no record") << "S:1:T|.x:1:-|.y:1:N|.C:1:T|..z:1:T";
        QTest::newRow("deep F chain") << "S:1:F|.A:1:F|..B:1:F|...e:1:T|...f:1:F";
        QTest::newRow("ticks left over") << "S:2:T|.C:2:T|..a:2:T|..b:2:F|.g:1:T";
    }
    void keywordEnginesAreWhatTickOnlyTicks()
    {
        QFETCH(QString, shape);
        TCheckTree tree;
        const TNodeMap nodes = BuildShapedTree(&tree, shape);
        tree.OnStateChanging = SelectionStateChanging;
        for (TCatalogueNode* node : nodes) {
            QStringList read;
            // The engines are read before TickOnly changes any state, so the read cannot lean on
            // the tree's current ticks.
            for (const TCatalogueNode* engine : KeywordEngines(node)) read << engine->caption();
            TickOnly(&tree, node);
            QStringList ticked;
            ForEachNode(&tree, [&](TCatalogueNode* n) {
                // Only ticked nodes with an address count as engines, which leaves categories out.
                if (n->StateIndex == StateChecked && n->hasAddress()) ticked << n->caption();
                return true;
            });
            QCOMPARE(read, ticked);
        }
    }

    // The flag is read from the record the node holds now.
    void flagFollowsRecordReplacement_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("ticked");
        // The rows show the key is matched in any case but the value only as an upper-case T, only
        // the first pair counts, only whole segments are keys, empty segments are skipped and
        // values are not percent-decoded.
        QTest::newRow("T") << "id=e;title=e;autoselect=T" << true;
        QTest::newRow("F") << "id=e;title=e;autoselect=F" << false;
        QTest::newRow("key in other case") << "id=e;AutoSelect=T" << true;
        QTest::newRow("value in other case") << "id=e;autoselect=t" << false;
        QTest::newRow("first pair wins") << "id=e;autoselect=F;autoselect=T" << false;
        QTest::newRow("key inside a value") << "id=e;title=autoselect=T" << false;
        QTest::newRow("after empty segments") << "id=e;;autoselect=T" << true;
        QTest::newRow("blank value") << "id=e;autoselect=" << false;
        QTest::newRow("escaped value") << "id=e;autoselect=T%3B" << false;
    }

    void flagFollowsRecordReplacement()
    {
        QFETCH(QString, attributes);
        QFETCH(bool, ticked);
        TCheckTree tree;
        // The shape gives e the opposite flag to the expected outcome, so only the replaced record
        // can produce the result.
        const TNodeMap nodes = BuildShapedTree(&tree, ticked ? "S:1:T|.e:1:F" : "S:1:T|.e:1:T");
        nodes["e"]->setRecord({attributes, "http://e/?q=seekTerm", {}, {}, {}});
        tree.OnStateChanging = SelectionStateChanging;
        // Selecting S first makes the toggled node the selected one, as a click would.
        tree.SetSelected(nodes["S"]);
        tree.ToggleCheckState(nodes["S"]);
        QCOMPARE(nodes["e"]->StateIndex, ticked ? StateChecked : StateUnchecked);
        // When e refuses, S cannot be fully ticked and shows partial.
        QCOMPARE(nodes["S"]->StateIndex, ticked ? StateChecked : StatePartial);
        // Without a record the node may always change.
        nodes["e"]->clearRecord();
        tree.ToggleCheckState(nodes["S"]);
        tree.ToggleCheckState(nodes["S"]);
        // With the record cleared, e ends ticked even in the rows whose record said F.
        QCOMPARE(nodes["e"]->StateIndex, StateChecked);
    }

    void counterCountsTickedEnginesInBothSections()
    {
        TCheckTree tree;
        const TNodeMap n = BuildShapedTree(&tree, "F:4|.fe:2|.fk:2|..fx:2|S:3|.se:2|.sk:3|..x:2|..y:1|..z:3|.blank:2|.norec:2:N|.off:1");
        // The record is copied and written back with a whitespace-only address, which the counter
        // treats as blank.
        TMyRec rec = *n["blank"]->record();
        rec.Address = QStringLiteral(" \t ");
        n["blank"]->setRecord(rec);
        // fe, fx, se, x: categories, partly ticked, blank and record-less
        // nodes do not count.
        QCOMPARE(CountTickedEngines(&tree), 4);
        QCOMPARE(SelectionCaption(4), QString("Select Search Engines - 4 selected"));
        QCOMPARE(SelectionCaption(0), QString("Select Search Engines - 0 selected"));
    }

    void autoSelectToggle_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("firstMark");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("secondMark");
        // Toggling removes the old pair and appends a fresh one at the end; removal takes the pair
        // and its following separator, so empty segments pile up, as in ";;" and ";;;".
        QTest::newRow("T") << "id=X;title=Y;autoselect=T" << "id=X;title=Y;;autoselect=F" << false
                           << "id=X;title=Y;;;autoselect=T" << true;
        QTest::newRow("F") << "id=X;title=Y;autoselect=F" << "id=X;title=Y;;autoselect=T" << true
                           << "id=X;title=Y;;;autoselect=F" << false;
        // With no key, the first toggle writes F.
        QTest::newRow("no key counts as T") << "id=X;title=Y" << "id=X;title=Y;autoselect=F" << false
                                            << "id=X;title=Y;;autoselect=T" << true;
        QTest::newRow("flag first") << "autoselect=T;id=X" << "id=X;autoselect=F" << false << "id=X;;autoselect=T" << true;
    }

    void autoSelectToggle()
    {
        QFETCH(QString, attributes);
        QFETCH(QString, first);
        QFETCH(bool, firstMark);
        QFETCH(QString, second);
        QFETCH(bool, secondMark);
        TCatalogueNode node("Y");
        const TMyRec original{attributes, "http://a/?q=seekTerm", "q", "a=1&b=2", "{L}"};
        node.setRecord(original);
        node.StateIndex = StateChecked;
        const TMyRec* before = node.record();
        // The return value is the new flag as a bool, true for T.
        QCOMPARE(ToggleAutoSelect(&node), firstMark);
        QVERIFY(node.record() != before); // a new record, not an edit
        QCOMPARE(node.record()->Attributes, first);
        // The default "?" would come back if the key were missing, so matching T or F proves it
        // was written.
        QCOMPARE(ReadAttribute(first, "autoselect", "?"), firstMark ? QString("T") : QString("F"));
        QCOMPARE(ToggleAutoSelect(&node), secondMark);
        QCOMPARE(node.record()->Attributes, second);
        // Restoring the attributes and comparing the whole record shows that every other field
        // survived both toggles.
        TMyRec rest = *node.record();
        rest.Attributes = original.Attributes;
        QCOMPARE(rest, original);
        // Changing the flag never changes the node's own check state.
        QCOMPARE(node.StateIndex, StateChecked);
    }

    void autoSelectWithoutRecordDoesNothing()
    {
        TCatalogueNode node("x");
        // With no record, nothing is created and false comes back; a null node gives the same.
        QCOMPARE(ToggleAutoSelect(&node), false);
        QCOMPARE(node.record(), nullptr);
        QCOMPARE(ToggleAutoSelect(nullptr), false);
    }

    // ---- The main window ----

    void mainWindowStartsWithStarAndNothingTicked()
    {
        TempSettingsScope settings;
        QTemporaryDir dir;
        TfrmMain w(options(dir));
        TCatalogueNode* fav = FirstTopLevelNode(w.trvMain);
        QVERIFY(fav);
        QCOMPARE(fav->StateIndex, StateStar);
        // The star node is selected before the window is ever shown.
        QCOMPARE(w.trvMain->Selected(), fav);
        QCOMPARE(w.lblSelect->text(), QString("Select Search Engines - 0 selected"));
        showTree(&w);
        // Painting is forced so that the following checks see states after a real paint.
        w.trvMain->viewport()->repaint();
        QList<TCatalogueNode*> others;
        ForEachNode(w.trvMain, [&](TCatalogueNode* node) {
            if (node != fav) others << node;
            return true;
        });
        QVERIFY(!others.isEmpty());
        for (TCatalogueNode* node : others) QCOMPARE(node->StateIndex, StateUnchecked);
        // The star is never toggled away.
        QTest::mouseClick(w.trvMain->viewport(), Qt::LeftButton, {}, imageOf(w.trvMain, fav));
        QCOMPARE(fav->StateIndex, StateStar);
        // A click on the star changes nothing, so the window is not marked modified.
        QVERIFY(!w.Modified);
    }

    // The counter says what Go will search after every change of check
    // state and of the catalogue, however it was made.
    void mainWindowCounterFollowsEveryChange()
    {
        TempSettingsScope settings;
        QTemporaryDir dir;
        TfrmMain w(options(dir));
        showTree(&w);
        TCheckTree* tree = w.trvMain;
        // The second top-level item is the engines section; ticking it cascades to its 20 engines.
        auto* engines = asNode(tree->topLevelItem(1));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, imageOf(tree, engines));
        QCOMPARE(engines->StateIndex, StateChecked);
        QCOMPARE(w.lblSelect->text(), QString("Select Search Engines - 20 selected"));

        // Space, with its cascade, on the keyboard alone.
        tree->setFocus();
        // Space toggles the selected node with the same cascade as a click.
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(engines->StateIndex, StateUnchecked);
        QCOMPARE(w.lblSelect->text(), QString("Select Search Engines - 0 selected"));
        QTest::keyClick(tree, Qt::Key_Space);
        QCOMPARE(w.lblSelect->text(), QString("Select Search Engines - 20 selected"));

        // Both sections count: the Favourites' own category and its engines.
        TCatalogueNode* favCategory = asNode(tree->topLevelItem(0)->child(0));
        // The Favourites section is expanded so its category's image is on screen to be clicked.
        tree->expandItem(favCategory->parentNode());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, imageOf(tree, favCategory));
        QCOMPARE(favCategory->childCount(), 3);
        // 20 plus the category's 3 engines gives 23; the category itself is not counted.
        QCOMPARE(w.lblSelect->text(), QString("Select Search Engines - 23 selected"));

        // A ticked engine deleted through the menu, with the keyboard.
        tree->expandItem(engines);
        tree->SetSelected(engines);
        // Down moves the selection from the section to its first engine.
        QTest::keyClick(tree, Qt::Key_Down);
        TCatalogueNode* google = engines->child(0);
        QCOMPARE(tree->Selected(), google);
        QCOMPARE(google->StateIndex, StateChecked);
        // The delete confirmation is answered in advance, as the menu action blocks on it.
        AnswerNextMessageBox(QMessageBox::Yes);
        w.mnuDelete->trigger();
        QCOMPARE(engines->childCount(), 19);
        // One ticked engine gone: 20 becomes 19 children and 23 becomes 22.
        QCOMPARE(w.lblSelect->text(), QString("Select Search Engines - 22 selected"));

        // An engine whose address is blanked out no longer counts.
        TCatalogueNode* next = engines->child(0);
        TMyRec blank = *next->record();
        blank.Address = QStringLiteral(" ");
        next->setRecord(blank);
        // Replacing a record alone refreshes the counter, from 22 to 21.
        QCOMPARE(w.lblSelect->text(), QString("Select Search Engines - 21 selected"));
    }

    // Auto Select through the window's own menu, opened with the keyboard
    // and clicked: Qt flips the check mark on its own, and the mark ends up
    // showing the node's new flag.
    void mainWindowAutoSelect()
    {
        TempSettingsScope settings;
        QTemporaryDir dir;
        TfrmMain w(options(dir));
        showTree(&w);
        TCheckTree* tree = w.trvMain;
        auto* engines = asNode(tree->topLevelItem(1));
        tree->expandItem(engines);
        TCatalogueNode* google = engines->child(0);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, captionOf(tree, google));
        QCOMPARE(tree->Selected(), google);
        const QString before = google->record()->Attributes;
        QCOMPARE(ReadAttribute(before, "autoselect", "?"), QString("T"));

        // Whether the item showed its check mark when the menu opened.
        bool shown = false;
        // Opens the context menu with Shift+F10, records whether Auto Select showed checked,
        // clicks it and waits for the menu to close.
        const auto chooseAutoSelect = [&] {
            tree->setFocus();
            QTest::keyClick(tree, Qt::Key_F10, Qt::ShiftModifier);
            QTRY_VERIFY(w.PopupMenu1->isVisible());
            shown = w.AutoSelect->isChecked();
            QTest::mouseClick(w.PopupMenu1, Qt::LeftButton, {}, w.PopupMenu1->actionGeometry(w.AutoSelect).center());
            QTRY_VERIFY(!w.PopupMenu1->isVisible());
        };
        chooseAutoSelect();
        // A failed QTRY_VERIFY inside the lambda returns only from the lambda, so the test stops
        // here itself.
        if (QTest::currentTestFailed()) return;
        QVERIFY(shown);
        QVERIFY(w.Modified);
        // The old pair is removed and F is appended, as ToggleAutoSelect does on a bare node.
        QCOMPARE(google->record()->Attributes, RemoveAttribute(before, "autoselect") + ";autoselect=F");
        QVERIFY(!w.AutoSelect->isChecked());
        // Nothing is ticked at start-up, so the engine was unticked before and stays that way.
        QCOMPARE(google->StateIndex, StateUnchecked);

        // The new flag acts at the next cascade: ticking the section now
        // leaves that engine out.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, imageOf(tree, engines));
        QCOMPARE(google->StateIndex, StateUnchecked);
        // The cascade skips the engine now flagged F, leaving the section partial with 19 of its
        // 20 engines ticked.
        QCOMPARE(engines->StateIndex, StatePartial);
        QCOMPARE(w.lblSelect->text(), QString("Select Search Engines - 19 selected"));

        // The click on the section moved the selection, so the engine is selected again by its
        // caption.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, captionOf(tree, google));
        chooseAutoSelect();
        if (QTest::currentTestFailed()) return;
        QVERIFY(!shown);
        QVERIFY(w.AutoSelect->isChecked());
        QVERIFY(google->record()->Attributes.endsWith(";autoselect=T"));
    }
};

// QTEST_MAIN calls initMain before the application object exists, which is when the shared-context
// attribute has to be set.
QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
