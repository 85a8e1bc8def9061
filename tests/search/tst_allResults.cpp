#include "support/AllResultsFixture.h"

#include "results/ResultFusion.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTabBar>

namespace {
// Each page is its engine's template below with seekTerm replaced by the query x, so loading it in
// that engine's tab gives a page the panel reads.
const QString AlphaPage = QStringLiteral("http://alpha.test/search?q=x");
const QString BetaPage = QStringLiteral("http://beta.test/find?q=x");
const QString GammaPage = QStringLiteral("http://gamma.test/?q=x");

// Three engines, searched for "x"; nothing loaded yet.
struct Engines : TResultsWindow {
    explicit Engines(const QString& vendorHost = QString())
        : TResultsWindow(vendorHost)
    {
        // Engines are added in this order, which is the order ties fall back to and the order of
        // the Show in items; they sit in tabs 1 to 3, after the Search tab at 0.
        engine(QStringLiteral("Alpha"), QStringLiteral("http://alpha.test/search?q=seekTerm"));
        engine(QStringLiteral("Beta"), QStringLiteral("http://beta.test/find?q=seekTerm"));
        engine(QStringLiteral("Gamma"), QStringLiteral("http://gamma.test/?q=seekTerm"));
        // Starts the run for x before any tab has loaded, so each test chooses which engine pages
        // arrive and when.
        go(QStringLiteral("x"));
    }
};

TTestResult r(const QString& name, const QString& snippet = QString())
{
    return {name.toUpper(), QStringLiteral("https://%1.example/").arg(name), snippet};
}

QList<TTestResult> results(const QStringList& names)
{
    QList<TTestResult> out;
    // Names are not deduplicated here, so a repeated name reaches the reader answer twice and the
    // fusion has to collapse it.
    for (const QString& n : names) out << r(n);
    return out;
}

// Returns the visible menu named mnuAllResults under the list, or nullptr when none is shown;
// tests use the nullptr case to check that a menu has closed.
QMenu* rowMenu(const TResultsWindow& f)
{
    // A menu just closed may not be gone yet.
    for (QMenu* menu : f.list()->findChildren<QMenu*>(QStringLiteral("mnuAllResults")))
        if (menu->isVisible()) return menu;
    return nullptr;
}

// Collects item texts in menu order, skipping separators, so comparisons list only the clickable
// items.
QStringList actionTexts(const QMenu* menu)
{
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

// Clicks the centre of the item's geometry instead of triggering the action, so the menu's own
// mouse handling and closing run; an unknown text records a failure naming it.
void clickAction(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    QFAIL(qPrintable("no item " + text));
}
} // namespace

class TestAllResults : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before the application object exists, which is the only time Qt
    // accepts this attribute.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void fusedOrderAndBadges_data()
    {
        // Each engine column lists the result names its page yields, in page order; expected holds
        // rows as title, per-engine ranks joined by a dot, and an engine count only when more than
        // one engine found the result.
        QTest::addColumn<QStringList>("alpha");
        QTest::addColumn<QStringList>("beta");
        QTest::addColumn<QStringList>("gamma");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one engine keeps its order")
            << QStringList{"a", "b", "c"} << QStringList{} << QStringList{}
            << QStringList{"A | Alpha 1", "B | Alpha 2", "C | Alpha 3"};
        // 1/63 + 1/61 beats 1/61; b and d tie at 1/62 with the same best
        // rank, so the earlier engine's comes first.
        QTest::newRow("agreement rises, ties by engine order")
            << QStringList{"a", "b", "c"} << QStringList{"c", "d"} << QStringList{}
            << QStringList{"C | Alpha 3 · Beta 1 | 2 engines", "A | Alpha 1", "B | Alpha 2", "D | Beta 2"};
        // A link the page repeats counts once, and ranks count only the
        // links kept.
        QTest::newRow("repeats count once")
            << QStringList{"a", "a", "b"} << QStringList{} << QStringList{}
            << QStringList{"A | Alpha 1", "B | Alpha 2"};
        // S scores 1/62 + 1/61 + 1/62 and leads; A and B both score 1/61 with best rank 1, so
        // Alpha's A comes before Gamma's B.
        QTest::newRow("three engines")
            << QStringList{"a", "s"} << QStringList{"s"} << QStringList{"b", "s"}
            << QStringList{"S | Alpha 2 · Beta 1 · Gamma 2 | 3 engines", "A | Alpha 1", "B | Gamma 1"};
        // No engine yields anything, so the list stays empty once all three have answered.
        QTest::newRow("nothing read") << QStringList{} << QStringList{} << QStringList{} << QStringList{};
    }
    void fusedOrderAndBadges()
    {
        QFETCH(QStringList, alpha);
        QFETCH(QStringList, beta);
        QFETCH(QStringList, gamma);
        QFETCH(QStringList, expected);
        // Every page is loaded before any comparison, and rows are compared only after
        // PendingEngines reaches zero, so the order checked is the final fusion of all three
        // answers.
        Engines f;
        f.pages[AlphaPage] = ReaderAnswer(results(alpha));
        f.pages[BetaPage] = ReaderAnswer(results(beta));
        f.pages[GammaPage] = ReaderAnswer(results(gamma));
        f.load(1, AlphaPage);
        f.load(2, BetaPage);
        f.load(3, GammaPage);
        QTRY_COMPARE(f.w->AllResults->PendingEngines(), 0);
        QTRY_COMPARE(f.rows(), expected);
        // Read from the pages, in an isolated world: one reader script each.
        for (int tab = 1; tab <= 3; ++tab)
            QVERIFY(f.result(tab)->Scripts.contains(ResultReaderScript(TResultSelectors{})));
    }

