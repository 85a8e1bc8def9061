#include "support/TestSupport.h"

#include "app/Banners.h"
#include "core/Settings.h"
#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "support/RecordingBrowser.h"
#include "search/untBrowser.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {

struct Site {
    QString title;
    QString address;
    QString postField;
    QString otherFields;
    int state;
};

// A main window whose browsers only record, over a catalogue the test lays
// out itself.
struct Window {
    TempSettingsScope scope;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    // Set before a run to make the browsers created from then on refuse.
    bool refuseNavigate = false;
    bool refusePost = false;

    // A null `vendorHost` leaves the setting out altogether.
    explicit Window(const QString& uid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
                    const QString& vendorHost = QStringLiteral("vendor.test"))
    {
        if (vendorHost.isNull()) QSettings().remove("VendorHost");
        else WriteSetting(SettingsKey, "VendorHost", vendorHost);
        if (!uid.isNull()) WriteSetting(SettingsKey, "UID", uid);
        TMainOptions options;
        options.executablePath = dir.filePath("sondera");
        options.browserFactory = RecordingBrowserFactory([this](TRecordingBrowser* b) {
            b->RefuseNavigate = refuseNavigate;
            b->RefusePost = refusePost;
        });
        w = std::make_unique<TfrmMain>(options);
        w->trvMain->clear();
        w->Modified = false;
        TRecordingBrowser::Journal.clear();
    }
    ~Window()
    {
        if (w) w->close();
    }

    TCatalogueNode* section(const QString& title, int state = StateUnchecked)
    {
        auto* n = new TCatalogueNode(w->trvMain, title);
        TMyRec rec;
        rec.Attributes = CanonicalAttributes(NewId(), title, "F");
        n->setRecord(rec);
        n->StateIndex = state;
        // The catalogue a test lays out is no edit to offer for saving.
        w->Modified = false;
        return n;
    }
    TCatalogueNode* add(QTreeWidgetItem* parent, const Site& s)
    {
        auto* n = new TCatalogueNode(parent, s.title);
        TMyRec rec;
        rec.Attributes = CanonicalAttributes(NewId(), s.title, "F");
        rec.Address = s.address;
        rec.PostField = s.postField;
        rec.OtherFields = s.otherFields;
        n->setRecord(rec);
        n->ImageIndex = s.address.isEmpty() ? ImageSection : ImageSite;
        n->StateIndex = s.state;
        w->Modified = false;
        return n;
    }

    TRecordingBrowser* sky() const { return qobject_cast<TRecordingBrowser*>(w->WebBrowser1); }
    TRecordingBrowser* home() const { return qobject_cast<TRecordingBrowser*>(w->WebBrowser->WebBrowser); }
    TfmeBrowser* frame(int page) const
    {
        QWidget* sheet = w->pagMain->widget(page);
        return sheet ? sheet->findChild<TfmeBrowser*>() : nullptr;
    }
    TRecordingBrowser* result(int page) const
    {
        TfmeBrowser* f = frame(page);
        return f ? qobject_cast<TRecordingBrowser*>(f->WebBrowser) : nullptr;
    }
    QStringList captions() const
    {
        QStringList c;
        for (int i = 0; i < w->pagMain->count(); ++i) c << w->pagMain->tabText(i);
        return c;
    }
    void go(const QString& text)
    {
        w->txtFind->setText(text);
        QTest::mouseClick(w->btnGo, Qt::LeftButton);
    }
    void clickTab(int index)
    {
        QTabBar* bar = w->pagMain->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    }
};

QString callText(const TRecordingBrowser::Call& c)
{
    return c.operation + u' ' + c.url + (c.operation == QLatin1String("Post") ? u' ' + QString::fromUtf8(c.body) : QString());
}

QStringList callsOf(const TRecordingBrowser* b)
{
    QStringList out;
    for (const auto& c : b->Calls) out << callText(c);
    return out;
}

const QString Uid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
const QString EncUid = QStringLiteral("%7B6F9619FF-8B86-D011-B42D-00C04FC964FF%7D");

} // namespace

