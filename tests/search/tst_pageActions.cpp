// What pages may do only with the user: open windows, take permissions, go
// full screen; and the find bar as pages come and go. The real Qt WebEngine
// and an HTTP server on 127.0.0.1.
#include "support/BrowsingFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/CatalogueNode.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/SearchRun.h"
#include "search/WebEngineBrowser.h"
#include "search/untBrowser.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>

namespace {
constexpr int LoadTimeout = 60000;

QByteArray htmlPage(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body
        + "</body></html>";
}

// A control filling the whole page, so a click anywhere lands on it.
QByteArray fullPage(const QByteArray& title, const QByteArray& element)
{
    return htmlPage(title, "<style>html,body{margin:0;height:100%}#go{position:fixed;inset:0;display:block;"
                           "width:100%;height:100%}</style>"
                        + element);
}

QWebEngineView* viewOf(TfmeBrowser* frame)
{
    auto* web = qobject_cast<TWebEngineBrowser*>(frame->WebBrowser);
    return web ? web->view() : nullptr;
}

// The widget inside a web view that takes keys and mouse clicks.
QWidget* inputOf(TfmeBrowser* frame)
{
    QWebEngineView* view = viewOf(frame);
    return view->focusProxy() ? view->focusProxy() : view;
}

QWidget* fullScreenWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("FullScreenPage") && top->isVisible()) return top;
    return nullptr;
}
} // namespace