    void sameResultUnderDifferentAddresses()
    {
        Engines f;
        // The two addresses differ in scheme, www prefix, trailing slash, a utm parameter and a
        // fragment, yet fuse into one row that keeps Alpha's title.
        f.pages[AlphaPage] = ReaderAnswer({{"Page", "http://www.same.example/page/?utm_source=alpha#top"}});
        f.pages[BetaPage] = ReaderAnswer({{"The Page", "https://same.example/page"}});
        f.load(1, AlphaPage);
        f.load(2, BetaPage);
        QTRY_COMPARE(f.rows(), QStringList{"Page | Alpha 1 · Beta 1 | 2 engines"});
    }

    void rowsShowAddressSnippetAndAccessibleText()
    {
        Engines f;
        const QString title = QStringLiteral("<b>Bold</b> & <i>tags</i>");
        // Title and snippet carry markup and the address has a www host, a long path and a query,
        // so each role can be checked on its own.
        f.pages[AlphaPage] = ReaderAnswer({{title, "https://www.example.org/a/long/path?x=1", "A <script>snippet</script>"}});
        f.load(1, AlphaPage);
        QTRY_COMPARE(f.view()->model()->rowCount(), 1);
        const QModelIndex row = f.view()->model()->index(0, 0);
        // Page text stays text.
        QCOMPARE(row.data(Qt::DisplayRole).toString(), title);
        QCOMPARE(row.data(TAllResultsModel::SnippetRole).toString(), QString("A <script>snippet</script>"));
        // The short address drops the scheme and the www prefix; only its start is compared.
        QVERIFY(row.data(TAllResultsModel::ShortAddressRole).toString().startsWith("example.org/a/long/path"));
        // The tooltip gives the full address unchanged.
        QCOMPARE(row.data(Qt::ToolTipRole).toString(), QString("https://www.example.org/a/long/path?x=1"));
        const QString spoken = row.data(Qt::AccessibleTextRole).toString();
        QVERIFY2(spoken.contains(title) && spoken.contains("example.org") && spoken.contains("Alpha 1"), qPrintable(spoken));
        QCOMPARE(f.view()->accessibleName(), QString("All Results"));
        QCOMPARE(f.filter()->accessibleName(), QString("Filter results"));
        QCOMPARE(f.filter()->placeholderText(), QString("Filter"));
        // A row is tall enough for its four lines.
        QVERIFY(f.view()->visualRect(row).height() >= 4 * f.view()->fontMetrics().height());
    }

