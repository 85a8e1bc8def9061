// Private search runs and engines kept apart, with the real web engine and
// two sites on loopback (127.0.0.1 and 127.0.0.2): what reaches the disk,
// which cookies each page sends, and when a run's profile goes.
#include "support/BrowsingFixture.h"
#include "support/HalfwayDownload.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/Downloads.h"
#include "search/PrivacyRules.h"
#include "search/SearchRun.h"
#include "search/WebEngineBrowser.h"
#include "search/WebProfile.h"
#include "search/untBrowser.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <tuple>

namespace {
constexpr int LoadTimeout = 60000;

QByteArray htmlPage(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body
        + "</body></html>";
}

const QByteArray Pixel = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=");

// An engine of the catalogue: its id, title and address.
using TEngine = std::tuple<QString, QString, QString>;

// The per-user folders the web data lives in.
QStringList webRoots()
{
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
}

// Every file under the web data folders whose name or bytes hold `needle`.
QStringList filesHolding(const QByteArray& needle)
{
    QStringList found;
    for (const QString& root : webRoots()) {
        QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            const bool named = path.toUtf8().contains(needle);
            if (named || (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))) found << path;
        }
    }
    return found;
}
} // namespace

class TestPrivateSearching : public TBrowsingFixture {
    Q_OBJECT

    // The second site, on 127.0.0.2.
    TLocalHttpServer* other = nullptr;

    // Ticks only `engines`, in a fresh tree, and presses Go.
    void searchEngines(const QList<TEngine>& engines, const QString& text = QStringLiteral("x"))
    {
        w->trvMain->clear();
        auto* section = new TCatalogueNode(w->trvMain, QStringLiteral("Engines"));
        for (const auto& [id, title, address] : engines) {
            TCatalogueNode* node = AddTestSite(section, title, address);
            TMyRec record = *node->record();
            record.Attributes = CanonicalAttributes(id, title, QStringLiteral("F"));
            node->setRecord(record);
            w->trvMain->SetStateIndex(node, StateChecked);
        }
        w->Modified = false;
        w->txtFind->setText(text);
        QTest::mouseClick(w->btnGo, Qt::LeftButton);
    }
    QWebEnginePage* pageAt(int tab)
    {
        auto* web = qobject_cast<TWebEngineBrowser*>(frameAt(tab)->WebBrowser);
        return web ? web->view()->page() : nullptr;
    }
    // Waits for tab `tab`'s page to have the title `title`.
    bool titleIs(int tab, const QString& title)
    {
        if (QTest::qWaitFor([&] { return pageAt(tab)->title() == title; }, LoadTimeout)) return true;
        qWarning("Tab %d shows \"%s\", not \"%s\"", tab, qPrintable(pageAt(tab)->title()), qPrintable(title));
        return false;
    }
    static QByteArray cookieOf(const TLocalHttpServer* s, const QByteArray& path)
    {
        for (const TReceivedRequest& r : s->requests)
            if (r.path() == path) return r.header("Cookie");
        return "(not asked)";
    }
    static int askedFor(const TLocalHttpServer* s, const QByteArray& path)
    {
        int n = 0;
        for (const TReceivedRequest& r : s->requests) n += r.path() == path;
        return n;
    }
    static QByteArray lastCookieOf(const TLocalHttpServer* s, const QByteArray& path)
    {
        for (qsizetype i = s->requests.size() - 1; i >= 0; --i)
            if (s->requests.at(i).path() == path) return s->requests.at(i).header("Cookie");
        return "(not asked)";
    }
    void closeWindow()
    {
        w->Modified = false;
        QVERIFY(w->close());
        w.reset();
    }

private slots:
    void initTestCase() { QDir().mkpath(home.filePath("bin")); }
    void init()
    {
        // Downloads land in this test's own folder.
        startBrowsing(true);
        other = new TLocalHttpServer;
        QVERIFY(other->listen(QHostAddress(QStringLiteral("127.0.0.2"))));
    }
    void cleanup()
    {
        stopBrowsing();
        delete other;
        other = nullptr;
    }

