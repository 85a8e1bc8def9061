// The result tabs as a browser: remembered cookies, new windows, downloads,
// loading marks and the keys, with the real Qt WebEngine and an HTTP server
// on 127.0.0.1.
#include "support/BrowsingFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/SearchRun.h"
#include "search/WebEngineBrowser.h"
#include "search/WebProfile.h"
#include "search/untBrowser.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

namespace {
// Upper bound for each QTRY wait on a page load; a wait ends as soon as its condition holds. The
// page menu test below splits it into 12 tries of 5000 ms each.
constexpr int LoadTimeout = 60000;

// Title and body go in as they are, with no escaping. The title becomes the page's title, which
// the tests read back as a tab's tooltip or caption. For example, "Page good" appears as tab 1's
// tooltip.
QByteArray htmlPage(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body
        + "</body></html>";
}

// A control filling the whole page, so a click anywhere lands on it.
QByteArray fullPage(const QByteArray& element)
{
    // The fixed, inset:0 element with zero body margin covers the whole viewport. A click at
    // (100,100), (150,150) or (200,200) therefore hits it whatever the window's size. This works
    // only if the passed element carries id="go".
    return htmlPage("Opener", "<style>html,body{margin:0;height:100%}#go{position:fixed;inset:0;display:block;"
                              "width:100%;height:100%}</style>"
                        + element);
}

// Returns null when the frame's WebBrowser is not a TWebEngineBrowser. The callers here
// dereference the result without checking, so they rely on the web engine being the browser in
// use.
QWebEngineView* viewOf(TfmeBrowser* frame)
{
    auto* web = qobject_cast<TWebEngineBrowser*>(frame->WebBrowser);
    return web ? web->view() : nullptr;
}

// The widget inside a web view that takes keys and mouse clicks.
// True when an icon draws no visible pixel at a tab's size.
bool showsNothing(const QIcon& icon)
{
    // Renders the icon at tab size and converts it to ARGB32 so qAlpha reads a real alpha for
    // every pixel. A null icon yields a zero-sized image, the loops never run, and the result is
    // true.
    const QImage image = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

// QTest key and mouse events are sent to the view's focus proxy when it has one, and to the view
// otherwise. These are the events the tests use to click, type and open menus in a page.
QWidget* inputOf(TfmeBrowser* frame)
{
    QWebEngineView* view = viewOf(frame);
    return view->focusProxy() ? view->focusProxy() : view;
}
} // namespace

// Each slot works on the fixture's window w, its loopback server, its home folder and its opened
// list of URLs handed outside. It also uses the fixture's helpers search, tabState and frameAt.
class TestBrowsing : public TBrowsingFixture {
    Q_OBJECT

private:
    // Waits until the tab's page is Loaded and its input widget is shown. Only then do clicks and
    // keys sent next reach a displayed page rather than a hidden tab.
    void showTab(int tab)
    {
        w->pagMain->setCurrentIndex(tab);
        QTRY_COMPARE_WITH_TIMEOUT(tabState(tab), int(TBrowserControl::LoadState::Loaded), LoadTimeout);
        QTRY_VERIFY(inputOf(frameAt(tab))->isVisible());
    }

private slots:
    // Runs once before every test function, creating a bin folder under the fixture's home.
    void initTestCase()
    {
        QDir().mkpath(home.filePath("bin"));
    }
    // QtTest runs this before every test function and every data row. Each row therefore gets its
    // own window, which cleanup stops afterwards.
    void init()
    {
        // Downloads land in this test's own folder.
        startBrowsing(true);
    }
    void cleanup() { stopBrowsing(); }