    void liveUpdateOnPageTwoReloadAndBack()
    {
        Engines f;
        // Alpha's page 2 is a separate address with its own answer, loaded in the same tab 1.
        const QString page2 = AlphaPage + "&page=2";
        f.pages[AlphaPage] = ReaderAnswer(results({"a", "b"}));
        f.pages[BetaPage] = ReaderAnswer(results({"b"}));
        f.pages[page2] = ReaderAnswer(results({"c", "d"}));
        f.load(1, AlphaPage);
        f.load(2, BetaPage);
        // b scores 1/62 + 1/61 and leads A at 1/61.
        QTRY_COMPARE(f.rows(), (QStringList{"B | Alpha 2 · Beta 1 | 2 engines", "A | Alpha 1"}));

        // The engine's page 2 replaces its page 1.
        f.load(1, page2);
        // c and b tie at 1/61: the earlier engine's first.
        QTRY_COMPARE(f.rows(), (QStringList{"C | Alpha 1", "B | Beta 1", "D | Alpha 2"}));

        // A reload that finds other results replaces them again.
        f.pages[page2] = ReaderAnswer(results({"d"}));
        // Loading the same address again reads it again; its answer was changed just before, so
        // the rows show whether the new reading replaced Alpha's earlier one.
        f.load(1, page2);
        QTRY_COMPARE(f.rows(), (QStringList{"D | Alpha 1", "B | Beta 1"}));

        // Back to page 1.
        f.load(1, AlphaPage);
        // The first answer was never removed from pages, so the rows return to exactly the
        // starting fusion.
        QTRY_COMPARE(f.rows(), (QStringList{"B | Alpha 2 · Beta 1 | 2 engines", "A | Alpha 1"}));
    }

    void resultOpenedInsideTheTabKeepsTheAnswer()
    {
        Engines f;
        f.pages[AlphaPage] = ReaderAnswer(results({"a", "b"}));
        f.load(1, AlphaPage);
        QTRY_COMPARE(f.titles(), (QStringList{"A", "B"}));
        // Scripts records every script run on Alpha's browser; its size is compared later to prove
        // no further read happened.
        TRecordingBrowser* alpha = f.result(1);
        const qsizetype scripts = alpha->Scripts.size();

        // The user follows a result in the tab: another site, not read.
        f.pages["https://a.example/"] = ReaderAnswer(results({"z"}));
        f.load(1, "https://a.example/");
        QVERIFY(f.settle());
        QCOMPARE(f.titles(), (QStringList{"A", "B"}));
        QCOMPARE(alpha->Scripts.size(), scripts);
        // Nor does its failure count as the engine's.
        f.load(1, "https://b.example/", TBrowserControl::LoadState::Failed);
        QVERIFY(f.settle());
        QCOMPARE(f.titles(), (QStringList{"A", "B"}));
        // The footer stays hidden: a failure outside the engine's result pages is not an engine
        // failure.
        QVERIFY(!f.footer()->isVisible());
        // A page of the engine's own site that is no result page (a result
        // on the engine's site, as an encyclopedia's articles are) is not
        // read either.
        f.pages["http://alpha.test/wiki/A"] = ReaderAnswer(results({"w"}));
        f.load(1, "http://alpha.test/wiki/A");
        QVERIFY(f.settle());
        QCOMPARE(f.titles(), (QStringList{"A", "B"}));
        QCOMPARE(alpha->Scripts.size(), scripts);
        // Its result pages are, on another host of its site too.
        f.pages["http://www.alpha.test/search/?q=x&page=3"] = ReaderAnswer(results({"m"}));
        f.load(1, "http://www.alpha.test/search/?q=x&page=3");
        QTRY_COMPARE(f.titles(), QStringList{"M"});
    }

