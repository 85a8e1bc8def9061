// Giving entries keywords: "Set Keyword…" in the tree's menu, the Keyword
// field of the engine dialog, the refusals, and Add to Favourites.
#include "catalogue/Keywords.h"
#include "catalogue/SuggestAddress.h"
#include "editing/CheckTree.h"
#include "editing/ContextMenu.h"
#include "editing/KeywordCommands.h"
#include "editing/untAddToFav.h"
#include "editing/untNewSite.h"

#include "support/EditingFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Favourites: "Mine" (mine) holding "Wiki" (w) and "Plain"; Search
// Engines: "Google" (g) and "Wikipedia" (w).
struct Window {
    TempSettingsScope scope;
    // dir is declared before w because w's initializer calls dir.filePath, and members are
    // constructed in declaration order; scope, first of all, is also the last member destroyed.
    QTemporaryDir dir;
    TfrmMain w{mainOptions(dir.filePath("sondera"))};
    // Filled in by the constructor; each points at an item inside w.trvMain, so it lives only as
    // long as that item stays in the tree.
    TCatalogueNode* fav = nullptr;
    TCatalogueNode* mine = nullptr;
    TCatalogueNode* wiki = nullptr;
    TCatalogueNode* plain = nullptr;
    TCatalogueNode* google = nullptr;
    TCatalogueNode* wikipedia = nullptr;

    Window()
    {
        QTreeWidget* t = w.trvMain;
        // Clears the tree the window built from its options, so every test sees only the entries
        // added below and the description above holds.
        t->clear();
        fav = addNode(t, nullptr, "Favourites", false, rec("id={F};title=Favourites;autoselect=T"));
        mine = addNode(t, fav, "Mine", false, rec("id={M};title=Mine;autoselect=T;keyword=mine"));
        // Wiki in Favourites and Wikipedia in the catalogue both carry keyword w; the conflict
        // cases rely on this pair, and on mine being a category's keyword.
        wiki = addNode(t, mine, "Wiki", true, rec("id={FW};title=Wiki;autoselect=T;keyword=w", "http://w/?q=seekTerm", "{W}"));
        plain = addNode(t, mine, "Plain", true, rec("id={P};title=Plain;autoselect=T", "http://p/?q=seekTerm"));
        TCatalogueNode* engines = addNode(t, nullptr, "Search Engines", false, rec("id={S};title=Search Engines;autoselect=T"));
        google = addNode(t, engines, "Google", true, rec("id={G};title=Google;autoselect=T;keyword=g", "http://g/?q=seekTerm"));
        wikipedia = addNode(t, engines, "Wikipedia", true, rec("id={W};title=Wikipedia;autoselect=T;keyword=w", "http://wp/?q=seekTerm"));
        // Reset after the fixture's own additions, so that a true Modified later can come only
        // from the command under test.
        w.Modified = false;
    }
    TCatalogueNode* byTitle(const QString& title) const { return findCaption(w.trvMain, title); }
    // "Set Keyword…" from the tree's menu on `node`, answering its input box
    // with `typed` (nothing: Cancel); the box's initial text goes to *initial.
    void setKeyword(TCatalogueNode* node, std::optional<QString> typed, QString* initial = nullptr)
    {
        w.trvMain->SetSelected(node);
        // Emitting aboutToShow runs the menu's show and enable rules for the selected node without
        // opening a real popup.
        emit w.PopupMenu1->aboutToShow();
        QVERIFY(w.mnuSetKeyword->isVisible() && w.mnuSetKeyword->isEnabled());
        // The answer must be queued before trigger(), since the input box is modal; the lambda
        // copies typed and the initial pointer, and runs only when the box opens.
        AnswerNextInputBox([=](const TTextPrompt& box) {
            if (initial) *initial = box.initial;
            return typed;
        });
        w.mnuSetKeyword->trigger();
    }
};

// Queues a handler for the next modal widget: when it is a D the action runs on it, otherwise a
// warning is logged and the widget closed, so the test does not hang on a dialog nobody answers.
template <class D>
void onNext(std::function<void(D*)> action)
{
    OnNextModal([action](QWidget* w) {
        auto* d = qobject_cast<D*>(w);
        if (!d) {
            qWarning("unexpected modal widget %s", w->metaObject()->className());
            w->close();
            return;
        }
        action(d);
    });
}
} // namespace

