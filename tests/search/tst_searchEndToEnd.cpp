// The search from the Go button to what an engine's server receives, with
// the real Qt WebEngine and an HTTP server on 127.0.0.1.
#include "catalogue/OpenSearch.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "core/Settings.h"
#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "editing/OpenSearchCommands.h"
#include "editing/untAddToFav.h"
#include "search/SearchRequest.h"
#include "search/SiteSearch.h"
#include "search/WebEngineBrowser.h"
#include "search/untBrowser.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <memory>

namespace {
constexpr int LoadTimeout = 60000; // first start of the web engine can be slow on a busy machine

const QString Text = QString::fromUtf8("a&b c+d%e/日本");
const QByteArray EncodedText = "a%26b%20c%2Bd%25e%2F%E6%97%A5%E6%9C%AC";
const QByteArray FormText = "a%26b+c%2Bd%25e%2F%E6%97%A5%E6%9C%AC";

// The page's current markup, fetched from the renderer.
QString pageHtml(TBrowserControl* browser)
{
    auto* web = qobject_cast<TWebEngineBrowser*>(browser);
    if (!web) return {};
    auto result = std::make_shared<QString>();
    auto done = std::make_shared<bool>(false);
    web->view()->page()->toHtml([result, done](const QString& html) {
        *result = html;
        *done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < 10000) QTest::qWait(20);
    return *result;
}

QString formValue(const QByteArray& body, const QByteArray& name)
{
    for (const QByteArray& pair : body.split('&')) {
        if (!pair.startsWith(name + '=')) continue;
        QByteArray v = pair.mid(name.size() + 1);
        v.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
    }
    return QStringLiteral("<missing>");
}
} // namespace

class TestSearchEndToEnd : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private:
    TempSettingsScope* scope = nullptr;
    TLocalHttpServer* server = nullptr;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    QString uid;

    void tickOnly(const QList<TCatalogueNode*>& nodes)
    {
        ForEachNode(w->trvMain, [](TCatalogueNode* n) {
            n->StateIndex = StateUnchecked;
            return true;
        });
        for (TCatalogueNode* n : nodes) w->trvMain->SetStateIndex(n, StateChecked);
    }
    void go(const QString& text)
    {
        w->txtFind->setText(text);
        QTest::mouseClick(w->btnGo, Qt::LeftButton);
    }

private slots:
    void init()
    {
        scope = new TempSettingsScope;
        server = new TLocalHttpServer;
        server->heldPrefixes << "/slow";
        QVERIFY(server->listen());
        WriteSetting(SettingsKey, "VendorHost", server->hostAndPort());
        TMainOptions options;
        options.executablePath = dir.filePath("sondera");
        w = std::make_unique<TfrmMain>(options);
        w->resize(1000, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        uid = ReadSetting(SettingsKey, "UID");
        QVERIFY(!uid.isEmpty());
    }
    void cleanup()
    {
        w.reset();
        delete server;
        server = nullptr;
        delete scope;
        scope = nullptr;
    }

    void startUpBanner()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/snd_home.asp").isEmpty(), LoadTimeout);
        const TReceivedRequest r = server->requestsTo("/snd_home.asp").first();
        QCOMPARE(r.method, QByteArray("GET"));
        QCOMPARE(QString::fromLatin1(r.query()), "uid=" + PercentEncoded(uid) + "&ver=" + w->VersionString() + "&srch=&ver=1");
        QCOMPARE(r.queryValue("uid"), uid);
    }

    void searchReachesTheEngines()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/snd_home.asp").isEmpty(), LoadTimeout);
        w->trvMain->clear();
        auto* section = new TCatalogueNode(w->trvMain, "Engines");
        TCatalogueNode* get = AddTestSite(section, "Get & Co", server->base() + "/get/seekTerm?q=SeekTerm&src=sondera");
        TCatalogueNode* post = AddTestSite(section, "Poster", server->base() + "/post?from=seekTerm", "q", "lang=en&safe=off");
        AddTestSite(section, "Unticked", server->base() + "/never/seekTerm");
        tickOnly({get, post});

        server->requests.clear();
        go(Text);
        QCOMPARE(w->pagMain->count(), 3);
        QCOMPARE(w->pagMain->tabText(1), QStringLiteral("Get && Co"));
        QCOMPARE(w->pagMain->tabText(2), QStringLiteral("Poster"));
        QCOMPARE(w->pagMain->currentIndex(), 0);

        QTRY_VERIFY_WITH_TIMEOUT(server->requestsTo("/post").size() == 1, LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/get/" + EncodedText).isEmpty(), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/snd_sky.asp").isEmpty(), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/snd_home.asp").isEmpty(), LoadTimeout);

