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
// Milliseconds, used both by the QTRY waits for the program's bus name and engine requests and as
// the D-Bus call timeout, so one slow web engine start does not fail a check.
constexpr int LoadTimeout = 90000;

// Favourites (keyword "fav") holds "Fav Wiki" (w) and the categories "News"
// (news), "Science" (sci), "Music" without a keyword and "Newsroom" (nr);
// Search Engines holds the categories "Reference" (ref) with "Wiki" (w,
// found in Favourites first) and "Plain" (p), the category "Quiet" without
// a keyword, and the categories "C1" to "C5" (c1 ... c5).
void buildCatalogue(QTreeWidget* tree, const QString& base)
{
    // The Favourites section has a keyword of its own ("fav"). The keywords test lists it as a
    // category but not as a favourite, and the results test shows it is never offered as a row.
    TCatalogueNode* favourites = portable::addEntry(tree, nullptr, "Favourites", "fav");
    portable::addEntry(tree, favourites, "Fav Wiki", "w", base + "/fav?q=seekTerm");
    // Each of the four categories gets one engine whose path is its lowercased title. For example,
    // "Newsroom" leads to base + "/newsroom?q=seekTerm". "Music" has an empty keyword, so
    // DesktopKeywords leaves it out.
    for (const auto& [title, keyword] : {std::pair{"News", "news"}, {"Science", "sci"}, {"Music", ""}, {"Newsroom", "nr"}}) {
        TCatalogueNode* category = portable::addEntry(tree, favourites, title, keyword);
        portable::addEntry(tree, category, QString(title) + " Engine", "", base + "/" + QString(title).toLower() + "?q=seekTerm");
    }
    // The section has no keyword, so it adds no entry to the keyword list itself.
    TCatalogueNode* engines = portable::addEntry(tree, nullptr, "Search Engines", "");
    TCatalogueNode* reference = portable::addEntry(tree, engines, "Reference", "ref");
    // This "w" repeats the keyword of Fav Wiki above. The keywords test expects only "w=Fav Wiki",
    // so the entry met earlier in tree order keeps the keyword.
    portable::addEntry(tree, reference, "Wiki", "w", base + "/wiki?q=seekTerm");
    portable::addEntry(tree, reference, "Plain", "p", base + "/plain?q=seekTerm");
    TCatalogueNode* quiet = portable::addEntry(tree, engines, "Quiet", "");
    // Hidden's only engine has no keyword. windowDescription unticks it and sets Quiet to partly
    // ticked.
    portable::addEntry(tree, quiet, "Hidden", "", base + "/hidden?q=seekTerm");
    // Five categories with one engine each, at paths /c1 to /c5. They give windowDescription more
    // than three distinct titles for the "and 2 more" case.
    for (int i = 1; i <= 5; ++i) {
        TCatalogueNode* c = portable::addEntry(tree, engines, QString("C%1").arg(i), QString("c%1").arg(i));
        portable::addEntry(tree, c, QString("Engine %1").arg(i), "", base + QString("/c%1?q=seekTerm").arg(i));
    }
}

