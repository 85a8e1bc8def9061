#include "editing/CheckTree.h"
#include "editing/untAddToFav.h"
#include "editing/untNewSite.h"

#include "support/EditingFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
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
} // namespace

class TestEditRoundTrip : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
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
            OnNextModal([](QWidget* m) {
                auto* d = qobject_cast<TfrmNewSite*>(m);
                if (!d) { m->close(); return; }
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
            OnNextModal([](QWidget* m) {
                auto* d = qobject_cast<TfrmAddToFav*>(m);
                if (!d) { m->close(); return; }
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