    void thePageTheSearchLedToIsTheEngines()
    {
        Engines f;
        // Alpha's search address redirects to another path; its next page
        // is there too.
        f.pages["https://www.alpha.test/results?q=x"] = ReaderAnswer(results({"a"}));
        f.pages["https://www.alpha.test/results?q=x&p=2"] = ReaderAnswer(results({"b"}));
        f.load(1, "https://www.alpha.test/results?q=x");
        QTRY_COMPARE(f.titles(), QStringList{"A"});
        f.load(1, "https://www.alpha.test/results?q=x&p=2");
        QTRY_COMPARE(f.titles(), QStringList{"B"});
        // The address it was asked for still counts.
        f.pages[AlphaPage] = ReaderAnswer(results({"c"}));
        f.load(1, AlphaPage);
        QTRY_COMPARE(f.titles(), QStringList{"C"});
    }

    void pagesOpenedByResultsAreNoEngines()
    {
        Engines f;
        f.pages[AlphaPage] = ReaderAnswer(results({"a"}));
        f.load(1, AlphaPage);
        QTRY_COMPARE(f.titles(), QStringList{"A"});
        // The page opens a window: a tab of its own after Alpha's.
        TBrowserControl* opened = f.result(1)->OnNewWindow();
        QVERIFY(opened);
        QCOMPARE(f.captions().size(), 5);
        auto* page = qobject_cast<TRecordingBrowser*>(opened);
        // The new browser is made to show an Alpha search address and report it loaded, which
        // would be read if it were Alpha's tab.
        f.shown[page] = "http://alpha.test/search?q=y";
        f.pages["http://alpha.test/search?q=y"] = ReaderAnswer(results({"y"}));
        emit page->urlChanged(QUrl("http://alpha.test/search?q=y"));
        emit page->loadStateChanged(TBrowserControl::LoadState::Loaded);
        // A fixed wait rather than QTRY, since the check is that nothing arrives.
        QTest::qWait(100);
        QVERIFY(page->Scripts.isEmpty());
        QCOMPARE(f.titles(), QStringList{"A"});
        // Engines() still holds the three registered engines, so the opened tab did not become
        // one.
        QCOMPARE(f.w->AllResults->Engines().size(), 3);
    }

    void failedAndEmptyEnginesInFooter()
    {
        Engines f;
        f.pages[AlphaPage] = ReaderAnswer(results({"a"}));
        f.load(1, AlphaPage);
        QTRY_COMPARE(f.titles(), QStringList{"A"});
        QVERIFY(!f.footer()->isVisible());

        // Beta's failure puts it in the footer; isVisibleTo is used because the window itself is
        // not shown in this test.
        f.load(2, BetaPage, TBrowserControl::LoadState::Failed);
        QTRY_COMPARE(f.footer()->text(), QString("no results read: Beta"));
        QVERIFY(f.footer()->isVisibleTo(f.list()));
        // A page that gives nothing counts, and is read once more in case
        // its scripts were late.
        f.load(3, GammaPage);
        QTRY_COMPARE(f.footer()->text(), QString("no results read: Beta, Gamma"));
        // Gamma has no entry in pages, so its reader gives nothing; the count of reader scripts on
        // tab 3 must reach two within five seconds, the first read and the one retry.
        QTRY_COMPARE_WITH_TIMEOUT(f.result(3)->Scripts.count(ResultReaderScript(TResultSelectors{})), 2, 5000);
        QCOMPARE(f.footer()->accessibleName(), f.footer()->text());

        // Beta's reload works: it leaves the footer.
        f.pages[BetaPage] = ReaderAnswer(results({"b"}));
        // With Beta's answer now present, the reload reads b and Beta leaves the footer; a and b
        // tie at 1/61, so Alpha's comes first.
        f.load(2, BetaPage);
        QTRY_COMPARE(f.footer()->text(), QString("no results read: Gamma"));
        QCOMPARE(f.titles(), (QStringList{"A", "B"}));
    }

