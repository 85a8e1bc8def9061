/*
 * Checks the Add to Favourites action: ListFavouriteCategories fills the dialog's tree with
 * categories of the favourites section only, and the menu action copies the selected engine,
 * category or whole section under the chosen category. Window empties the first top-level node
 * (favourites) and the second (a source section), then seeds both with known nodes. answerAddToFav
 * queues a handler that snapshots the dialog, picks a target by caption, optionally retitles it
 * and presses OK or Cancel. Tests then check each copy's fresh id, its title, and its Link, which
 * holds the source engine's id.
 */
#include "catalogue/ResultSelectors.h"
#include "editing/CheckTree.h"
#include "editing/untAddToFav.h"

#include "support/EditingFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {
// Matches a copy's attributes: a fresh braced hex id, any title and autoselect=T at the end;
// copies are expected to get autoselect=T even when the source has F.
const QRegularExpression CopyAttr(R"(^id=(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\});title=(.*);autoselect=T$)");

// Builds a record with post and other fields as well, for an engine with posted search.
TMyRec full(const QString& attributes, const QString& address, const QString& post, const QString& other)
{
    TMyRec r = rec(attributes, address);
    r.PostField = post;
    r.OtherFields = other;
    return r;
}

struct Window {
    TempSettingsScope scope;
    QTemporaryDir dir;
    TfrmMain w{mainOptions(dir.filePath("sondera"))};
    TCatalogueNode* fav = nullptr;
    TCatalogueNode* mine = nullptr;
    TCatalogueNode* se = nullptr;
    TCatalogueNode* srcCat = nullptr;
    TCatalogueNode* e1 = nullptr;
    TCatalogueNode* e2 = nullptr;

    Window()
    {
        // Existing children are deleted one by one so the tree holds only the seeded nodes;
        // deleting an item also removes it from its parent, which ends the loop.
        fav = FirstTopLevelNode(w.trvMain);
        while (fav->childCount() > 0) delete fav->child(0);
        mine = addNode(w.trvMain, fav, "Mine caption", false, rec("id={MINE};title=Mine;autoselect=T"));
        // An engine inside favourites with a category under it, so the dialog's handling of an
        // engine's children can be checked.
        TCatalogueNode* favEngine = addNode(w.trvMain, mine, "FavEng", true, rec("id={FE};title=FavEng;autoselect=T", "http://fe/"));
        addNode(w.trvMain, favEngine, "Under engine", false, rec("id={UE};title=Under engine;autoselect=T"));
        addNode(w.trvMain, fav, "Second", false, rec("id={SEC};title=Second;autoselect=T"));

        // The second top-level node serves as the source section.
        se = asNode(w.trvMain->topLevelItem(1));
        while (se->childCount() > 0) delete se->child(0);
        srcCat = addNode(w.trvMain, se, "SrcCat", false, rec("id={SC};title=SrcCat title;autoselect=F"));
        // E1's title differs from its caption and it carries post fields and autoselect=F, so
        // copies show which values they take.
        e1 = addNode(w.trvMain, srcCat, "E1 caption", true,
                     full("id={SE1};title=E1 title;autoselect=F", "http://e1/?q=seekTerm", "q", "a=1&b=2"));
        TCatalogueNode* sub = addNode(w.trvMain, srcCat, "Sub", false, rec("id={SUB};title=Sub;autoselect=T"));
        // E2 has no id attribute, so its copy's Link shows what a missing id gives.
        e2 = addNode(w.trvMain, sub, "E2", true, rec("title=E2;autoselect=T", "http://e2/seekTerm"));
        addNode(w.trvMain, se, "Lone", true, rec("id={LONE};title=Lone;autoselect=T", "http://lone/"));
        w.Modified = false;
    }
};