class TestKeywordEditing : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before it constructs the application, which is when Qt requires
    // AA_ShareOpenGLContexts to be set.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void menuItemOnFavouritesEntriesOnly_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        // The item shows anywhere under Favourites but is disabled on the section node itself; in
        // the catalogue section it is hidden.
        QTest::newRow("Favourites section") << "Favourites" << true << false;
        QTest::newRow("Favourites category") << "Mine" << true << true;
        QTest::newRow("linked favourite") << "Wiki" << true << true;
        QTest::newRow("favourite made here") << "Plain" << true << true;
        QTest::newRow("catalogue section") << "Search Engines" << false << false;
        QTest::newRow("catalogue engine") << "Google" << false << false;
    }
    void menuItemOnFavouritesEntriesOnly()
    {
        QFETCH(QString, node);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        Window win;
        win.w.trvMain->SetSelected(win.byTitle(node));
        emit win.w.PopupMenu1->aboutToShow();
        QCOMPARE(win.w.mnuSetKeyword->text(), QStringLiteral("Set Keyword…"));
        QCOMPARE(win.w.mnuSetKeyword->isVisible(), shown);
        // Enabled is compared only where the item shows; the hidden rows make no claim about it.
        if (shown) QCOMPARE(win.w.mnuSetKeyword->isEnabled(), enabled);
    }

    void setKeywordStoresItAndTheTooltipShowsIt()
    {
        Window win;
        QString initial;
        TPromptLog log;
        // The surrounding blanks are trimmed before storing, so pl.1 is kept; initial is empty
        // because Plain had no keyword, and an empty prompt log means no refusal box came.
        win.setKeyword(win.plain, QStringLiteral("  pl.1  "), &initial);
        QCOMPARE(initial, QString());
        QVERIFY(log.prompts.isEmpty());
        QCOMPARE(win.plain->record()->Attributes, "id={P};title=Plain;autoselect=T;keyword=pl.1");
        QCOMPARE(win.plain->toolTip(0), "Keyword: pl.1");
        QVERIFY(win.w.Modified);
        // Looking up PL.1 finds the entry stored as pl.1, so the lookup ignores case.
        QCOMPARE(FindKeywordNode(win.w.trvMain, "PL.1"), win.plain);

        // The box shows the keyword there is; an empty answer removes it.
        win.setKeyword(win.plain, QString(), &initial);
        QCOMPARE(initial, QStringLiteral("pl.1"));
        QCOMPARE(win.plain->record()->Attributes, "id={P};title=Plain;autoselect=T");
        QCOMPARE(win.plain->toolTip(0), QString());
    }

    void cancelChangesNothing()
    {
        Window win;
        // std::nullopt answers the box as Cancel: the keyword w stays and Modified remains false.
        win.setKeyword(win.wiki, std::nullopt);
        QCOMPARE(win.wiki->keyword(), QStringLiteral("w"));
        QVERIFY(!win.w.Modified);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank inside") << "Plain" << "a b" << InvalidKeywordMessage("a b");
        QTest::newRow("too long") << "Plain" << QString(33, u'x') << InvalidKeywordMessage(QString(33, u'x'));
        // W against Wiki's w: keywords clash regardless of case. The next row shows that a
        // category's keyword counts too.
        QTest::newRow("used by a favourite") << "Plain" << "W" << KeywordInUseMessage("W", "Wiki");
        QTest::newRow("used by a favourite category") << "Wiki" << "mine" << KeywordInUseMessage("mine", "Mine");
    }
    void refusals()
    {
        QFETCH(QString, node);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        Window win;
        TCatalogueNode* n = win.byTitle(node);
        // The whole record is copied so that after the refusal every field, not just the keyword,
        // can be checked unchanged; the message box is answered Ok and its text captured before
        // the command runs.
        const TMyRec before = *n->record();
        QString shown;
        AnswerNextMessageBox(QMessageBox::Ok, &shown);
        win.setKeyword(n, typed);
        QCOMPARE(shown, message);
        QCOMPARE(*n->record(), before);
        QVERIFY(!win.w.Modified);
    }

    void messagesSayWhatIsWrong()
    {
        QVERIFY(KeywordInUseMessage("w", "Wiki").contains("\"Wiki\""));
        QVERIFY(KeywordInUseMessage("w", "Wiki").contains("\"w\""));
    }

    void favouriteMayTakeAKeywordFromTheCatalogue()
    {
        Window win;
        TPromptLog log;
        win.setKeyword(win.plain, QStringLiteral("G"));
        QVERIFY(log.prompts.isEmpty());
        QCOMPARE(win.plain->keyword(), QStringLiteral("G"));
        // Both Plain and Google now hold g, and the lookup returns the favourite.
        QCOMPARE(FindKeywordNode(win.w.trvMain, "g"), win.plain);
        // Giving an entry the keyword it has already is no conflict.
        win.setKeyword(win.wiki, QStringLiteral("W"));
        QVERIFY(log.prompts.isEmpty());
        // The stored case follows what was typed: w becomes W.
        QCOMPARE(win.wiki->keyword(), QStringLiteral("W"));
    }

    void newEngineDialogTakesAKeyword()
    {
        Window win;
        win.w.trvMain->SetSelected(win.mine);
        QString refusal;
        // Queued before the dialog opens, this answers the refusal box that the first OK click
        // raises from inside the dialog's own event loop.
        AnswerNextMessageBox(QMessageBox::Ok, &refusal);
        bool stayedOpen = false;
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            QCOMPARE(d->txtKeyword->accessibleName(), QStringLiteral("Keyword"));
            d->txtTitle->setText("Arxiv");
            d->txtAddress->setPlainText("http://arxiv/?q=seekTerm");
            // A keyword a favourite has is refused and the dialog stays.
            d->txtKeyword->setText("w");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            // Sampled between the two clicks; the second OK, with the keyword trimmed to arxiv,
            // closes the dialog.
            stayedOpen = d->isVisible();
            d->txtKeyword->setText(" arxiv ");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        win.w.mnuNewEngine->trigger();
        QVERIFY(stayedOpen);
        QCOMPARE(refusal, KeywordInUseMessage("w", "Wiki"));
        TCatalogueNode* made = win.byTitle("Arxiv");
        QVERIFY(made);
        QCOMPARE(made->keyword(), QStringLiteral("arxiv"));
        QCOMPARE(FindKeywordNode(win.w.trvMain, "ARXIV"), made);
    }

    void editDialogShowsAndChangesTheKeyword()
    {
        Window win;
        win.w.trvMain->SetSelected(win.plain);
        QString shownKeyword;
        QString refusal;
        AnswerNextMessageBox(QMessageBox::Ok, &refusal);
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            shownKeyword = d->txtKeyword->text();
            d->txtKeyword->setText("bad keyword");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            d->txtKeyword->setText("pl");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        // Properties on an engine entry opens the entry dialog; the first OK is refused for the
        // blank inside bad keyword, and the second stores pl.
        win.w.mnuProperties->trigger();
        QCOMPARE(shownKeyword, QString());
        QCOMPARE(refusal, InvalidKeywordMessage("bad keyword"));
        QCOMPARE(win.plain->keyword(), QStringLiteral("pl"));

        // Edited again without touching the keyword: it stays, and its own
        // keyword is no conflict.
        TPromptLog log;
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            shownKeyword = d->txtKeyword->text();
            d->txtTitle->setText("Plainer");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        win.w.mnuProperties->trigger();
        QVERIFY(log.prompts.isEmpty());
        QCOMPARE(shownKeyword, QStringLiteral("pl"));
        QCOMPARE(win.plain->keyword(), QStringLiteral("pl"));
        QCOMPARE(ReadAttribute(win.plain->record()->Attributes, "title", ""), QStringLiteral("Plainer"));
    }

    void renamingACategoryKeepsItsKeyword()
    {
        Window win;
        win.w.trvMain->SetSelected(win.mine);
        // On a category, Properties asks for a new name in an input box instead of the entry
        // dialog; the keyword pair in its record survives the rename.
        AnswerNextInputBox([](const TTextPrompt&) { return QStringLiteral("Ours"); });
        win.w.mnuProperties->trigger();
        QCOMPARE(win.mine->caption(), QStringLiteral("Ours"));
        QCOMPARE(win.mine->keyword(), QStringLiteral("mine"));
    }

    void addToFavouritesCopiesTheKeyword()
    {
        Window win;
        // Copying Google gives the copy its keyword g, and from then on a lookup of g returns the
        // copy rather than Google.
        TCatalogueNode* copy = CopyToFavourites(win.google, win.mine, "My Google");
        QCOMPARE(copy->keyword(), QStringLiteral("g"));
        QCOMPARE(FindKeywordNode(win.w.trvMain, "g"), copy);
        // A keyword a favourite already has stays with that favourite.
        TCatalogueNode* second = CopyToFavourites(win.wikipedia, win.mine, "Wikipedia again");
        // Wikipedia's keyword w is held by Wiki, so this copy is made without a keyword instead of
        // being refused.
        QCOMPARE(second->keyword(), QString());
        QCOMPARE(FindKeywordNode(win.w.trvMain, "w"), win.wiki);
    }

    // The suggestion address travels in the record like the keyword: the
    // entry dialog keeps it when it is not touched, and a copy takes it.
    void editAndCopyKeepTheSuggestionAddress()
    {
        Window win;
        // Contains ; and =, the characters that separate the key=value pairs of Attributes, plus
        // the escape %20, so the checks show the address survives the record's encoding unaltered.
        const QString suggest = QStringLiteral("https://g/ac?q=seekTerm&x=1;y=%20");
        TMyRec r = *win.google->record();
        r.Attributes = WithSuggest(r.Attributes, suggest);
        win.google->setRecord(r);

        // The copy is made after the suggestion is set, so it must carry the suggestion over from
        // Google's record.
        TCatalogueNode* copy = CopyToFavourites(win.google, win.mine, "My Google");
        QCOMPARE(NodeSuggest(copy), suggest);

        win.w.trvMain->SetSelected(copy);
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            d->txtTitle->setText("Our Google");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        win.w.mnuProperties->trigger();
        QCOMPARE(ReadAttribute(copy->record()->Attributes, "title", ""), QStringLiteral("Our Google"));
        QCOMPARE(NodeSuggest(copy), suggest);
        QCOMPARE(copy->keyword(), QStringLiteral("g"));
    }
};

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestKeywordEditing)
#include "tst_keywordEditing.moc"