class TestPageActions : public TBrowsingFixture {
    Q_OBJECT

private:
    void showTab(int tab)
    {
        w->pagMain->setCurrentIndex(tab);
        QTRY_COMPARE_WITH_TIMEOUT(tabState(tab), int(TBrowserControl::LoadState::Loaded), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(inputOf(frameAt(tab))->isVisible(), LoadTimeout);
        // A page that lay hidden long enough was frozen; shown, it runs
        // again once the engine has had its turns of the event loop. A click
        // sent in the very turn of the switch would reach it still frozen
        // and be lost; no person clicks that fast, so neither do the tests.
        QTest::qWait(100);
    }
    QWidget* popupNotice(int tab) { return frameAt(tab)->findChild<QWidget*>("PopupNotice"); }
    QWidget* permissionBar(int tab) { return frameAt(tab)->findChild<QWidget*>("PermissionBar"); }
    QString pathShownIn(int tab) { return QUrl(frameAt(tab)->txtAddress->text()).path(); }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        QDir().mkpath(home.filePath("config"));
        QDir().mkpath(home.filePath("bin"));
        QFile dirs(home.filePath("config/user-dirs.dirs"));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + home.filePath("Downloads").toUtf8() + "\"\n");
    }
    void init()
    {
        startBrowsing();
    }
    void cleanup() { stopBrowsing(); }

    // Windows a page opens on its own are held back: the frame says how
    // many, and opens them in their order when the user asks.
    void popupsWithoutAClickAreBlocked_data()
    {
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("notice");
        QTest::newRow("one") << 1 << "Pop-up blocked: this page tried to open a window.";
        QTest::newRow("three") << 3 << "Pop-up blocked: this page tried to open 3 windows.";
        QTest::newRow("flood") << 300 << "Pop-up blocked: this page tried to open 300 windows.";
    }
    void popupsWithoutAClickAreBlocked()
    {
        QFETCH(int, attempts);
        QFETCH(QString, notice);
        server->page = [attempts](const TReceivedRequest& r) {
            if (r.path() == "/flood")
                return htmlPage("Flood", "<script>for (var i = 1; i <= " + QByteArray::number(attempts)
                                             + "; ++i) window.open('/p' + i);</script>");
            return htmlPage("Pop-up " + r.path().mid(1), "pop-up");
        };
        search({{"Flood", server->base() + "/flood"}});
        showTab(1);
        // Made when the page first tries: above the page, next after it for
        // Tab.
        QTRY_VERIFY_WITH_TIMEOUT(popupNotice(1), LoadTimeout);
        QVERIFY(popupNotice(1)->geometry().bottom() <= viewOf(frameAt(1))->geometry().top());
        QCOMPARE(nextTabStopAfter(viewOf(frameAt(1))), popupNotice(1)->findChild<QPushButton*>("btnOpenPopups"));
        QLabel* text = popupNotice(1)->findChild<QLabel*>("lblPopupBlocked");
        QTRY_COMPARE_WITH_TIMEOUT(text->text(), notice, LoadTimeout);
        QVERIFY(popupNotice(1)->isVisible());
        QCOMPARE(w->pagMain->count(), 2);
        if (attempts > 3) return;

        QTest::mouseClick(popupNotice(1)->findChild<QPushButton*>("btnOpenPopups"), Qt::LeftButton);
        QVERIFY(!popupNotice(1)->isVisible());
        QCOMPARE(w->pagMain->count(), 2 + attempts);
        for (int i = 1; i <= attempts; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(pathShownIn(1 + i), "/p" + QString::number(i), LoadTimeout);
            // A tab a page opened can be closed.
            QVERIFY(w->pagMain->tabBar()->tabButton(1 + i, QTabBar::RightSide));
        }
        QVERIFY(!w->pagMain->tabBar()->tabButton(1, QTabBar::RightSide));
    }

    // The notice belongs to the page that tried: the next page drops it.
    void popupNoticeGoesWithItsPage()
    {
        server->page = [](const TReceivedRequest& r) {
            if (r.path() == "/pushy") return htmlPage("Pushy", "<script>window.open('/ad')</script>");
            return htmlPage("Calm", "calm");
        };
        search({{"Pushy", server->base() + "/pushy"}});
        showTab(1);
        QTRY_VERIFY_WITH_TIMEOUT(popupNotice(1), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(popupNotice(1)->isVisible(), LoadTimeout);
        frameAt(1)->WebBrowser->Navigate(server->base() + "/calm");
        QTRY_COMPARE_WITH_TIMEOUT(viewOf(frameAt(1))->page()->title(), QStringLiteral("Calm"), LoadTimeout);
        QVERIFY(!popupNotice(1)->isVisible());
    }

    // Windows the user opens one after the other from a page stand after it
    // in that order.
    void popupsOpenInTheirOrder()
    {
        server->page = [](const TReceivedRequest& r) {
            if (r.path() == "/opener")
                return fullPage("Opener", "<button id=\"go\" onclick=\"window.open('/opened' + (++n))\">Open</button>"
                                          "<script>var n = 0;</script>");
            return htmlPage("Opened", "opened");
        };
        search({{"Opener", server->base() + "/opener"}, {"Other", server->base() + "/other"}});
        for (int n = 1; n <= 3; ++n) {
            showTab(1);
            QTest::mouseClick(inputOf(frameAt(1)), Qt::LeftButton, {}, QPoint(200, 200));
            QTRY_COMPARE_WITH_TIMEOUT(w->pagMain->count(), 3 + n, LoadTimeout);
            QCOMPARE(w->pagMain->currentIndex(), 1 + n);
        }
        for (int n = 1; n <= 3; ++n) QTRY_COMPARE_WITH_TIMEOUT(pathShownIn(1 + n), "/opened" + QString::number(n), LoadTimeout);
        QCOMPARE(w->pagMain->tabText(5), QStringLiteral("Other"));
    }

    // A tab a page opened goes by its close button, a middle click, Ctrl+W
    // or its own window.close(); the search's own tabs stay until the next
    // Go.
    void openedTabsClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("middle click") << "middle";
        QTest::newRow("Ctrl+W") << "key";
        QTest::newRow("window.close()") << "script";
    }
    void openedTabsClose()
    {
        QFETCH(QString, how);
        server->page = [](const TReceivedRequest& r) {
            if (r.path() == "/opener") return fullPage("Opener", "<button id=\"go\" onclick=\"window.open('/popup')\">Open</button>");
            return fullPage("Popup", "<button id=\"go\" onclick=\"window.close()\">Close</button>");
        };
        search({{"Opener", server->base() + "/opener"}});
        showTab(1);
        QTest::mouseClick(inputOf(frameAt(1)), Qt::LeftButton, {}, QPoint(200, 200));
        QTRY_COMPARE_WITH_TIMEOUT(w->pagMain->count(), 3, LoadTimeout);
        showTab(2);
        QTabBar* bar = w->pagMain->tabBar();
        if (how == "button") {
            auto* close = qobject_cast<QToolButton*>(bar->tabButton(2, QTabBar::RightSide));
            QVERIFY(close);
            QVERIFY(!close->accessibleName().isEmpty());
            QTest::mouseClick(close, Qt::LeftButton);
        } else if (how == "middle") {
            QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(2).center());
        } else if (how == "key") {
            inputOf(frameAt(2))->setFocus();
            QTest::keyClick(inputOf(frameAt(2)), Qt::Key_W, Qt::ControlModifier);
        } else {
            QTest::mouseClick(inputOf(frameAt(2)), Qt::LeftButton, {}, QPoint(200, 200));
        }
        QTRY_COMPARE_WITH_TIMEOUT(w->pagMain->count(), 2, LoadTimeout);
        QCOMPARE(w->pagMain->tabText(1), QStringLiteral("Opener"));

        // The search's own tab stays.
        showTab(1);
        inputOf(frameAt(1))->setFocus();
        QTest::keyClick(inputOf(frameAt(1)), Qt::Key_W, Qt::ControlModifier);
        QTest::mouseClick(bar, Qt::MiddleButton, {}, bar->tabRect(1).center());
        QCOMPARE(w->pagMain->count(), 2);
    }

    // A banner opens nothing on its own; a click still opens the user's
    // browser.
    void bannerOpensNothingOnItsOwn()
    {
        WriteSetting(SettingsKey, "VendorHost", server->hostAndPort());
        server->page = [](const TReceivedRequest& r) {
            if (r.path() == "/snd_home.asp")
                return fullPage("Banner", "<a id=\"go\" href=\"/advert?id=7\" target=\"_blank\">Advert</a>"
                                          "<script>window.open('/pushed')</script>");
            return htmlPage("Advert", "advert");
        };
        w->StartHomeBanner();
        QWebEnginePage* page = viewOf(w->WebBrowser)->page();
        QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading() && page->title() == "Banner", LoadTimeout);
        QTest::mouseClick(inputOf(w->WebBrowser), Qt::LeftButton, {}, QPoint(100, 100));
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), LoadTimeout);
        QCOMPARE(opened, QList<QUrl>{QUrl(server->base() + "/advert?id=7")});
        QWidget* notice = w->WebBrowser->findChild<QWidget*>("PopupNotice");
        QVERIFY(!notice || !notice->isVisible());
    }

    // A banner asks nobody: whatever it wants is refused without a
    // question.
    void bannerGetsNoPermission()
    {
        WriteSetting(SettingsKey, "VendorHost", server->hostAndPort());
        server->page = [](const TReceivedRequest&) {
            return htmlPage("waiting",
                            "<script>Notification.requestPermission().then(function (p) { document.title = p; });</script>");
        };
        w->StartHomeBanner();
        QWebEnginePage* page = viewOf(w->WebBrowser)->page();
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("denied"), LoadTimeout);
        QWidget* bar = w->WebBrowser->findChild<QWidget*>("PermissionBar");
        QVERIFY(!bar || !bar->isVisible());
    }

    // A site's request for a permission is a question in its frame; the
    // answer stands for that site until the program closes.
    void permissionsAreAsked_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("wish");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<QString>("outcome");
        const QByteArray notify = "Notification.requestPermission().then(function (p) { document.title = p; });";
        QTest::newRow("notifications allowed") << notify << "show notifications" << true << "granted";
        QTest::newRow("notifications denied") << notify << "show notifications" << false << "denied";
        QTest::newRow("location denied")
            << QByteArray("navigator.geolocation.getCurrentPosition(function () { document.title = 'granted'; },"
                          " function (e) { document.title = 'error ' + e.code; });")
            << "know your location" << false << "error 1";
        // Camera, microphone and screen are asked the same way, but the
        // engine asks only on a machine that has such a device.
    }
    void permissionsAreAsked()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, wish);
        QFETCH(bool, allow);
        QFETCH(QString, outcome);
        server->page = [script](const TReceivedRequest&) { return htmlPage("waiting", "<script>" + script + "</script>"); };
        search({{"Asking", server->base() + "/asking"}});
        w->pagMain->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(permissionBar(1), LoadTimeout);
        QWidget* bar = permissionBar(1);
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), LoadTimeout);
        QCOMPARE(bar->findChild<QLabel*>("lblPermission")->text(), server->hostAndPort() + " wants to " + wish);
        // Unanswered, the page is still waiting (its title may arrive after
        // the question).
        QWebEnginePage* page = viewOf(frameAt(1))->page();
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("waiting"), LoadTimeout);
        QTest::mouseClick(bar->findChild<QPushButton*>(allow ? "btnAllowPermission" : "btnDenyPermission"), Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), outcome, LoadTimeout);

        // Asked again, the site has its answer without a question.
        frameAt(1)->WebBrowser->Navigate(server->base() + "/again");
        QTRY_COMPARE_WITH_TIMEOUT(page->url().path(), QStringLiteral("/again"), LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), outcome, LoadTimeout);
        QVERIFY(!bar->isVisible());
    }

    // Full screen on a click, Escape leaves it; a page cannot take it on
    // its own.
    void fullScreenOnlyOnAClick()
    {
        server->page = [](const TReceivedRequest& r) {
            const QByteArray report =
                "<script>document.onfullscreenchange = function () {"
                " document.title = document.fullscreenElement ? 'full' : 'left'; };"
                "function full() { document.documentElement.requestFullscreen()"
                ".catch(function () { document.title = 'refused'; }); }</script>";
            if (r.path() == "/pushy") return htmlPage("pushy", report + "<script>full()</script>");
            return fullPage("asks", report + "<button id=\"go\" onclick=\"full()\">Full screen</button>");
        };
        search({{"Pushy", server->base() + "/pushy"}, {"Asks", server->base() + "/asks"}});
        w->pagMain->setCurrentIndex(1);
        QWebEnginePage* pushy = viewOf(frameAt(1))->page();
        QTRY_COMPARE_WITH_TIMEOUT(pushy->title(), QStringLiteral("refused"), LoadTimeout);
        QVERIFY(!fullScreenWindow());
        // Hidden long enough to be frozen, as on a slow machine: shown, it
        // takes the click all the same.
        QTRY_COMPARE_WITH_TIMEOUT(viewOf(frameAt(2))->page()->lifecycleState(), QWebEnginePage::LifecycleState::Frozen,
                                  LoadTimeout);

        showTab(2);
        QWebEnginePage* page = viewOf(frameAt(2))->page();
        QTest::mouseClick(inputOf(frameAt(2)), Qt::LeftButton, {}, QPoint(200, 200));
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("full"), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(fullScreenWindow(), LoadTimeout);
        QWidget* full = fullScreenWindow();
        QVERIFY(full->isFullScreen());
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() && full->isAncestorOf(QApplication::focusWidget()), LoadTimeout);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_COMPARE_WITH_TIMEOUT(page->title(), QStringLiteral("left"), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!fullScreenWindow(), LoadTimeout);
        // The frame shows the page again.
        QCOMPARE(viewOf(frameAt(2))->page(), page);
    }

    // The find bar closes when its page goes, rather than keep counting a
    // page that is gone.
    void findBarClosesWithItsPage()
    {
        server->page = [](const TReceivedRequest&) { return htmlPage("Fruit", "<p>apple pear</p><p>apple</p>"); };
        search({{"Fruit", server->base() + "/fruit"}});
        showTab(1);
        TfmeBrowser* frame = frameAt(1);
        inputOf(frame)->setFocus();
        QTest::keyClick(inputOf(frame), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(frame->txtFindInPage, "apple");
        QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("1 of 2"), LoadTimeout);
        frame->WebBrowser->Navigate(server->base() + "/other");
        QTRY_VERIFY_WITH_TIMEOUT(frame->FindBar->isHidden(), LoadTimeout);
        QCOMPARE(frame->lblMatches->text(), QString());
    }

    // Every new text is counted from the top of the page, however the
    // previous one left it and however fast the user types.
    void findCountsANewTextFromTheTop()
    {
        server->page = [](const TReceivedRequest&) {
            return htmlPage("Letters", QByteArray("<p>abc and more</p>").repeated(12));
        };
        search({{"Letters", server->base() + "/letters"}});
        showTab(1);
        TfmeBrowser* frame = frameAt(1);
        inputOf(frame)->setFocus();
        QTest::keyClick(inputOf(frame), Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(frame->txtFindInPage, "ab");
        QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("1 of 12"), LoadTimeout);
        for (int n = 2; n <= 9; ++n) {
            QTest::keyClick(frame->txtFindInPage, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("%1 of 12").arg(n), LoadTimeout);
        }
        QTest::keyClick(frame->txtFindInPage, Qt::Key_C);
        QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("1 of 12"), LoadTimeout);

        for (int n = 2; n <= 9; ++n) {
            QTest::keyClick(frame->txtFindInPage, Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("%1 of 12").arg(n), LoadTimeout);
        }
        // A whole new text typed at full speed.
        frame->txtFindInPage->selectAll();
        QTest::keyClicks(frame->txtFindInPage, "and more");
        QTRY_COMPARE_WITH_TIMEOUT(frame->lblMatches->text(), QStringLiteral("1 of 12"), LoadTimeout);
        QCOMPARE(frame->txtFindInPage->text(), QStringLiteral("and more"));
    }

};

QTEST_MAIN(TestPageActions)
#include "tst_pageActions.moc"