class TestSearchRun : public QObject {
    Q_OBJECT
private slots:
    void ticksMakeTabsInTreeOrder()
    {
        Window f;
        TCatalogueNode* fav = f.section("Favourites", StateStar);
        f.add(fav, {"A&B", "http://a.test/?q=seekTerm", "", "", StateChecked});
        f.add(fav, {"Unticked", "http://u.test/?q=seekTerm", "", "", StateUnchecked});
        TCatalogueNode* engines = f.section("Search Engines", StatePartial);
        TCatalogueNode* cat = f.add(engines, {"Ticked category", "", "", "", StateChecked});
        f.add(cat, {"Poster", "http://p.test/find", "query", "lang=en&x=1", StateChecked});
        f.add(cat, {"Partly", "http://x.test/?q=seekTerm", "", "", StatePartial});
        f.add(engines, {"Blank address", "   ", "q", "", StateChecked});
        f.add(engines, {"A&B", "http://a.test/?q=seekTerm", "", "", StateChecked});
        cat->setExpanded(false); // collapsed branches count as well

        f.go("x y");
        QCOMPARE(f.captions(), (QStringList{"Search", "A&&B", "Poster", "A&&B"}));
        QCOMPARE(f.w->pagMain->currentIndex(), 0);
        QCOMPARE(f.w->pagMain->widget(0), f.w->TabSheet1);
        QCOMPARE(callsOf(f.result(1)), QStringList{"Navigate http://a.test/?q=x%20y"});
        QCOMPARE(callsOf(f.result(2)), QStringList{"Post http://p.test/find query=x+y&lang=en&x=1"});
        QCOMPARE(f.result(2)->Calls.at(0).headers, QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n"));
        QCOMPARE(callsOf(f.result(3)), QStringList{"Navigate http://a.test/?q=x%20y"});
        // Each tab holds one frame filling it, a plain result frame.
        for (int i = 1; i < 4; ++i) {
            QCOMPARE(f.w->pagMain->widget(i)->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
            QCOMPARE(f.frame(i)->WebBrowser->Tag, 0);
            QVERIFY(!f.frame(i)->BannerMode());
        }
    }

    void enterInSearchBoxRuns()
    {
        Window f;
        f.add(f.section("S"), {"E", "http://e.test/seekTerm", "", "", StateChecked});
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        f.w->txtFind->setFocus();
        QTest::keyClicks(f.w->txtFind, "abc");
        QTest::keyClick(f.w->txtFind, Qt::Key_Return);
        QCOMPARE(f.captions(), (QStringList{"Search", "E"}));
        QCOMPARE(callsOf(f.result(1)), QStringList{"Navigate http://e.test/abc"});
    }

    void emptyTextStillRuns()
    {
        Window f;
        TCatalogueNode* s = f.section("S");
        f.add(s, {"Get", "http://g.test/?q=seekTerm&n=1", "", "", StateChecked});
        f.add(s, {"Post", "http://p.test/", "q", "o=1", StateChecked});
        f.go(QString());
        QCOMPARE(callsOf(f.result(1)), QStringList{"Navigate http://g.test/?q=&n=1"});
        QCOMPARE(callsOf(f.result(2)), QStringList{"Post http://p.test/ q=&o=1"});
    }

    // The previous tabs go first, last one first, each browser stopped
    // before its frame is destroyed; then the banners; then the new tabs.
    void secondRunReplacesTabs()
    {
        Window f;
        TCatalogueNode* s = f.section("S");
        TCatalogueNode* one = f.add(s, {"One", "http://1.test/seekTerm", "", "", StateChecked});
        f.add(s, {"Two", "http://2.test/seekTerm", "", "", StateChecked});
        f.go("a");
        const int first = f.result(1)->Serial;
        const int second = f.result(2)->Serial;
        QWidget* searchTab = f.w->TabSheet1;
        TfmeBrowser* homeFrame = f.w->WebBrowser;
        f.clickTab(2);
        QCOMPARE(f.w->pagMain->currentIndex(), 2);

        one->StateIndex = StateUnchecked;
        TRecordingBrowser::Journal.clear();
        f.go("b");
        const QStringList expected{
            QStringLiteral("%1 Stop").arg(second),
            QStringLiteral("%1 destroyed").arg(second),
            QStringLiteral("%1 Stop").arg(first),
            QStringLiteral("%1 destroyed").arg(first),
            QStringLiteral("%1 Navigate ").arg(f.sky()->Serial) + SkyBannerAddress(Uid, "b"),
            QStringLiteral("%1 Navigate ").arg(f.home()->Serial) + HomeBannerSearchAddress(Uid, "b"),
        };
        QCOMPARE(TRecordingBrowser::Journal.mid(0, 6), expected);
        QCOMPARE(f.captions(), (QStringList{"Search", "Two"}));
        QCOMPARE(callsOf(f.result(1)), QStringList{"Navigate http://2.test/b"});
        QCOMPARE(f.w->TabSheet1, searchTab);
        QCOMPARE(f.w->WebBrowser, homeFrame);
        QCOMPARE(f.w->pagMain->currentIndex(), 0);
    }

    void noTickedEntry()
    {
        Window f;
        TCatalogueNode* s = f.section("S");
        TCatalogueNode* e = f.add(s, {"E", "http://e.test/seekTerm", "", "", StateChecked});
        f.go("a");
        QCOMPARE(f.w->pagMain->count(), 2);
        e->StateIndex = StateUnchecked;
        f.sky()->Calls.clear();
        f.home()->Calls.clear();
        f.go("z");
        QCOMPARE(f.captions(), QStringList{"Search"});
        QCOMPARE(callsOf(f.sky()), QStringList{"Navigate " + SkyBannerAddress(Uid, "z")});
        QCOMPARE(callsOf(f.home()), QStringList{"Navigate " + HomeBannerSearchAddress(Uid, "z")});
    }

    // Each per-engine failure shows its numbered message; the tab stays and
    // the walk goes on with the next engine.
    void numberedMessages_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("postField");
        QTest::addColumn<bool>("refuseNavigate");
        QTest::addColumn<bool>("refusePost");
        QTest::addColumn<QString>("message");
        QTest::newRow("address no browser can load")
            << "http://exa mple.test/?q=seekTerm" << "" << false << false << "Errror 1: Invalid URL";
        QTest::newRow("form post to an unusable address")
            << "http://[broken/post" << "q" << false << false << "Errror 1: Invalid URL";
        QTest::newRow("plain navigation refused")
            << "http://e.test/?q=seekTerm" << "" << true << false << "Error 3: Navigation Error";
        QTest::newRow("form post refused") << "http://e.test/post" << "q" << false << true
                                           << "Error 2: Navigation Post Error";
    }
    void numberedMessages()
    {
        QFETCH(QString, address);
        QFETCH(QString, postField);
        QFETCH(bool, refuseNavigate);
        QFETCH(bool, refusePost);
        QFETCH(QString, message);
        Window f;
        TCatalogueNode* s = f.section("S");
        f.add(s, {"Failing", address, postField, "", StateChecked});
        // Refused in the same way as the failing one, but the next engine
        // takes the other kind of navigation.
        const bool nextIsPost = postField.isEmpty();
        f.add(s, {"Next", "http://n.test/?q=seekTerm", nextIsPost ? "q" : "", "", StateChecked});
        f.refuseNavigate = refuseNavigate;
        f.refusePost = refusePost;

        QString text;
        AnswerNextMessageBox(QMessageBox::Ok, &text);
        f.go("w");
        QTRY_COMPARE(text, message);
        QCOMPARE(f.captions(), (QStringList{"Search", "Failing", "Next"}));
        QVERIFY(f.result(1)->Calls.isEmpty());
        QCOMPARE(f.result(2)->Calls.size(), 1);
        QCOMPARE(f.w->pagMain->currentIndex(), 0);
    }

    // A failing banner refresh ends the run before any tab, through the
    // program's error report.
    void bannerFailureEndsRun()
    {
        Window f;
        TCatalogueNode* s = f.section("S");
        f.add(s, {"E", "http://e.test/seekTerm", "", "", StateChecked});
        f.go("a");
        QCOMPARE(f.w->pagMain->count(), 2);
        QSettings().setValue("UID", QStringList{"not", "a string"});
        QString text;
        AnswerNextMessageBox(QMessageBox::Ok, &text);
        f.go("b");
        QTRY_VERIFY(!text.isEmpty());
        QVERIFY(!text.contains("Error 3"));
        QCOMPARE(f.captions(), QStringList{"Search"});
    }

    void bannerAddresses_data()
    {
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("sky");
        QTest::addColumn<QString>("home");
        QTest::newRow("plain") << Uid << "cats"
                               << "http://vendor.test/snd_home.asp?uid=" + EncUid + "&ver=2.0.0.11&srch=cats&ver=1"
                               << "http://vendor.test/snd_sky.asp?uid=" + EncUid + "&srch=cats"
                               << "http://vendor.test/snd_home.asp?uid=" + EncUid + "&srch=cats&ver=1";
        QTest::newRow("empty text") << Uid << ""
                                    << "http://vendor.test/snd_home.asp?uid=" + EncUid + "&ver=2.0.0.11&srch=&ver=1"
                                    << "http://vendor.test/snd_sky.asp?uid=" + EncUid + "&srch="
                                    << "http://vendor.test/snd_home.asp?uid=" + EncUid + "&srch=&ver=1";
        QTest::newRow("text cannot add parameters")
            << Uid << "a&b=c d#e" << "http://vendor.test/snd_home.asp?uid=" + EncUid + "&ver=2.0.0.11&srch=a%26b%3Dc%20d%23e&ver=1"
            << "http://vendor.test/snd_sky.asp?uid=" + EncUid + "&srch=a%26b%3Dc%20d%23e"
            << "http://vendor.test/snd_home.asp?uid=" + EncUid + "&srch=a%26b%3Dc%20d%23e&ver=1";
        QTest::newRow("identifier kept with its blanks, empty one stays empty")
            << " {X} " << "" << "http://vendor.test/snd_home.asp?uid=%20%7BX%7D%20&ver=2.0.0.11&srch=&ver=1"
            << "http://vendor.test/snd_sky.asp?uid=%20%7BX%7D%20&srch="
            << "http://vendor.test/snd_home.asp?uid=%20%7BX%7D%20&srch=&ver=1";
    }
    void bannerAddresses()
    {
        QFETCH(QString, uid);
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, sky);
        QFETCH(QString, home);
        TempSettingsScope scope;
        WriteSetting(SettingsKey, "VendorHost", "vendor.test");
        QCOMPARE(HomeBannerStartAddress(uid, "2.0.0.11", text), start);
        QCOMPARE(SkyBannerAddress(uid, text), sky);
        QCOMPARE(HomeBannerSearchAddress(uid, text), home);
    }