// Exact, recursive caption search; the first match or nullptr.
QTreeWidgetItem* dialogItem(TfrmAddToFav* d, const QString& caption)
{
    const auto found = d->trvFavourite->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

struct DialogSeen {
    QString caption, title, treeShape;
    // allExpanded starts true and is cleared by any item that has children but is collapsed.
    bool treeHasFocus = false, nothingSelected = false, okDefault = false, allExpanded = true;
};

// Answers the dialog: chooses `target` (none when empty), sets the title when
// given, and presses OK or Cancel.
void answerAddToFav(DialogSeen* seen, const QString& target, const QString& title, bool ok)
{
    OnNextDialog<TfrmAddToFav>([=](TfrmAddToFav* d) {
        seen->caption = d->windowTitle();
        seen->title = d->txtTitle->text();
        seen->treeShape = shape(d->trvFavourite);
        seen->treeHasFocus = d->trvFavourite->hasFocus();
        seen->nothingSelected = d->trvFavourite->selectedItems().isEmpty();
        seen->okDefault = d->btnOK->isDefault();
        for (QTreeWidgetItemIterator it(d->trvFavourite); *it; ++it)
            if ((*it)->childCount() > 0 && !(*it)->isExpanded()) seen->allExpanded = false;
        // With an empty target nothing is selected, so OK is pressed with no category chosen.
        if (!target.isEmpty())
            if (QTreeWidgetItem* item = dialogItem(d, target)) item->setSelected(true);
        // A null QString leaves the suggested title; an empty but non-null one would clear it.
        if (!title.isNull()) d->txtTitle->setText(title);
        QTest::mouseClick(ok ? d->btnOK : d->btnCancel, Qt::LeftButton);
    });
}

// Empty when the attributes are not in copy form, so tests assert a non-empty id.
QString copyId(const TCatalogueNode* n)
{
    const auto m = CopyAttr.match(n->record()->Attributes);
    return m.hasMatch() ? m.captured(1) : QString();
}
} // namespace

