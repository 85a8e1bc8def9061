// The File menu's privacy group: its items, their settings and what the
// start page says about them.
#include "support/AllResultsFixture.h"

#include "app/StartPage.h"
#include "desktop/CommandLine.h"
#include "search/PrivacyRules.h"
#include "search/SearchHistory.h"
#include "search/SearchRun.h"
#include "search/WebProfile.h"

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QTabBar>

namespace {
QString storedSetting(const char* name) { return ReadSetting(SettingsKey, QString::fromLatin1(name)); }

// What a screen reader hears for the menu's item `item`.
QString accessibleNameOf(QMenu* menu, QAction* item)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(menu);
    if (!face) return {};
    for (int i = 0; i < face->childCount(); ++i) {
        QAccessibleInterface* child = face->child(i);
        if (child && child->object() == item) return child->text(QAccessible::Name);
    }
    return {};
}
// What a screen reader hears for the mark on tab `tab` (either side);
// empty when it has none.
QString markOf(QTabBar* bar, int tab)
{
    for (const auto side : {QTabBar::LeftSide, QTabBar::RightSide})
        if (QWidget* button = bar->tabButton(tab, side); button && button->objectName() == u"lblPrivateMark") {
            // Seen beside the caption, with a picture.
            if (!button->isVisibleTo(bar) || qobject_cast<QLabel*>(button)->pixmap().isNull()) return QStringLiteral("hidden");
            return button->accessibleName();
        }
    return {};
}
} // namespace