        // The GET engine: the text arrives whole in the path and the query.
        const TReceivedRequest g = server->requestsTo("/get/" + EncodedText).first();
        QCOMPARE(g.method, QByteArray("GET"));
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(g.path().mid(5))), Text);
        QCOMPARE(g.queryValue("q"), Text);
        QCOMPARE(g.queryValue("src"), QStringLiteral("sondera"));
        QVERIFY(server->requestsTo("/never/" + EncodedText).isEmpty());

        // The form-post engine: stored address untouched, one header line,
        // the field carrying the text, the other fields as stored.
        const TReceivedRequest p = server->requestsTo("/post").first();
        QCOMPARE(p.method, QByteArray("POST"));
        QCOMPARE(p.target, QByteArray("/post?from=seekTerm"));
        QCOMPARE(p.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(p.body, "q=" + FormText + "&lang=en&safe=off");
        QCOMPARE(formValue(p.body, "q"), Text);
        QCOMPARE(formValue(p.body, "lang"), QStringLiteral("en"));
        QCOMPARE(formValue(p.body, "safe"), QStringLiteral("off"));

        // Both banners carry the identifier and the text.
        const TReceivedRequest sky = server->requestsTo("/snd_sky.asp").first();
        QCOMPARE(sky.queryValue("uid"), uid);
        QCOMPARE(sky.queryValue("srch"), Text);
        const TReceivedRequest home = server->requestsTo("/snd_home.asp").first();
        QCOMPARE(home.queryValue("uid"), uid);
        QCOMPARE(home.queryValue("srch"), Text);
        QCOMPARE(QUrlQuery(QString::fromLatin1(home.query())).allQueryItemValues("ver"), QStringList{"1"});

        // The result frames show where they went.
        auto* getFrame = w->pagMain->widget(1)->findChild<TfmeBrowser*>();
        auto* postFrame = w->pagMain->widget(2)->findChild<TfmeBrowser*>();
        QTRY_VERIFY_WITH_TIMEOUT(getFrame->txtAddress->text().startsWith(server->base() + "/get/"), LoadTimeout);
        QCOMPARE(QUrl(getFrame->txtAddress->text()).path(QUrl::FullyEncoded).toLatin1(), "/get/" + EncodedText);
        QTRY_COMPARE_WITH_TIMEOUT(postFrame->txtAddress->text(), server->base() + "/post?from=seekTerm", LoadTimeout);

        // A second Go replaces the tabs.
        QPointer<TfmeBrowser> oldGet = getFrame;
        QPointer<TfmeBrowser> oldPost = postFrame;
        tickOnly({post});
        server->requests.clear();
        go("second");
        QVERIFY(oldGet.isNull());
        QVERIFY(oldPost.isNull());
        QCOMPARE(w->pagMain->count(), 2);
        QCOMPARE(w->pagMain->tabText(1), QStringLiteral("Poster"));
        QTRY_VERIFY_WITH_TIMEOUT(server->requestsTo("/post").size() == 1, LoadTimeout);
        QCOMPARE(server->requestsTo("/post").first().body, QByteArray("q=second&lang=en&safe=off"));
        QVERIFY(server->requestsTo("/get/second").isEmpty());
    }

    // An engine imported from a description served here posts the text
    // exactly as typed.
    void importedPostEngineReceivesTheText()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/snd_home.asp").isEmpty(), LoadTimeout);
        const QByteArray description =
            "<OpenSearchDescription xmlns=\"" + QByteArray(OpenSearchNamespace) + "\"><ShortName>Imported</ShortName>"
            "<Url type=\"text/html\" method=\"POST\" template=\"" + server->base().toUtf8() + "/find\">"
            "<Param name=\"scope\" value=\"a&amp;b=c d\"/><Param name=\"terms\" value=\"{searchTerms}\"/>"
            "</Url></OpenSearchDescription>";
        server->page = [description](const TReceivedRequest& r) {
            return r.path() == "/opensearch.xml" ? description : QByteArray("<html><body>ok</body></html>");
        };
        TCatalogueNode* category = FirstTopLevelNode(w->trvMain)->child(0);
        w->trvMain->SetSelected(category);
        emit w->PopupMenu1->aboutToShow();
        QVERIFY(w->mnuImportOpenSearch->isVisible() && w->mnuImportOpenSearch->isEnabled());
        OnNextDialog<TfrmImportOpenSearch>([this](TfrmImportOpenSearch* d) {
            QTest::keyClicks(d->txtSource, server->base() + "/opensearch.xml");
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        w->mnuImportOpenSearch->trigger();
        TCatalogueNode* imported = category->child(category->childCount() - 1);
        QCOMPARE(imported->caption(), QStringLiteral("Imported"));
        tickOnly({imported});

        server->requests.clear();
        go(Text);
        QTRY_VERIFY_WITH_TIMEOUT(server->requestsTo("/find").size() == 1, LoadTimeout);
        const TReceivedRequest p = server->requestsTo("/find").first();
        QCOMPARE(p.method, QByteArray("POST"));
        QCOMPARE(p.body, "terms=" + FormText + "&scope=a%26b%3Dc+d");
        QCOMPARE(formValue(p.body, "terms"), Text);
        QCOMPARE(formValue(p.body, "scope"), QStringLiteral("a&b=c d"));
    }

    // A result page that advertises its search description offers it in
    // its context menu; the engine goes into the Favourites category picked.
    void resultPageOffersItsSearch()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/snd_home.asp").isEmpty(), LoadTimeout);
        const QByteArray base = server->base().toUtf8();
        server->page = [base](const TReceivedRequest& r) -> QByteArray {
            if (r.path() == "/os.xml")
                return "<OpenSearchDescription xmlns=\"" + QByteArray(OpenSearchNamespace) + "\"><ShortName>Site Search</ShortName>"
                       "<Url type=\"text/html\" template=\"" + base + "/s?q={searchTerms}\"/></OpenSearchDescription>";
            return "<!DOCTYPE html><html><head><title>results</title>"
                   "<link rel=\"search\" type=\"text/html\" href=\"/not-a-description\">"
                   "<link rel=\"search\" type=\"application/opensearchdescription+xml\" href=\"javascript:alert(1)\">"
                   "<link rel=\"Search\" type=\"application/opensearchdescription+xml\" title=\"Site\" href=\"/os.xml\">"
                   "</head><body>results</body></html>";
        };
        TCatalogueNode* category = FirstTopLevelNode(w->trvMain)->child(0);
        TCatalogueNode* engine = AddTestSite(category, "Results", server->base() + "/results?q=seekTerm");
        tickOnly({engine});
        go("anything");
        QCOMPARE(w->pagMain->count(), 2);
        auto* frame = w->pagMain->widget(1)->findChild<TfmeBrowser*>();
        auto* web = qobject_cast<TWebEngineBrowser*>(frame->WebBrowser);
        QVERIFY(web);
        w->pagMain->setCurrentIndex(1);
        QTRY_COMPARE_WITH_TIMEOUT(w->pagMain->tabBar()->tabData(1).toInt(), int(TBrowserControl::LoadState::Loaded), LoadTimeout);
        QWidget* input = web->view()->focusProxy() ? web->view()->focusProxy() : web->view();
        QTRY_VERIFY(input->isVisible());

        // The page is asked when its menu opens, not before.
        auto* discovery = web->view()->findChild<TSiteSearchDiscovery*>();
        QVERIFY(discovery);
        QVERIFY(discovery->Descriptions().isEmpty());
        QPointer<QMenu> menu;
        connect(frame, &TfmeBrowser::pageMenuAboutToShow, this, [&menu](QMenu* m, const QUrl&) { menu = m; });
        QTest::mouseClick(input, Qt::RightButton, {}, QPoint(50, 50));
        QTRY_VERIFY_WITH_TIMEOUT(menu && menu->isVisible(), LoadTimeout);
        QCOMPARE(discovery->Descriptions(), QStringList{server->base() + "/os.xml"});
        auto* add = menu->findChild<QAction*>("mnuAddSiteSearch");
        QVERIFY(add);
        QCOMPARE(add->text(), QStringLiteral("Add This Site's Search to Favourites…"));
        QString offeredTitle;
        qsizetype categoriesFound = 0;
        OnNextDialog<TfrmAddToFav>([&](TfrmAddToFav* d) {
            offeredTitle = d->txtTitle->text();
            const QList<QTreeWidgetItem*> found = d->trvFavourite->findItems(category->caption(), Qt::MatchExactly | Qt::MatchRecursive);
            categoriesFound = found.size();
            if (found.isEmpty()) {
                d->reject();
                return;
            }
            d->trvFavourite->setCurrentItem(found.first());
            QTest::mouseClick(d->btnOK, Qt::LeftButton);
        });
        w->Modified = false;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(add).center());
        QCOMPARE(categoriesFound, 1);
        QCOMPARE(offeredTitle, QStringLiteral("Site Search"));
        TCatalogueNode* added = category->child(category->childCount() - 1);
        QCOMPARE(added->caption(), QStringLiteral("Site Search"));
        QCOMPARE(added->record()->Address, server->base() + "/s?q=seekTerm");
        QVERIFY(w->Modified);
    }

    // A pasted address with blanks and line breaks around it and no scheme
    // loads as a browser's address bar would load it, and its percent signs
    // reach the server as written.
    void addressAsBrowsersTakeIt()
    {
        w->trvMain->clear();
        auto* section = new TCatalogueNode(w->trvMain, "Engines");
        const QString stored = " \r\n" + server->hostAndPort() + "/raw/seekTerm?a=%zz&b=%41\r\n";
        TCatalogueNode* e = AddTestSite(section, "Pasted", stored);
        tickOnly({e});
        server->requests.clear();
        go("x y");
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/raw/x%20y").isEmpty(), LoadTimeout);
        QCOMPARE(server->requestsTo("/raw/x%20y").first().target, QByteArray("/raw/x%20y?a=%zz&b=%41"));
        QCOMPARE(e->record()->Address, stored);
        auto* frame = w->pagMain->widget(1)->findChild<TfmeBrowser*>();
        QTRY_COMPARE_WITH_TIMEOUT(frame->txtAddress->text(), server->base() + "/raw/x%20y?a=%zz&b=%41", LoadTimeout);
        // Back finds no hand-over page to return to.
        QVERIFY_THROWS_EXCEPTION(EBrowserError, frame->WebBrowser->GoBack());
    }

    // A banner that cannot load shows the neutral page; a result tab keeps
    // the browser's own error page.
    void bannerFailureShowsNeutralPage()
    {
        TClosedLoopbackPort closed;
        const QString dead = closed.hostAndPort();
        WriteSetting(SettingsKey, "VendorHost", dead);
        w->trvMain->clear();
        auto* section = new TCatalogueNode(w->trvMain, "Engines");
        tickOnly({AddTestSite(section, "Gone", "http://" + dead + "/find?q=seekTerm")});
        go("x");
        auto* frame = w->pagMain->widget(1)->findChild<TfmeBrowser*>();
        const QString marker = QStringLiteral("#f4f5f7");
        QTRY_VERIFY_WITH_TIMEOUT(pageHtml(w->WebBrowser->WebBrowser).contains(marker), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(pageHtml(w->WebBrowser1).contains(marker), LoadTimeout);
        // The result tab's load fails and the browser shows its own error
        // page, which names the error; the neutral page would come in that
        // same failure handling, so it is not there now.
        QTRY_COMPARE_WITH_TIMEOUT(w->pagMain->tabBar()->tabData(1).toInt(), int(TBrowserControl::LoadState::Failed), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(pageHtml(frame->WebBrowser).contains("ERR_CONNECTION_REFUSED"), LoadTimeout);
        QCOMPARE(w->pagMain->tabBar()->tabData(1).toInt(), int(TBrowserControl::LoadState::Failed));
        QVERIFY(!pageHtml(frame->WebBrowser).contains(marker));
        QCOMPARE(frame->txtAddress->text(), "http://" + dead + "/find?q=x");
    }

    void closingWhileTabsLoad()
    {
        w->trvMain->clear();
        auto* section = new TCatalogueNode(w->trvMain, "Engines");
        QList<TCatalogueNode*> slow;
        for (int i = 0; i < 3; ++i) slow << AddTestSite(section, QStringLiteral("Slow %1").arg(i), server->base() + QStringLiteral("/slow/%1/seekTerm").arg(i));
        slow << AddTestSite(section, "Slow post", server->base() + "/slow/post", "q", "");
        tickOnly(slow);
        go("wait");
        const auto slowRequests = [this] {
            return std::count_if(server->requests.cbegin(), server->requests.cend(),
                                 [](const TReceivedRequest& r) { return r.path().startsWith("/slow/"); });
        };
        QTRY_COMPARE_WITH_TIMEOUT(slowRequests(), 4, LoadTimeout);
        QList<QPointer<TfmeBrowser>> frames;
        for (int i = 1; i < w->pagMain->count(); ++i) frames << w->pagMain->widget(i)->findChild<TfmeBrowser*>();
        QCOMPARE(frames.size(), 4);

        // The catalogue the test laid out is no edit to offer for saving.
        w->Modified = false;
        QList<QPointer<QWebEnginePage>> pages;
        for (QWebEnginePage* page : w->findChildren<QWebEnginePage*>()) pages << page;
        QVERIFY(pages.size() >= 4);
        QVERIFY(w->close());
        QCOMPARE(w->pagMain->count(), 1);
        for (const auto& f : frames) QVERIFY(f.isNull());
        // Every page, the loading ones and the banners', goes with the window.
        w.reset();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(pages.cbegin(), pages.cend(), [](const auto& p) { return p.isNull(); }), LoadTimeout);
    }
};

QTEST_MAIN(TestSearchEndToEnd)
#include "tst_searchEndToEnd.moc"