class TestFavourites : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void dialogListsOnlyFavouriteCategories()
    {
        Window win;
        TfrmAddToFav d;
        ListFavouriteCategories(d.trvFavourite, nullptr, win.fav);
        // Titles, not captions; engines left out, their children listed under
        // the category listed before them; nothing of the second section.
        QCOMPARE(shape(d.trvFavourite), QString("Favourites[Mine[Under engine],Second]"));
        TCatalogueNode* mine = asNode(dialogItem(&d, "Mine"));
        QVERIFY(mine && mine->record());
        // Each listed item carries a record whose Attributes is the source's braced id alone.
        QCOMPARE(*mine->record(), rec("{MINE}"));
        QCOMPARE(d.trvFavourite->indentation(), 19);
    }

    void engineChildrenGoUnderTheCategoryListedBefore()
    {
        TCheckTree tree;
        TCatalogueNode* f = addNode(&tree, nullptr, "F", false, rec("id={F};title=F"));
        addNode(&tree, f, "A", false, rec("id={A};title=A"));
        TCatalogueNode* eng = addNode(&tree, f, "Eng", true, rec("id={G};title=Eng", "http://g/"));
        addNode(&tree, eng, "Inner", false, rec("id={I};title=Inner"));
        addNode(&tree, nullptr, "Other", false, rec("id={O};title=Other"));
        TfrmAddToFav d;
        ListFavouriteCategories(d.trvFavourite, nullptr, f);
        // Only the root passed in is listed; the engine is left out and Inner goes under A, the
        // category before it; "Other" is never reached.
        QCOMPARE(shape(d.trvFavourite), QString("F[A[Inner]]"));
    }

    void copyEngine()
    {
        Window win;
        win.w.trvMain->SetSelected(win.e1);
        DialogSeen seen;
        answerAddToFav(&seen, "Mine", QString(), true);
        win.w.AddtoFavourites1->trigger();
        QCOMPARE(seen.caption, QString("Add to Favourites"));
        // The suggested title is the source's caption, not its title attribute.
        QCOMPARE(seen.title, QString("E1 caption"));
        QCOMPARE(seen.treeShape, QString("Favourites[Mine[Under engine],Second]"));
        QVERIFY(seen.allExpanded);
        QVERIFY(seen.treeHasFocus);
        QVERIFY(seen.nothingSelected);
        QVERIFY(seen.okDefault);

        // mine already held FavEng, so the copy sits at index 1.
        QCOMPARE(win.mine->childCount(), 2);
        TCatalogueNode* copy = win.mine->child(1);
        QCOMPARE(copy->caption(), QString("E1 caption"));
        QCOMPARE(copy->record()->Attributes, "id=" + copyId(copy) + ";title=E1 caption;autoselect=T");
        QVERIFY(!copyId(copy).isEmpty());
        QCOMPARE(copy->record()->Address, QString("http://e1/?q=seekTerm"));
        QCOMPARE(copy->record()->PostField, QString("q"));
        QCOMPARE(copy->record()->OtherFields, QString("a=1&b=2"));
        // Link holds the source engine's id.
        QCOMPARE(copy->record()->Link, QString("{SE1}"));
        QCOMPARE(copy->ImageIndex, int(ImageSite));
        QCOMPARE(copy->SelectedIndex, int(ImageSite));
        QCOMPARE(copy->StateIndex, int(StateNew));
        QVERIFY(win.w.Modified);
        // The source is untouched.
        QCOMPARE(win.e1->record()->Attributes, QString("id={SE1};title=E1 title;autoselect=F"));

        // A second copy: another id, the same link.
        DialogSeen again;
        // Copied again, this time to the favourites root with a new title; it is appended last.
        answerAddToFav(&again, "Favourites", "Renamed", true);
        win.w.AddtoFavourites1->trigger();
        TCatalogueNode* second = win.fav->child(win.fav->childCount() - 1);
        QCOMPARE(second->caption(), QString("Renamed"));
        QCOMPARE(second->record()->Link, QString("{SE1}"));
        QVERIFY(!copyId(second).isEmpty());
        // Each copy gets its own id while the link stays the same.
        QVERIFY(copyId(second) != copyId(copy));
    }

    // A favourite reads its page as the engine it copies does.
    void copyKeepsResultSelectors()
    {
        Window win;
        TMyRec r = *win.e1->record();
        // Selectors are set on the source only, so a copy holding them got them by copying.
        r.Attributes = WithResultSelectors(r.Attributes, {"#links a.result__a", ".result__snippet"});
        win.e1->setRecord(r);
        win.w.trvMain->SetSelected(win.e1);
        DialogSeen seen;
        answerAddToFav(&seen, "Mine", QString(), true);
        win.w.AddtoFavourites1->trigger();
        TCatalogueNode* copy = win.mine->child(1);
        QCOMPARE(NodeResultSelectors(copy).results, QString("#links a.result__a"));
        QCOMPARE(NodeResultSelectors(copy).snippet, QString(".result__snippet"));
    }

    void copyCategoryWithSubtree()
    {
        Window win;
        win.w.trvMain->SetSelected(win.srcCat);
        DialogSeen seen;
        // The whole category is copied under "Second", with a title for the top copy.
        answerAddToFav(&seen, "Second", "Top title", true);
        win.w.AddtoFavourites1->trigger();
        TCatalogueNode* second = win.fav->child(1);
        QCOMPARE(second->childCount(), 1);
        TCatalogueNode* top = second->child(0);
        // Only the top copy takes the dialog's title; the rest keep captions.
        QCOMPARE(shape(top), QString("Top title[E1 caption,Sub[E2]]"));
        QCOMPARE(ReadAttribute(top->record()->Attributes, "title", ""), QString("Top title"));
        // Categories get no Link; only engine copies link back.
        QVERIFY(top->record()->Link.isEmpty());
        QCOMPARE(top->ImageIndex, int(ImageSection));
        QCOMPARE(top->SelectedIndex, int(SelectedImageSection));
        TCatalogueNode* e1 = top->child(0);
        QCOMPARE(e1->record()->Attributes, "id=" + copyId(e1) + ";title=E1 caption;autoselect=T");
        QCOMPARE(e1->record()->Link, QString("{SE1}"));
        TCatalogueNode* sub = top->child(1);
        QVERIFY(sub->record()->Link.isEmpty());
        QCOMPARE(sub->ImageIndex, int(ImageSection));
        // A source engine without an id links to "{}".
        TCatalogueNode* e2 = sub->child(0);
        QCOMPARE(e2->record()->Link, QString("{}"));
        QCOMPARE(e2->record()->Address, QString("http://e2/seekTerm"));
        QSet<QString> ids;
        for (TCatalogueNode* n : {top, e1, sub, e2}) {
            QVERIFY2(!copyId(n).isEmpty(), qPrintable(n->record()->Attributes));
            ids.insert(copyId(n));
        }
        // All four copies, categories and engines alike, carry distinct fresh ids.
        QCOMPARE(ids.size(), 4);
        QVERIFY(win.w.Modified);
    }

    void copyWholeSection()
    {
        Window win;
        win.w.trvMain->SetSelected(win.se);
        DialogSeen seen;
        answerAddToFav(&seen, "Favourites", QString(), true);
        win.w.AddtoFavourites1->trigger();
        TCatalogueNode* top = win.fav->child(win.fav->childCount() - 1);
        // The section's copy keeps the section's caption and its full subtree.
        QCOMPARE(shape(top), win.se->caption() + "[SrcCat[E1 caption,Sub[E2]],Lone]");
        QCOMPARE(top->ImageIndex, int(ImageSection));
        QCOMPARE(top->SelectedIndex, int(SelectedImageSection));
        QCOMPARE(top->level(), 1);
        // The copy lands under favourites at level 1, so no third top-level node appears.
        QCOMPARE(win.w.trvMain->topLevelItemCount(), 2);
    }

    void nothingAdded_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("ok");
        // Cancel, or OK with no category chosen, leaves the tree and Modified as they were.
        QTest::newRow("Cancel") << "Mine" << false;
        QTest::newRow("OK without a category") << "" << true;
    }

    void nothingAdded()
    {
        QFETCH(QString, target);
        QFETCH(bool, ok);
        Window win;
        win.w.trvMain->SetSelected(win.e1);
        const QString before = shape(win.w.trvMain);
        DialogSeen seen;
        answerAddToFav(&seen, target, QString(), ok);
        win.w.AddtoFavourites1->trigger();
        QCOMPARE(shape(win.w.trvMain), before);
        QVERIFY(!win.w.Modified);
    }

    // From the keyboard: the tree has the focus, Home chooses the first
    // category, Enter presses OK.
    void keyboardOnly()
    {
        Window win;
        win.w.trvMain->SetSelected(win.e1);
        OnNextDialog<TfrmAddToFav>([](TfrmAddToFav* d) {
            QWidget* focus = QApplication::focusWidget();
            // Down then Home selects the first item, the favourites root.
            QTest::keyClick(focus, Qt::Key_Down);
            QTest::keyClick(focus, Qt::Key_Home);
            QTest::keyClick(focus, Qt::Key_Tab);   // OK
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);   // Cancel
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);   // Title
            QLineEdit* title = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            if (!title) {
                // Rejecting ends the dialog so the test fails on the checks below rather than
                // waiting on an open dialog.
                d->reject(); // and the copy checked below is missing
                return;
            }
            title->selectAll();
            QTest::keyClicks(title, "Typed");
            QTest::keyClick(title, Qt::Key_Return);
        });
        win.w.AddtoFavourites1->trigger();
        // The copy is appended last under the favourites root chosen with Home.
        TCatalogueNode* copy = win.fav->child(win.fav->childCount() - 1);
        QCOMPARE(copy->caption(), QString("Typed"));
        QCOMPARE(copy->record()->Link, QString("{SE1}"));
    }

    void notOfferedOnFavourites()
    {
        Window win;
        const QString before = shape(win.w.trvMain);
        // Even when triggered directly, nothing in Favourites is copied into it.
        for (TCatalogueNode* n : {win.fav, win.mine}) {
            win.w.trvMain->SetSelected(n);
            TDialogLog dialogs;
            win.w.AddtoFavourites1->trigger();
            // No dialog is shown at all for favourites or for a category inside it.
            QCOMPARE(dialogs.shown, QStringList());
            QCOMPARE(shape(win.w.trvMain), before);
            QVERIFY(!win.w.Modified);
        }
    }
};

// QTEST_MAIN calls initMain, creates the application and runs each private slot; the moc include
// serves the Q_OBJECT class declared in this file.
QTEST_MAIN(TestFavourites)
#include "tst_favourites.moc"