    void laterScriptsFillAnEmptyPage()
    {
        Engines f;
        // No answer is mapped yet, so the first read finds nothing.
        f.load(1, AlphaPage);
        // The page's own scripts put the results in after its load.
        QTRY_COMPARE(f.result(1)->Scripts.count(ResultReaderScript(TResultSelectors{})), 1);
        // The answer is mapped only after the first read, so the LATE row can come only from the
        // later read.
        f.pages[AlphaPage] = ReaderAnswer(results({"late"}));
        QTRY_COMPARE_WITH_TIMEOUT(f.titles(), QStringList{"LATE"}, 5000);
    }

    void readInProgressHoldsTheFreeze()
    {
        Engines f;
        f.pages[AlphaPage] = ReaderAnswer(results({"a"}));
        f.load(1, AlphaPage);
        // Until the page has answered, the lifecycle leaves it live.
        QVERIFY(f.result(1)->property(TAllResults::ReadPendingProperty).isValid());
        QTRY_COMPARE(f.titles(), QStringList{"A"});
        QVERIFY(!f.result(1)->property(TAllResults::ReadPendingProperty).isValid());
    }

    void newRunStartsAFreshList()
    {
        Engines f;
        f.pages[AlphaPage] = ReaderAnswer(results({"a"}));
        f.load(1, AlphaPage);
        f.load(2, BetaPage, TBrowserControl::LoadState::Failed);
        QTRY_COMPARE(f.titles(), QStringList{"A"});
        QTRY_VERIFY(f.footer()->isVisibleTo(f.list()));

        // Starts a new run with the same engines; its effects are checked without waiting.
        f.go("y");
        // Empty at once, before any page of the new run is in.
        QCOMPARE(f.titles(), QStringList{});
        QVERIFY(!f.footer()->isVisibleTo(f.list()));
        QCOMPARE(f.w->AllResults->Query(), QString("y"));
        // Beta's template gives this address for y, so tab 2 loading it is read for the new run.
        f.pages["http://beta.test/find?q=y"] = ReaderAnswer(results({"n"}));
        f.load(2, "http://beta.test/find?q=y");
        QTRY_COMPARE(f.rows(), QStringList{"N | Beta 1"});
    }