class TestPrivacyMenu : public QObject {
    Q_OBJECT

private slots:
    // A group of its own between Clear Browsing Data and Exit, every item on.
    void groupInTheFileMenu()
    {
        TResultsWindow f;
        const QList<QAction*> items = f.w->mnuFile->actions();
        const qsizetype first = items.indexOf(f.w->BlockThirdPartyCookies1);
        QVERIFY(first > 1);
        QVERIFY(items.at(first - 1)->isSeparator());
        QCOMPARE(items.at(first - 2), f.w->ClearBrowsingData1);
        QCOMPARE(items.mid(first, 7),
                 (QList<QAction*>{f.w->BlockThirdPartyCookies1, f.w->GlobalPrivacyControl1, f.w->RemoveTrackingParameters1,
                                  f.w->PrivateSearching1, f.w->KeepEnginesApart1, items.at(first + 5), f.w->Exit1}));
        QVERIFY(items.at(first + 5)->isSeparator());

        const QList<QPair<QAction*, QString>> expected = {
            {f.w->BlockThirdPartyCookies1, QStringLiteral("Block Third-Party Cookies")},
            {f.w->GlobalPrivacyControl1, QStringLiteral("Global Privacy Control")},
            {f.w->RemoveTrackingParameters1, QStringLiteral("Remove Tracking Parameters")}};
        const QStringList names = {"BlockThirdPartyCookies1", "GlobalPrivacyControl1", "RemoveTrackingParameters1"};
        for (int i = 0; i < expected.size(); ++i) {
            QAction* item = expected.at(i).first;
            QCOMPARE(item->text(), expected.at(i).second);
            QCOMPARE(item->objectName(), names.at(i));
            QVERIFY(item->isCheckable());
            QVERIFY(item->isChecked());
            QVERIFY(item->isVisible());
            QVERIFY(item->isEnabled());
            QCOMPARE(accessibleNameOf(f.w->mnuFile, item), expected.at(i).second);
        }
        // The two that cost something start off.
        const QList<QPair<QAction*, QString>> offItems = {
            {f.w->PrivateSearching1, QStringLiteral("Private Searching")},
            {f.w->KeepEnginesApart1, QStringLiteral("Keep Engines Apart")}};
        for (const auto& [item, caption] : offItems) {
            QCOMPARE(item->text(), caption);
            QVERIFY(item->isCheckable());
            QVERIFY(!item->isChecked());
            QVERIFY(item->isEnabled());
            QVERIFY(!item->statusTip().isEmpty());
            QCOMPARE(accessibleNameOf(f.w->mnuFile, item), caption);
        }
        QCOMPARE(f.w->PrivateSearching1->objectName(), QStringLiteral("PrivateSearching1"));
        QCOMPARE(f.w->KeepEnginesApart1->objectName(), QStringLiteral("KeepEnginesApart1"));
        QCOMPARE(f.w->PrivateSearching1->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+P")));
        QVERIFY(f.w->KeepEnginesApart1->shortcut().isEmpty());
        // Defaults live in the code, not in the store.
        QVERIFY(storedSetting(TWebProfile::KeepEnginesApartSetting).isEmpty());
        QVERIFY(storedSetting(BlockThirdPartyCookiesSetting).isEmpty());
        QVERIFY(storedSetting(GlobalPrivacyControlSetting).isEmpty());
        QVERIFY(storedSetting(RemoveTrackingParametersSetting).isEmpty());
    }

    // Each item is its own setting, kept for the next start.
    void itemsAreRemembered_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("setting");
        QTest::newRow("cookies") << 0 << QString::fromLatin1(BlockThirdPartyCookiesSetting);
        QTest::newRow("gpc") << 1 << QString::fromLatin1(GlobalPrivacyControlSetting);
        QTest::newRow("tracking") << 2 << QString::fromLatin1(RemoveTrackingParametersSetting);
    }
    void itemsAreRemembered()
    {
        QFETCH(int, item);
        QFETCH(QString, setting);
        TResultsWindow f;
        const auto itemOf = [item](TfrmMain* w) {
            return QList<QAction*>{w->BlockThirdPartyCookies1, w->GlobalPrivacyControl1, w->RemoveTrackingParameters1}.at(item);
        };
        itemOf(f.w.get())->trigger();
        QVERIFY(!itemOf(f.w.get())->isChecked());
        QCOMPARE(ReadSetting(SettingsKey, setting), QStringLiteral("0"));
        // The others are untouched by it.
        const TPrivacyOptions read = ReadPrivacyOptions();
        QCOMPARE(QList<bool>({read.blockThirdPartyCookies, read.globalPrivacyControl, read.removeTrackingParameters}).count(false), 1);

        f.w->Modified = false;
        f.w->close();
        f.w.reset();
        TMainOptions options;
        options.executablePath = f.dir.filePath(QStringLiteral("sondera"));
        options.browserFactory = RecordingBrowserFactory();
        TfrmMain again(options);
        QVERIFY(!itemOf(&again)->isChecked());
        itemOf(&again)->trigger();
        QVERIFY(itemOf(&again)->isChecked());
        QCOMPARE(ReadSetting(SettingsKey, setting), QStringLiteral("1"));
        again.Modified = false;
    }

    // The start page says what is on, and follows the items.
    void startPageSaysWhatIsOn()
    {
        TResultsWindow f;
        const QString all = f.w->lblStartPage->text();
        QVERIFY(all.contains(QStringLiteral("third-party cookies are blocked")));
        QVERIFY(all.contains(QStringLiteral("Global Privacy Control")));
        // What was there before stays as it was.
        QVERIFY(all.startsWith(QStringLiteral("<h1>Sondera</h1><p>Search many sites at once.</p>")));
        QVERIFY(all.contains(QStringLiteral("Nothing is sent anywhere until you search")));

        f.w->BlockThirdPartyCookies1->trigger();
        QVERIFY(!f.w->lblStartPage->text().contains(QStringLiteral("third-party cookies")));
        QVERIFY(f.w->lblStartPage->text().contains(QStringLiteral("Global Privacy Control")));
        f.w->GlobalPrivacyControl1->trigger();
        QVERIFY(!f.w->lblStartPage->text().contains(QStringLiteral("Global Privacy Control")));
        QCOMPARE(f.w->lblStartPage->text(), StartPageText(false, false));
        f.w->BlockThirdPartyCookies1->trigger();
        QCOMPARE(f.w->lblStartPage->text(), StartPageText(true, false));

        QVERIFY(!f.w->lblStartPage->text().contains(QStringLiteral("private searching")));
        f.w->PrivateSearching1->trigger();
        QVERIFY(f.w->lblStartPage->text().contains(QStringLiteral("private searching is on")));
        QCOMPARE(f.w->lblStartPage->text(), StartPageText(true, false, true));
        f.w->KeepEnginesApart1->trigger();
        QVERIFY(f.w->lblStartPage->text().contains(QStringLiteral("each engine keeps its cookies and site data to itself")));
        f.w->PrivateSearching1->trigger();
        QCOMPARE(f.w->lblStartPage->text(), StartPageText(true, false, false, true));
    }

