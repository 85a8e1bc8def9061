#include "editing/CheckTree.h"
#include "editing/untAddToFav.h"
#include "editing/untNewSite.h"

#include "support/EditingFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QMessageBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace {
// Everything of the tree that the files keep, in pre-order.
QStringList snapshot(const QTreeWidget* tree)
{
    QStringList out;
    ForEachNode(tree, [&](TCatalogueNode* n) {
        const TMyRec r = n->record() ? *n->record() : TMyRec{};
        out << QStringList{QString::number(n->level()), n->caption(), r.Attributes, r.Address, r.PostField,
                           r.OtherFields, r.Link, QString::number(n->ImageIndex), QString::number(n->SelectedIndex)}
                   .join(u'|');
        return true;
    });
    return out;
}
// The main window with a category and an engine of the user's own in
// Favourites, and nothing marked changed.
struct MarkWindow {
    TempSettingsScope scope;
    QTemporaryDir dir;
    TfrmMain w{mainOptions(dir.filePath("sondera"))};
    TCatalogueNode* fav = FirstTopLevelNode(w.trvMain);
    TCatalogueNode* se = asNode(w.trvMain->topLevelItem(1));
    TCatalogueNode* mine = nullptr;
    TCatalogueNode* mineEngine = nullptr;

    MarkWindow()
    {
        mine = addNode(w.trvMain, fav, "Mine", false, rec("id={MINE};title=Mine;autoselect=T"));
        mineEngine = addNode(w.trvMain, mine, "Mine engine", true, rec("id={ME};title=Mine engine;autoselect=T", "http://127.0.0.1/?q=seekTerm"));
        w.Modified = false;
    }
};

template <class D>
void answerNext(std::function<void(D*)> answer, std::source_location where = std::source_location::current())
{
    OnNextDialog<D>(std::move(answer), where);
}
} // namespace

