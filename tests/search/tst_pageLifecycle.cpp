// Hidden result pages are frozen and, past the number of live pages,
// discarded, least recently shown first; with the real web engine and
// pages served on 127.0.0.1.
#include "support/BrowsingFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/CatalogueNode.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/AllResults.h"
#include "search/PageLifecycle.h"
#include "search/SearchRun.h"
#include "search/SideBySide.h"
#include "search/WebEngineBrowser.h"
#include "search/untBrowser.h"

#include <QDateTime>
#include <QDir>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
constexpr int LoadTimeout = 60000;
using State = QWebEnginePage::LifecycleState;
} // namespace

class TestPageLifecycle : public TBrowsingFixture {
    Q_OBJECT

private:
    QWebEnginePage* pageAt(int tab)
    {
        auto* web = qobject_cast<TWebEngineBrowser*>(TSideBySide::FrameOf(w->pagMain, tab)->WebBrowser);
        return web->view()->page();
    }
    void waitLoaded(int tab)
    {
        QTRY_COMPARE_WITH_TIMEOUT(tabState(tab), int(TBrowserControl::LoadState::Loaded), LoadTimeout);
    }
    void searchPaths(const QStringList& paths)
    {
        QList<QPair<QString, QString>> engines;
        for (const QString& p : paths) engines << qMakePair(p.mid(1).toUpper(), server->base() + p);
        search(engines);
        for (int i = 1; i <= paths.size(); ++i) waitLoaded(i);
    }
    // Shows a tab and waits until its page is loaded again.
    void show(int tab)
    {
        w->pagMain->setCurrentIndex(tab);
        QCOMPARE(pageAt(tab)->lifecycleState(), State::Active);
        waitLoaded(tab);
    }

private slots:
    void initTestCase() { QDir().mkpath(home.filePath("bin")); }
    void init() { startBrowsing(); }
    void cleanup() { stopBrowsing(); }

    void defaultLimit()
    {
        QCOMPARE(TPageLifecycle::LivePagesLimit(), 12);
        WriteSetting(SettingsKey, "LivePages", "3");
        QCOMPARE(TPageLifecycle::LivePagesLimit(), 3);
        WriteSetting(SettingsKey, "LivePages", "none");
        QCOMPARE(TPageLifecycle::LivePagesLimit(), 12);
    }

