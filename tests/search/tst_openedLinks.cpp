// Links the user opens from a result page lose their tracking parameters on
// every way out (a new tab, the default browser, Copy Link) while the
// setting is on, and the engines' own search requests never change; the
// window's pages follow the File menu's privacy items. The real web engine
// and a loopback server.
#include "support/BrowsingFixture.h"

#include "core/Settings.h"
#include "search/PrivacyRules.h"
#include "search/WebEngineBrowser.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
constexpr int LoadTimeout = 60000;

// Builds a minimal UTF-8 HTML document; title and body go in raw, without escaping, so callers can
// pass markup and scripts in the body.
QByteArray htmlPage(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body
        + "</body></html>";
}

// A link filling the whole page, so a click anywhere lands on it.
QByteArray linkPage(const QByteArray& href, bool newTab)
{
    // The href is HTML-escaped so each & of a query stays literal inside the attribute;
    // target="_blank" is added only for the new-tab way, so a plain left click asks for a new tab.
    return htmlPage("Links", "<style>html,body{margin:0;height:100%}#go{position:fixed;inset:0;display:block;"
                             "width:100%;height:100%}</style><a id=\"go\" href=\""
                                 + QString::fromLatin1(href).toHtmlEscaped().toUtf8() + "\"" + (newTab ? " target=\"_blank\"" : "") + ">Link</a>");
}

// Returns the widget that takes mouse and key events for a frame's page: the view's focus proxy
// when it has one, else the view itself; the frame's WebBrowser must be a TWebEngineBrowser.
QWidget* inputOf(TfmeBrowser* frame)
{
    auto* web = qobject_cast<TWebEngineBrowser*>(frame->WebBrowser);
    QWebEngineView* view = web->view();
    return view->focusProxy() ? view->focusProxy() : view;
}
} // namespace

// Relies on the fixture for w, server, search, frameAt, tabState, opened and home; each test row
// gets a fresh run through init and cleanup.
class TestOpenedLinks : public TBrowsingFixture {
    Q_OBJECT

    void showTab(int tab)
    {
        w->pagMain->setCurrentIndex(tab);
        // Waits for the load and the visible input widget, so the clicks that follow reach a
        // rendered page and are not lost.
        QTRY_COMPARE_WITH_TIMEOUT(tabState(tab), int(TBrowserControl::LoadState::Loaded), LoadTimeout);
        QTRY_VERIFY(inputOf(frameAt(tab))->isVisible());
    }
    // The page's menu, opened on the page of `tab` by a right click.
    QMenu* pageMenu(int tab)
    {
        TfmeBrowser* frame = frameAt(tab);
        // A QPointer turns null if the menu is deleted, so a menu destroyed before it is returned
        // comes back as null rather than dangling.
        QPointer<QMenu> shown;
        const auto connection = connect(frame, &TfmeBrowser::pageMenuAboutToShow, this,
                                        [&shown](QMenu* menu, const QUrl&) { shown = menu; });
        // A freshly shown page can drop input its renderer was not ready
        // for: click again while no menu came.
        for (int attempt = 0; attempt < 12 && !shown; ++attempt) {
            // On the link page the point (150,150) lies on the full-page link, so the menu shown
            // is the one for that link.
            QTest::mouseClick(inputOf(frame), Qt::RightButton, {}, QPoint(150, 150));
            // Each attempt waits LoadTimeout / 12, 5000 ms, so twelve attempts together stay
            // within one LoadTimeout.
            if (QTest::qWaitFor([&shown] { return !shown.isNull(); }, LoadTimeout / 12)) break;
        }
        // The lambda writes to a local by reference, so it must be disconnected before this
        // function returns.
        disconnect(connection);
        return shown.data();
    }
    QString pageTitle(int tab)
    {
        auto* web = qobject_cast<TWebEngineBrowser*>(frameAt(tab)->WebBrowser);
        // Empty when the frame's browser is not a TWebEngineBrowser.
        return web ? web->view()->page()->title() : QString();
    }
    static QAction* itemOf(QMenu* menu, const QString& name, const QString& text)
    {
        // Matches the object name, or the visible text when one is given; an empty text means a
        // match by name alone.
        for (QAction* a : menu->actions())
            if (a->objectName() == name || (!text.isEmpty() && a->text() == text)) return a;
        return nullptr;
    }

private slots:
    void initTestCase() { QDir().mkpath(home.filePath("bin")); }
    void init() { startBrowsing(); }
    void cleanup() { stopBrowsing(); }