class TestEditRoundTrip : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    // Whatever changes the catalogue marks it for saving at close, and
    // nothing else does; the commands report nothing themselves.
    void commandsMarkTheCatalogueChanged_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("marked");
        QTest::newRow("new engine") << "new engine" << true;
        QTest::newRow("new category") << "new category" << true;
        QTest::newRow("new category cancelled") << "new category cancelled" << false;
        QTest::newRow("edit engine, only its address") << "edit engine" << true;
        QTest::newRow("edit engine cancelled") << "edit engine cancelled" << false;
        QTest::newRow("rename category") << "rename category" << true;
        QTest::newRow("delete") << "delete" << true;
        QTest::newRow("delete answered No") << "delete refused" << false;
        QTest::newRow("move up") << "move up" << true;
        QTest::newRow("move up the first") << "move up the first" << false;
        QTest::newRow("move down") << "move down" << true;
        QTest::newRow("add to favourites") << "add to favourites" << true;
        QTest::newRow("auto select") << "auto select" << true;
        QTest::newRow("tick with Space") << "Space" << false;
        QTest::newRow("tick with the mouse") << "click on box" << false;
        QTest::newRow("collapse and expand") << "collapse" << false;
    }

    void commandsMarkTheCatalogueChanged()
    {
        QFETCH(QString, command);
        QFETCH(bool, marked);
        MarkWindow win;
        TfrmMain& w = win.w;
        TCheckTree* tree = w.trvMain;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TCatalogueNode* first = win.se->child(0);
        TCatalogueNode* second = win.se->child(1);
        const QString before = QStringList(snapshot(tree)).join(u'\n');

        if (command == "new engine") {
            tree->SetSelected(win.fav);
            answerNext<TfrmNewSite>([](TfrmNewSite* d) {
                d->txtTitle->setText("Added");
                d->txtAddress->setPlainText("http://127.0.0.1/add?q=seekTerm");
                d->btnOK->click();
            });
            w.mnuNewEngine->trigger();
        } else if (command.startsWith("new category")) {
            tree->SetSelected(win.fav);
            const bool cancel = command.endsWith("cancelled");
            AnswerNextInputBox([cancel](const TTextPrompt&) {
                return cancel ? std::nullopt : std::optional<QString>("Added");
            });
            w.mnuNewCategory->trigger();
        } else if (command.startsWith("edit engine")) {
            tree->SetSelected(win.mineEngine);
            const bool cancel = command.endsWith("cancelled");
            answerNext<TfrmNewSite>([cancel](TfrmNewSite* d) {
                d->txtAddress->setPlainText("http://127.0.0.1/other?q=seekTerm");
                if (cancel) d->btnCancel->click();
                else d->btnOK->click();
            });
            w.mnuProperties->trigger();
        } else if (command == "rename category") {
            tree->SetSelected(win.mine);
            AnswerNextInputBox([](const TTextPrompt&) { return std::optional<QString>("Renamed"); });
            w.mnuProperties->trigger();
        } else if (command.startsWith("delete")) {
            tree->SetSelected(win.mineEngine);
            AnswerNextMessageBox(command == "delete" ? QMessageBox::Yes : QMessageBox::No);
            w.mnuDelete->trigger();
        } else if (command == "move up") {
            tree->SetSelected(second);
            w.MoveUp1->trigger();
        } else if (command == "move up the first") {
            tree->SetSelected(first);
            w.MoveUp1->trigger();
        } else if (command == "move down") {
            tree->SetSelected(first);
            w.MoveDown1->trigger();
        } else if (command == "add to favourites") {
            tree->SetSelected(first);
            answerNext<TfrmAddToFav>([](TfrmAddToFav* d) {
                d->trvFavourite->topLevelItem(0)->setSelected(true);
                d->btnOK->click();
            });
            w.AddtoFavourites1->trigger();
        } else if (command == "auto select") {
            tree->SetSelected(first);
            w.AutoSelect->trigger();
        } else if (command == "Space") {
            tree->SetSelected(win.se);
            tree->setFocus();
            QTest::keyClick(tree, Qt::Key_Space);
            QCOMPARE(win.se->StateIndex, StateChecked);
        } else if (command == "click on box") {
            tree->expandItem(win.se);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->StateImageRect(first).center());
            QCOMPARE(first->StateIndex, StateChecked);
        } else if (command == "collapse") {
            tree->expandItem(win.mine);
            tree->collapseItem(win.mine);
        } else {
            QFAIL(qPrintable("no such command: " + command));
        }
        // The catalogue changed exactly when it is marked.
        QCOMPARE(QStringList(snapshot(tree)).join(u'\n') != before, marked);
        QCOMPARE(w.Modified, marked);
    }

    void loadingDoesNotMark()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(mainOptions(dir.filePath("sondera")));
        QVERIFY(NodeCount(w.trvMain) > 2);
        QVERIFY(!w.Modified);
        // Read again, from the files it leaves behind.
        w.Modified = true;
        w.CatalogueFiles.Save(w.trvMain);
        w.Modified = false;
        w.LoadCatalogues();
        QVERIFY(NodeCount(w.trvMain) > 2);
        QVERIFY(!w.Modified);
    }

    void editsSurviveCloseAndRestart()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QString exe = dir.filePath("sondera");
        QStringList edited;
        {
            TfrmMain w(mainOptions(exe));
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            TCatalogueNode* fav = FirstTopLevelNode(w.trvMain);
            TCatalogueNode* se = asNode(w.trvMain->topLevelItem(1));
            QVERIFY(fav && se && se->childCount() >= 2);

            // A new category in Favourites...
            w.trvMain->SetSelected(fav);
            AnswerNextInputBox([](const TTextPrompt&) { return std::optional<QString>(" My; Category "); });
            w.mnuNewCategory->trigger();
            TCatalogueNode* cat = fav->child(fav->childCount() - 1);
            QCOMPARE(cat->caption(), QString(" My; Category "));

            // ...a posted engine in it...
            w.trvMain->SetSelected(cat);
            OnNextDialog<TfrmNewSite>([](TfrmNewSite* d) {
                d->txtTitle->setText("Posted & \"quoted\"");
                d->txtAddress->setPlainText("http://p/search\nline2");
                d->chkPost->setChecked(true);
                d->txtPost->setText("q");
                d->txtOther->setPlainText("a=1&b=%20");
                d->chkAutoSelect->setChecked(false);
                d->btnOK->click();
            });
            w.mnuNewEngine->trigger();
            QCOMPARE(cat->childCount(), 1);

            // ...a copy of a catalogue engine, and a reordered catalogue.
            TCatalogueNode* source = se->child(0);
            w.trvMain->SetSelected(source);
            OnNextDialog<TfrmAddToFav>([](TfrmAddToFav* d) {
                d->trvFavourite->topLevelItem(0)->setSelected(true);
                d->btnOK->click();
            });
            w.AddtoFavourites1->trigger();
            QCOMPARE(fav->child(fav->childCount() - 1)->record()->Link,
                     ReadAttribute(source->record()->Attributes, "id", ""));
            w.MoveDown1->trigger();
            QCOMPARE(se->child(1), source);
            QVERIFY(w.Modified);

            edited = snapshot(w.trvMain);
            QString question;
            AnswerNextMessageBox(QMessageBox::Yes, &question);
            QVERIFY(w.close());
            QCOMPARE(question, QString("Save Changes?"));
        }
        QVERIFY(QFile::exists(dir.filePath("favourites.dat")));
        QVERIFY(QFile::exists(dir.filePath("sites.dat")));

        TfrmMain again(mainOptions(exe));
        QVERIFY(!again.Modified);
        QCOMPARE(snapshot(again.trvMain), edited);
    }
};

QTEST_MAIN(TestEditRoundTrip)
#include "tst_editroundtrip.moc"