    // A private run keeps nothing of its sites on disk (cookies, local
    // storage, IndexedDB, cache) and sends none of the normal profile's
    // cookies; a normal search afterwards still has them.
    void privateRunLeavesNoTrace()
    {
        const QByteArray second = other->base().toUtf8();
        server->answer = [](const TReceivedRequest& r) {
            THttpAnswer a;
            if (r.path() == "/normal") {
                a.headers = "Set-Cookie: normalcookie=1; Max-Age=3600; Path=/\r\n";
                a.body = htmlPage("normal", "<p>normal</p>");
            } else {
                a.body = htmlPage(r.path().mid(1), "<p>page</p>");
            }
            return a;
        };
        other->answer = [](const TReceivedRequest& r) {
            THttpAnswer a;
            if (r.path() == "/privmark.js") {
                a.contentType = "text/javascript";
                a.headers = "Cache-Control: max-age=3600\r\n";
                a.body = "var privmarkScript = 1;";
                return a;
            }
            a.headers = "Set-Cookie: privmarkcookie=1; Max-Age=3600; Path=/\r\n";
            a.body = htmlPage(
                "waiting",
                "<script src=\"/privmark.js\"></script><script>"
                "localStorage.setItem('privmarkkey', 'privmarkvalue');"
                "var r = indexedDB.open('privmarkdb', 1);"
                "r.onupgradeneeded = function () { r.result.createObjectStore('privmarkstore').put('privmarkrow', 'k'); };"
                "r.onsuccess = function () { r.result.close(); document.title = 'stored'; };"
                "</script>");
            return a;
        };
        searchEngines({{"{N}", "Normal", server->base() + "/normal?q=seekTerm"}});
        QVERIFY(titleIs(1, "normal"));

        w->PrivateSearching1->trigger();
        searchEngines({{"{C}", "Check", server->base() + "/check?q=seekTerm"},
                       {"{P}", "Private", second + "/private?q=seekTerm"}});
        QVERIFY(titleIs(1, "check"));
        QVERIFY(titleIs(2, "stored"));
        QVERIFY(pageAt(2)->profile()->isOffTheRecord());
        QCOMPARE(pageAt(1)->profile(), w->PrivateRunProfile());
        QCOMPARE(cookieOf(server, "/check"), QByteArray());
        // The private profile keeps its own cookie for its pages meanwhile.
        QPointer<QWebEngineProfile> run = w->PrivateRunProfile();
        pageAt(2)->triggerAction(QWebEnginePage::Reload);
        QTRY_COMPARE_WITH_TIMEOUT(askedFor(other, "/private"), 2, LoadTimeout);
        QCOMPARE(lastCookieOf(other, "/private"), QByteArray("privmarkcookie=1"));

        w->PrivateSearching1->trigger();
        searchEngines({{"{N}", "Normal", server->base() + "/again?q=seekTerm"}});
        QVERIFY(titleIs(1, "again"));
        QCOMPARE(cookieOf(server, "/again"), QByteArray("normalcookie=1"));
        QTRY_VERIFY(run.isNull());

        // The engine writes its cookies late, at the latest as the profiles
        // go; once the normal profile's are on disk, so would be the run's.
        closeWindow();
        QTRY_VERIFY2_WITH_TIMEOUT(!filesHolding("normalcookie").isEmpty(), "the normal profile's cookie is on disk",
                                  LoadTimeout);
        for (const QByteArray needle : {"privmark", "127.0.0.2"}) {
            const QStringList found = filesHolding(needle);
            QVERIFY2(found.isEmpty(), qPrintable(QString::fromLatin1(needle) + u':' + found.join(u' ')));
        }
    }

