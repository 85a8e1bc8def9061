#include "app/ProgramIdentity.h"
#include "app/WindowPlacement.h"
#include "app/untMain.h"
#include "core/Settings.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"

#include "search/SideBySide.h"
#include "search/untBrowser.h"

#include "support/BuiltInCatalogue.h"
#include "support/LayoutChecks.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {
QRect screenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

TCatalogueNode* nodeById(const TfrmMain& w, const char* id)
{
    TCatalogueNode* node = FindNodeById(w.trvMain, QString::fromLatin1(id));
    if (!node) qFatal("no node %s", id);
    return node;
}

const char* const FavouritesId = "{0c7dc23f-ad55-4e01-8aa8-02a3476b86f9}";
const char* const FavouriteEnginesId = "{DCC8A458-F555-4BE7-9DA3-A85A0362F7D8}";
const char* const CatalogueId = "{39585A0C-E19C-4C1D-9180-07BBC8E894F4}";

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
        // A first start fills a good part of the screen, leaving room for
        // the frame.
        const QRect area = w.screen()->availableGeometry();
        QCOMPARE(w.size(), FirstStartSize(area.size()));
        QVERIFY(area.contains(w.geometry()));
        QVERIFY(qAbs(w.geometry().center().x() - area.center().x()) <= 1);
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

    void firstStartSize_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::newRow("laptop") << QSize(1400, 870);
        QTest::newRow("just room for the smallest size") << QSize(1016, 740);
        QTest::newRow("small screen") << QSize(800, 600);
        QTest::newRow("tiny") << QSize(300, 200);
        QTest::newRow("large screen") << QSize(2560, 1400);
    }
    void firstStartSize()
    {
        QFETCH(QSize, available);
        const QSize size = FirstStartSize(available);
        // Fits with its frame.
        QVERIFY(size.width() + FrameAllowance.width() <= available.width());
        QVERIFY(size.height() + FrameAllowance.height() <= available.height());
        // At least 1000 × 700 where there is room, all the room there is
        // where there is not.
        QCOMPARE(size.width(), qMin(qMax(size.width(), 1000), available.width() - FrameAllowance.width()));
        QCOMPARE(size.height(), qMin(qMax(size.height(), 700), available.height() - FrameAllowance.height()));
        QVERIFY(size.width() < available.width() || available.width() < 1000);
    }

    void geometryText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("expected"); // null: refused
        QTest::newRow("plain") << "10,20,800,600" << QRect(10, 20, 800, 600);
        QTest::newRow("negative position, a screen left of the main one") << "-1200,-30,640,480" << QRect(-1200, -30, 640, 480);
        QTest::newRow("blanks") << " 1, 2 ,3 , 4" << QRect(1, 2, 3, 4);
        QTest::newRow("empty") << "" << QRect();
        QTest::newRow("three numbers") << "1,2,3" << QRect();
        QTest::newRow("five numbers") << "1,2,3,4,5" << QRect();
        QTest::newRow("not a number") << "1,2,x,4" << QRect();
        QTest::newRow("no width") << "1,2,0,4" << QRect();
        QTest::newRow("negative height") << "1,2,3,-4" << QRect();
        QTest::newRow("beyond any screen") << "1,2,99999999,4" << QRect();
    }
    void geometryText()
    {
        QFETCH(QString, text);
        QFETCH(QRect, expected);
        const std::optional<QRect> parsed = ParseGeometry(text);
        QCOMPARE(parsed.has_value(), !expected.isNull());
        if (!parsed) return;
        QCOMPARE(*parsed, expected);
        QCOMPARE(ParseGeometry(GeometryText(*parsed)), parsed);
    }

    void onScreen_data()
    {
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<bool>("reachable");
        QTest::newRow("inside") << QRect(100, 100, 600, 400) << true;
        QTest::newRow("lower part below the screen") << QRect(100, 1000, 600, 400) << true;
        QTest::newRow("hanging off the right, 100 pixels of title left") << QRect(1820, 100, 600, 400) << true;
        QTest::newRow("hanging off the right, 20 pixels of title left") << QRect(1900, 100, 600, 400) << false;
        QTest::newRow("top below the screen") << QRect(100, 1100, 600, 400) << false;
        QTest::newRow("title above the screen") << QRect(100, -500, 600, 400) << false;
        QTest::newRow("far away") << QRect(20000, 20000, 600, 400) << false;
        QTest::newRow("on the second screen") << QRect(-1000, 200, 600, 400) << true;
        QTest::newRow("between the screens' heights") << QRect(-1000, 900, 600, 400) << false;
    }
    void onScreen()
    {
        QFETCH(QRect, geometry);
        QFETCH(bool, reachable);
        // A main screen and one to its left, shorter.
        const QList<QRect> areas{QRect(0, 0, 1920, 1080), QRect(-1280, 0, 1280, 800)};
        QCOMPARE(IsOnScreen(geometry, areas), reachable);
    }

    void fitOnto_data()
    {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QRect>("fitted");
        const QRect main(0, 0, 1280, 800);
        QTest::newRow("fits already") << main << QRect(100, 100, 600, 400) << QRect(100, 100, 600, 400);
        QTest::newRow("larger than the screen") << main << QRect(10, 10, 2000, 1500) << QRect(8, 32, 1280 - 16, 800 - 40);
        QTest::newRow("hanging off the bottom right")
            << main << QRect(1000, 700, 600, 400) << QRect(1280 - 8 - 600, 800 - 8 - 400, 600, 400);
        QTest::newRow("title bar above the screen") << main << QRect(100, 0, 600, 400) << QRect(100, 32, 600, 400);
        QTest::newRow("screen left of the main one")
            << QRect(-1280, 0, 1280, 800) << QRect(-5000, 100, 600, 400) << QRect(-1280 + 8, 100, 600, 400);
    }
    void fitOnto()
    {
        QFETCH(QRect, area);
        QFETCH(QRect, geometry);
        QFETCH(QRect, fitted);
        QCOMPARE(FitOnto(geometry, area), fitted);
    }

    void idList_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("none") << QStringList{};
        QTest::newRow("GUIDs") << QStringList{FavouritesId, CatalogueId};
        QTest::newRow("separator and escape inside ids") << QStringList{"a;b", "100%", "%3B", QString::fromUtf8("Zürich")};
    }
    void idList()
    {
        QFETCH(QStringList, ids);
        QCOMPARE(ParseIdList(IdListText(ids)), ids);
    }

    // Place, size, tree column, open categories and pane count come back at
    // the next start, and nothing else changes with them.
    void placementComesBack()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QRect area = screenArea();
        const QRect placed(area.left() + 30, area.top() + 45, 640, 420);
        {
            TfrmMain w(TestMainOptions(dir.filePath("sondera")));
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.setGeometry(placed);
            w.Splitter1->setSizes({300, placed.width() - 300});
            nodeById(w, FavouritesId)->setExpanded(true);
            nodeById(w, FavouriteEnginesId)->setExpanded(true);
            w.SideBySide->ThreePanes1->trigger();
            TPromptLog prompts;
            QVERIFY(w.close());
            QCOMPARE(prompts.prompts.size(), 0);
        }
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.geometry(), placed);
        QVERIFY(!w.isMaximized());
        QCOMPARE(w.pnlLeft->width(), 300);
        QVERIFY(nodeById(w, FavouritesId)->isExpanded());
        QVERIFY(nodeById(w, FavouriteEnginesId)->isExpanded());
        QVERIFY(!nodeById(w, CatalogueId)->isExpanded());
        QCOMPARE(w.SideBySide->PaneCount(), 3);
        QVERIFY(w.SideBySide->ThreePanes1->isChecked());
        // What the window is at start stays as it was.
        QCOMPARE(w.windowTitle(), QString("Sondera"));
        QCOMPARE(w.trvMain->Selected(), nodeById(w, FavouritesId));
        QVERIFY(!w.Modified);
        QCOMPARE(LayoutFaults(&w), QStringList());
        QTRY_COMPARE(QApplication::focusWidget(), w.txtFind);

        // Closed with everything folded, it starts folded.
        nodeById(w, FavouritesId)->setExpanded(false);
        nodeById(w, FavouriteEnginesId)->setExpanded(false);
        QVERIFY(w.close());
        TfrmMain again(TestMainOptions(dir.filePath("sondera")));
        QVERIFY(ExpandedNodeIds(again.trvMain).isEmpty());
    }

    void maximisedComesBack()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QRect area = screenArea();
        const QRect normal(area.left() + 20, area.top() + 40, 500, 380);
        {
            TfrmMain w(TestMainOptions(dir.filePath("sondera")));
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.setGeometry(normal);
            w.showMaximized();
            QTRY_VERIFY(w.isMaximized());
            QVERIFY(w.close());
        }
        QCOMPARE(ReadSetting(SettingsKey, WindowMaximizedSetting), QString("1"));
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(w.isMaximized());
        // Leaving the maximised state gives back the size it had before.
        w.showNormal();
        QTRY_COMPARE(w.geometry(), normal);
    }

    // A remembered place that can no longer be reached (a screen that is
    // gone, a hand-edited value) is not used: the window opens centred on
    // the main screen, with the remembered size where it fits.
    void unreachablePlaceIgnored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QSize>("size"); // empty: the first-start size
        const QRect area = screenArea();
        QTest::newRow("far off") << QString("20000,20000,500,350") << QSize(500, 350);
        QTest::newRow("left of everything") << QString("%1,%2,500,350").arg(area.left() - 5000).arg(area.top() + 10)
                                            << QSize(500, 350);
        QTest::newRow("above everything") << QString("%1,%2,500,350").arg(area.left() + 10).arg(area.top() - 2000)
                                          << QSize(500, 350);
        QTest::newRow("far off and larger than the screen") << QString("20000,20000,5000,4000") << QSize();
        QTest::newRow("not a geometry") << QString("here") << QSize();
    }
    void unreachablePlaceIgnored()
    {
        QFETCH(QString, stored);
        QFETCH(QSize, size);
        TempSettingsScope scope;
        QTemporaryDir dir;
        WriteSetting(SettingsKey, WindowGeometrySetting, stored);
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QRect area = screenArea();
        QVERIFY2(area.contains(w.geometry()), qPrintable(GeometryText(w.geometry())));
        QVERIFY(qAbs(w.geometry().center().x() - area.center().x()) <= 1);
        QVERIFY(qAbs(w.geometry().center().y() - area.center().y()) <= 1);
        if (size.isEmpty()) QVERIFY(w.width() + FrameAllowance.width() <= area.width() && w.height() + FrameAllowance.height() <= area.height());
        else QCOMPARE(w.size(), size);
    }

    // A remembered place on the screen larger than the screen is now (a
    // smaller monitor): the window is made to fit it.
    void placeLargerThanScreenFitted()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QRect area = screenArea();
        WriteSetting(SettingsKey, WindowGeometrySetting,
                     GeometryText(QRect(area.topLeft() + QPoint(10, 10), area.size() + QSize(400, 300))));
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY2(area.contains(w.geometry()), qPrintable(GeometryText(w.geometry())));
        QCOMPARE(w.size(), area.size() - FrameAllowance);
    }

    // Started for the desktop's search and closed unseen: nothing to keep.
    void unshownWindowKeepsNoPlace()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        WriteSetting(SettingsKey, WindowGeometrySetting, "40,50,600,400");
        {
            TfrmMain w(TestMainOptions(dir.filePath("sondera")));
            w.close();
        }
        QCOMPARE(ReadSetting(SettingsKey, WindowGeometrySetting), QString("40,50,600,400"));
        QCOMPARE(ReadSetting(SettingsKey, ExpandedCategoriesSetting), QString());
    }

    // A close abandoned because the catalogue could not be written keeps
    // nothing: the window stays where it is.
    void failedCloseKeepsNoPlace()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TReadOnlyFolder readOnly(dir.path());
        QVERIFY2(readOnly.isReadOnly(), "cannot make a directory read-only here");
        w.Modified = true;
        AnswerNextMessageBox(QMessageBox::Yes);
        QString reported;
        AnswerNextMessageBox(QMessageBox::Ok, &reported);
        QVERIFY(!w.close());
        QVERIFY(!reported.isEmpty());
        QVERIFY(w.isVisible());
        QCOMPARE(ReadSetting(SettingsKey, WindowGeometrySetting), QString());
    }

    // Answering "Save Changes?" still comes first.
    void closeAsksBeforeKeepingPlace()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Modified = true;
        QString asked;
        AnswerNextMessageBox(QMessageBox::No, &asked);
        QVERIFY(w.close());
        QCOMPARE(asked, QString("Save Changes?"));
        QVERIFY(!QFile::exists(dir.filePath("favourites.dat")));
        QVERIFY(ParseGeometry(ReadSetting(SettingsKey, WindowGeometrySetting)).has_value());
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
