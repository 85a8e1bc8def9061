// The desktop's search: what GNOME Shell's search provider and KRunner's
// runner answer for typed words, and the real program answering both on a
// private session bus (the test runs under dbus-run-session), an activated
// result reaching the engine server on 127.0.0.1.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "desktop/PortableCopy.h"

#include "desktop/DesktopSearch.h"
#include "desktop/SearchProviders.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QScopeGuard>
#include <QFile>

#include <csignal>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr int LoadTimeout = 90000;

// Favourites (keyword "fav") holds "Fav Wiki" (w); Search Engines holds the
// categories "Reference" (ref) with "Wiki" (w, found in Favourites first)
// and "Plain" (p), the category "Quiet" without a keyword, and the
// categories "C1" to "C5" (c1 ... c5).
void buildCatalogue(QTreeWidget* tree, const QString& base)
{
    TCatalogueNode* favourites = portable::addEntry(tree, nullptr, "Favourites", "fav");
    portable::addEntry(tree, favourites, "Fav Wiki", "w", base + "/fav?q=seekTerm");
    TCatalogueNode* engines = portable::addEntry(tree, nullptr, "Search Engines", "");
    TCatalogueNode* reference = portable::addEntry(tree, engines, "Reference", "ref");
    portable::addEntry(tree, reference, "Wiki", "w", base + "/wiki?q=seekTerm");
    portable::addEntry(tree, reference, "Plain", "p", base + "/plain?q=seekTerm");
    TCatalogueNode* quiet = portable::addEntry(tree, engines, "Quiet", "");
    portable::addEntry(tree, quiet, "Hidden", "", base + "/hidden?q=seekTerm");
    for (int i = 1; i <= 5; ++i) {
        TCatalogueNode* c = portable::addEntry(tree, engines, QString("C%1").arg(i), QString("c%1").arg(i));
        portable::addEntry(tree, c, QString("Engine %1").arg(i), "", base + QString("/c%1?q=seekTerm").arg(i));
    }
}

struct TStop {
    void operator()(QProcess* process) const
    {
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished();
        }
        delete process;
    }
};
} // namespace

