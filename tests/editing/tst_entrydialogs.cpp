/*
 * Drives the engine dialog, the category input box and the delete confirmation through the main
 * window's menu actions, then checks the tree nodes and records they leave behind. Each test
 * builds a Window with a seeded tree and queues an answer for the next modal dialog or message box
 * before it triggers a menu action, because the dialog runs inside that trigger. A DialogSeen
 * snapshot keeps what the dialog showed on opening, since the dialog is gone once the action
 * returns. Data-driven slots take their rows from a matching _data table that varies typed input
 * and expected stored values.
 */
#include "catalogue/ResultSelectors.h"
#include "catalogue/SuggestAddress.h"
#include "editing/CheckTree.h"
#include "editing/untNewSite.h"

#include "support/EditingFixture.h"
#include "support/LayoutChecks.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QInputDialog>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTest>

namespace {
// Matches Attributes that start with "id=", a braced uppercase hex id in 8-4-4-4-12 groups and a
// semicolon; capture 1 is the braced id, so a test can rebuild the whole expected string around a
// generated id and compare it exactly.
const QRegularExpression GuidAttr(R"(^id=(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\});)");

// Runs `action` on the next modal dialog of type D; anything else is closed and fails the test.
template <class D>
void onNext(std::function<void(D*)> action, std::source_location where = std::source_location::current())
{
    // The handler has to be queued before the menu action is triggered, since the modal dialog
    // opens and closes inside trigger(); `where` carries the caller's position so a failure is
    // reported at the test, not here.
    OnNextDialog<D>(std::move(action), where);
}

// Answers the "Category" input box: the text typed and OK, or Cancel.
void answerInputBox(const QString& text, bool cancel, QString* title = nullptr, QString* label = nullptr,
                    QString* initial = nullptr)
{
    // Pointers are captured by value and written during the trigger, so the caller's variables
    // must outlive it. Returning std::nullopt stands for Cancel; any string, even an empty one,
    // stands for OK with that text.
    AnswerNextInputBox([=](const TTextPrompt& box) -> std::optional<QString> {
        if (title) *title = box.title;
        if (label) *label = box.label;
        if (initial) *initial = box.initial;
        if (cancel) return std::nullopt;
        return text;
    });
}

// Members are built in declaration order, so scope and dir exist before w, whose initializer reads
// dir.filePath.
struct Window {
    TempSettingsScope scope;
    QTemporaryDir dir;
    TfrmMain w{mainOptions(dir.filePath("sondera"))};
    TCatalogueNode* fav = nullptr;
    TCatalogueNode* cat = nullptr;
    TCatalogueNode* engine = nullptr;