    void filter_data()
    {
        // Each row types words into the filter over the three results below; expected keeps the
        // list order of the rows that match.
        QTest::addColumn<QString>("words");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("empty shows all") << "" << QStringList{"Qt Widgets", "Rust Book", "Qt Quick"};
        QTest::newRow("any case, in the title") << "qt" << QStringList{"Qt Widgets", "Qt Quick"};
        QTest::newRow("every word") << "QT quick" << QStringList{"Qt Quick"};
        QTest::newRow("in the address") << "rust-lang" << QStringList{"Rust Book"};
        QTest::newRow("in the snippet") << "declarative" << QStringList{"Qt Quick"};
        // widgets is only in the first title and classic only in its snippet, so each word may
        // match in any field as long as every word matches somewhere.
        QTest::newRow("words across fields") << "widgets classic" << QStringList{"Qt Widgets"};
        // qt and rust never appear in one result, so nothing is left.
        QTest::newRow("none") << "qt rust" << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, words);
        QFETCH(QStringList, expected);
        Engines f;
        f.pages[AlphaPage] = ReaderAnswer({{"Qt Widgets", "https://doc.qt.io/widgets", "The classic desktop controls"},
                                           {"Rust Book", "https://doc.rust-lang.org/book/", "Learn Rust"},
                                           {"Qt Quick", "https://doc.qt.io/quick", "Declarative user interfaces"}});
        f.load(1, AlphaPage);
        QTRY_COMPARE(f.titles().size(), 3);
        f.filter()->setFocus();
        // The titles are compared right after typing, with no wait, so filtering takes effect at
        // once.
        QTest::keyClicks(f.filter(), words);
        QCOMPARE(f.titles(), expected);
        // VisibleRows must agree with the filtered titles.
        QCOMPARE(f.list()->VisibleRows(), int(expected.size()));
        // A new page read keeps the filter.
        f.pages[BetaPage] = ReaderAnswer({{"Qt Forum", "https://forum.qt.io/", "quick questions"}});
        f.load(2, BetaPage);
        QVERIFY(f.settle());
        // Qt Forum has qt in its title and quick in its snippet, so it shows exactly for the
        // empty, qt and QT quick rows and is hidden for the others.
        QCOMPARE(f.titles().contains("Qt Forum"), words.isEmpty() || words == "qt" || words == "QT quick");
    }

    void enterDoubleClickAndMiddleClickOpenAfterTheBestEngine()
    {
        Engines f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        // Beta ranks the shared result best: its links open after Beta's tab.
        f.pages[AlphaPage] = ReaderAnswer(results({"a", "b", "s"}));
        f.pages[BetaPage] = ReaderAnswer(results({"s"}));
        f.load(1, AlphaPage);
        f.load(2, BetaPage);
        QTRY_COMPARE(f.titles().value(0), QString("S"));
        QCOMPARE(f.w->pagMain->currentIndex(), 0);

        // Enter: shown at once, right after Beta.
        QListView* view = f.view();
        view->setFocus();
        view->setCurrentIndex(f.rowIndex("S"));
        QTest::keyClick(view, Qt::Key_Return);
        QCOMPARE(f.captions().size(), 5);
        // Tabs were Search, Alpha, Beta, Gamma; the new tab goes to index 3, right after Beta at
        // 2, and becomes current.
        QCOMPARE(f.w->pagMain->currentIndex(), 3);
        auto* opened = qobject_cast<TRecordingBrowser*>(f.frame(3)->WebBrowser);
        // Calls records navigations; there is exactly one, to S's address.
        QCOMPARE(opened->Calls.size(), 1);
        QCOMPARE(opened->Calls.first().url, QString("https://s.example/"));
        // Opened as Beta's page would open it: it can be closed again.
        QVERIFY(f.w->pagMain->tabBar()->tabButton(3, QTabBar::RightSide));

        // Middle click: in the background, after the tab Beta opened before.
        f.w->pagMain->setCurrentIndex(0);
        // Middle click leaves the Search tab current and puts the tab at 4, after the tab opened
        // at 3 rather than directly after Beta.
        QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, view->visualRect(f.rowIndex("S")).center());
        QCOMPARE(f.captions().size(), 6);
        QCOMPARE(f.w->pagMain->currentIndex(), 0);
        QCOMPARE(qobject_cast<TRecordingBrowser*>(f.frame(4)->WebBrowser)->Calls.first().url, QString("https://s.example/"));

        // Double click on Alpha's own result: after Alpha's tab, shown.
        const QPoint b = view->visualRect(f.rowIndex("B")).center();
        // A single click only selects, so the tab count stays six.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, b);
        QCOMPARE(f.captions().size(), 6);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, b);
        QCOMPARE(f.captions().size(), 7);
        // B is only Alpha's, so its tab goes to index 2 right after Alpha at 1 and is shown.
        QCOMPARE(f.w->pagMain->currentIndex(), 2);
        QCOMPARE(qobject_cast<TRecordingBrowser*>(f.frame(2)->WebBrowser)->Calls.first().url, QString("https://b.example/"));
        // The engines' own tabs and the list are untouched.
        QCOMPARE(f.w->AllResults->EngineTab(0), 1);
        QCOMPARE(f.w->AllResults->EngineTab(1), 3);
        QCOMPARE(f.titles().size(), 3);
    }

    // The list shows every result cleaned; Open, Open in Default Browser and
    // Copy Link give the address without its tracking parameters, or as
    // the engine linked it when the user keeps them.
    void openedAddressesFollowTheSetting_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("expected");
        // clean drops utm_source and fbclid but keeps the other parameters in order, their percent
        // encoding and the fragment.
        const QString clean = QStringLiteral("https://t.example/p?id=1&q=a%20b#f");
        const QString linked = QStringLiteral("https://t.example/p?id=1&utm_source=alpha&q=a%20b&fbclid=Iw#f");
        for (const char* item : {"Open", "Open in Default Browser", "Copy Link"}) {
            QTest::addRow("%s, removed", item) << QString::fromLatin1(item) << true << clean;
            QTest::addRow("%s, kept", item) << QString::fromLatin1(item) << false << linked;
        }
    }
    void openedAddressesFollowTheSetting()
    {
        QFETCH(QString, item);
        QFETCH(bool, remove);
        QFETCH(QString, expected);
        Engines f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        // Removal is on by default, as the removed rows show without triggering; triggering once
        // switches to keeping the parameters.
        if (!remove) f.w->RemoveTrackingParameters1->trigger();
        f.pages[AlphaPage] = ReaderAnswer({{"T", "https://t.example/p?id=1&utm_source=alpha&q=a%20b&fbclid=Iw#f"}});
        f.load(1, AlphaPage);
        QTRY_COMPARE(f.titles().value(0), QString("T"));
        QListView* view = f.view();
        view->setFocus();
        view->setCurrentIndex(f.rowIndex("T"));
        QTest::keyClick(view, Qt::Key_Menu);
        QMenu* menu = rowMenu(f);
        QVERIFY(menu);
        // The clipboard is cleared so a Copy Link result cannot be left over from earlier.
        QGuiApplication::clipboard()->clear();
        clickAction(menu, item);
        if (item == u"Open") {
            // Open adds a tab at index 2, right after Alpha, giving five tabs.
            QTRY_COMPARE(f.w->pagMain->count(), 5);
            QCOMPARE(qobject_cast<TRecordingBrowser*>(f.frame(2)->WebBrowser)->Calls.first().url, expected);
        } else if (item == u"Copy Link") {
            QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        } else {
            QCOMPARE(f.opened.size(), 1);
            // f.opened records addresses handed to the default browser; FullyEncoded keeps %20 as
            // written so it matches expected.
            QCOMPARE(f.opened.first().toString(QUrl::FullyEncoded), expected);
        }
    }

    void contextMenu()
    {
        Engines f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        f.pages[AlphaPage] = ReaderAnswer(results({"a", "s"}));
        f.pages[BetaPage] = ReaderAnswer({{"S", "https://s.example/?utm_source=beta"}});
        f.load(1, AlphaPage);
        f.load(2, BetaPage);
        QTRY_COMPARE(f.titles().value(0), QString("S"));
        QListView* view = f.view();
        view->setFocus();
        view->setCurrentIndex(f.rowIndex("S"));

        // The menu key opens it on the current row.
        QTest::keyClick(view, Qt::Key_Menu);
        QMenu* menu = rowMenu(f);
        QVERIFY(menu);
        // One Show in item per engine that found the row, in engine order.
        QCOMPARE(actionTexts(menu), (QStringList{"Open", "Open in Default Browser", "Copy Link", "Show in Alpha", "Show in Beta"}));
        for (QAction* a : menu->actions()) QVERIFY(a->isEnabled());
        clickAction(menu, "Copy Link");
        // Clicking an item must close the menu.
        QTRY_VERIFY(!rowMenu(f));
        // The cleaned address, without the tracking parameter.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("https://s.example/"));

        // Shift+F10 as well.
        QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
        QVERIFY((menu = rowMenu(f)));
        clickAction(menu, "Open in Default Browser");
        QCOMPARE(f.opened, QList<QUrl>{QUrl("https://s.example/")});

        // A right click on another row.
        const QPoint at = view->visualRect(f.rowIndex("A")).center();
        // A context event with the Mouse reason at row A's centre, with the matching global
        // position, stands for a right click.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view->viewport(), &click);
        QVERIFY((menu = rowMenu(f)));
        // A was found only by Alpha, so only Show in Alpha appears.
        QCOMPARE(actionTexts(menu), (QStringList{"Open", "Open in Default Browser", "Copy Link", "Show in Alpha"}));
        clickAction(menu, "Open");
        QCOMPARE(f.w->pagMain->currentIndex(), 2);
        // Open puts the new tab at index 2 right after Alpha and shows it; its caption is still
        // empty, and Beta and Gamma move to 3 and 4.
        QCOMPARE(f.captions(), (QStringList{"Search", "Alpha", "", "Beta", "Gamma"}));

        // Show in Beta: Beta's tab, its own link scrolled into view.
        f.w->pagMain->setCurrentIndex(0);
        view->setCurrentIndex(f.rowIndex("S"));
        QTest::keyClick(view, Qt::Key_Menu);
        QVERIFY((menu = rowMenu(f)));
        TRecordingBrowser* beta = f.result(3);
        // EngineTab(1) confirms that Beta now sits at tab 3.
        QCOMPARE(beta, f.result(f.w->AllResults->EngineTab(1)));
        clickAction(menu, "Show in Beta");
        QCOMPARE(f.w->pagMain->currentIndex(), 3);
        QTRY_VERIFY(!beta->Scripts.isEmpty());
        // The scroll script gets Beta's link as Beta wrote it, tracking parameter included, not
        // the cleaned address.
        QCOMPARE(beta->Scripts.last(), ScrollToLinkScript("https://s.example/?utm_source=beta"));
    }

    void scrollScriptTakesTheLinkAsData()
    {
        // Quotes and script text in an address stay inside a string.
        const QString script = ScrollToLinkScript("https://x.example/\"); alert(1); (\"</script>");
        // The expected text is the address in double quotes with each inner quote preceded by a
        // backslash, so the quote and call text inside it cannot end the string.
        QVERIFY(script.contains("\"https://x.example/\\\"); alert(1); (\\\"</script>\""));
        QVERIFY(script.contains("scrollIntoView({block: 'center'})"));
    }

    void keyboard()
    {
        Engines f;
        f.w->show();
        // An active window is needed because the checks follow keyboard focus.
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        f.pages[AlphaPage] = ReaderAnswer(results({"a", "b"}));
        f.load(1, AlphaPage);
        f.load(2, BetaPage, TBrowserControl::LoadState::Failed);
        QTRY_COMPARE(f.titles().size(), 2);
        QTRY_VERIFY(f.footer()->isVisible());

        // Down from the filter goes into the list, at its first row.
        f.filter()->setFocus();
        // Down in the filter moves focus into the list and makes its first row current.
        QTest::keyClick(f.filter(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), f.view());
        QCOMPARE(f.view()->currentIndex().data().toString(), QString("A"));
        QTest::keyClick(f.view(), Qt::Key_Down);
        QCOMPARE(f.view()->currentIndex().data().toString(), QString("B"));

        // Tab: filter, list, footer.
        f.filter()->setFocus();
        QTest::keyClick(f.filter(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.view());
        QTest::keyClick(f.view(), Qt::Key_Tab);
        // The footer follows the list in the tab chain; it is visible here because Beta failed.
        QCOMPARE(QApplication::focusWidget(), f.footer());
    }

    void siteOf_data()
    {
        // Each row gives a host and the site it reduces to: the last two labels, or three under a
        // country second level such as co.uk, in lower case; numeric addresses and single labels
        // come back unchanged.
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("site");
        QTest::newRow("two labels") << "example.com" << "example.com";
        QTest::newRow("subdomain") << "r.search.yahoo.com" << "yahoo.com";
        QTest::newRow("country second level") << "www.google.co.uk" << "google.co.uk";
        QTest::newRow("country domain") << "www.qwant.fr" << "qwant.fr";
        QTest::newRow("case") << "WWW.Bing.COM" << "bing.com";
        QTest::newRow("address") << "127.0.0.2" << "127.0.0.2";
        QTest::newRow("one label") << "localhost" << "localhost";
    }
    void siteOf()
    {
        QFETCH(QString, host);
        QFETCH(QString, site);
        // SiteOf is static and is called without any window.
        QCOMPARE(TAllResults::SiteOf(host), site);
    }
};

// QTEST_MAIN builds the application, calls initMain first, and runs every private slot, each _data
// slot feeding the test of the same name.
QTEST_MAIN(TestAllResults)
#include "tst_allResults.moc"