    // The profile must be persistent, not off the record, with storage and cache under "/web" in
    // the standard data and cache locations.
    void profileLivesInTheUsersFolders()
    {
        QVERIFY(w->WebProfile());
        QWebEngineProfile* profile = w->WebProfile()->profile();
        QVERIFY(!profile->isOffTheRecord());
        QCOMPARE(profile->persistentStoragePath(), QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/web");
        QCOMPARE(profile->cachePath(), QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + "/web");
        // Both paths start inside scope's folder, so the standard locations point into the test's
        // temporary area.
        QVERIFY(profile->persistentStoragePath().startsWith(scope->path()));
        QVERIFY(profile->cachePath().startsWith(scope->path()));
        QCOMPARE(w->WebProfile()->DownloadDirectory(), home.filePath("Downloads"));
        // The banners use it as well as the result pages.
        search({{"E", server->base() + "/e"}});
        QCOMPARE(viewOf(frameAt(1))->page()->profile(), profile);
        QCOMPARE(viewOf(w->WebBrowser)->page()->profile(), profile);
        QCOMPARE(qobject_cast<TWebEngineBrowser*>(w->WebBrowser1)->view()->page()->profile(), profile);
    }

    // A cookie set in one run of the program comes back in the next, and
    // the window goes without leaving pages behind its profile.
    void cookieKeptBetweenRuns()
    {
        // A warning matching this text fails the test. Closing the window with pages still bound
        // to the profile therefore counts as a failure.
        QTest::failOnWarning(QRegularExpression("Release of profile requested"));
        // Only /set gets a Set-Cookie header. Max-Age makes the cookie persistent rather than one
        // that lasts only for the session.
        server->extraHeaders = [](const TReceivedRequest& r) -> QByteArray {
            if (r.path() == "/set") return "Set-Cookie: consent=yes; Max-Age=86400; Path=/\r\n";
            return {};
        };
        search({{"Setter", server->base() + "/set"}});
        QTRY_VERIFY_WITH_TIMEOUT(tabState(1) == int(TBrowserControl::LoadState::Loaded), LoadTimeout);
        // The first request carries no cookie, so the one seen in the next run was set in this
        // one.
        QVERIFY(server->requestsTo("/set").first().header("Cookie").isEmpty());
        // The catalogue the test laid out is no edit to offer for saving.
        w->Modified = false;
        // close must return true; reset then destroys the window before openWindow builds a new
        // one on the same storage.
        QVERIFY(w->close());
        w.reset();

        openWindow();
        // The request log starts empty, so the lookups below see only the second run's requests.
        server->requests.clear();
        search({{"Reader", server->base() + "/read"}});
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/read").isEmpty(), LoadTimeout);
        // The header must be exactly the cookie set in the first run, and nothing more.
        QCOMPARE(server->requestsTo("/read").first().header("Cookie"), QByteArray("consent=yes"));
    }

    // Yes must remove both the cookie (no Cookie header) and the cache (the /cached page is
    // fetched again). No keeps both.
    void clearBrowsingData_data()
    {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<QByteArray>("cookieAfter");
        QTest::addColumn<bool>("cacheCleared");
        QTest::newRow("Yes clears") << QMessageBox::Yes << QByteArray() << true;
        QTest::newRow("No keeps") << QMessageBox::No << QByteArray("session=1") << false;
    }
    void clearBrowsingData()
    {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(QByteArray, cookieAfter);
        QFETCH(bool, cacheCleared);
        // In the File menu, last before the privacy group (which a line
        // sets apart, and Exit follows).
        const QList<QAction*> items = w->mnuFile->actions();
        // The privacy group starts at BlockThirdPartyCookies1. group >= 2 keeps group - 2 a valid
        // index for the two checks that follow.
        const qsizetype group = items.indexOf(w->BlockThirdPartyCookies1);
        QVERIFY(group >= 2);
        QVERIFY(items.at(group - 1)->isSeparator());
        QCOMPARE(items.at(group - 2), w->ClearBrowsingData1);
        QVERIFY(group < items.indexOf(w->Exit1));
        // The label ends in the single ellipsis character, built from UTF-8.
        QCOMPARE(w->ClearBrowsingData1->text(), QString::fromUtf8("Clear Browsing Data…"));

        server->extraHeaders = [](const TReceivedRequest& r) -> QByteArray {
            if (r.path() == "/set") return "Set-Cookie: session=1; Max-Age=86400; Path=/\r\n";
            // max-age keeps /cached fresh for a day, so a second load may come from the cache
            // without reaching the server.
            if (r.path() == "/cached") return "Cache-Control: max-age=86400\r\n";
            return {};
        };
        search({{"Setter", server->base() + "/set"}, {"Cached", server->base() + "/cached"}});
        QTRY_VERIFY_WITH_TIMEOUT(tabState(1) == int(TBrowserControl::LoadState::Loaded), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(tabState(2) == int(TBrowserControl::LoadState::Loaded), LoadTimeout);

        QString question;
        // The answer and the capture of the question's text are set up before the trigger that
        // shows the question.
        AnswerNextMessageBox(answer, &question);
        w->ClearBrowsingData1->trigger();
        // The question must name cookies.
        QVERIFY(question.contains("cookies"));
        // A search straight after clearing loads: nothing waits on the
        // clearing for good.
        server->requests.clear();
        search({{"Reader", server->base() + "/read"}, {"Cached", server->base() + "/cached"}});
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/read").isEmpty(), LoadTimeout);
        // Expected is an empty QByteArray after Yes, and "session=1" after No.
        QCOMPARE(server->requestsTo("/read").first().header("Cookie"), cookieAfter);
        // A page still fresh in the cache comes from it unless the cache was
        // cleared.
        QTRY_VERIFY_WITH_TIMEOUT(tabState(2) == int(TBrowserControl::LoadState::Loaded), LoadTimeout);
        // Tab 2 was waited on until Loaded, so a missing request means the cache served the page.
        // For example, the No row logs no request, false == cacheCleared.
        QCOMPARE(!server->requestsTo("/cached").isEmpty(), cacheCleared);
    }

    // A page that failed shows the warning mark on its tab; a loaded one
    // shows nothing; the tooltip is the page's title, the caption the
    // engine's.
    void loadingMarks()
    {
        // Requests starting with /slow get no answer, so the Slow tab stays in Loading.
        server->heldPrefixes << "/slow";
        // The title is "Page " plus the path without its slash, so /good is titled "Page good".
        server->page = [](const TReceivedRequest& r) { return htmlPage("Page " + r.path().mid(1), "hello"); };
        // A loopback port with nothing listening, so the Gone tab's load fails.
        TClosedLoopbackPort closed;
        const QString dead = "http://" + closed.hostAndPort() + "/find";
        search({{"Good", server->base() + "/good"}, {"Gone", dead}, {"Slow", server->base() + "/slow"}});
        // Expected order: tab 1 Good, tab 2 Gone, tab 3 Slow.
        QTRY_COMPARE_WITH_TIMEOUT(tabState(2), int(TBrowserControl::LoadState::Failed), LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(tabState(1), int(TBrowserControl::LoadState::Loaded), LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(tabState(3), int(TBrowserControl::LoadState::Loading), LoadTimeout);
        // The marks follow within a repaint interval.
        QTRY_COMPARE(w->pagMain->tabIcon(2).cacheKey(), ResultTabIcon(TBrowserControl::LoadState::Failed).cacheKey());
        QTRY_COMPARE(w->pagMain->tabIcon(3).cacheKey(), ResultTabIcon(TBrowserControl::LoadState::Loading).cacheKey());
        QTRY_VERIFY(showsNothing(w->pagMain->tabIcon(1)));
        QVERIFY(!showsNothing(w->pagMain->tabIcon(2)));
        QVERIFY(!showsNothing(w->pagMain->tabIcon(3)));
        // A tab keeps its width whatever its state shows.
        const int slowWidth = w->pagMain->tabBar()->tabRect(3).width();
        QTRY_COMPARE(w->pagMain->tabToolTip(1), QStringLiteral("Page good"));
        QCOMPARE(w->pagMain->tabText(1), QStringLiteral("Good"));
        QCOMPARE(w->pagMain->tabText(2), QStringLiteral("Gone"));
        // Stop ends the busy mark without calling it a failure.
        QTest::mouseClick(frameAt(3)->SpeedButton3, Qt::LeftButton);
        // Stopping leaves Idle, not Failed, and the busy mark then draws nothing.
        QTRY_COMPARE_WITH_TIMEOUT(tabState(3), int(TBrowserControl::LoadState::Idle), LoadTimeout);
        QTRY_VERIFY(showsNothing(w->pagMain->tabIcon(3)));
        QCOMPARE(w->pagMain->tabBar()->tabRect(3).width(), slowWidth);
    }

    // A page's request for a new window opens a result tab right after it;
    // its page reaches the server, and the next Go removes it.
    void newWindowsOpenResultTabs_data()
    {
        // The two ways a page asks for a new window: a script's window.open and a link with
        // target=_blank. Both carry id go so fullPage stretches them over the page.
        QTest::addColumn<QByteArray>("opener");
        QTest::newRow("window.open") << QByteArray("<button id=\"go\" onclick=\"window.open('/opened?by=script')\">Open</button>");
        QTest::newRow("target=_blank") << QByteArray("<a id=\"go\" href=\"/opened?by=link\" target=\"_blank\">Open</a>");
    }
    void newWindowsOpenResultTabs()
    {
        QFETCH(QByteArray, opener);
        // opener is captured by value. Every other path, including /opened, is titled "New &
        // Page".
        server->page = [opener](const TReceivedRequest& r) {
            if (r.path() == "/opener") return fullPage(opener);
            return htmlPage("New & Page", "opened");
        };
        // The Second tab's page is held, so it stays loading while the new tab is inserted before
        // it.
        server->heldPrefixes << "/held";
        search({{"First", server->base() + "/opener"}, {"Second", server->base() + "/held"}});
        showTab(1);
        // (200,200) lands on the full-page control from fullPage.
        QTest::mouseClick(inputOf(frameAt(1)), Qt::LeftButton, {}, QPoint(200, 200));
        // Four tabs: tab 0, First, the opened page, then Second moved from 2 to 3.
        QTRY_COMPARE_WITH_TIMEOUT(w->pagMain->count(), 4, LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("/opened").isEmpty(), LoadTimeout);
        QCOMPARE(w->pagMain->tabText(1), QStringLiteral("First"));
        QCOMPARE(w->pagMain->tabText(3), QStringLiteral("Second"));
        // A literal & in tab text is doubled to "&&" so QTabWidget does not read it as a mnemonic.
        QTRY_COMPARE_WITH_TIMEOUT(w->pagMain->tabText(2), QStringLiteral("New && Page"), LoadTimeout);
        // The opened tab becomes current and shows Panel2 with its address.
        QCOMPARE(w->pagMain->currentIndex(), 2);
        QVERIFY(frameAt(2)->Panel2->isVisible());
        QTRY_VERIFY(frameAt(2)->txtAddress->text().startsWith(server->base() + "/opened?by="));

        // The next Go leaves only tab 0 and Only, so the opened tab and the earlier results are
        // gone.
        search({{"Only", server->base() + "/only"}});
        QCOMPARE(w->pagMain->count(), 2);
    }

    // A banner's new windows go to the user's own browser instead.
    void bannerNewWindowsOpenOutside()
    {
        // VendorHost is pointed at the test server, which answers /snd_home.asp with a full-page
        // _blank link.
        WriteSetting(SettingsKey, "VendorHost", server->hostAndPort());
        server->page = [](const TReceivedRequest& r) {
            if (r.path() == "/snd_home.asp")
                return fullPage("<a id=\"go\" href=\"/advert?id=7\" target=\"_blank\">Advert</a>");
            return htmlPage("Advert", "advert");
        };
        w->StartHomeBanner();
        // Clicking is only useful once the banner has finished loading and shows the Opener page.
        QTRY_VERIFY_WITH_TIMEOUT(!viewOf(w->WebBrowser)->page()->isLoading()
                                     && viewOf(w->WebBrowser)->page()->title() == "Opener",
                                 LoadTimeout);
        QTest::mouseClick(inputOf(w->WebBrowser), Qt::LeftButton, {}, QPoint(100, 100));
        // The link goes to opened exactly once and no tab is added. The server never sees /advert,
        // so the page is not loaded inside the program.
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, LoadTimeout);
        QCOMPARE(opened.first(), QUrl(server->base() + "/advert?id=7"));
        QCOMPARE(w->pagMain->count(), 1);
        QVERIFY(server->requestsTo("/advert").isEmpty());
    }

    // An attachment lands complete in the download folder, twice without
    // overwriting, and the status bar says where.
    void downloads()
    {
        // 5000 copies of the 12-byte line, 60,000 bytes, compared whole with the saved file.
        const QByteArray content = QByteArray("report line\n").repeated(5000);
        server->page = [content](const TReceivedRequest&) { return content; };
        server->extraHeaders = [](const TReceivedRequest&) -> QByteArray {
            // The suggested name tries to climb out of the folder with "../".
            return "Content-Disposition: attachment; filename=\"../report.txt\"\r\n";
        };
        const QString folder = home.filePath("Downloads");
        // Starting with no folder makes the first save report.txt and the second report (1).txt.
        QDir(folder).removeRecursively();
        const QStringList expected{folder + "/report.txt", folder + "/report (1).txt"};
        for (int run = 0; run < 2; ++run) {
            search({{"Files", server->base() + "/file"}});
            // QTRY waits until the status text names the saved file, written with the platform's
            // separators.
            QTRY_COMPARE_WITH_TIMEOUT(frameAt(1)->StatusPanelText(0), "Saved " + QDir::toNativeSeparators(expected.at(run)), LoadTimeout);
            QFile saved(expected.at(run));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.readAll(), content);
        }
        // Exactly two files: the second save did not overwrite the first.
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 2);
        // The file is not written one level up, in home, as "../" asked.
        QVERIFY(!QFile::exists(home.filePath("report.txt")));
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("safe");
        // Rows: path parts dropped after / or \, a leading dot removed, control characters
        // dropped, and : * ? replaced by _. Names with nothing left fall back to "download".
        QTest::newRow("plain") << "report.pdf" << "report.pdf";
        QTest::newRow("folders dropped") << "../../etc/passwd" << "passwd";
        QTest::newRow("backslash folders dropped") << "..\\..\\x.exe" << "x.exe";
        QTest::newRow("hidden file") << ".bashrc" << "bashrc";
        QTest::newRow("control characters") << "a\nb\tc.txt" << "abc.txt";
        QTest::newRow("reserved characters") << "a:b*c?.txt" << "a_b_c_.txt";
        QTest::newRow("nothing left") << "../.." << "download";
        QTest::newRow("empty") << "" << "download";
    }
    void safeFileNames()
    {
        QFETCH(QString, suggested);
        QFETCH(QString, safe);
        QCOMPARE(TWebProfile::SafeFileName(suggested), safe);
    }

    void freeFilePaths_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chosen");
        // A taken name gets " (n)" before its ending, with n counting up from 1 until the name is
        // free. For example, a.txt and a (1).txt taken gives a (2).txt. a.tar.gz becomes a
        // (1).tar.gz, and a name with no ending gets the suffix at its end.
        QTest::newRow("free") << QStringList{} << "a.txt" << "a.txt";
        QTest::newRow("taken") << QStringList{"a.txt"} << "a.txt" << "a (1).txt";
        QTest::newRow("taken twice") << QStringList{"a.txt", "a (1).txt"} << "a.txt" << "a (2).txt";
        QTest::newRow("whole ending kept") << QStringList{"a.tar.gz"} << "a.tar.gz" << "a (1).tar.gz";
        QTest::newRow("no ending") << QStringList{"README"} << "README" << "README (1)";
    }
    void freeFilePaths()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, name);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        for (const QString& e : existing) {
            // Opening write-only creates an empty file, which is closed when f leaves scope at the
            // end of each pass.
            QFile f(dir.filePath(e));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QCOMPARE(w->WebProfile()->FreeFilePath(dir.path(), name), dir.filePath(chosen));
    }

