// Result pages next to each other: the View menu, the panes with the real
// web engine and pages served on 127.0.0.1, moving the set, and the pages
// surviving the moves without a reload.
#include "support/BrowsingFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "core/Settings.h"
#include "search/SideBySide.h"
#include "search/WebEngineBrowser.h"
#include "search/untBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace {
constexpr int LoadTimeout = 60000;

// Page colours by engine, far enough apart to tell in a grab.
const QList<QByteArray> Colours = {"d02020", "20a040", "2050d0", "e0c010", "a020c0"};

// A page of one colour, with a text field and room to scroll.
QByteArray colourPage(const QByteArray& colour)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Page " + colour
        + "</title><style>html,body{margin:0;background:#" + colour
        + "}</style></head><body><input id=\"q\"><div style=\"height:6000px\"></div></body></html>";
}

QWebEngineView* viewOf(TfmeBrowser* frame)
{
    auto* web = qobject_cast<TWebEngineBrowser*>(frame->WebBrowser);
    return web ? web->view() : nullptr;
}

QWidget* inputOf(TfmeBrowser* frame)
{
    QWebEngineView* view = viewOf(frame);
    return view->focusProxy() ? view->focusProxy() : view;
}

// Runs a script in the page and waits for its answer.
QVariant evaluate(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    bool done = false;
    page->runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&done] { return done; }, LoadTimeout)) return QStringLiteral("<no answer>");
    return result;
}

bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}
} // namespace

class TestSideBySide : public TBrowsingFixture {
    Q_OBJECT

private:
    TSideBySide* sbs() { return w->SideBySide; }
    TfmeBrowser* frame(int tab) { return TSideBySide::FrameOf(w->pagMain, tab); }

    // Engines E1..En, each answering its own colour.
    void searchColours(int n)
    {
        server->page = [](const TReceivedRequest& r) {
            const int at = r.path().mid(2).toInt();
            return colourPage(Colours.value(at, "ffffff"));
        };
        QList<QPair<QString, QString>> engines;
        for (int i = 0; i < n; ++i) engines << qMakePair(QStringLiteral("E%1").arg(i + 1), server->base() + "/c" + QString::number(i));
        search(engines);
        for (int i = 1; i <= n; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(tabState(i), int(TBrowserControl::LoadState::Loaded), LoadTimeout);
    }
    void toggleByKey()
    {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Backslash,
                        Qt::ControlModifier);
    }
    // True once the page of tab `tab` is on show to its scripts.
    bool shows(int tab)
    {
        QWebEngineView* view = viewOf(frame(tab));
        return QTest::qWaitFor([&] {
            return view->isVisible() && evaluate(view->page(), "document.visibilityState").toString() == "visible";
        }, LoadTimeout);
    }
    // True when every pane in `rects` shows its engine's colour in a grab of
    // the window.
    bool coloursShown(const QList<QRect>& rects)
    {
        const QImage shot = w->grab().toImage();
        for (qsizetype i = 0; i < rects.size(); ++i) {
            const QColor want(QString("#" + QString::fromLatin1(Colours.at(i))));
            if (!near(shot.pixelColor(rects.at(i).center() + QPoint(0, rects.at(i).height() / 4)), want)) return false;
        }
        return true;
    }

private slots:
    void initTestCase() { QDir().mkpath(home.filePath("bin")); }
    void init() { startBrowsing(); }
    void cleanup() { stopBrowsing(); }

    // "View" right after "Search Engine", its items, and the pane count
    // kept for the next start.
    void viewMenu()
    {
        auto* bar = w->findChild<QToolBar*>("ToolBar1");
        QVERIFY(bar);
        QList<QWidget*> buttons;
        for (QAction* a : bar->actions())
            if (a->isVisible()) buttons << bar->widgetForAction(a);
        QCOMPARE(buttons.indexOf(w->btnView), buttons.indexOf(w->btnSearchEngine) + 1);
        QCOMPARE(w->btnView->text(), QStringLiteral("View"));
        QVERIFY(!w->btnView->accessibleName().isEmpty());
        QStringList captions;
        for (QAction* a : w->mnuView->actions())
            if (!a->isSeparator()) captions << a->text();
        // Side by side first; the merged list's items follow.
        QCOMPARE(captions, (QStringList{"Side by Side", "Two Panes", "Three Panes", "Four Panes", "All Results", "Mark Shared Results"}));
        QVERIFY(sbs()->SideBySide1->isCheckable());
        QCOMPARE(sbs()->SideBySide1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Backslash));
        QVERIFY(!sbs()->SideBySide1->isChecked());
        QVERIFY(sbs()->TwoPanes1->isChecked());
        QVERIFY(!sbs()->ThreePanes1->isChecked() && !sbs()->FourPanes1->isChecked());