// The node titled `title`, first in tree order.
TCatalogueNode* nodeTitled(QTreeWidget* tree, const QString& title)
{
    // Returns nullptr when no node has exactly this title. The QVERIFY2 in windowDescription
    // reports that case by title.
    const QList<QTreeWidgetItem*> found = tree->findItems(title, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : asNode(found.first());
}

// A unique_ptr deleter. It asks the program to end, waits up to 10 s, then kills it and waits
// without a limit before freeing the QProcess.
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

    // Only entries with a non-empty keyword that is not already taken appear, in tree order.
    // Engines inside keyworded categories, such as "News Engine", have empty keywords and so do
    // not appear. Entries under Favourites are marked as favourites, but the section node itself
    // is not.
    void keywords()
    {
        QTreeWidget tree;
        buildCatalogue(&tree, "http://127.0.0.1:9");
        QStringList seen;
        for (const TDesktopKeyword& k : DesktopKeywords(&tree))
            seen << QString("%1=%2%3%4").arg(k.keyword, k.title, k.category ? " (category)" : "", k.favourite ? " (favourite)" : "");
        QCOMPARE(seen, (QStringList{"fav=Favourites (category)", "w=Fav Wiki (favourite)", "news=News (category) (favourite)",
                                    "sci=Science (category) (favourite)", "nr=Newsroom (category) (favourite)",
                                    "ref=Reference (category)", "p=Plain", "c1=C1 (category)", "c2=C2 (category)",
                                    "c3=C3 (category)", "c4=C4 (category)", "c5=C5 (category)"}));
    }

    // What both providers answer for typed words: the rows, in order, and
    // KRunner's match type for each (exact only for a typed keyword).
    void results_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("types");
        // The KRunner type values these rows expect: the realProgramOnTheBus test also reads 100
        // for a keyword match and 30 for a category suggestion.
        const int exact = 100, possible = 30;
        // When the first word is a keyword, the rest becomes the search text. No window row is
        // offered alongside it.
        QTest::newRow("keyword") << QStringList{"w", "dark", "matter"} << QStringList{"Search dark matter with Fav Wiki"}
                                 << QList<int>{exact};
        QTest::newRow("keyword, any letter case") << QStringList{"REF", "x"} << QStringList{"Search x with Reference"}
                                                  << QList<int>{exact};
        QTest::newRow("category keyword") << QStringList{"news", "today"} << QStringList{"Search today with News"}
                                          << QList<int>{exact};
        // A single term holding runs of spaces and a tab is split into words, which are joined
        // with single spaces in the row name.
        QTest::newRow("one term with blanks") << QStringList{"p  dark\tmatter"}
                                              << QStringList{"Search dark matter with Plain"} << QList<int>{exact};
        // Without a keyword, the only row is the window's own, named after the program.
        QTest::newRow("no keyword: the window alone") << QStringList{"dark", "matter"}
                                                      << QStringList{"Search dark matter in Sondera"} << QList<int>{possible};
        // "SCIE" matches the start of "Science" regardless of letter case. The window row still
        // comes first, and the whole typed text goes to both rows.
        QTest::newRow("a word starts a favourite category's title")
            << QStringList{"physics", "SCIE"}
            << QStringList{"Search physics SCIE in Sondera", "Search physics SCIE with Science"}
            << QList<int>{possible, possible};
        // A keyword with no text after it is not a keyword search. Because "nr" starts Newsroom's
        // keyword, Newsroom is still offered as a suggestion.
        QTest::newRow("a keyword alone is text, and starts a category's keyword")
            << QStringList{"nr"} << QStringList{"Search nr in Sondera", "Search nr with Newsroom"}
            << QList<int>{possible, possible};
        // "new" starts both "News" and "Newsroom", and "science" starts "Science". Of the three
        // matches only the first two in tree order are kept (News, then Science), so Newsroom is
        // dropped.
        QTest::newRow("two categories at most, in catalogue order")
            << QStringList{"new", "science"}
            << QStringList{"Search new science in Sondera", "Search new science with News", "Search new science with Science"}
            << QList<int>{possible, possible, possible};
        // "reference" and "c1" do match categories, but those lie under Search Engines, so only
        // the window row remains.
        QTest::newRow("categories outside Favourites are not offered")
            << QStringList{"reference", "c1"} << QStringList{"Search reference c1 in Sondera"} << QList<int>{possible};
        QTest::newRow("neither the Favourites section nor an engine")
            << QStringList{"fav"} << QStringList{"Search fav in Sondera"} << QList<int>{possible};
        QTest::newRow("a category without a keyword is not offered")
            << QStringList{"music"} << QStringList{"Search music in Sondera"} << QList<int>{possible};
        QTest::newRow("a word inside a title is no start")
            << QStringList{"ews", "cience"} << QStringList{"Search ews cience in Sondera"} << QList<int>{possible};
        // Input made only of blanks yields no rows at all, not even the window row.
        QTest::newRow("nothing typed") << QStringList{" "} << QStringList{} << QList<int>{};
    }
    void results()
    {
        QFETCH(QStringList, terms);
        QFETCH(QStringList, names);
        QFETCH(QList<int>, types);
        QTreeWidget tree;
        buildCatalogue(&tree, "http://127.0.0.1:9");
        const std::vector<TDesktopKeyword> keywords = DesktopKeywords(&tree);
        QStringList found;
        for (const TDesktopResult& result : DesktopResults(keywords, terms)) {
            found << result.name;
            // Every result says again what it is called and what it does.
            QCOMPARE(DesktopResultName(keywords, result.id), result.name);
            QVERIFY(DesktopResultRequest(result.id).has_value());
        }
        QCOMPARE(found, names);

        // The same rows through both interfaces.
        TDesktopSearch search;
        // The lambda holds the tree by reference. This is safe only because the tree is declared
        // before search and so is destroyed after it.
        search.SetKeywordSource([&tree] { return DesktopKeywords(&tree); });
        // Both providers are found as children of TDesktopSearch, so each test drives the same
        // objects that the bus would export.
        auto* gnome = search.findChild<TGnomeSearchProvider*>();
        auto* runner = search.findChild<TKRunner*>();
        QVERIFY(gnome && runner);
        QStringList shown;
        for (const QVariantMap& meta : gnome->GetResultMetas(gnome->GetInitialResultSet(terms)))
            shown << meta.value("name").toString();
        QCOMPARE(shown, names);
        QStringList matched;
        QList<int> matchTypes;
        // Starting above any expected relevance makes the loop check that the relevance values
        // strictly decrease from row to row.
        double relevance = 2;
        // KRunner receives one string, the terms joined by single spaces. For example,
        // {"w","dark","matter"} becomes "w dark matter".
        for (const TRunnerMatch& match : runner->Match(terms.join(' '))) {
            matched << match.text;
            matchTypes << match.type;
            // Each row is less relevant than the one above it.
            QVERIFY(match.relevance < relevance);
            relevance = match.relevance;
        }
        QCOMPARE(matched, names);
        QCOMPARE(matchTypes, types);
    }

    // The window's row names the engines a plain Go would ask: the ticked
    // engines, in tree order, each title once.
    void windowDescription_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QString>("description");
        QTest::newRow("nothing ticked") << QStringList{} << "No engines ticked";
        QTest::newRow("one engine") << QStringList{"Plain"} << "Go asks Plain";
        // The ticking order is scrambled, but the output follows the tree: Fav Wiki (in
        // Favourites), Wiki (in Reference), then Engine 2 (in C2).
        QTest::newRow("tree order, not ticking order")
            << QStringList{"Engine 2", "Fav Wiki", "Wiki"} << "Go asks Fav Wiki, Wiki, Engine 2";
        // The ticked category itself is not named; only its two engines are.
        QTest::newRow("a category counts by its engines")
            << QStringList{"Reference", "Wiki", "Plain"} << "Go asks Wiki, Plain";
        // "Engine 1 copy" ticks the second "Engine 1" under Copies. Its title repeats C1's engine,
        // so it is listed once.
        QTest::newRow("the same title once") << QStringList{"Engine 1", "Engine 1 copy"} << "Go asks Engine 1";
        // Five distinct titles give three names followed by a count of the remaining two.
        QTest::newRow("the first three by name")
            << QStringList{"Engine 1", "Engine 2", "Engine 3", "Engine 4", "Engine 5"}
            << "Go asks Engine 1, Engine 2, Engine 3 and 2 more";
    }
    void windowDescription()
    {
        QFETCH(QStringList, ticked);
        QFETCH(QString, description);
        QTreeWidget tree;
        buildCatalogue(&tree, "http://127.0.0.1:9");
        // A second engine of the same title, in a category of its own.
        TCatalogueNode* copies = portable::addEntry(&tree, asNode(tree.topLevelItem(1)), "Copies", "");
        portable::addEntry(&tree, copies, "Engine 1", "", "http://127.0.0.1:9/copy?q=seekTerm");
        for (QString title : ticked) {
            // The " copy" suffix is 5 characters long. Stripping it leaves the bare title, and the
            // node is then taken from Copies.
            const bool copy = title.endsWith(" copy");
            if (copy) title.chop(5);
            // For a plain title, nodeTitled returns the first match, so "Engine 1" means C1's
            // engine and not the copy.
            TCatalogueNode* node = copy ? copies->child(0) : nodeTitled(&tree, title);
            QVERIFY2(node, qPrintable(title));
            node->StateIndex = StateChecked;
        }
        // An unticked engine and a partly ticked category stay out.
        nodeTitled(&tree, "Hidden")->StateIndex = StateUnchecked;
        nodeTitled(&tree, "Quiet")->StateIndex = StatePartial;
        QCOMPARE(DesktopWindowDescription(DesktopPlainGoEngines(&tree)), description);

        // Both interfaces show it under the window's row, and the ticks are
        // read when asked, not when the catalogue was read.
        TDesktopSearch search;
        search.SetKeywordSource([&tree] { return DesktopKeywords(&tree); });
        search.SetPlainGoSource([&tree] { return DesktopPlainGoEngines(&tree); });
        auto* gnome = search.findChild<TGnomeSearchProvider*>();
        auto* runner = search.findChild<TKRunner*>();
        // "x" is no keyword and starts no offered category title or keyword, so the only id is the
        // window's: "open:" followed by the text.
        QCOMPARE(gnome->GetInitialResultSet({"x"}), QStringList{"open:x"});
        // Ids take one of two forms: "open:" + text, or "keyword:" + keyword + ":" + text. Here
        // "p" is Plain's keyword.
        const TResultMetas metas = gnome->GetResultMetas({"open:x", "keyword:p:x"});
        QCOMPARE(metas.size(), 2);
        QCOMPARE(metas[0].value("description").toString(), description);
        // Keyword rows are described by the program's name rather than by the ticked engines.
        QCOMPARE(metas[1].value("description").toString(), QString("Sondera"));
        // For KRunner, the same description travels in the first match's "subtext" property.
        QCOMPARE(runner->Match("x").value(0).properties.value("subtext").toString(), description);
    }

    void resultRequest_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QStringList>("engines");
        QTest::addColumn<QString>("text");
        QTest::newRow("keyword") << "keyword:w:dark matter" << true << QStringList{"w"} << "dark matter";
        // Only the first two colons split the id, so "keyword:w:a:b" yields keyword w and text
        // "a:b".
        QTest::newRow("colon in the text") << "keyword:w:a:b" << true << QStringList{"w"} << "a:b";
        // A window id carries no engines, only text.
        QTest::newRow("window") << "open:dark matter" << true << QStringList{} << "dark matter";
        QTest::newRow("not ours") << "file:///etc/passwd" << false << QStringList{} << "";
        // A keyword part containing a blank is refused.
        QTest::newRow("not a keyword") << "keyword:a b:x" << false << QStringList{} << "";
        // Without a second colon there is no text part, and the id is refused.
        QTest::newRow("no text part") << "keyword:w" << false << QStringList{} << "";
        QTest::newRow("line break") << "open:a\nb" << false << QStringList{} << "";
        // One character over MaxOutsideTextLength is enough to refuse the id.
        QTest::newRow("too long") << "open:" + QString(MaxOutsideTextLength + 1, 'x') << false << QStringList{} << "";
    }
    void resultRequest()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        const std::optional<TStartRequest> request = DesktopResultRequest(id);
        QCOMPARE(request.has_value(), valid);
        if (!valid) return;
        // QTEST compares against the named data column of the current row.
        QTEST(request->engines, "engines");
        QTEST(request->text, "text");
    }

    // The real program on a private session bus: both interfaces answer
    // from its catalogue, and activating a result searches the engine.
    void realProgramOnTheBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // The private session bus comes from dbus-run-session, so the program's bus name does not
        // collide with a desktop session.
        QVERIFY2(bus.isConnected(), "this test runs under dbus-run-session");
        // Called before any reply of TResultMetas, TRunnerActions or TRunnerMatches is read below.
        RegisterDesktopSearchTypes();
        TempSettingsScope scope;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString program = portable::copyProgram(dir.path());
        QVERIFY(!program.isEmpty());
        QTreeWidget tree;
        // The catalogue points at the local server, so each activated search can be counted there.
        buildCatalogue(&tree, server.base());
        portable::writeCatalogue(&tree, dir.path());

        // Holding the process in this unique_ptr makes TStop end it at scope exit, including when
        // a check returns early.
        std::unique_ptr<QProcess, TStop> running(new QProcess);
        running->setProcessChannelMode(QProcess::ForwardedChannels);
        running->start(program, QStringList{});
        QVERIFY(running->waitForStarted());
        // Waits until the started copy owns DesktopBusName. Only then do the interfaces below
        // exist.
        QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(DesktopBusName), LoadTimeout);

        QDBusInterface gnome(DesktopBusName, GnomeProviderPath, "org.gnome.Shell.SearchProvider2", bus);
        QVERIFY(gnome.isValid());
        const QDBusReply<QStringList> initial = gnome.call("GetInitialResultSet", QStringList{"w", "dark"});
        QVERIFY2(initial.isValid(), qPrintable(initial.error().message()));
        QCOMPARE(initial.value(), QStringList{"keyword:w:dark"});
        // The narrower search is answered from the new terms alone. Since "x y" holds no keyword
        // and starts no favourite, only the window row is returned.
        const QDBusReply<QStringList> narrower =
            gnome.call("GetSubsearchResultSet", initial.value(), QStringList{"x", "y"});
        QVERIFY(narrower.isValid());
        QCOMPARE(narrower.value(), QStringList{"open:x y"});
        const QDBusReply<TResultMetas> metas =
            gnome.call("GetResultMetas", QStringList{"keyword:w:dark", "open:x y", "bogus"});
        QVERIFY2(metas.isValid(), qPrintable(metas.error().message()));
        QCOMPARE(metas.value().size(), 2);
        QCOMPARE(metas.value()[0].value("id").toString(), QString("keyword:w:dark"));
        QCOMPARE(metas.value()[0].value("name").toString(), QString("Search dark with Fav Wiki"));
        QCOMPARE(metas.value()[1].value("name").toString(), QString("Search x y in Sondera"));
        // Nothing is ticked in a window that has just started.
        QCOMPARE(metas.value()[1].value("description").toString(), QString("No engines ticked"));

        QDBusInterface runner(DesktopBusName, KRunnerPath, "org.kde.krunner1", bus);
        QVERIFY(runner.isValid());
        const QDBusReply<TRunnerActions> actions = runner.call("Actions");
        QVERIFY2(actions.isValid(), qPrintable(actions.error().message()));
        QCOMPARE(actions.value().size(), 0);
        // Plain's keyword "p" leads, so one exact match results, carrying the full text "dark
        // matter".
        const QDBusReply<TRunnerMatches> matches = runner.call("Match", QString("p dark matter"));
        QVERIFY2(matches.isValid(), qPrintable(matches.error().message()));
        QCOMPARE(matches.value().size(), 1);
        QCOMPARE(matches.value()[0].id, QString("keyword:p:dark matter"));
        QCOMPARE(matches.value()[0].text, QString("Search dark matter with Plain"));
        QCOMPARE(matches.value()[0].type, 100);
        // "sci" starts Science's keyword. The category row follows the window row, with the whole
        // typed text and the suggestion type 30.
        const QDBusReply<TRunnerMatches> several = runner.call("Match", QString("dark sci"));
        QVERIFY(several.isValid());
        QCOMPARE(several.value().size(), 2);
        QCOMPARE(several.value()[0].id, QString("open:dark sci"));
        QCOMPARE(several.value()[1].id, QString("keyword:sci:dark sci"));
        QCOMPARE(several.value()[1].type, 30);

        // Nothing typed so far reached the engines.
        QCOMPARE(server.requests.size(), 0);

        // Activation runs the search in the program.
        QVERIFY(gnome.call("ActivateResult", QString("keyword:w:dark"), QStringList{"w", "dark"}, 0u).type() !=
                QDBusMessage::ErrorMessage);
        // Fav Wiki's address is base + "/fav", and its search text arrives as the q value "dark".
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/fav").size(), 1, LoadTimeout);
        QCOMPARE(server.requestsTo("/fav").first().queryValue("q"), QString("dark"));
        // The second argument is the KRunner action id, left empty.
        QVERIFY(runner.call("Run", QString("keyword:p:matter"), QString()).type() != QDBusMessage::ErrorMessage);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/plain").size(), 1, LoadTimeout);
        QCOMPARE(server.requestsTo("/plain").first().queryValue("q"), QString("matter"));
        // A category result ticks the category's engines together.
        QVERIFY(gnome.call("ActivateResult", QString("keyword:ref:both"), QStringList{"both"}, 0u).type() !=
                QDBusMessage::ErrorMessage);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/wiki").size(), 1, LoadTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/plain").size(), 2, LoadTimeout);
        // The window's row now names the engines that search ticked.
        const QDBusReply<TResultMetas> ticked = gnome.call("GetResultMetas", QStringList{"open:x"});
        QVERIFY(ticked.isValid());
        // The ticks set by the Reference search now show up in the window row's description.
        QCOMPARE(ticked.value().value(0).value("description").toString(), QString("Go asks Wiki, Plain"));
        QCOMPARE(running->state(), QProcess::Running);
    }

    // Nothing runs yet: the desktop's first question starts the program
    // through its D-Bus service file, without a window, and it answers and
    // runs an activated result.
    void startedByTheBus()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "this test runs under dbus-run-session");
        // Waits until no program owns the bus name, for example the one realProgramOnTheBus ended
        // through TStop. This lets the call below start a new one.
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
        // The service folder is created first, since it may not exist yet in the data folder the
        // bus daemon reads.
        QVERIFY(QDir().mkpath(services));
        // The file is named after the bus name that the program claims.
        QFile service(services + "/com.veltrana.Sondera.service");
        QVERIFY(service.open(QIODevice::WriteOnly));
        // Exec points at the portable copy, started with --desktop-service. QFile::encodeName
        // turns the path into the platform's 8-bit form.
        service.write("[D-BUS Service]\nName=com.veltrana.Sondera\nExec=" + QFile::encodeName(program) +
                      " --desktop-service\n");
        service.close();

        QDBusInterface gnome(DesktopBusName, GnomeProviderPath, "org.gnome.Shell.SearchProvider2", bus);
        // The first call waits for the bus to start the program and for it to answer, so the
        // default D-Bus timeout is raised.
        gnome.setTimeout(LoadTimeout);
        // No program runs at this point, so this call is what makes the bus start one from the
        // service file.
        const QDBusReply<QStringList> initial = gnome.call("GetInitialResultSet", QStringList{"p", "first"});
        QVERIFY2(initial.isValid(), qPrintable(initial.error().message()));
        QCOMPARE(initial.value(), QStringList{"keyword:p:first"});
        // The test did not start this process, so its pid is taken from the bus name's owner.
        const uint pid = bus.interface()->servicePid(DesktopBusName).value();
        QVERIFY(pid > 0);
        // The guard sends SIGTERM when the test leaves this scope, whether it passes or fails.
        const auto stop = qScopeGuard([pid] { ::kill(pid_t(pid), SIGTERM); });

        QVERIFY(gnome.call("ActivateResult", QString("keyword:p:first"), QStringList{"p", "first"}, 0u).type() !=
                QDBusMessage::ErrorMessage);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/plain").size(), 1, LoadTimeout);
        QCOMPARE(server.requestsTo("/plain").first().queryValue("q"), QString("first"));
        // The service file lies outside the temporary folder, so it is removed explicitly, and the
        // removal is checked.
        QVERIFY(QFile::remove(service.fileName()));
    }
};

// Runs the slots in their declared order, which puts startedByTheBus after realProgramOnTheBus has
// released the bus name.
QTEST_MAIN(TestDesktopSearch)
#include "tst_desktopSearch.moc"