    void openedLinks_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QByteArray>("link");     // path and query on the server, fragment included
        QTest::addColumn<QByteArray>("expected"); // what is opened or copied
        // Crossed with the three ways below, these six cases make eighteen rows, such as "new tab:
        // utm among others", which expects
        // /t?utm_source=news&id=5&utm_medium=mail&utm_campaign=spring to become /t?id=5. The rows
        // expect a query left empty to lose its "?", a key matched whatever its case (UTM_Term),
        // and no match on a value or a longer key (q=utm_source, utmost).
        const QList<std::tuple<const char*, bool, QByteArray, QByteArray>> cases = {
            {"utm among others", true, "/t?utm_source=news&id=5&utm_medium=mail&utm_campaign=spring", "/t?id=5"},
            {"click ids, encoded values kept", true, "/t?fbclid=IwAR0x&q=a%20b%2Bc&gclid=Cj0KC&page=2&msclkid=7f",
             "/t?q=a%20b%2Bc&page=2"},
            {"nothing else: no query", true, "/t?gclid=1&dclid=2&yclid=3", "/t"},
            {"mail tools, case, fragment kept", true, "/t?mc_eid=a&_hsenc=b&_hsmi=c&mkt_tok=d&ref=x&UTM_Term=y&igshid=z#part",
             "/t?ref=x#part"},
            {"nothing to remove", true, "/t?q=utm_source&utmost=1", "/t?q=utm_source&utmost=1"},
            {"setting off", false, "/t?utm_source=news&id=5&fbclid=IwAR0x", "/t?utm_source=news&id=5&fbclid=IwAR0x"},
        };
        for (const char* way : {"new tab", "default browser", "copy link"})
            for (const auto& [name, remove, link, expected] : cases)
                QTest::addRow("%s: %s", way, name) << QString::fromLatin1(way) << remove << link << expected;
    }
    void openedLinks()
    {
        QFETCH(QString, way);
        QFETCH(bool, remove);
        QFETCH(QByteArray, link);
        QFETCH(QByteArray, expected);
        // The setting must start on; one trigger then turns it off for this row.
        if (!remove) {
            QVERIFY(w->RemoveTrackingParameters1->isChecked());
            w->RemoveTrackingParameters1->trigger();
        }
        const bool newTab = way == u"new tab";
        // Serves the link page at /links and a plain Target page for any other path, /t included.
        server->page = [link, newTab](const TReceivedRequest& r) {
            if (r.path() == "/links") return linkPage(link, newTab);
            return htmlPage("Target", "target");
        };
        search({{"Links", server->base() + "/links"}});
        showTab(1);
        // Compared in FullyEncoded form, so escapes such as %20 and %2B must come through as they
        // are, not decoded.
        const QUrl wanted(server->base() + QString::fromLatin1(expected));

        if (newTab) {
            // (200,200) lies on the full-page link.
            QTest::mouseClick(inputOf(frameAt(1)), Qt::LeftButton, {}, QPoint(200, 200));
            QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/t").isEmpty(), LoadTimeout);
            // A fragment is never sent to the server, so only the part before '#' is expected:
            // /t?ref=x#part arrives as /t?ref=x.
            const QByteArray sent = expected.left(expected.indexOf('#') < 0 ? expected.size() : expected.indexOf('#'));
            QCOMPARE(server->requestsTo("/t").value(0).target, sent);
            QCOMPARE(w->pagMain->count(), 3);
            return;
        }
        QMenu* menu = pageMenu(1);
        QVERIFY(menu);
        if (way == u"default browser") {
            QAction* item = itemOf(menu, QStringLiteral("OpenLinkExternally"), QStringLiteral("Open Link in Default Browser"));
            QVERIFY(item);
            item->trigger();
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.first().toString(QUrl::FullyEncoded), wanted.toString(QUrl::FullyEncoded));
        } else {
            QAction* item = itemOf(menu, QStringLiteral("CopyLink"), QString());
            QVERIFY(item);
            // Cleared first, so a link copied by an earlier row cannot satisfy the comparison.
            QGuiApplication::clipboard()->clear();
            item->trigger();
            QCOMPARE(QGuiApplication::clipboard()->text(), wanted.toString(QUrl::FullyEncoded));
            // Copying the link must not load it.
            QVERIFY(server->requestsTo("/t").isEmpty());
        }
        // Closed here, so the menu does not stay open into cleanup.
        menu->close();
    }

    // The engines' own requests go out as the catalogue has them, tracking
    // parameters and all, whatever the setting.
    void engineRequestsUnchanged_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("setting on") << true;
        QTest::newRow("setting off") << false;
    }
    void engineRequestsUnchanged()
    {
        QFETCH(bool, remove);
        if (!remove) w->RemoveTrackingParameters1->trigger();
        // The engine URL carries tracking keys and a fragment; the search text replaces q, and the
        // request is expected with space as %20, the tracking keys kept and the fragment dropped.
        search({{"Tagged", server->base() + "/find?q=seekTerm&utm_source=sondera&fbclid=Iw1&gclid=2#top"}},
               QStringLiteral("two words"));
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/find").isEmpty(), LoadTimeout);
        QCOMPARE(server->requestsTo("/find").value(0).target, QByteArray("/find?q=two%20words&utm_source=sondera&fbclid=Iw1&gclid=2"));
    }

    // The window's pages carry the rules of the File menu, and follow it.
    void resultPagesFollowTheMenu()
    {
        server->page = [](const TReceivedRequest& r) {
            if (r.path() == "/gpc")
                return htmlPage("?", "<img src=\"/pixel\"><script>document.title = 'gpc ' + navigator.globalPrivacyControl;</script>");
            return htmlPage("Other", "");
        };
        search({{"Signal", server->base() + "/gpc"}});
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(1), QStringLiteral("gpc true"), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/pixel").isEmpty(), LoadTimeout);
        QCOMPARE(server->requestsTo("/gpc").value(0).header("Sec-GPC"), QByteArray("1"));
        QCOMPARE(server->requestsTo("/pixel").value(0).header("Sec-GPC"), QByteArray("1"));

        // Turns the signal off; the earlier requests are cleared, so value(0) below reads the
        // second load.
        w->GlobalPrivacyControl1->trigger();
        server->requests.clear();
        search({{"Signal", server->base() + "/gpc"}});
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(1), QStringLiteral("gpc undefined"), LoadTimeout);
        // With the signal off, no Sec-GPC header is expected, which reads as an empty QByteArray.
        QCOMPARE(server->requestsTo("/gpc").value(0).header("Sec-GPC"), QByteArray());
    }

    // The banners, on the pages' profile, keep the same rules: no cookie of
    // a third party, Global Privacy Control sent.
    void bannersKeepTheRules()
    {
        TLocalHttpServer other;
        QVERIFY(other.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        other.extraHeaders = [](const TReceivedRequest&) -> QByteArray {
            return "Set-Cookie: tracker=1; Path=/; SameSite=None; Secure\r\n";
        };
        // Points the banner at the local server.
        WriteSetting(SettingsKey, "VendorHost", server->hostAndPort());
        const QByteArray pixel = other.base().toUtf8() + "/pixel";
        server->page = [pixel](const TReceivedRequest&) { return htmlPage("Banner", "<img src=\"" + pixel + "\">"); };
        w->StartHomeBanner();
        QTRY_COMPARE_WITH_TIMEOUT(other.requestsTo("/pixel").size(), 1, LoadTimeout);
        // The second banner load would send the cookie set by the first pixel response if
        // third-party cookies were kept; at(1) is that second request.
        w->StartHomeBanner();
        QTRY_COMPARE_WITH_TIMEOUT(other.requestsTo("/pixel").size(), 2, LoadTimeout);
        QCOMPARE(other.requestsTo("/pixel").at(1).header("Cookie"), QByteArray());
        // The banner's own request and the third-party pixel both carry Sec-GPC: 1.
        QCOMPARE(server->requestsTo("/snd_home.asp").value(0).header("Sec-GPC"), QByteArray("1"));
        QCOMPARE(other.requestsTo("/pixel").value(0).header("Sec-GPC"), QByteArray("1"));
    }
};

QTEST_MAIN(TestOpenedLinks)
#include "tst_openedLinks.moc"
