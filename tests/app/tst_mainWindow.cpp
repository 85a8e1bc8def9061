#include "app/ProgramIdentity.h"
#include "app/untMain.h"
#include "core/Settings.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"

#include "search/untBrowser.h"

#include "support/BuiltInCatalogue.h"
#include "support/LayoutChecks.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:

    void layoutAndCaptions()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QString("Sondera"));
        QCOMPARE(w.size(), QSize(800, 566));
        QCOMPARE(w.btnFile->text(), QString("File"));
        QCOMPARE(w.btnSearchEngine->text(), QString("Search Engine"));
        QCOMPARE(w.btnHelp->text(), QString("Help"));
        QVERIFY(w.btnFile->isVisible());
        QVERIFY(w.btnSearchEngine->isVisible());
        QVERIFY(w.btnHelp->isVisible());
        QVERIFY(!w.btnTools->isVisible());
        QCOMPARE(w.Exit1->text(), QString("Exit"));
        QVERIFY(!w.YourDetails1->isVisible());
        QVERIFY(!w.TellaFriend1->isVisible());
        QVERIFY(!w.AdvertiseinSondera1->isVisible());
        QVERIFY(!w.SuggestaSearchEngine2->isVisible());
        QVERIFY(w.AboutSondera1->isVisible());
        QCOMPARE(w.AboutSondera1->text(), QString("About Sondera"));
        for (QMenu* m : {w.mnuTools, w.mnuHelp})
            for (QAction* a : m->actions())
                if (a->isSeparator()) QVERIFY(!a->isVisible());

        QCOMPARE(w.pagMain->count(), 1);
        QCOMPARE(w.pagMain->tabText(0), QString("Search"));
        QCOMPARE(w.pagMain->widget(0), w.TabSheet1);
        QCOMPARE(w.lblSearchFor->text(), QString("Search For"));
        QCOMPARE(w.btnGo->text(), QString("Go"));
        QVERIFY(w.btnGo->isDefault());
        QCOMPARE(w.lblSelect->text(), QString("Select Search Engines - 0 selected"));
        QCOMPARE(w.pnlLeft->width(), 239);
        QCOMPARE(w.Splitter1->handleWidth(), 2);
        QVERIFY(!w.cmbFind->isVisible());
        QVERIFY(!w.lblAdvertise->isVisible());
        QVERIFY(!w.pnlSky->isVisible());
        QCOMPARE(w.pnlSky->width(), 152);
        QVERIFY(!w.Panel3->isVisible());
        QCOMPARE(w.Panel3->height(), 70);
        QVERIFY(!w.Timer1->isActive());
        QCOMPARE(w.Timer1->interval(), 60000);
        for (QObject* o : std::initializer_list<QObject*>{w.txtFind, w.btnGo, w.trvMain, w.pagMain, w.pnlSky, w.Panel3, w.pnlAdBar, w.lblSelect})
            QVERIFY2(w.findChild<QObject*>(o->objectName()) == o, qPrintable(o->objectName()));
        // Whatever the style, everything shown fits and nothing overlaps; the
        // search row comes first, then the counter, then the tree.
        QCOMPARE(LayoutFaults(&w), QStringList());
        QVERIFY(LeftOf(w.txtFind, w.btnGo));
        QVERIFY(Above(w.txtFind, w.lblSelect));
        QVERIFY(Above(w.lblSelect, w.trvMain));
        QVERIFY(LeftOf(w.trvMain, w.WebBrowser));
        // The search box has the focus once the window shows.
        QTRY_COMPARE(QApplication::focusWidget(), w.txtFind);
        QVERIFY(!w.Modified);
    }

    // Qt appends a fixed application display name to every window and dialog
    // caption ("New Search Engine — Sondera"); the program sets none, so the
    // display name keeps following the application name.
    void dialogCaptionsGetNothingAppended()
    {
        ApplyProgramIdentity();
        QCoreApplication::setApplicationName(QStringLiteral("Probe"));
        const QString shown = QGuiApplication::applicationDisplayName();
        QCoreApplication::setApplicationName(QStringLiteral("Sondera"));
        QCOMPARE(shown, QStringLiteral("Probe"));
        QVERIFY(!QGuiApplication::windowIcon().isNull());
    }

    void treeHoldsBuiltinCatalogue()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        QCOMPARE(w.trvMain->topLevelItemCount(), 2);
        TCatalogueNode* fav = asNode(w.trvMain->topLevelItem(0));
        QCOMPARE(fav->caption(), QString("Favourites"));
        QCOMPARE(fav->StateIndex, int(StateStar));
        QCOMPARE(w.trvMain->Selected(), fav);
        QCOMPARE(asNode(w.trvMain->topLevelItem(1))->caption(), QString("Search Engines"));
        QCOMPARE(asNode(w.trvMain->topLevelItem(1))->childCount(), BuiltinEngineCount(TBuiltin::Catalogue));
        QCOMPARE(NodeCount(w.trvMain), BuiltinNodeCount(TBuiltin::Favourites) + BuiltinNodeCount(TBuiltin::Catalogue));
    }

    void enterInSearchBoxPressesGo()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        QSignalSpy clicked(w.btnGo, &QPushButton::clicked);
        QTest::keyClick(w.txtFind, Qt::Key_Return);
        QCOMPARE(clicked.count(), 1);
    }

    void executableDirectory_data()
    {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("dir");
        QTest::newRow("root of the file system") << "/sondera" << "/";
        QTest::newRow("ordinary folder") << "/opt/sondera/bin/sondera" << "/opt/sondera/bin/";
    }
    void executableDirectory()
    {
        QFETCH(QString, exe);
        QFETCH(QString, dir);
        TempSettingsScope scope;
        TfrmMain w(TestMainOptions(exe));
        QCOMPARE(w.ExecutableDirectory(), dir);
    }

    void newUidCreatedOnce()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        {
            TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        }
        const QString uid = ReadSetting(SettingsKey, "UID");
        QCOMPARE(uid.size(), 38);
        QCOMPARE(uid, uid.toUpper());
        QVERIFY(uid.startsWith('{') && uid.endsWith('}'));
        {
            TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        }
        QCOMPARE(ReadSetting(SettingsKey, "UID"), uid);
    }

    void storedUid_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("blanks only") << " \t " << true;
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks around a GUID are kept") << " {0C7DC23F-AD55-4E01-8AA8-02A3476B86F9} " << false;
    }
    void storedUid()
    {
        QFETCH(QString, stored);
        QFETCH(bool, replaced);
        TempSettingsScope scope;
        QTemporaryDir dir;
        WriteSetting(SettingsKey, "UID", stored);
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        const QString now = ReadSetting(SettingsKey, "UID");
        if (replaced) {
            QCOMPARE(now.size(), 38);
            QVERIFY(Trim32(now) == now);
        } else {
            QCOMPARE(now, stored);
        }
    }

    void historyFileFillsHiddenList()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        writeFile(dir.filePath("finder.dat"), "first\r\nsecond item\nthird\n");
        TfrmMain w(TestMainOptions(dir.filePath("finder.exe")));
        QCOMPARE(w.HistoryItems(), (QStringList{"first", "second item", "third"}));
        QVERIFY(!QFile::exists(dir.filePath("finder.exe.dat")));
    }

    void failingStepEndsCreationButWindowWorks()
    {
        // An unreadable history file stops start-up at that step: the error
        // is reported, the identifier is not created, the window still works.
        TempSettingsScope scope;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("sondera.dat"));
        QString reported;
        AnswerNextMessageBox(QMessageBox::Ok, &reported);
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        QVERIFY2(reported.contains("sondera.dat"), qPrintable(reported));
        QVERIFY(!QSettings().contains("UID"));
        QCOMPARE(w.VersionString(), QString());
        QCOMPARE(w.trvMain->topLevelItemCount(), 2);
        w.show();
        QTest::keyClicks(w.txtFind, "abc");
        QCOMPARE(w.txtFind->text(), QString("abc"));
    }

    void nonStringUidIsReported()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        QSettings().setValue("UID", QStringList{"x", "y"});
        QSettings().sync();
        QString reported;
        AnswerNextMessageBox(QMessageBox::Ok, &reported);
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        QVERIFY2(reported.contains("UID"), qPrintable(reported));
        QCOMPARE(w.VersionString(), QString());
    }

    void exitClosesWithoutPromptWhenUnchanged()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Exit1->trigger();
        QTRY_VERIFY(!w.isVisible());
        QVERIFY(!QFile::exists(dir.filePath("favourites.dat")));
        QVERIFY(!QFile::exists(dir.filePath("sites.dat")));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainWindow.moc"