        sbs()->FourPanes1->trigger();
        QVERIFY(sbs()->FourPanes1->isChecked() && !sbs()->TwoPanes1->isChecked());
        QCOMPARE(ReadSetting(SettingsKey, "SideBySidePanes"), QStringLiteral("4"));
        w->Modified = false;
        w.reset();
        openWindow();
        QVERIFY(sbs()->FourPanes1->isChecked());
        QCOMPARE(sbs()->PaneCount(), 4);

        // Ctrl+\ from the search box turns it on and off.
        w->txtFind->setFocus();
        toggleByKey();
        QVERIFY(sbs()->Enabled());
        QVERIFY(sbs()->SideBySide1->isChecked());
        toggleByKey();
        QVERIFY(!sbs()->Enabled());
    }

    void panesShowPagesAtOnce_data()
    {
        QTest::addColumn<int>("panes");
        QTest::newRow("two") << 2;
        QTest::newRow("three") << 3;
        QTest::newRow("four") << 4;
    }
    void panesShowPagesAtOnce()
    {
        QFETCH(int, panes);
        searchColours(5);
        sbs()->SetPaneCount(panes);
        toggleByKey();
        QVERIFY(sbs()->Enabled());
        // The Search tab is never a pane.
        QCOMPARE(w->pagMain->currentIndex(), 0);
        QVERIFY(sbs()->ShownTabs().isEmpty());

        QTest::mouseClick(w->pagMain->tabBar(), Qt::LeftButton, {}, w->pagMain->tabBar()->tabRect(1).center());
        QCOMPARE(w->pagMain->currentIndex(), 1);
        QList<int> expected;
        for (int i = 1; i <= panes; ++i) expected << i;
        QCOMPARE(sbs()->ShownTabs(), expected);
        for (int i = 1; i <= panes; ++i) QVERIFY(shows(i));

        // Equal panes: in one row, four two by two.
        QList<QRect> rects;
        for (int i = 1; i <= panes; ++i) {
            QWebEngineView* view = viewOf(frame(i));
            rects << QRect(view->mapTo(w.get(), QPoint(0, 0)), view->size());
        }
        for (int i = 1; i < panes; ++i) {
            QVERIFY2(qAbs(rects.at(i).width() - rects.at(0).width()) <= 2, "equal widths");
            QVERIFY2(qAbs(rects.at(i).height() - rects.at(0).height()) <= 2, "equal heights");
        }
        if (panes == 4) {
            QCOMPARE(rects.at(0).top(), rects.at(1).top());
            QVERIFY(rects.at(2).top() > rects.at(0).bottom());
            QCOMPARE(rects.at(0).left(), rects.at(2).left());
            QVERIFY(rects.at(1).left() > rects.at(0).right());
        } else {
            for (int i = 1; i < panes; ++i) {
                QCOMPARE(rects.at(i).top(), rects.at(0).top());
                QVERIFY(rects.at(i).left() > rects.at(i - 1).right());
            }
        }

        // Every page on show at once, each in its own colour.
        QTRY_VERIFY_WITH_TIMEOUT(coloursShown(rects), LoadTimeout);

        // For a look at the real thing: run under a display with this set.
        if (const QString dir = qEnvironmentVariable("SONDERA_SCREENSHOT_DIR"); !dir.isEmpty())
            w->screen()->grabWindow(0).save(dir + QString("/panes%1.png").arg(panes));

        // Headers name the engines; the tabs on show are marked.
        const QList<QLabel*> titles = sbs()->PaneArea()->findChildren<QLabel*>("PaneTitle");
        QStringList shownTitles;
        for (QLabel* t : titles)
            if (t->isVisible()) shownTitles << t->text();
        QStringList wantTitles;
        for (int i = 1; i <= panes; ++i) wantTitles << QString("E%1").arg(i);
        QCOMPARE(shownTitles, wantTitles);
        for (int i = 1; i < w->pagMain->count(); ++i)
            QCOMPARE(w->pagMain->tabBar()->tabTextColor(i).isValid(), i <= panes);

        // Back on the Search tab nothing shows over it.
        w->pagMain->setCurrentIndex(0);
        QVERIFY(sbs()->ShownTabs().isEmpty());
        QVERIFY(!sbs()->PaneArea()->isVisible());
        QVERIFY(w->TabSheet1->isVisible());
        // The set waits: a tab of it brings the same panes back.
        w->pagMain->setCurrentIndex(2);
        QCOMPARE(sbs()->ShownTabs(), expected);
        QCOMPARE(w->pagMain->currentIndex(), 2);
    }

    // The pages are moved, not loaded again: typed text and the scroll
    // position stay through on and off.
    void pagesKeepTheirState()
    {
        searchColours(2);
        w->pagMain->setCurrentIndex(1);
        QVERIFY(shows(1));
        QWebEnginePage* first = viewOf(frame(1))->page();
        QWidget* input = inputOf(frame(1));
        input->setFocus();
        QCOMPARE(evaluate(first, "document.getElementById('q').focus(); document.activeElement.id").toString(), QStringLiteral("q"));
        QTest::keyClicks(input, "typed");
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(first, "document.getElementById('q').value").toString(), QStringLiteral("typed"), LoadTimeout);
        evaluate(first, "window.scrollTo(0, 1234)");
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(first, "window.scrollY").toInt(), 1234, LoadTimeout);
        const qsizetype requests = server->requestsTo("/c0").size() + server->requestsTo("/c1").size();

        toggleByKey();
        QCOMPARE(sbs()->ShownTabs(), (QList<int>{1, 2}));
        QVERIFY(frame(1)->parentWidget() != w->pagMain->widget(1));
        QVERIFY(shows(1));
        QVERIFY(shows(2));
        QCOMPARE(viewOf(frame(1))->page(), first);
        QCOMPARE(evaluate(first, "document.getElementById('q').value").toString(), QStringLiteral("typed"));
        QCOMPARE(evaluate(first, "window.scrollY").toInt(), 1234);

        toggleByKey();
        QVERIFY(sbs()->ShownTabs().isEmpty());
        QCOMPARE(frame(1)->parentWidget(), w->pagMain->widget(1));
        QCOMPARE(frame(2)->parentWidget(), w->pagMain->widget(2));
        QCOMPARE(w->pagMain->currentIndex(), 1);
        QVERIFY(shows(1));
        QCOMPARE(evaluate(first, "document.getElementById('q').value").toString(), QStringLiteral("typed"));
        QCOMPARE(evaluate(first, "window.scrollY").toInt(), 1234);
        QCOMPARE(server->requestsTo("/c0").size() + server->requestsTo("/c1").size(), requests);
    }

    // Ctrl+Tab moves the set by one, a click in a pane makes its tab
    // current, the frame's keys act on the pane with the focus, and a new Go
    // keeps the mode.
    void movingAndKeys()
    {
        searchColours(4);
        toggleByKey();
        w->pagMain->setCurrentIndex(1);
        QVERIFY(shows(1));
        QVERIFY(shows(2));
        inputOf(frame(1))->setFocus();

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(sbs()->ShownTabs(), (QList<int>{2, 3}));
        QCOMPARE(w->pagMain->currentIndex(), 2);
        QVERIFY(frame(2)->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(sbs()->ShownTabs(), (QList<int>{3, 4}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(sbs()->ShownTabs(), (QList<int>{2, 3}));
        QCOMPARE(w->pagMain->currentIndex(), 2);

        // A click in the second pane: its tab is current, the set stays.
        QVERIFY(shows(3));
        QTest::mouseClick(inputOf(frame(3)), Qt::LeftButton, {}, QPoint(200, 200));
        QTRY_COMPARE(w->pagMain->currentIndex(), 3);
        QCOMPARE(sbs()->ShownTabs(), (QList<int>{2, 3}));

        // The frame's keys act on the pane with the focus.
        QWebEnginePage* left = viewOf(frame(2))->page();
        QWebEnginePage* right = viewOf(frame(3))->page();
        QTest::keyClick(inputOf(frame(3)), Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(right->zoomFactor() > 1.05);
        QCOMPARE(left->zoomFactor(), 1.0);
        QTest::keyClick(inputOf(frame(3)), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(frame(3)->FindBar->isVisible());
        QVERIFY(!frame(2)->FindBar || !frame(2)->FindBar->isVisible());
        QTest::keyClick(frame(3)->txtFindInPage, Qt::Key_Escape);
        const qsizetype before = server->requestsTo("/c2").size();
        const qsizetype otherBefore = server->requestsTo("/c1").size();
        inputOf(frame(3))->setFocus();
        QTest::keyClick(inputOf(frame(3)), Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("/c2").size(), before + 1, LoadTimeout);
        QCOMPARE(server->requestsTo("/c1").size(), otherBefore);

        // Past the last tab comes the Search tab, as without panes.
        inputOf(frame(3))->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(sbs()->ShownTabs(), (QList<int>{3, 4}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(sbs()->ShownTabs(), (QList<int>{4}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w->pagMain->currentIndex(), 0);
        QVERIFY(sbs()->ShownTabs().isEmpty());

        // A new Go keeps the mode.
        searchColours(3);
        QVERIFY(sbs()->Enabled());
        w->pagMain->setCurrentIndex(1);
        QCOMPARE(sbs()->ShownTabs(), (QList<int>{1, 2}));
        QVERIFY(shows(2));
    }
};

QTEST_MAIN(TestSideBySide)
#include "tst_sideBySide.moc"