    // A run's profile goes after its pages: at the next Go, when browsing
    // data is cleared, or when the window closes.
    void runProfileIsDiscarded_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("next private Go") << "private";
        QTest::newRow("next normal Go") << "normal";
        QTest::newRow("clear browsing data") << "clear";
        QTest::newRow("window closes") << "close";
    }
    void runProfileIsDiscarded()
    {
        QFETCH(QString, how);
        // The engine warns when a profile goes before a page on it.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("still not deleted")));
        const auto named = [](const TReceivedRequest& r) {
            THttpAnswer a;
            a.body = htmlPage(r.path().mid(1), "<p>page</p>");
            return a;
        };
        server->answer = named;
        other->answer = named;
        // Engines kept apart make no difference to a private run.
        w->KeepEnginesApart1->trigger();
        w->PrivateSearching1->trigger();
        searchEngines({{"{A}", "A", server->base() + "/a?q=seekTerm"}, {"{B}", "B", other->base() + "/b?q=seekTerm"}});
        QVERIFY(titleIs(1, "a"));
        QVERIFY(titleIs(2, "b"));
        QPointer<QWebEngineProfile> run = w->PrivateRunProfile();
        QVERIFY(run);
        QVERIFY(run->isOffTheRecord());
        QCOMPARE(pageAt(2)->profile(), run.data());
        QVERIFY(w->WebProfile()->EngineProfiles().isEmpty());
        QCOMPARE(w->WebProfile()->PrivateProfileCount(), 1);

        if (how == "close") {
            QPointer<TWebProfile> profiles = w->WebProfile();
            closeWindow();
            QVERIFY(run.isNull());
            QVERIFY(profiles.isNull());
            return;
        }
        if (how == "clear") {
            AnswerNextMessageBox(QMessageBox::Yes);
            w->ClearBrowsingData1->trigger();
            QCOMPARE(w->pagMain->count(), 1);
            QVERIFY(!w->PrivateRunProfile());
        } else {
            if (how == "normal") w->PrivateSearching1->trigger();
            searchEngines({{"{A}", "A", server->base() + "/again?q=seekTerm"}});
            QVERIFY(titleIs(1, "again"));
            if (how == "private") {
                QVERIFY(w->PrivateRunProfile());
                QVERIFY(w->PrivateRunProfile() != run.data());
            } else {
                QVERIFY(!w->PrivateRunProfile());
            }
        }
        QTRY_VERIFY(run.isNull());
        QCOMPARE(w->WebProfile()->PrivateProfileCount(), how == "private" ? 1 : 0);
    }

    // A private run's download saves where downloads go and shows in
    // Downloads; its profile waits for it after the run's tabs have gone.
    void privateDownloadOutlivesItsRun()
    {
        const QByteArray body = QByteArray("0123456789abcdef").repeated(64 * 1024);
        THalfwayDownload download(body);
        QVERIFY(download.listen());
        const QString folder = home.filePath("Downloads");
        QDir(folder).removeRecursively();
        w->PrivateSearching1->trigger();
        searchEngines({{"{F}", "File", download.url()}});
        QPointer<QWebEngineProfile> run = w->PrivateRunProfile();
        QVERIFY(run);
        QTRY_VERIFY_WITH_TIMEOUT(download.started(), LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(w->WebProfile()->Downloads()->Count(), 1, LoadTimeout);

        // The next search takes the run's tab; the download goes on.
        w->PrivateSearching1->trigger();
        server->answer = [](const TReceivedRequest& r) {
            THttpAnswer a;
            a.body = htmlPage(r.path().mid(1), "<p>page</p>");
            return a;
        };
        searchEngines({{"{N}", "Next", server->base() + "/next?q=seekTerm"}});
        QVERIFY(titleIs(1, "next"));
        QVERIFY(!w->PrivateRunProfile());
        QVERIFY(run);
        QCOMPARE(w->WebProfile()->PrivateProfileCount(), 1);

        download.finish();
        QFile saved(folder + "/halves.bin");
        QTRY_VERIFY_WITH_TIMEOUT(saved.size() == body.size(), LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(run.isNull(), LoadTimeout);
        QCOMPARE(w->WebProfile()->PrivateProfileCount(), 0);
        QCOMPARE(w->WebProfile()->Downloads()->Count(), 1);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), body);
    }

    // With engines kept apart, a cookie one engine's page set, its own or a
    // tracker's both pages embed, is not seen by the other engine's page on
    // the same two sites; shared, it is. An engine's own cookies last to
    // the next start, and clearing browsing data clears every engine.
    void enginesKeptApart_data()
    {
        QTest::addColumn<bool>("apart");
        QTest::newRow("apart") << true;
        QTest::newRow("shared") << false;
    }
    void enginesKeptApart()
    {
        QFETCH(bool, apart);
        // Trackers' cookies are let through, to show they stay apart too.
        w->BlockThirdPartyCookies1->trigger();
        QVERIFY(!ReadPrivacyOptions().blockThirdPartyCookies);
        if (apart) w->KeepEnginesApart1->trigger();
        const QByteArray tracker = other->base().toUtf8();
        server->answer = [tracker](const TReceivedRequest& r) {
            THttpAnswer a;
            const QByteArray engine = r.path().mid(1);
            if (engine == "engineA") a.headers = "Set-Cookie: own=A; Max-Age=3600; Path=/\r\n";
            a.body = htmlPage(engine, "<img src=\"" + tracker + "/pixel-" + engine + "\">");
            return a;
        };
        other->answer = [](const TReceivedRequest& r) {
            THttpAnswer a;
            if (r.path() == "/pixel-engineA")
                a.headers = "Set-Cookie: tracker=A; Max-Age=3600; Path=/; SameSite=None; Secure\r\n";
            a.contentType = "image/png";
            a.body = Pixel;
            return a;
        };
        const TEngine engineA{"{ENGINE-A}", "Engine A", server->base() + "/engineA?q=seekTerm"};
        const TEngine engineB{"{ENGINE-B}", "Engine B", server->base() + "/engineB?q=seekTerm"};
        searchEngines({engineA});
        QTRY_COMPARE_WITH_TIMEOUT(askedFor(other, "/pixel-engineA"), 1, LoadTimeout);
        QVERIFY(titleIs(1, "engineA"));
        searchEngines({engineB});
        QTRY_COMPARE_WITH_TIMEOUT(askedFor(other, "/pixel-engineB"), 1, LoadTimeout);
        QCOMPARE(cookieOf(server, "/engineB"), apart ? QByteArray() : QByteArray("own=A"));
        QCOMPARE(cookieOf(other, "/pixel-engineB"), apart ? QByteArray() : QByteArray("tracker=A"));
        QCOMPARE(w->WebProfile()->EngineProfiles().size(), apart ? 2 : 0);
        if (!apart) return;
        QVERIFY(pageAt(1)->profile() != w->WebProfile()->profile());
        QVERIFY(!pageAt(1)->profile()->isOffTheRecord());

        // The next start: engine A still has its own cookie, and engine B's
        // folder is on disk though nothing has loaded it.
        closeWindow();
        openWindow();
        QVERIFY(w->KeepEnginesApart1->isChecked());
        searchEngines({engineA});
        QTRY_COMPARE_WITH_TIMEOUT(askedFor(server, "/engineA"), 2, LoadTimeout);
        QCOMPARE(lastCookieOf(server, "/engineA"), QByteArray("own=A"));
        QTRY_COMPARE_WITH_TIMEOUT(askedFor(other, "/pixel-engineA"), 2, LoadTimeout);
        QCOMPARE(lastCookieOf(other, "/pixel-engineA"), QByteArray("tracker=A"));
        const QString webFolder = w->WebProfile()->profile()->persistentStoragePath();
        const QString folderB = webFolder + "/engines/" + TWebProfile::EngineStorageName("{ENGINE-B}");
        QVERIFY(QFileInfo(folderB).isDir());

        AnswerNextMessageBox(QMessageBox::Yes);
        w->ClearBrowsingData1->trigger();
        QVERIFY(!QFileInfo(folderB).exists());
        QVERIFY(w->WebProfile()->EngineProfiles().isEmpty());
        searchEngines({engineA});
        QTRY_COMPARE_WITH_TIMEOUT(askedFor(server, "/engineA"), 3, LoadTimeout);
        QCOMPARE(lastCookieOf(server, "/engineA"), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(askedFor(other, "/pixel-engineA"), 3, LoadTimeout);
        QCOMPARE(lastCookieOf(other, "/pixel-engineA"), QByteArray());
        searchEngines({engineB});
        QTRY_COMPARE_WITH_TIMEOUT(askedFor(server, "/engineB"), 2, LoadTimeout);
        QCOMPARE(lastCookieOf(server, "/engineB"), QByteArray());
    }

    // The page lifecycle rules hold for pages on many profiles as on one:
    // past the limit the last hidden page is discarded, and loads again on
    // its own profile when shown.
    void lifecycleAcrossProfiles_data()
    {
        QTest::addColumn<bool>("privately");
        QTest::newRow("engines apart") << false;
        QTest::newRow("private run") << true;
    }
    void lifecycleAcrossProfiles()
    {
        using State = QWebEnginePage::LifecycleState;
        QFETCH(bool, privately);
        WriteSetting(SettingsKey, QStringLiteral("LivePages"), QStringLiteral("2"));
        const auto named = [](const TReceivedRequest& r) {
            THttpAnswer a;
            a.body = htmlPage(r.path().mid(1), "<p>page</p>");
            return a;
        };
        server->answer = named;
        other->answer = named;
        w->KeepEnginesApart1->trigger();
        if (privately) w->PrivateSearching1->trigger();
        searchEngines({{"{A}", "A", server->base() + "/a?q=seekTerm"},
                       {"{B}", "B", other->base() + "/b?q=seekTerm"},
                       {"{C}", "C", server->base() + "/c?q=seekTerm"}});
        for (int tab = 1; tab <= 3; ++tab)
            QTRY_COMPARE_WITH_TIMEOUT(tabState(tab), int(TBrowserControl::LoadState::Loaded), LoadTimeout);
        QWebEngineProfile* profileC = pageAt(3)->profile();
        QCOMPARE(pageAt(1)->profile() == profileC, privately);
        QCOMPARE(profileC == w->PrivateRunProfile(), privately);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(3)->lifecycleState(), State::Discarded, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(1)->lifecycleState(), State::Frozen, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(pageAt(2)->lifecycleState(), State::Frozen, LoadTimeout);
        QCOMPARE(server->requestsTo("/c").size(), 1);

        w->pagMain->setCurrentIndex(3);
        QCOMPARE(pageAt(3)->lifecycleState(), State::Active);
        QTRY_COMPARE_WITH_TIMEOUT(server->requestsTo("/c").size(), 2, LoadTimeout);
        QVERIFY(titleIs(3, "c"));
        QCOMPARE(pageAt(3)->profile(), profileC);
    }

    // The folder name of an engine's profile comes from its id, never is
    // it: any id gives the same safe shape, and different ids differ.
    void engineStorageNames_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("braced id") << "{6F9619FF-8B86-D011-B42D-00C04FC964FF}";
        QTest::newRow("path climbing") << "../../../../etc/passwd";
        QTest::newRow("absolute path") << "/tmp/x";
        QTest::newRow("separators") << "a\\b/c:d";
        QTest::newRow("empty") << "";
        QTest::newRow("control characters") << QString::fromUtf8("a\x01\n\tb");
        QTest::newRow("non-Latin") << QString::fromUtf8("\xd0\xbf\xd0\xbe\xd0\xb8\xd1\x81\xd0\xba");
        QTest::newRow("very long") << QString(5000, u'x');
    }
    void engineStorageNames()
    {
        QFETCH(QString, id);
        static const QRegularExpression shape(QStringLiteral("^engine-[0-9a-f]{32}$"));
        const QString name = TWebProfile::EngineStorageName(id);
        QVERIFY2(shape.match(name).hasMatch(), qPrintable(name));
        QCOMPARE(TWebProfile::EngineStorageName(id), name);
        QVERIFY(TWebProfile::EngineStorageName(id + u'.') != name);
        QVERIFY(TWebProfile::EngineStorageName(id.toUpper() + u'X') != name);
    }
};

QTEST_MAIN(TestPrivateSearching)
#include "tst_privateSearching.moc"