    // Ctrl+F, typing, Enter and Shift+Enter, Escape: driven by real keys on
    // a served page.
    void findBar()
    {
        // "apple" occurs three times, giving counts out of 3.
        server->page = [](const TReceivedRequest&) {
            return htmlPage("Fruit", "<p>apple pear</p><p>apple</p><p>plum apple</p>");
        };
        search({{"Fruit", server->base() + "/fruit"}});
        showTab(1);
        TfmeBrowser* frame = frameAt(1);
        // Focus must be in the page so Ctrl+F goes through its key handling.
        inputOf(frame)->setFocus();
        // Made on first use only.
        QVERIFY(!frame->FindBar);
        QTest::keyClick(inputOf(frame), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(frame->FindBar && frame->FindBar->isVisible());
        QVERIFY(frame->txtFindInPage->hasFocus());
        // Below the page, and next after it for Tab.
        QVERIFY(frame->FindBar->geometry().top() >= frame->WebBrowser->geometry().bottom());
        QCOMPARE(nextTabStopAfter(frame->WebBrowser), frame->txtFindInPage);
        QTest::keyClicks(frame->txtFindInPage, "apple");
        // Typing finds the first match. Enter moves forward to 2 and 3, and Shift+Enter moves back
        // to 2.
        QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("1 of 3"), LoadTimeout);
        QTest::keyClick(frame->txtFindInPage, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("2 of 3"), LoadTimeout);
        QTest::keyClick(frame->txtFindInPage, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("3 of 3"), LoadTimeout);
        QTest::keyClick(frame->txtFindInPage, Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("2 of 3"), LoadTimeout);
        // keyClicks appends, so the search becomes "applezz", which matches nothing: "0 of 0".
        QTest::keyClicks(frame->txtFindInPage, "zz");
        QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("0 of 0"), LoadTimeout);
        // Escape hides the bar.
        QTest::keyClick(frame->txtFindInPage, Qt::Key_Escape);
        QVERIFY(!frame->FindBar->isVisible());
        // The banner frame has no find bar.
        w->pagMain->setCurrentIndex(0);
        inputOf(w->WebBrowser)->setFocus();
        QTest::keyClick(inputOf(w->WebBrowser), Qt::Key_F, Qt::ControlModifier);
        // Either no FindBar was made for the banner or it stays hidden.
        QVERIFY(!w->WebBrowser->FindBar || !w->WebBrowser->FindBar->isVisible());
    }

    // Zoom, history and reload keys inside a page; Ctrl+Tab between tabs.
    void pageKeys()
    {
        search({{"A", server->base() + "/a"}, {"B", server->base() + "/b"}});
        showTab(1);
        TfmeBrowser* frame = frameAt(1);
        QWebEnginePage* page = viewOf(frame)->page();
        QWidget* input = inputOf(frame);
        input->setFocus();
        // The 1.05 and 0.95 bounds check direction without depending on the zoom step. Ctrl+0 must
        // give exactly 1.0.
        QTest::keyClick(input, Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(page->zoomFactor() > 1.05);
        QTest::keyClick(input, Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(page->zoomFactor(), 1.0);
        QTest::keyClick(input, Qt::Key_Minus, Qt::ControlModifier);
        QVERIFY(page->zoomFactor() < 0.95);

        // A second page, then back and forward by keys.
        frame->WebBrowser->Navigate(server->base() + "/second");
        // Each history key waits for the path and for loading to end before the next key is sent.
        QTRY_COMPARE_WITH_TIMEOUT(page->url().path(), QStringLiteral("/second"), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), LoadTimeout);
        QTest::keyClick(input, Qt::Key_Left, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(page->url().path(), QStringLiteral("/a"), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), LoadTimeout);
        QTest::keyClick(input, Qt::Key_Right, Qt::AltModifier);
        QTRY_COMPARE_WITH_TIMEOUT(page->url().path(), QStringLiteral("/second"), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), LoadTimeout);
        // The count before F5 proves the reload by exactly one more request.
        const qsizetype before = server->requestsTo("/second").size();
        QTest::keyClick(input, Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("/second").size(), before + 1, LoadTimeout);

        // With tabs 0, A and B, Ctrl+Tab goes 1 to 2 and then wraps to 0. Ctrl+Shift+Backtab goes
        // back round to 2. Keys go to the focus widget, since focus moves with the tab.
        QTest::keyClick(input, Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->pagMain->currentIndex(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->pagMain->currentIndex(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(w->pagMain->currentIndex(), 2);
    }

    // The page's menu offers the page and a link to the user's own browser,
    // and others can add to it.
    void pageMenu()
    {
        server->page = [](const TReceivedRequest&) { return fullPage("<a id=\"go\" href=\"/target\">Link</a>"); };
        search({{"Menu", server->base() + "/menu"}});
        showTab(1);
        TfmeBrowser* frame = frameAt(1);
        // QPointer turns null if the menu is deleted. The lambda captures it by reference, which
        // is valid while this test runs.
        QPointer<QMenu> shown;
        // Any receiver of pageMenuAboutToShow can add items. This one adds Extra with an object
        // name so findChild finds it.
        connect(frame, &TfmeBrowser::pageMenuAboutToShow, this, [&shown](QMenu* menu, const QUrl&) {
            menu->addAction("Extra")->setObjectName("Extra");
            shown = menu;
        });
        // A freshly shown page can drop input its renderer was not ready
        // for: click again while no menu came.
        for (int attempt = 0; attempt < 12; ++attempt) {
            QTest::mouseClick(inputOf(frame), Qt::RightButton, {}, QPoint(150, 150));
            // 12 tries of LoadTimeout / 12 each: at most the same 60 s in all.
            if (QTest::qWaitFor([&shown] { return !shown.isNull(); }, LoadTimeout / 12)) break;
        }
        QVERIFY(shown);
        QVERIFY(shown->findChild<QAction*>("Extra"));
        QAction* link = nullptr;
        QAction* pageItem = nullptr;
        // The two items are found by their visible text.
        for (QAction* a : shown->actions()) {
            if (a->text() == "Open Link in Default Browser") link = a;
            if (a->text() == "Open Page in Default Browser") pageItem = a;
        }
        QVERIFY(link);
        QVERIFY(pageItem);
        link->trigger();
        pageItem->trigger();
        // Both go to opened in trigger order, first the link's target and then the page itself.
        QCOMPARE(opened, (QList<QUrl>{QUrl(server->base() + "/target"), QUrl(server->base() + "/menu")}));
        // The menu is closed so it does not stay open after the test.
        shown->close();
    }
};

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestBrowsing)
#include "tst_browsing.moc"