    // Keep Engines Apart is a setting kept for the next start; Private
    // Searching lasts as long as the window.
    void whatLastsTheNextStart()
    {
        TResultsWindow f;
        f.w->KeepEnginesApart1->trigger();
        f.w->PrivateSearching1->trigger();
        QCOMPARE(storedSetting(TWebProfile::KeepEnginesApartSetting), QStringLiteral("1"));
        QVERIFY(TWebProfile::KeepEnginesApart());
        f.w->Modified = false;
        f.w->close();
        f.w.reset();
        TMainOptions options;
        options.executablePath = f.dir.filePath(QStringLiteral("sondera"));
        options.browserFactory = RecordingBrowserFactory();
        TfrmMain again(options);
        QVERIFY(again.KeepEnginesApart1->isChecked());
        QVERIFY(!again.PrivateSearching1->isChecked());
        QCOMPARE(again.windowTitle(), QStringLiteral("Sondera"));
        again.KeepEnginesApart1->trigger();
        QCOMPARE(storedSetting(TWebProfile::KeepEnginesApartSetting), QStringLiteral("0"));
        QVERIFY(!TWebProfile::KeepEnginesApart());
        again.Modified = false;
    }

    // The key, the window title, and the mark and tooltip of every tab of a
    // private run; a run started with the mode off has neither.
    void privateRunIsMarked()
    {
        TResultsWindow f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        f.w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Sondera"));
        f.engine(QStringLiteral("Alpha"), QStringLiteral("http://127.0.0.1:9/a?q=seekTerm"));
        f.engine(QStringLiteral("Beta & Co"), QStringLiteral("http://127.0.0.1:9/b?q=seekTerm"));

        f.w->txtFind->setFocus();
        QTest::keyClick(f.w.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(f.w->PrivateSearching1->isChecked());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Sondera (Private)"));
        f.go(QStringLiteral("quiet words"));
        QCOMPARE(f.w->pagMain->count(), 3);
        const QStringList captions{QStringLiteral("Alpha"), QStringLiteral("Beta & Co")};
        for (int tab = 1; tab <= 2; ++tab) {
            QVERIFY(IsPrivateTab(f.w->pagMain->widget(tab)));
            QCOMPARE(markOf(f.w->pagMain->tabBar(), tab), QStringLiteral("Private"));
            QCOMPARE(f.w->pagMain->tabToolTip(tab), captions.at(tab - 1) + QStringLiteral(" (Private)"));
        }
        // The page's title takes the engine's place, the caption stays.
        emit f.result(1)->titleChanged(QStringLiteral("quiet words - Alpha Search"));
        QCOMPARE(f.w->pagMain->tabToolTip(1), QStringLiteral("quiet words - Alpha Search (Private)"));
        QCOMPARE(f.w->pagMain->tabText(1), QStringLiteral("Alpha"));
        // A tab the page opens belongs to the run.
        TBrowserControl* opened = f.result(1)->OnNewWindow();
        QVERIFY(opened);
        QCOMPARE(f.w->pagMain->count(), 4);
        QVERIFY(IsPrivateTab(f.w->pagMain->widget(2)));
        QCOMPARE(markOf(f.w->pagMain->tabBar(), 2), QStringLiteral("Private"));
        // Beside its close button, not instead of it.
        QWidget* close = f.w->pagMain->tabBar()->tabButton(2, QTabBar::RightSide);
        QVERIFY(close);
        QCOMPARE(close->objectName(), QStringLiteral("btnCloseTab"));

        // Turned off, the title says so at once; the run's tabs stay marked
        // until the next search.
        QTest::keyClick(f.w.get(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!f.w->PrivateSearching1->isChecked());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Sondera"));
        QVERIFY(IsPrivateTab(f.w->pagMain->widget(1)));
        f.go(QStringLiteral("loud words"));
        QCOMPARE(f.w->pagMain->count(), 3);
        for (int tab = 1; tab <= 2; ++tab) {
            QVERIFY(!IsPrivateTab(f.w->pagMain->widget(tab)));
            QCOMPARE(markOf(f.w->pagMain->tabBar(), tab), QString());
        }
        emit f.result(1)->titleChanged(QStringLiteral("loud words - Alpha Search"));
        QCOMPARE(f.w->pagMain->tabToolTip(1), QStringLiteral("loud words - Alpha Search"));
    }

    // A private search is not remembered, in the list or in its file; the
    // same search with the mode off is.
    void privateSearchIsNotRemembered_data()
    {
        QTest::addColumn<bool>("privately");
        QTest::newRow("private") << true;
        QTest::newRow("normal") << false;
    }
    void privateSearchIsNotRemembered()
    {
        QFETCH(bool, privately);
        TResultsWindow f;
        f.engine(QStringLiteral("Alpha"), QStringLiteral("http://127.0.0.1:9/a?q=seekTerm"));
        QVERIFY(f.w->RememberSearchHistory1->isChecked());
        f.w->SetPrivateSearching(privately);
        f.go(QStringLiteral("hidden thoughts"));
        QCOMPARE(f.w->pagMain->count(), 2);
        QCOMPARE(f.w->SearchHistory()->Entries().contains(QStringLiteral("hidden thoughts")), !privately);
        QFile file(f.w->SearchHistory()->FilePath());
        const QByteArray written = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QCOMPARE(written.contains("hidden thoughts"), !privately);
    }

    // A start with --private, or one handed over, turns the mode on and
    // searches privately; a later request without it leaves it on.
    void privateFromOutside()
    {
        TResultsWindow f;
        f.engine(QStringLiteral("Alpha"), QStringLiteral("http://127.0.0.1:9/a?q=seekTerm"));
        TCatalogueNode* beta = f.engine(QStringLiteral("Beta"), QStringLiteral("http://127.0.0.1:9/b?q=seekTerm"));
        f.w->trvMain->SetStateIndex(beta, StateUnchecked);
        f.w->SearchFromOutside(TStartRequest{{}, QString(), true});
        QVERIFY(f.w->PrivateSearching1->isChecked());
        QCOMPARE(f.w->windowTitle(), QStringLiteral("Sondera (Private)"));
        QCOMPARE(f.w->pagMain->count(), 1); // nothing to search yet
        f.w->SearchFromOutside(TStartRequest{{}, QStringLiteral("secret"), false});
        QVERIFY(f.w->PrivateSearching1->isChecked());
        QCOMPARE(f.w->txtFind->text(), QStringLiteral("secret"));
        f.go(QStringLiteral("secret"));
        QCOMPARE(f.w->pagMain->count(), 2);
        QVERIFY(IsPrivateTab(f.w->pagMain->widget(1)));
        QVERIFY(!f.w->SearchHistory()->Entries().contains(QStringLiteral("secret")));
    }
};

QTEST_MAIN(TestPrivacyMenu)
#include "tst_privacyMenu.moc"
