// Clear Browsing Data: what sites stored goes, and what is under way when
// it runs goes on to its end. The real Qt WebEngine and an HTTP server on
// 127.0.0.1.
#include "support/BrowsingFixture.h"
#include "support/HalfwayDownload.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/CatalogueNode.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/SearchRun.h"
#include "search/WebEngineBrowser.h"
#include "search/WebProfile.h"
#include "search/untBrowser.h"

#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <memory>

namespace {
constexpr int LoadTimeout = 60000;

QByteArray htmlPage(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body
        + "</body></html>";
}

QWebEngineView* viewOf(TfmeBrowser* frame)
{
    auto* web = qobject_cast<TWebEngineBrowser*>(frame->WebBrowser);
    return web ? web->view() : nullptr;
}

} // namespace

class TestClearBrowsingData : public TBrowsingFixture {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QDir().mkpath(home.filePath("bin"));
    }
    void init()
    {
        // Downloads land in this test's own folder.
        startBrowsing(true);
    }
    void cleanup() { stopBrowsing(); }

    // Clearing forgets what sites stored, not only cookies and cache; the
    // fresh store is kept between runs like the old one was.
    void clearingForgetsSiteStorage_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("local storage")
            << QByteArray("if (localStorage.getItem('id')) document.title = 'kept';"
                          " else { localStorage.setItem('id', '7'); document.title = 'new'; }");
        QTest::newRow("IndexedDB")
            << QByteArray("var fresh = false; var r = indexedDB.open('keep', 1);"
                          " r.onupgradeneeded = function () { fresh = true; r.result.createObjectStore('s'); };"
                          " r.onsuccess = function () { r.result.close(); document.title = fresh ? 'new' : 'kept'; };");
        QTest::newRow("service worker")
            << QByteArray("navigator.serviceWorker.getRegistrations().then(function (l) {"
                          " if (l.length) document.title = 'kept';"
                          " else navigator.serviceWorker.register('/sw.js').then(function () { document.title = 'new'; }); });");
    }
    void clearingForgetsSiteStorage()
    {
        QFETCH(QByteArray, script);
        server->answer = [script](const TReceivedRequest& r) {
            THttpAnswer a;
            if (r.path() == "/sw.js") {
                a.contentType = "text/javascript";
                a.body = "self.addEventListener('fetch', function () {});";
            } else {
                a.body = htmlPage("waiting", "<script>" + script + "</script>");
            }
            return a;
        };
        const auto titleAfterSearch = [this]() -> QString {
            search({{"Keeper", server->base() + "/keeper"}});
            QWebEnginePage* page = viewOf(frameAt(1))->page();
            [&] { QTRY_VERIFY_WITH_TIMEOUT(page->title() == "new" || page->title() == "kept", LoadTimeout); }();
            return page->title();
        };
        QCOMPARE(titleAfterSearch(), QStringLiteral("new"));
        QCOMPARE(titleAfterSearch(), QStringLiteral("kept"));

        QString question;
        AnswerNextMessageBox(QMessageBox::Yes, &question);
        w->ClearBrowsingData1->trigger();
        QVERIFY(question.contains("result tabs are closed"));
        QCOMPARE(w->pagMain->count(), 1);
        QCOMPARE(titleAfterSearch(), QStringLiteral("new"));

        // The next run goes on with the fresh store.
        // The catalogue the test laid out is no edit to offer for saving.
        w->Modified = false;
        QVERIFY(w->close());
        w.reset();
        openWindow();
        QCOMPARE(titleAfterSearch(), QStringLiteral("kept"));
        QVERIFY(QFileInfo(w->WebProfile()->profile()->persistentStoragePath()).fileName().startsWith("web-"));
    }

    // At start the web folders earlier clearings left go; the one in use and
    // folders of other names stay.
    void startRemovesClearedFolders()
    {
        w.reset();
        WriteSetting(SettingsKey, "WebDataFolder", "web-aaaaaaaaaaaa");
        const QStringList roots{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
        for (const QString& root : roots)
            for (const QString& name : QStringList{"web-0123456789ab", "web-aaaaaaaaaaaa", "webby", "web-x"}) {
                QVERIFY(QDir().mkpath(root + "/" + name + "/Local Storage"));
                QFile f(root + "/" + name + "/Local Storage/LOG");
                QVERIFY(f.open(QIODevice::WriteOnly));
            }
        {
            TWebProfile profile;
            QCOMPARE(profile.profile()->persistentStoragePath(), roots.at(0) + "/web-aaaaaaaaaaaa");
        }
        for (const QString& root : roots) {
            QVERIFY(!QFileInfo::exists(root + "/web-0123456789ab"));
            QVERIFY(QFileInfo::exists(root + "/web-aaaaaaaaaaaa/Local Storage/LOG"));
            QVERIFY(QFileInfo::exists(root + "/webby/Local Storage/LOG"));
            QVERIFY(QFileInfo::exists(root + "/web-x/Local Storage/LOG"));
        }
    }

    // A download under way when the data is cleared runs to its end and
    // leaves only the finished file.
    void clearingLetsADownloadFinish()
    {
        const QByteArray body = QByteArray("0123456789abcdef").repeated(64 * 1024);
        THalfwayDownload download(body);
        QVERIFY(download.listen());
        const QString folder = home.filePath("Downloads");
        QDir(folder).removeRecursively();
        search({{"File", download.url()}});
        QTRY_VERIFY_WITH_TIMEOUT(download.started(), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(folder).entryList(QDir::Files).isEmpty(), LoadTimeout);

        AnswerNextMessageBox(QMessageBox::Yes);
        w->ClearBrowsingData1->trigger();
        download.finish();
        QFile saved(folder + "/halves.bin");
        QTRY_VERIFY_WITH_TIMEOUT(saved.size() == body.size(), LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(folder).entryList(QDir::Files), QStringList{"halves.bin"}, LoadTimeout);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), body);
    }
};

QTEST_MAIN(TestClearBrowsingData)
#include "tst_clearBrowsingData.moc"