    void bannersInTheWindow()
    {
        Window f;
        // Start-up: the home banner with the identifier and the version.
        QCOMPARE(callsOf(f.home()),
                 QStringList{"Navigate http://vendor.test/snd_home.asp?uid=" + EncUid + "&ver=" + f.w->VersionString()
                             + "&srch=&ver=1"});
        QVERIFY(f.sky()->Calls.isEmpty());
        QCOMPARE(f.sky()->Tag, -1);
        QCOMPARE(f.w->WebBrowser->WebBrowser->Tag, -1);
        QVERIFY(f.w->WebBrowser->BannerMode());
        QCOMPARE(f.w->WebBrowser->parentWidget(), f.w->pnlBanner);
        QCOMPARE(f.w->WebBrowser1->parentWidget(), f.w->pnlSky);

        // The identifier is read afresh for each search.
        f.home()->Calls.clear();
        WriteSetting(SettingsKey, "UID", "{NEW}");
        f.go("q");
        QCOMPARE(callsOf(f.sky()), QStringList{"Navigate http://vendor.test/snd_sky.asp?uid=%7BNEW%7D&srch=q"});
        QCOMPARE(callsOf(f.home()), QStringList{"Navigate http://vendor.test/snd_home.asp?uid=%7BNEW%7D&srch=q&ver=1"});
        WriteSetting(SettingsKey, "UID", "");
        f.go("r");
        QCOMPARE(f.sky()->Calls.last().url, QStringLiteral("http://vendor.test/snd_sky.asp?uid=&srch=r"));
        // Searching never creates the identifier.
        QCOMPARE(ReadSetting(SettingsKey, "UID"), QString());
    }