    // A hidden page that has loaded is frozen; shown, it is active at once.
    void hiddenPagesFreeze()
    {
        searchPaths({"/a", "/b"});
        // Go leaves the Search tab in front: both pages are hidden.
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(1)->lifecycleState(), State::Frozen, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(2)->lifecycleState(), State::Frozen, LoadTimeout);
        w->pagMain->setCurrentIndex(1);
        QCOMPARE(pageAt(1)->lifecycleState(), State::Active);
        QCOMPARE(pageAt(2)->lifecycleState(), State::Frozen);
        w->pagMain->setCurrentIndex(2);
        QCOMPARE(pageAt(2)->lifecycleState(), State::Active);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(1)->lifecycleState(), State::Frozen, LoadTimeout);
        // Nothing was loaded again.
        QCOMPARE(server->requestsTo("/a").size(), 1);
        QCOMPARE(server->requestsTo("/b").size(), 1);
    }

    // A page whose results are still being read for the list is left live
    // until they are in: frozen, it would not answer.
    void pageBeingReadIsNotFrozen()
    {
        searchPaths({"/a"});
        QTRY_COMPARE_WITH_TIMEOUT(w->AllResults->PendingEngines(), 0, LoadTimeout);
        // Shown and hidden again: live, and hidden from now on.
        w->pagMain->setCurrentIndex(1);
        w->pagMain->setCurrentIndex(0);
        QTRY_VERIFY(!pageAt(1)->isVisible());
        QCOMPARE(pageAt(1)->lifecycleState(), State::Active);
        TfmeBrowser* frame = TSideBySide::FrameOf(w->pagMain, 1);
        // Hidden and quiet long enough to freeze, but being read.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        frame->setProperty("quietSince", now - 60000);
        frame->WebBrowser->setProperty(TAllResults::ReadPendingProperty, now);
        w->PageLifecycle->Apply();
        QCOMPARE(pageAt(1)->lifecycleState(), State::Active);
        // A read that never answers holds it only so long.
        frame->WebBrowser->setProperty(TAllResults::ReadPendingProperty, now - 60000);
        w->PageLifecycle->Apply();
        QCOMPARE(pageAt(1)->lifecycleState(), State::Frozen);
    }

    // Past the limit the page shown longest ago goes first; shown again it
    // loads once more, its tab unchanged meanwhile.
    void leastRecentlyShownIsDiscarded()
    {
        WriteSetting(SettingsKey, "LivePages", "2");
        server->page = [](const TReceivedRequest& r) {
            return "<!DOCTYPE html><html><head><title>Result " + r.path().mid(1) + "</title></head><body>"
                + r.path() + "</body></html>";
        };
        searchPaths({"/a", "/b", "/c"});
        // Never shown: the last tabs go first.
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(3)->lifecycleState(), State::Discarded, LoadTimeout);
        QCOMPARE(pageAt(1)->lifecycleState(), State::Frozen);
        QCOMPARE(pageAt(2)->lifecycleState(), State::Frozen);

        show(1);
        show(2);
        const QString caption = w->pagMain->tabText(1);
        const QString tooltip = w->pagMain->tabToolTip(1);
        QCOMPARE(tooltip, QStringLiteral("Result a"));
        const qint64 mark = ResultTabIcon(TBrowserControl::LoadState::Loaded).cacheKey();
        QTRY_COMPARE(w->pagMain->tabIcon(1).cacheKey(), mark);
        show(3);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("/c").size(), 2, LoadTimeout);
        // Three live pages: /a, shown longest ago, goes.
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(1)->lifecycleState(), State::Discarded, LoadTimeout);
        QCOMPARE(pageAt(2)->lifecycleState(), State::Frozen);
        QCOMPARE(w->pagMain->tabText(1), caption);
        QCOMPARE(w->pagMain->tabToolTip(1), tooltip);
        QCOMPARE(tabState(1), int(TBrowserControl::LoadState::Loaded));
        QCOMPARE(w->pagMain->tabIcon(1).cacheKey(), mark);
        QCOMPARE(server->requestsTo("/a").size(), 1);

        show(1);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("/a").size(), 2, LoadTimeout);
        waitLoaded(1);
        QCOMPARE(w->pagMain->tabToolTip(1), tooltip);
        QCOMPARE(w->pagMain->tabText(1), caption);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(2)->lifecycleState(), State::Discarded, LoadTimeout);
    }

    // The answer of a form post, and a page in a pane, stay however many
    // pages there are.
    void keptPages()
    {
        WriteSetting(SettingsKey, "LivePages", "1");
        w->trvMain->clear();
        auto* section = new TCatalogueNode(w->trvMain, QStringLiteral("Engines"));
        w->trvMain->SetStateIndex(AddTestSite(section, "Post", server->base() + "/post", "q", "lang=en"), StateChecked);
        for (const char* p : {"/a", "/b", "/c"})
            w->trvMain->SetStateIndex(AddTestSite(section, QString(p), server->base() + p), StateChecked);
        w->txtFind->setText("x");
        QTest::mouseClick(w->btnGo, Qt::LeftButton);
        for (int i = 1; i <= 4; ++i) waitLoaded(i);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(1)->lifecycleState(), State::Frozen, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(2)->lifecycleState(), State::Discarded, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(3)->lifecycleState(), State::Discarded, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(4)->lifecycleState(), State::Discarded, LoadTimeout);

        // Side by side on /a and /b, then back to the Search tab: both wait
        // in their panes, frozen but kept.
        w->SideBySide->SetEnabled(true);
        w->pagMain->setCurrentIndex(2);
        QCOMPARE(w->SideBySide->ShownTabs(), (QList<int>{2, 3}));
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("/a").size(), 2, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("/b").size(), 2, LoadTimeout);
        show(4);
        QCOMPARE(w->SideBySide->ShownTabs(), (QList<int>{4}));
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(2)->lifecycleState(), State::Discarded, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(3)->lifecycleState(), State::Discarded, LoadTimeout);
        w->pagMain->setCurrentIndex(2);
        QCOMPARE(w->SideBySide->ShownTabs(), (QList<int>{2, 3}));
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("/a").size(), 3, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("/b").size(), 3, LoadTimeout);
        waitLoaded(2);
        waitLoaded(3);
        w->pagMain->setCurrentIndex(0);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(4)->lifecycleState(), State::Discarded, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(2)->lifecycleState(), State::Frozen, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(3)->lifecycleState(), State::Frozen, LoadTimeout);
        QCOMPARE(pageAt(1)->lifecycleState(), State::Frozen);
        QCOMPARE(server->requestsTo("/post").size(), 1);
    }
};

QTEST_MAIN(TestPageLifecycle)
#include "tst_pageLifecycle.moc"