    Window()
    {
        // Seeds category "Old" ({K}) under the first top-level node, engine {E1} under it and
        // engine {E2} under that engine; E1's caption "Shown caption" differs from its title
        // attribute "Old Title", so tests can tell which one the dialog shows.
        fav = FirstTopLevelNode(w.trvMain);
        cat = addNode(w.trvMain, fav, "Old", false, rec("id={K};title=Old;autoselect=T"));
        engine = addNode(w.trvMain, cat, "Shown caption", true, rec("id={E1};title=Old Title;autoselect=F", "http://e/?a=1\r\nb=seekTerm"));
        addNode(w.trvMain, engine, "Below engine", true, rec("id={E2};title=Below engine;autoselect=T", "http://f/"));
        // Reset after seeding so each test's Modified check reflects only the action under test.
        w.Modified = false;
    }
};

// Taken inside the handler before any input, so it records the dialog's opening state.
struct DialogSeen {
    QString caption, page;
    QString title, address, post, other;
    // lblPostEnabled is true only when both the post label and the other-fields label are enabled.
    bool postTicked = false, postEnabled = false, otherEnabled = false, lblPostEnabled = false, autoTicked = false;
};

// Clicks a check box on its box, as a user does.
void tick(QCheckBox* box)
{
    // The click lands 6 pixels from the left at mid-height, on the box's indicator, so the toggle
    // goes through the same mouse handling a user's click does.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

DialogSeen look(TfrmNewSite* d)
{
    DialogSeen s;
    s.caption = d->windowTitle();
    s.page = d->PageControl1->tabText(d->PageControl1->currentIndex());
    s.title = d->txtTitle->text();
    // Read as plain text, so stored "\r\n" line breaks come back as "\n" (see editEngine).
    s.address = d->txtAddress->toPlainText();
    s.post = d->txtPost->text();
    s.other = d->txtOther->toPlainText();
    s.postTicked = d->chkPost->isChecked();
    s.postEnabled = d->txtPost->isEnabled();
    s.otherEnabled = d->txtOther->isEnabled();
    s.lblPostEnabled = d->lblPost->isEnabled() && d->lblOther->isEnabled();
    s.autoTicked = d->chkAutoSelect->isChecked();
    return s;
}
} // namespace

class TestEntryDialogs : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls initMain before it creates the application, and this attribute must be set
    // before the application object exists.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    // Checks the dialog on its own, with no main window: two tabs, OK as default button, the label
    // texts, a read-only help page that mentions seekTerm, and a fixed size.
    void dialogLayout()
    {
        TfrmNewSite d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.PageControl1->count(), 2);
        QCOMPARE(d.PageControl1->tabText(0), QString("Site Details"));
        QCOMPARE(d.PageControl1->tabText(1), QString("Help"));
        QVERIFY(d.btnOK->isDefault());
        QCOMPARE(d.chkPost->text(), QString("Post Request to Search Engine"));
        QCOMPARE(d.lblPost->text(), QString("Search Field"));
        QCOMPARE(d.lblOther->text(), QString("Other Fields"));
        QCOMPARE(d.chkAutoSelect->text(), QString("Auto Select"));
        QVERIFY(d.rtfHelp->isReadOnly());
        const QString help = d.rtfHelp->toPlainText();
        QVERIFY(help.contains("Simple Search Engine, where the search text appears in the address."));
        QVERIFY(help.contains("Posted Search Engine, search text does not appear in the address."));
        QVERIFY(help.contains("seekTerm"));
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(d.minimumSize(), d.maximumSize());

