// The All Results list from the Go button to the rows, with the real Qt
// WebEngine reading two engines' pages served on two loopback sites.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/ResultSelectors.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/AllResults.h"
#include "search/WebEngineBrowser.h"
#include "search/untAllResults.h"
#include "search/untBrowser.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace {
constexpr int LoadTimeout = 60000; // first start of the web engine can be slow on a busy machine

struct TLink {
    QByteArray title;
    QByteArray href;
};

// A result page as engines lay them out: navigation, an ad block, the
// results with snippets, a pager.
QByteArray enginePage(const QByteArray& name, const QList<TLink>& links, const QByteArray& next)
{
    QByteArray html = "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + name
        + " search</title></head><body><header><nav><a href='/'>" + name + "</a> <a href='/images'>Images</a> "
          "<a href='/news'>News</a> <a href='/settings'>Settings</a></nav></header>"
          "<aside class='ads'><a href='https://ads.example/click?id=1'>Buy now</a></aside><main id='results'>";
    for (const TLink& l : links)
        html += "<div class='result'><h3><a class='title' href='" + l.href + "'>" + l.title + "</a></h3><p class='snippet'>About "
            + l.title + ".</p></div>";
    html += "</main><footer><a href='" + next + "'>Next</a></footer>";
    // The page's own scripts cannot reach the reader.
    html += "<script>Document.prototype.querySelectorAll = function () { return []; };"
            "Array.prototype.map = function () { return ['forged']; };</script></body></html>";
    return html;
}

TCatalogueNode* addEngine(TfrmMain& w, QTreeWidgetItem* section, const QString& title, const QString& address,
                          const TResultSelectors& selectors = {})
{
    TCatalogueNode* node = AddTestSite(section, title, address);
    if (!selectors.isEmpty()) {
        TMyRec rec = *node->record();
        rec.Attributes = WithResultSelectors(rec.Attributes, selectors);
        node->setRecord(rec);
    }
    w.trvMain->SetStateIndex(node, StateChecked);
    return node;
}

QStringList rows(TfrmMain& w)
{
    auto* view = w.findChild<QListView*>(QStringLiteral("lvwAllResults"));
    QStringList out;
    QAbstractItemModel* model = view->model();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QModelIndex index = model->index(i, 0);
        out << index.data().toString() + " | " + index.data(TAllResultsModel::BadgesRole).toString();
    }
    return out;
}

// Evaluates `script` in the isolated world of tab `tab`'s page.
QVariant evaluate(TfrmMain& w, int tab, const QString& script)
{
    auto* frame = w.pagMain->widget(tab)->findChild<TfmeBrowser*>();
    auto value = std::make_shared<QVariant>();
    auto done = std::make_shared<bool>(false);
    frame->WebBrowser->RunIsolatedScript(script, [value, done](const QVariant& v) {
        *value = v;
        *done = true;
    });
    QElapsedTimer clock;
    clock.start();
    while (!*done && clock.elapsed() < 10000) QTest::qWait(20);
    return *value;
}

// Which links of the page carry an outline, by their text.
QString outlined(TfrmMain& w, int tab)
{
    return evaluate(w, tab,
                    "Array.from(document.querySelectorAll('main a')).filter(a => getComputedStyle(a).outlineStyle !== 'none')"
                    ".map(a => a.textContent).join(',')")
        .toString();
}
} // namespace

class TestAllResultsEndToEnd : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void listAfterGoPageTwoAndMarks()
    {
        TempSettingsScope scope;
        WriteSetting(SettingsKey, "VendorHost", "");
        // Two engines on two sites: 127.0.0.1 and 127.0.0.2.
        TLocalHttpServer alpha;
        TLocalHttpServer beta;
        QVERIFY(alpha.listen());
        QVERIFY(beta.listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        alpha.page = [&](const TReceivedRequest& r) {
            if (r.queryValue("page") == "2")
                return enginePage("Alpha", {{"Second page", "https://second.example/"}}, "/search?q=x");
            // A link wrapped by the engine's own redirect, as some engines do.
            const QByteArray wrapped = "/url?q=" + QUrl::toPercentEncoding("https://shared.example/page?id=7&utm_source=alpha");
            return enginePage("Alpha", {{"Alpha only", "https://alpha-only.example/"}, {"Shared page", wrapped}},
                              "/search?q=x&page=2");
        };
        beta.page = [&](const TReceivedRequest&) {
            return enginePage("Beta",
                              {{"Shared page", "https://www.shared.example/page?utm_source=beta&id=7"}, {"Beta only", "https://beta-only.example/a"}},
                              "/find?q=x&page=2");
        };

        QTemporaryDir dir;
        TMainOptions options;
        options.executablePath = dir.filePath("sondera");
        TfrmMain w(options);
        w.OpenUrl = [](const QUrl&) { return false; };
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.trvMain->clear();
        auto* section = new TCatalogueNode(w.trvMain, "Engines");
        // Alpha says where its results are; Beta is read by the generic reader.
        addEngine(w, section, "Alpha", alpha.base() + "/search?q=seekTerm", {"div.result h3 a", "p.snippet"});
        addEngine(w, section, "Beta", beta.base() + "/find?q=seekTerm");
        w.Modified = false;

        w.txtFind->setText("x");
        QTest::mouseClick(w.btnGo, Qt::LeftButton);
        QCOMPARE(w.pagMain->currentIndex(), 0);
        auto* list = w.findChild<TfmeAllResults*>(QStringLiteral("fmeAllResults"));
        QVERIFY(list && list->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(rows(w), (QStringList{"Shared page | Alpha 2 · Beta 1", "Alpha only | Alpha 1",
                                                         "Beta only | Beta 2"}),
                                  LoadTimeout);
        // The shared result opens at the address of the engine that ranked it
        // best, cleaned.
        auto* view = w.findChild<QListView*>(QStringLiteral("lvwAllResults"));
        QCOMPARE(view->model()->index(0, 0).data(TAllResultsModel::UrlRole).toUrl(), QUrl("https://www.shared.example/page?id=7"));

        // Marks: the shared link in both pages, nothing else.
        w.MarkSharedResults1->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(outlined(w, 1), QString("Shared page"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(outlined(w, 2), QString("Shared page"), 10000);
        w.MarkSharedResults1->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(outlined(w, 1), QString(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(outlined(w, 2), QString(), 10000);

        // Alpha's page 2 replaces Alpha's answer.
        auto* alphaFrame = w.pagMain->widget(1)->findChild<TfmeBrowser*>();
        alphaFrame->WebBrowser->Navigate(alpha.base() + "/search?q=x&page=2");
        QTRY_COMPARE_WITH_TIMEOUT(rows(w), (QStringList{"Second page | Alpha 1", "Shared page | Beta 1", "Beta only | Beta 2"}),
                                  LoadTimeout);
        w.close();
    }
};

QTEST_MAIN(TestAllResultsEndToEnd)
#include "tst_allResultsEndToEnd.moc"