class TestDesktopSearch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { UseProgramNames(); }

    void keywords()
    {
        QTreeWidget tree;
        buildCatalogue(&tree, "http://127.0.0.1:9");
        QStringList seen;
        for (const TDesktopKeyword& k : DesktopKeywords(&tree))
            seen << QString("%1=%2%3").arg(k.keyword, k.title, k.category ? " (category)" : "");
        QCOMPARE(seen, (QStringList{"fav=Favourites (category)", "w=Fav Wiki", "ref=Reference (category)", "p=Plain",
                                    "c1=C1 (category)", "c2=C2 (category)", "c3=C3 (category)", "c4=C4 (category)",
                                    "c5=C5 (category)"}));
    }

    void results_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("keyword") << QStringList{"w", "dark", "matter"} << QStringList{"Search dark matter with Fav Wiki"};
        QTest::newRow("keyword, any letter case") << QStringList{"REF", "x"} << QStringList{"Search x with Reference"};
        QTest::newRow("one term with blanks") << QStringList{"p  dark\tmatter"}
                                              << QStringList{"Search dark matter with Plain"};
        QTest::newRow("no keyword: five categories and the window")
            << QStringList{"dark", "matter"}
            << QStringList{"Search dark matter with Favourites", "Search dark matter with Reference",
                           "Search dark matter with C1", "Search dark matter with C2", "Search dark matter with C3",
                           "Search dark matter in Sondera"};
        QTest::newRow("a keyword alone is text") << QStringList{"w"}
                                                 << QStringList{"Search w with Favourites", "Search w with Reference",
                                                                "Search w with C1", "Search w with C2",
                                                                "Search w with C3", "Search w in Sondera"};
        QTest::newRow("nothing typed") << QStringList{" "} << QStringList{};
    }
    void results()
    {
        QFETCH(QStringList, terms);
        QTreeWidget tree;
        buildCatalogue(&tree, "http://127.0.0.1:9");
        const std::vector<TDesktopKeyword> keywords = DesktopKeywords(&tree);
        QStringList names;
        for (const TDesktopResult& result : DesktopResults(keywords, terms)) {
            names << result.name;
            // Every result says again what it is called and what it does.
            QCOMPARE(DesktopResultName(keywords, result.id), result.name);
            QVERIFY(DesktopResultRequest(result.id).has_value());
        }
        QTEST(names, "names");
    }

    void resultRequest_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("text");
        QTest::newRow("keyword") << "keyword:w:dark matter" << true << QStringList{"w"} << "dark matter";
        QTest::newRow("colon in the text") << "keyword:w:a:b" << true << QStringList{"w"} << "a:b";
        QTest::newRow("window") << "open:dark matter" << true << QStringList{} << "dark matter";
        QTest::newRow("not ours") << "file:///etc/passwd" << false << QStringList{} << "";
        QTest::newRow("not a keyword") << "keyword:a b:x" << false << QStringList{} << "";
        QTest::newRow("no text part") << "keyword:w" << false << QStringList{} << "";
        QTest::newRow("line break") << "open:a\nb" << false << QStringList{} << "";
        QTest::newRow("too long") << "open:" + QString(MaxOutsideTextLength + 1, 'x') << false << QStringList{} << "";
    }
    void resultRequest()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        const std::optional<TStartRequest> request = DesktopResultRequest(id);
        QCOMPARE(request.has_value(), valid);
        if (!valid) return;
        QTEST(request->engines, "engines");
        QTEST(request->text, "text");
    }

    // The real program on a private session bus: both interfaces answer
    // from its catalogue, and activating a result searches the engine.
    void realProgramOnTheBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "this test runs under dbus-run-session");
        RegisterDesktopSearchTypes();
        TempSettingsScope scope;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString program = portable::copyProgram(dir.path());
        QVERIFY(!program.isEmpty());
        QTreeWidget tree;
        buildCatalogue(&tree, server.base());
        portable::writeCatalogue(&tree, dir.path());

        std::unique_ptr<QProcess, TStop> running(new QProcess);
        running->setProcessChannelMode(QProcess::ForwardedChannels);
        running->start(program, QStringList{});
        QVERIFY(running->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(DesktopBusName), LoadTimeout);

        QDBusInterface gnome(DesktopBusName, GnomeProviderPath, "org.gnome.Shell.SearchProvider2", bus);
        QVERIFY(gnome.isValid());
        const QDBusReply<QStringList> initial = gnome.call("GetInitialResultSet", QStringList{"w", "dark"});
        QVERIFY2(initial.isValid(), qPrintable(initial.error().message()));
        QCOMPARE(initial.value(), QStringList{"keyword:w:dark"});
        const QDBusReply<QStringList> narrower =
            gnome.call("GetSubsearchResultSet", initial.value(), QStringList{"x", "y"});
        QVERIFY(narrower.isValid());
        QCOMPARE(narrower.value().size(), 6);
        QCOMPARE(narrower.value().last(), QString("open:x y"));
        const QDBusReply<TResultMetas> metas =
            gnome.call("GetResultMetas", QStringList{"keyword:w:dark", "open:x y", "bogus"});
        QVERIFY2(metas.isValid(), qPrintable(metas.error().message()));
        QCOMPARE(metas.value().size(), 2);
        QCOMPARE(metas.value()[0].value("id").toString(), QString("keyword:w:dark"));
        QCOMPARE(metas.value()[0].value("name").toString(), QString("Search dark with Fav Wiki"));
        QCOMPARE(metas.value()[1].value("name").toString(), QString("Search x y in Sondera"));

        QDBusInterface runner(DesktopBusName, KRunnerPath, "org.kde.krunner1", bus);
        QVERIFY(runner.isValid());
        const QDBusReply<TRunnerActions> actions = runner.call("Actions");
        QVERIFY2(actions.isValid(), qPrintable(actions.error().message()));
        QCOMPARE(actions.value().size(), 0);
        const QDBusReply<TRunnerMatches> matches = runner.call("Match", QString("p dark matter"));
        QVERIFY2(matches.isValid(), qPrintable(matches.error().message()));
        QCOMPARE(matches.value().size(), 1);
        QCOMPARE(matches.value()[0].id, QString("keyword:p:dark matter"));
        QCOMPARE(matches.value()[0].text, QString("Search dark matter with Plain"));
        QCOMPARE(matches.value()[0].type, 100);
        const QDBusReply<TRunnerMatches> several = runner.call("Match", QString("dark"));
        QVERIFY(several.isValid());
        QCOMPARE(several.value().size(), 6);

        // Nothing typed so far reached the engines.
        QCOMPARE(server.requests.size(), 0);

        // Activation runs the search in the program.
        QVERIFY(gnome.call("ActivateResult", QString("keyword:w:dark"), QStringList{"w", "dark"}, 0u).type() !=
                QDBusMessage::ErrorMessage);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/fav").size(), 1, LoadTimeout);
        QCOMPARE(server.requestsTo("/fav").first().queryValue("q"), QString("dark"));
        QVERIFY(runner.call("Run", QString("keyword:p:matter"), QString()).type() != QDBusMessage::ErrorMessage);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/plain").size(), 1, LoadTimeout);
        QCOMPARE(server.requestsTo("/plain").first().queryValue("q"), QString("matter"));
        // A category result ticks the category's engines together.
        QVERIFY(gnome.call("ActivateResult", QString("keyword:ref:both"), QStringList{"both"}, 0u).type() !=
                QDBusMessage::ErrorMessage);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/wiki").size(), 1, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/plain").size(), 2, LoadTimeout);
        QCOMPARE(running->state(), QProcess::Running);
    }

    // Nothing runs yet: the desktop's first question starts the program
    // through its D-Bus service file, without a window, and it answers and
    // runs an activated result.
    void startedByTheBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "this test runs under dbus-run-session");
        QTRY_VERIFY(!bus.interface()->isServiceRegistered(DesktopBusName).value());
        RegisterDesktopSearchTypes();
        // The bus daemon reads service files from the data folder it was
        // started with, before the settings scope moves it.
        const QString services = qEnvironmentVariable("XDG_DATA_HOME") + "/dbus-1/services";
        TempSettingsScope scope;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString program = portable::copyProgram(dir.path());
        QVERIFY(!program.isEmpty());
        QTreeWidget tree;
        buildCatalogue(&tree, server.base());
        portable::writeCatalogue(&tree, dir.path());
        QVERIFY(QDir().mkpath(services));
        QFile service(services + "/com.veltrana.Sondera.service");
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write("[D-BUS Service]\nName=com.veltrana.Sondera\nExec=" + QFile::encodeName(program) +
                      " --desktop-service\n");
        service.close();

        QDBusInterface gnome(DesktopBusName, GnomeProviderPath, "org.gnome.Shell.SearchProvider2", bus);
        gnome.setTimeout(LoadTimeout);
        const QDBusReply<QStringList> initial = gnome.call("GetInitialResultSet", QStringList{"p", "first"});
        QVERIFY2(initial.isValid(), qPrintable(initial.error().message()));
        QCOMPARE(initial.value(), QStringList{"keyword:p:first"});
        const uint pid = bus.interface()->servicePid(DesktopBusName).value();
        QVERIFY(pid > 0);
        const auto stop = qScopeGuard([pid] { ::kill(pid_t(pid), SIGTERM); });

        QVERIFY(gnome.call("ActivateResult", QString("keyword:p:first"), QStringList{"p", "first"}, 0u).type() !=
                QDBusMessage::ErrorMessage);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/plain").size(), 1, LoadTimeout);
        QCOMPARE(server.requestsTo("/plain").first().queryValue("q"), QString("first"));
        QVERIFY(QFile::remove(service.fileName()));
    }
};

QTEST_MAIN(TestDesktopSearch)
#include "tst_desktopSearch.moc"