    void noVendorHostNoBanners_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::newRow("setting missing") << true;
        QTest::newRow("setting empty") << false;
    }

    void noVendorHostNoBanners()
    {
        QFETCH(bool, missing);
        Window f(Uid, missing ? QString() : QStringLiteral(""));
        TCatalogueNode* s = f.section("S");
        f.add(s, {"One", "http://1.test/seekTerm", "", "", StateChecked});
        // The side as it is without the merged list.
        f.w->AllResults1->trigger();
        QVERIFY(!f.w->AllResults1->isChecked());
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        QCOMPARE(HomeBannerStartAddress(Uid, "2.0.0.11", ""), QString());
        QCOMPARE(SkyBannerAddress(Uid, "q"), QString());
        QCOMPARE(HomeBannerSearchAddress(Uid, "q"), QString());

        // Start-up: the program's own start page, no banner navigation.
        QVERIFY(f.home()->Calls.isEmpty());
        QVERIFY(f.w->lblStartPage->isVisible());
        QVERIFY(!f.w->WebBrowser->isVisible());
        QVERIFY(f.w->lblStartPage->text().contains("Sondera"));
        QVERIFY(f.w->lblStartPage->text().contains("Go"));
        // It tells of keywords, the quickest way to search one engine or a whole category.
        QVERIFY(f.w->lblStartPage->text().contains("keyword"));
        QVERIFY(!f.w->lblStartPage->accessibleName().isEmpty());

        // A search asks its engine and nothing else; the side banner stays
        // hidden on the result tab.
        f.go("q");
        QCOMPARE(callsOf(f.result(1)), QStringList{"Navigate http://1.test/q"});
        QVERIFY(f.home()->Calls.isEmpty());
        QVERIFY(f.sky()->Calls.isEmpty());
        f.clickTab(1);
        QVERIFY(!f.w->pnlSky->isVisible());
        f.clickTab(0);
        QVERIFY(f.w->lblStartPage->isVisible());

        // A host set meanwhile brings the banners with the next search.
        WriteSetting(SettingsKey, "VendorHost", "vendor.test");
        f.go("r");
        QCOMPARE(callsOf(f.sky()), QStringList{"Navigate http://vendor.test/snd_sky.asp?uid=" + EncUid + "&srch=r"});
        QCOMPARE(callsOf(f.home()), QStringList{"Navigate http://vendor.test/snd_home.asp?uid=" + EncUid + "&srch=r&ver=1"});
        QVERIFY(!f.w->lblStartPage->isVisible());
        QVERIFY(f.w->WebBrowser->isVisible());
        f.clickTab(1);
        QVERIFY(f.w->pnlSky->isVisible());
    }

    void skyBannerFollowsActivePage()
    {
        Window f;
        TCatalogueNode* s = f.section("S");
        f.add(s, {"One", "http://1.test/seekTerm", "", "", StateChecked});
        f.add(s, {"Two", "http://2.test/seekTerm", "", "", StateChecked});
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        QVERIFY(!f.w->pnlSky->isVisible());
        f.go("a");
        QVERIFY(!f.w->pnlSky->isVisible());
        f.clickTab(1);
        QVERIFY(f.w->pnlSky->isVisible());
        f.clickTab(2);
        QVERIFY(f.w->pnlSky->isVisible());
        f.clickTab(0);
        QVERIFY(!f.w->pnlSky->isVisible());
        f.clickTab(2);
        QVERIFY(f.w->pnlSky->isVisible());
        // A new search goes back to the Search tab and hides it again.
        f.go("b");
        QCOMPARE(f.w->pagMain->currentIndex(), 0);
        QVERIFY(!f.w->pnlSky->isVisible());
    }

    void newSearchButton()
    {
        Window f;
        TCatalogueNode* s = f.section("S");
        f.add(s, {"One", "http://1.test/seekTerm", "", "", StateChecked});
        f.add(s, {"Two", "http://2.test/seekTerm", "", "", StateChecked});
        f.w->show();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        f.go("a");
        f.clickTab(2);
        QVERIFY(f.w->pnlSky->isVisible());
        QTest::mouseClick(f.frame(2)->SpeedButton4, Qt::LeftButton);
        QCOMPARE(f.w->pagMain->currentIndex(), 0);
        QVERIFY(!f.w->pnlSky->isVisible());
        QTRY_VERIFY(f.w->txtFind->hasFocus());
        QCOMPARE(f.captions(), (QStringList{"Search", "One", "Two"}));
        QVERIFY(f.result(2)->Calls.size() == 1); // nothing navigated again
    }

    void closeStopsAndRemovesTabs()
    {
        Window f;
        TCatalogueNode* s = f.section("S");
        f.add(s, {"One", "http://1.test/seekTerm", "", "", StateChecked});
        f.add(s, {"Two", "http://2.test/seekTerm", "", "", StateChecked});
        f.go("a");
        const int first = f.result(1)->Serial;
        const int second = f.result(2)->Serial;
        TRecordingBrowser::Journal.clear();
        QVERIFY(f.w->close());
        QCOMPARE(TRecordingBrowser::Journal,
                 (QStringList{QStringLiteral("%1 Stop").arg(second), QStringLiteral("%1 destroyed").arg(second),
                              QStringLiteral("%1 Stop").arg(first), QStringLiteral("%1 destroyed").arg(first)}));
        QCOMPARE(f.captions(), QStringList{"Search"});
    }
};

QTEST_MAIN(TestSearchRun)
#include "tst_searchRun.moc"