        // The post fields follow the box; their texts stay while disabled.
        QVERIFY(!d.txtPost->isEnabled() && !d.txtOther->isEnabled() && !d.lblPost->isEnabled());
        tick(d.chkPost);
        QVERIFY(d.txtPost->isEnabled() && d.txtOther->isEnabled() && d.lblOther->isEnabled());
        d.txtPost->setText("q");
        // A second tick disables the post fields again, but the typed "q" stays in the widget.
        tick(d.chkPost);
        QVERIFY(!d.txtPost->isEnabled() && !d.lblOther->isEnabled());
        QCOMPARE(d.txtPost->text(), QString("q"));
    }

    void newEngine_data()
    {
        QTest::addColumn<bool>("tickPost");
        QTest::addColumn<bool>("untickPostAgain");
        QTest::addColumn<bool>("untickAutoSelect");
        QTest::addColumn<QString>("postField");
        QTest::addColumn<QString>("otherFields");
        QTest::addColumn<QString>("flag");
        // The posted row keeps the blanks of " q " and the "\r\n" typed by Return; the unticked
        // row expects both post values saved empty even though text was typed; the third row
        // unticks Auto Select, so autoselect=F.
        QTest::newRow("posted") << true << false << false << " q " << "a=1&b=2\r\nc=3" << "T";
        QTest::newRow("post typed then unticked") << true << true << false << "" << "" << "T";
        QTest::newRow("plain, auto select off") << false << false << true << "" << "" << "F";
    }

    void newEngine()
    {
        QFETCH(bool, tickPost);
        QFETCH(bool, untickPostAgain);
        QFETCH(bool, untickAutoSelect);
        QFETCH(QString, postField);
        QFETCH(QString, otherFields);
        QFETCH(QString, flag);
        // Favourites is selected, so the new engine is expected as its last child.
        Window win;
        win.w.trvMain->SetSelected(win.fav);
        const int before = win.fav->childCount();
        DialogSeen seen;
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            seen = look(d);
            // Leading and trailing blanks are typed on purpose; the caption and title attribute
            // are expected to keep them.
            QTest::keyClicks(d->txtTitle, " My Engine ");
            QTest::keyClicks(d->txtAddress, "http://e/?q=seekTerm");
            // Return in the address box inserts a line break instead of pressing the default
            // button, so the saved address holds "\r\n" at that point.
            QTest::keyClick(d->txtAddress, Qt::Key_Return);
            QTest::keyClicks(d->txtAddress, "&x=1 ");
            if (tickPost) {
                tick(d->chkPost);
                QTest::keyClicks(d->txtPost, " q ");
                QTest::keyClicks(d->txtOther, "a=1&b=2");
                QTest::keyClick(d->txtOther, Qt::Key_Return);
                QTest::keyClicks(d->txtOther, "c=3");
            }
            if (untickPostAgain) tick(d->chkPost);
            if (untickAutoSelect) tick(d->chkAutoSelect);
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        // The queued handler fills the dialog and presses OK inside this call.
        win.w.mnuNewEngine->trigger();

        QCOMPARE(seen.caption, QString("New Search Engine"));
        QCOMPARE(seen.page, QString("Site Details"));
        // A new engine opens with every field empty, the post fields unticked and disabled, and
        // Auto Select ticked.
        QVERIFY(seen.title.isEmpty() && seen.address.isEmpty() && seen.post.isEmpty() && seen.other.isEmpty());
        QVERIFY(!seen.postTicked && !seen.postEnabled && !seen.otherEnabled && !seen.lblPostEnabled);
        QVERIFY(seen.autoTicked);

        QCOMPARE(win.fav->childCount(), before + 1);
        // The new node is appended, so it sits at the old child count.
        TCatalogueNode* added = win.fav->child(before);
        QCOMPARE(added->caption(), QString(" My Engine "));
        QCOMPARE(added->ImageIndex, int(ImageSite));
        QCOMPARE(added->SelectedIndex, int(ImageSite));
        QCOMPARE(added->StateIndex, int(StateNew));
        const TMyRec* r = added->record();
        const auto m = GuidAttr.match(r->Attributes);
        QVERIFY2(m.hasMatch(), qPrintable(r->Attributes));
        // Expected order is id, title, autoselect; flag is "T" unless the row unticked Auto
        // Select.
        QCOMPARE(r->Attributes, "id=" + m.captured(1) + ";title= My Engine ;autoselect=" + flag);
        // Trailing blank after "&x=1" is kept, and the Return became "\r\n".
        QCOMPARE(r->Address, QString("http://e/?q=seekTerm\r\n&x=1 "));
        QCOMPARE(r->PostField, postField);
        QCOMPARE(r->OtherFields, otherFields);
        // Only copies made by Add to Favourites carry a Link; a new engine has none.
        QVERIFY(r->Link.isEmpty());
        QVERIFY(win.w.Modified);
        // The selection stays on the parent rather than moving to the new node.
        QCOMPARE(win.w.trvMain->Selected(), win.fav);
    }

    // With an engine selected, the new engine becomes that engine's child, placed after "Below
    // engine", hence two children and index 1.
    void newEngineOnEngineAddsChild()
    {
        Window win;
        win.w.trvMain->SetSelected(win.engine);
        onNext<TfrmNewSite>([](TfrmNewSite* d) {
            d->txtTitle->setText("Child");
            d->btnOK->click();
        });
        win.w.mnuNewEngine->trigger();
        QCOMPARE(win.engine->childCount(), 2);
        QCOMPARE(win.engine->child(1)->caption(), QString("Child"));
    }

    // The whole dialog from the keyboard: tab order, Space on the boxes,
    // Enter for the default button.
    void newEngineByKeyboardOnly()
    {
        Window win;
        win.w.trvMain->SetSelected(win.cat);
        onNext<TfrmNewSite>([](TfrmNewSite* d) {
            // Both helpers act on whatever widget holds focus, so any change in tab order sends
            // text or keys to the wrong control and the checks below fail.
            auto type = [d](const QString& text) { QTest::keyClicks(QApplication::focusWidget(), text); };
            auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
            // Activation puts keyboard focus inside the dialog, so focusWidget starts at the title
            // box.
            d->activateWindow();
            type("Keyed");
            key(Qt::Key_Tab);
            // The next Tab is expected to leave the address box and not insert a tab character
            // into it.
            type("http://k/");
            key(Qt::Key_Tab);
            key(Qt::Key_Space);   // chkPost
            key(Qt::Key_Tab);
            type("query");
            key(Qt::Key_Tab);
            type("x=1");
            key(Qt::Key_Tab);
            key(Qt::Key_Space);   // chkAutoSelect off
            // Return on the Auto Select box fires the default OK button.
            key(Qt::Key_Return);
        });
        win.w.mnuNewEngine->trigger();
        // cat starts with one child, the engine, so the new entry sits at index 1.
        QCOMPARE(win.cat->childCount(), 2);
        const TMyRec* r = win.cat->child(1)->record();
        QCOMPARE(win.cat->child(1)->caption(), QString("Keyed"));
        QCOMPARE(r->Address, QString("http://k/"));
        QCOMPARE(r->PostField, QString("query"));
        QCOMPARE(r->OtherFields, QString("x=1"));
        // endsWith, because the id in front is generated.
        QVERIFY(r->Attributes.endsWith(";title=Keyed;autoselect=F"));
    }

    void newEngineCancelled_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }

    void newEngineCancelled()
    {
        QFETCH(bool, byEscape);
        Window win;
        win.w.trvMain->SetSelected(win.fav);
        // A text form of the whole tree, compared after the cancel to prove nothing was added.
        const QString before = shape(win.w.trvMain);
        onNext<TfrmNewSite>([byEscape](TfrmNewSite* d) {
            d->txtTitle->setText("Never");
            // Escape rejects the dialog just as Cancel does.
            if (byEscape) QTest::keyClick(d->txtTitle, Qt::Key_Escape);
            else QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        });
        win.w.mnuNewEngine->trigger();
        QCOMPARE(shape(win.w.trvMain), before);
        QVERIFY(!win.w.Modified);
    }

    void editEngine_data()
    {
        QTest::addColumn<QString>("postField");
        QTest::addColumn<bool>("opensTicked");
        QTest::addColumn<QString>("savedPost");
        QTest::addColumn<QString>("savedOther");
        // The posted row reopens ticked and saves its fields back; a blank-only post field "  "
        // reopens unticked and saves both post values empty, discarding OtherFields too.
        QTest::newRow("posted engine") << "q" << true << "q" << "o=1\r\np=2";
        QTest::newRow("blank post field opens unticked, saves empty") << "  " << false << "" << "";
    }

    void editEngine()
    {
        QFETCH(QString, postField);
        QFETCH(bool, opensTicked);
        QFETCH(QString, savedPost);
        QFETCH(QString, savedOther);
        Window win;
        // A copy of the record is edited and stored back with setRecord, so the dialog opens on
        // these values.
        TMyRec r = *win.engine->record();
        r.PostField = postField;
        r.OtherFields = "o=1\r\np=2";
        win.engine->setRecord(r);
        win.w.trvMain->SetSelected(win.engine);
        DialogSeen seen;
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            seen = look(d);
            // selectAll first, so the typed text replaces "Old Title" instead of extending it.
            d->txtTitle->selectAll();
            QTest::keyClicks(d->txtTitle, "New Title ");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        // Properties on an engine opens the same dialog in edit mode.
        win.w.mnuProperties->trigger();

        QCOMPARE(seen.caption, QString("Edit Search Engine"));
        QCOMPARE(seen.title, QString("Old Title"));   // the title attribute, not the caption
        // The "\r\n" in the stored address shows as "\n" in the plain-text box.
        QCOMPARE(seen.address, QString("http://e/?a=1\nb=seekTerm"));
        QCOMPARE(seen.post, postField);
        QCOMPARE(seen.other, QString("o=1\np=2"));
        QCOMPARE(seen.postTicked, opensTicked);
        QCOMPARE(seen.postEnabled, opensTicked);
        QCOMPARE(seen.otherEnabled, opensTicked);
        // The fixture's autoselect=F opens unticked.
        QVERIFY(!seen.autoTicked);

        QCOMPARE(win.engine->caption(), QString("New Title "));
        const TMyRec* n = win.engine->record();
        // The id {E1} is kept; the title and caption take the edited text, trailing blank
        // included.
        QCOMPARE(n->Attributes, QString("id={E1};title=New Title ;autoselect=F"));
        // The "\n" in the box is saved back as "\r\n".
        QCOMPARE(n->Address, QString("http://e/?a=1\r\nb=seekTerm"));
        QCOMPARE(n->PostField, savedPost);
        QCOMPARE(n->OtherFields, savedOther);
        QCOMPARE(win.engine->ImageIndex, int(ImageSite));
        QVERIFY(win.w.Modified);
    }

    void editEngineCancelled()
    {
        Window win;
        win.w.trvMain->SetSelected(win.engine);
        // A full copy of the record, compared field by field after the cancel.
        const TMyRec before = *win.engine->record();
        onNext<TfrmNewSite>([](TfrmNewSite* d) {
            d->txtTitle->setText("Changed");
            d->btnCancel->click();
        });
        win.w.mnuProperties->trigger();
        QCOMPARE(*win.engine->record(), before);
        QCOMPARE(win.engine->caption(), QString("Shown caption"));
        QVERIFY(!win.w.Modified);
    }

    // The suggestion address: a labelled field with a key of its own, after
    // the keyword in the tab order.
    void suggestFieldByKeyboard()
    {
        TfrmNewSite d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.activateWindow();
        QTRY_VERIFY(d.isActiveWindow());
        // remove('&') drops the mnemonic marker before comparing the visible text.
        QCOMPARE(d.lblSuggest->text().remove('&'), QString("Suggestion Address"));
        QCOMPARE(d.lblSuggest->buddy(), d.txtSuggest);
        QCOMPARE(d.txtSuggest->accessibleName(), QString("Suggestion Address"));
        QVERIFY(d.txtSuggest->isEnabled());
        // The new row fits the fixed-size dialog, below the keyword.
        QCOMPARE(LayoutFaults(&d), QStringList());
        QVERIFY(Above(d.txtKeyword, d.txtSuggest));
        // No other control of the dialog answers the same Alt key.
        const QKeySequence key = QKeySequence::mnemonic(d.lblSuggest->text());
        QVERIFY(!key.isEmpty());
        QStringList sameKey;
        // Collects any other label or button whose text yields the same mnemonic.
        for (QWidget* c : d.findChildren<QWidget*>()) {
            QString text;
            if (auto* l = qobject_cast<QLabel*>(c)) text = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(c)) text = b->text();
            if (c != d.lblSuggest && !text.isEmpty() && QKeySequence::mnemonic(text) == key) sameKey << c->objectName();
        }
        // Tab titles can carry mnemonics too, so they are checked as well.
        for (int i = 0; i < d.PageControl1->count(); ++i)
            if (QKeySequence::mnemonic(d.PageControl1->tabText(i)) == key) sameKey << d.PageControl1->tabText(i);
        QCOMPARE(sameKey, QStringList());

        d.txtTitle->setFocus();
        // Pressing the label's mnemonic moves focus to its buddy field.
        QTest::keySequence(d.txtTitle, key);
        QCOMPARE(QApplication::focusWidget(), d.txtSuggest);
        d.txtKeyword->setFocus();
        // Expected tab order runs keyword, suggestion address, then OK.
        QTest::keyClick(d.txtKeyword, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d.txtSuggest);
        QTest::keyClick(d.txtSuggest, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d.btnOK);
    }

    void newEngineSuggestAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");     // empty: no suggest pair
        QTest::addColumn<QString>("refusalSays"); // empty: taken at once
        // Accepted addresses are stored trimmed; empty or blank-only input stores no suggest pair;
        // refused rows name a phrase the warning must contain: missing seekTerm, seekTerm more
        // than once, or a scheme other than http or https.
        QTest::newRow("https") << "https://s.example/ac?q=seekTerm" << "https://s.example/ac?q=seekTerm" << "";
        QTest::newRow("blanks around are dropped") << "  http://s.example/ac?q=seekTerm&x=1;y  "
                                                   << "http://s.example/ac?q=seekTerm&x=1;y" << "";
        QTest::newRow("nothing typed") << "" << "" << "";
        QTest::newRow("blanks only") << "   " << "" << "";
        QTest::newRow("no seekTerm") << "https://s.example/ac?q=" << "" << "seekTerm";
        QTest::newRow("seekTerm twice") << "https://s.example/ac?q=seekTerm&again=seekTerm" << "" << "only once";
        QTest::newRow("not a web address") << "file:///tmp/seekTerm" << "" << "http or https";
    }
    void newEngineSuggestAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, refusalSays);
        Window win;
        win.w.trvMain->SetSelected(win.fav);
        const int before = win.fav->childCount();
        TPromptLog log;
        // Queued only for refused rows, because the warning appears during the first OK click.
        if (!refusalSays.isEmpty()) AnswerNextMessageBox(QMessageBox::Ok);
        bool stayedOpen = false;
        QString focusAfterRefusal;
        QString textAfterRefusal;
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            d->txtTitle->setText("Suggesting");
            d->txtAddress->setPlainText("http://s.example/?q=seekTerm");
            d->txtSuggest->setText(typed);
            // On refusal the queued message box is answered inside this click and the dialog stays
            // open.
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            if (refusalSays.isEmpty()) return;
            // Refused: the dialog stays with the field in focus; emptied,
            // the engine is made without suggestions.
            stayedOpen = d->isVisible();
            // Object name of the dialog's focus widget, expected "txtSuggest" after a refusal.
            focusAfterRefusal = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            textAfterRefusal = d->txtSuggest->text();
            // Cleared, the field passes on the second OK and the engine is made with no
            // suggestion.
            d->txtSuggest->clear();
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        win.w.mnuNewEngine->trigger();
        if (!refusalSays.isEmpty()) {
            QVERIFY(stayedOpen);
            // Exactly one prompt, the refusal box, with a warning icon.
            QCOMPARE(log.names(), QStringList{"SuggestRefusedBox"});
            QCOMPARE(log.prompts[0].icon, QMessageBox::Warning);
            QVERIFY2(log.texts()[0].contains(refusalSays), qPrintable(log.texts()[0]));
            QCOMPARE(focusAfterRefusal, QString("txtSuggest"));
            // The refused text is left in the field exactly as typed, not trimmed or cleared.
            QCOMPARE(textAfterRefusal, typed);
        } else {
            QVERIFY(log.prompts.isEmpty());
        }
        // Every row ends with one engine added, refused rows via the second OK.
        QCOMPARE(win.fav->childCount(), before + 1);
        const TMyRec* r = win.fav->child(before)->record();
        QCOMPARE(SuggestOf(r->Attributes), stored);
        if (stored.isEmpty()) {
            // Without one, the record is exactly what it always was.
            QVERIFY(!r->Attributes.contains("suggest"));
            QVERIFY(r->Attributes.endsWith(";title=Suggesting;autoselect=T"));
        }
        // Reading through the node gives the same value as reading the attributes.
        QCOMPARE(NodeSuggest(win.fav->child(before)), stored);
    }

    void editEngineSuggestAddress()
    {
        Window win;
        const QString old = "https://old.example/ac?q=seekTerm";
        TMyRec r = *win.engine->record();
        // WithSuggest adds the suggest pair to the fixture's attributes before the dialog opens.
        r.Attributes = WithSuggest(r.Attributes, old);
        win.engine->setRecord(r);
        win.w.trvMain->SetSelected(win.engine);

        // Shown, and changed to another address.
        QString shown;
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            shown = d->txtSuggest->text();
            d->txtSuggest->setText("https://new.example/ac?q=seekTerm");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        win.w.mnuProperties->trigger();
        QCOMPARE(shown, old);
        QCOMPARE(NodeSuggest(win.engine), QString("https://new.example/ac?q=seekTerm"));
        // Changing the suggestion leaves the id untouched.
        QCOMPARE(ReadAttribute(win.engine->record()->Attributes, "id", ""), QString("{E1}"));

        // Emptied: the pair goes, and the record reads as one never given one.
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            d->txtSuggest->clear();
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        win.w.mnuProperties->trigger();
        // Emptied, the attributes go back to exactly the fixture's string.
        QCOMPARE(win.engine->record()->Attributes, QString("id={E1};title=Old Title;autoselect=F"));
    }

    // An address the catalogue already held is not questioned when the user
    // edits something else, even one a typed address could not be; a change
    // to it is.
    void editKeepsAnUntouchedAddress()
    {
        Window win;
        // seekTerm appears twice, which typed input is refused for ("seekTerm twice" row), yet
        // this stored value is kept while left untouched.
        const QString held = "https://s.example/ac?q=seekTerm&also=seekTerm";
        TMyRec r = *win.engine->record();
        r.Attributes = WithSuggest(r.Attributes, held);
        win.engine->setRecord(r);
        win.w.trvMain->SetSelected(win.engine);
        TPromptLog log;
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            d->txtTitle->setText("Renamed");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        win.w.mnuProperties->trigger();
        // No prompt, since only the title changed.
        QVERIFY(log.prompts.isEmpty());
        QCOMPARE(SuggestOf(win.engine->record()->Attributes), held);

        AnswerNextMessageBox(QMessageBox::Ok);
        bool stayedOpen = false;
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            // Any change to the field sends it through the checks, so the longer address is
            // refused.
            d->txtSuggest->setText(held + "&more=seekTerm");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
            stayedOpen = d->isVisible();
            // Cancel after the refusal; the held address must survive unchanged.
            d->btnCancel->click();
        });
        win.w.mnuProperties->trigger();
        QVERIFY(stayedOpen);
        QCOMPARE(SuggestOf(win.engine->record()->Attributes), held);
    }

    // The dialog does not show the result selectors; an edit keeps them.
    void editKeepsResultSelectors()
    {
        Window win;
        TMyRec r = *win.engine->record();
        // Two selector strings stored in the attributes; the dialog has no field for them.
        r.Attributes = WithResultSelectors(r.Attributes, {"li.b_algo h2 a", ".b_caption p"});
        win.engine->setRecord(r);
        win.w.trvMain->SetSelected(win.engine);
        onNext<TfrmNewSite>([&](TfrmNewSite* d) {
            d->txtTitle->setText("Renamed");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        win.w.mnuProperties->trigger();
        QCOMPARE(ReadAttribute(win.engine->record()->Attributes, "title", ""), QString("Renamed"));
        // The edit rewrote the title but kept both selectors.
        QCOMPARE(NodeResultSelectors(win.engine).results, QString("li.b_algo h2 a"));
        QCOMPARE(NodeResultSelectors(win.engine).snippet, QString(".b_caption p"));
    }

    void newCategory_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("added");
        // Names keep their blanks; empty or blank-only input adds nothing; Cancel adds nothing.
        QTest::newRow("name kept with its blanks") << "  Cat  " << false << true;
        QTest::newRow("blanks only refused") << "   " << false << false;
        QTest::newRow("empty refused") << "" << false << false;
        QTest::newRow("cancelled") << "Nope" << true << false;
    }

    void newCategory()
    {
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(bool, added);
        Window win;
        win.w.trvMain->SetSelected(win.cat);
        // "unset" is a sentinel, so the check below proves the box overwrote it with an empty
        // initial text.
        QString title, label, initial = "unset";
        answerInputBox(typed, cancel, &title, &label, &initial);
        win.w.mnuNewCategory->trigger();
        QCOMPARE(title, QString("Sondera"));
        QCOMPARE(label, QString("Category"));
        QCOMPARE(initial, QString());
        // cat starts with one child, the engine.
        QCOMPARE(win.cat->childCount(), added ? 2 : 1);
        QCOMPARE(win.w.Modified, added);
        if (!added) return;
        TCatalogueNode* n = win.cat->child(1);
        QCOMPARE(n->caption(), typed);
        // Categories take the section images, not the site image.
        QCOMPARE(n->ImageIndex, int(ImageSection));
        QCOMPARE(n->SelectedIndex, int(SelectedImageSection));
        const auto m = GuidAttr.match(n->record()->Attributes);
        QVERIFY(m.hasMatch());
        QCOMPARE(n->record()->Attributes, "id=" + m.captured(1) + ";title=" + typed + ";autoselect=T");
        // Equal to a record built from the attributes alone, so address, post fields and link all
        // keep their defaults.
        QCOMPARE(*n->record(), rec(n->record()->Attributes));
    }

    void renameCategory_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<bool>("modified");
        // The expected attributes keep an empty segment where the old title stood and append the
        // new title last; the blanks-only row leaves the string and caption unchanged.
        QTest::newRow("renamed") << "New" << false << "New" << "id={K};;autoselect=T;title=New" << true;
        QTest::newRow("blanks kept") << " New " << false << " New " << "id={K};;autoselect=T;title= New " << true;
        QTest::newRow("blanks only refused") << "  " << false << "Old" << "id={K};title=Old;autoselect=T" << false;
        // The input box answers Cancel with its default, the current caption,
        // which is then applied as if typed.
        QTest::newRow("cancel reapplies the caption") << "" << true << "Old" << "id={K};;autoselect=T;title=Old" << true;
    }

    void renameCategory()
    {
        QFETCH(QString, typed);
        QFETCH(bool, cancel);
        QFETCH(QString, caption);
        QFETCH(QString, attributes);
        QFETCH(bool, modified);
        Window win;
        win.w.trvMain->SetSelected(win.cat);
        QString title, label, initial;
        answerInputBox(typed, cancel, &title, &label, &initial);
        win.w.mnuProperties->trigger();
        QCOMPARE(title, QString("Sondera"));
        QCOMPARE(label, QString("Category"));
        // The rename box opens holding the current caption.
        QCOMPARE(initial, QString("Old"));
        QCOMPARE(win.cat->caption(), caption);
        QCOMPARE(win.cat->record()->Attributes, attributes);
        QCOMPARE(win.cat->ImageIndex, int(ImageSection));
        // Renaming leaves the children in place.
        QCOMPARE(win.cat->childCount(), 1);
        QCOMPARE(win.w.Modified, modified);
    }

    void deleteEntry_data()
    {
        QTest::addColumn<int>("answer");
        // Yes deletes the entry with its subtree; No leaves the tree as it was.
        QTest::newRow("Yes deletes the subtree") << int(QMessageBox::Yes);
        QTest::newRow("No keeps it") << int(QMessageBox::No);
    }

    void deleteEntry()
    {
        QFETCH(int, answer);
        Window win;
        win.w.trvMain->SetSelected(win.cat);
        const int nodes = NodeCount(win.w.trvMain);
        TPromptLog log;
        AnswerNextMessageBox(QMessageBox::StandardButton(answer));
        win.w.mnuDelete->trigger();
        QCOMPARE(log.prompts.size(), 1);
        QCOMPARE(log.prompts[0].text, QString("Delete current item?"));
        QCOMPARE(log.prompts[0].title, QString("Confirm"));
        QCOMPARE(log.prompts[0].icon, QMessageBox::Question);
        // The confirmation offers exactly Yes and No.
        QCOMPARE(log.prompts[0].buttons, QMessageBox::Yes | QMessageBox::No);
        const bool yes = answer == QMessageBox::Yes;
        // Deleting cat removes cat, its engine and the engine's child: three nodes.
        QCOMPARE(NodeCount(win.w.trvMain), yes ? nodes - 3 : nodes);
        QCOMPARE(findCaption(win.w.trvMain, "Below engine") == nullptr, yes);
        QCOMPARE(win.w.Modified, yes);
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test; the moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestEntryDialogs)
#include "tst_entrydialogs.moc"
