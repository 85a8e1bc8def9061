// The File menu's privacy group: its items, their settings and what the
// start page says about them.
#include "support/AllResultsFixture.h"

#include "app/StartPage.h"
#include "search/PrivacyRules.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QSettings>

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
        QCOMPARE(items.mid(first, 5), (QList<QAction*>{f.w->BlockThirdPartyCookies1, f.w->GlobalPrivacyControl1,
                                                        f.w->RemoveTrackingParameters1, items.at(first + 3), f.w->Exit1}));
        QVERIFY(items.at(first + 3)->isSeparator());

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
        // Defaults live in the code, not in the store.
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
    }
};

QTEST_MAIN(TestPrivacyMenu)
#include "tst_privacyMenu.moc"
