// sondera-catalogue import-browser, run as the real program against a real
// catalogue file and browser stores built as Firefox and Chromium write them.
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"
#include "core/Settings.h"

#include "support/BrowserStores.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

struct TRun {
    int exitCode = -1;
    QString out;
    QString err;
};

TRun runTool(const QStringList& args, const QString& configHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/../sondera-catalogue"), args);
    TRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TTripleDes cipher()
{
    const TCatalogueKey key = CatalogueKey(QString::fromLatin1(DefaultCataloguePassphrase));
    return TTripleDes(key.data());
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A Favourites section whose "Tools" category already holds the Nix Packages
// address and a favourite with the keyword "PF"; the catalogue section has
// an entry with the keyword "bw", which is no favourite's.
const QByteArray Catalogue =
    "<sites><section title=\"Favourites\"><section title=\"Tools\">"
    "<site title=\"Nix\" post=\"\">https://search.nixos.org/packages?channel=unstable&amp;query=seekTerm</site>"
    "<site title=\"Mine\" post=\"\" keyword=\"PF\">https://mine.example/?q=seekTerm</site>"
    "</section></section><section title=\"Search Engines\">"
    "<site title=\"Books\" post=\"\" keyword=\"bw\">https://books.example/?q=seekTerm</site></section></sites>";

// The sites of the catalogue file, one line each: the sections above it,
// then title|post|other|keyword|address.
QStringList sitesOf(const QString& path)
{
    pugi::xml_document doc;
    if (!ParseCatalogueDocument(DecryptCatalogueBytes(readAll(path), cipher()), doc)) return {QStringLiteral("<unreadable>")};
    QStringList lines;
    std::function<void(const pugi::xml_node&, const QString&)> walk = [&](const pugi::xml_node& e, const QString& path) {
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            if (QByteArray(c.name()) == "site")
                lines << path + ElementAttribute(c, "title") + u'|' + ElementAttribute(c, "post") + u'|'
                             + ElementAttribute(c, "other") + u'|' + ElementAttribute(c, "keyword") + u'|' + ElementText(c);
            else
                walk(c, path + ElementAttribute(c, "title") + u'/');
        }
    };
    walk(doc.document_element(), QString());
    return lines;
}

} // namespace

class TestBrowserImportTool : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firefoxProfileIntoNewCategory();
    void secondImportAddsNothing();
    void suggestionAddressesAndTwins();
    void chromiumStoreIntoFirstCategory();
    void existingCategory();
    void refusedSources_data();
    void refusedSources();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_catalogue;
    QString m_firefox;
    QString m_config;
};

void TestBrowserImportTool::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_config = m_dir->filePath(QStringLiteral("config"));
    m_catalogue = m_dir->filePath(QStringLiteral("favourites.dat"));
    WriteBrowserFile(m_catalogue, EncryptCatalogueBytes(Catalogue, cipher()));
    m_firefox = m_dir->filePath(QStringLiteral("firefox/ab12cd.default-release"));
    WriteBrowserFile(m_firefox + QStringLiteral("/search.json.mozlz4"), MozLz4(BrowserFixture(QStringLiteral("firefox-search-v13.json"))));
}

void TestBrowserImportTool::firefoxProfileIntoNewCategory()
{
    const TRun r = runTool({QStringLiteral("import-browser"), QStringLiteral("--category"), QStringLiteral("Firefox"),
                            m_catalogue, m_firefox},
                           m_config);
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 10);
    QCOMPARE(lines[0], QStringLiteral("Skipped \"Google\": Firefox ships this engine and keeps no address for it."));
    QCOMPARE(lines[2], QStringLiteral("Skipped \"Nix Packages\": its address is already in the catalogue."));
    QCOMPARE(lines[3], QStringLiteral("Added \"Example Wiki\" to \"Firefox\"."));
    QCOMPARE(lines[4], QStringLiteral("Added \"Post Finder\" to \"Firefox\"; its keyword \"pf\" is left out: another favourite has it."));
    QCOMPARE(lines[5], QStringLiteral("Skipped \"Hidden Archive\": it is hidden in the browser."));
    QCOMPARE(lines[6], QStringLiteral("Added \"Bücher & Wörter – 日本語\" to \"Firefox\" with the keyword \"bw\"."));
    QVERIFY(lines[7].startsWith(QLatin1String("Added \"Add-on Search\" to \"Firefox\"; its keyword \"@addon\" is left out")));
    QVERIFY(lines[8].startsWith(QLatin1String("Skipped \"Local Files\": ")));
    QCOMPARE(lines[9], QStringLiteral("4 of 9 engines added."));
    // The engine that expects another encoding says so.
    QVERIFY2(r.err.contains(QLatin1String("windows-1252")), qPrintable(r.err));

    QCOMPARE(sitesOf(m_catalogue),
             (QStringList{
                 QStringLiteral("Favourites/Tools/Nix||||https://search.nixos.org/packages?channel=unstable&query=seekTerm"),
                 QStringLiteral("Favourites/Tools/Mine|||PF|https://mine.example/?q=seekTerm"),
                 QStringLiteral("Favourites/Firefox/Example Wiki||||https://wiki.example.org/w/index.php?q=seekTerm&fulltext=1"),
                 QStringLiteral("Favourites/Firefox/Post Finder|query|lang=en||https://post.example.net/find"),
                 QStringLiteral("Favourites/Firefox/Bücher & Wörter – 日本語|||bw|https://buecher.example.de/suche?q=seekTerm&ie=utf-8"),
                 QStringLiteral("Favourites/Firefox/Add-on Search||||https://addon.example/search?s=seekTerm&src=firefox"),
                 QStringLiteral("Search Engines/Books|||bw|https://books.example/?q=seekTerm"),
             }));
}

void TestBrowserImportTool::secondImportAddsNothing()
{
    const QStringList args{QStringLiteral("import-browser"), m_catalogue, m_firefox + QStringLiteral("/search.json.mozlz4")};
    QCOMPARE(runTool(args, m_config).exitCode, 0);
    const QByteArray after = readAll(m_catalogue);
    const TRun again = runTool(args, m_config);
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.endsWith(QLatin1String("0 of 9 engines added.\n")), qPrintable(again.out));
    QVERIFY(!again.out.contains(QLatin1String("Added")));
    QCOMPARE(again.out.count(QLatin1String("its address is already in the catalogue")), 5);
    // Nothing new: the file is not even rewritten.
    QCOMPARE(readAll(m_catalogue), after);
}

void TestBrowserImportTool::suggestionAddressesAndTwins()
{
    const QString profile = m_dir->filePath(QStringLiteral("firefox/esr"));
    WriteBrowserFile(profile + QStringLiteral("/search.json.mozlz4"), MozLz4(BrowserFixture(QStringLiteral("firefox-search-v14.json"))));
    const TRun r = runTool({QStringLiteral("import-browser"), m_catalogue, profile}, m_config);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QLatin1String("Skipped \"Copy of Spaced GET\": the same engine as \"Spaced GET\" above.\n")),
             qPrintable(r.out));
    // Two form posts to one address with other fields are two engines.
    QVERIFY2(r.out.contains(QLatin1String("Added \"Post Twin A\"")) && r.out.contains(QLatin1String("Added \"Post Twin B\"")),
             qPrintable(r.out));

    pugi::xml_document doc;
    QVERIFY(ParseCatalogueDocument(DecryptCatalogueBytes(readAll(m_catalogue), cipher()), doc));
    const pugi::xpath_node spaced = doc.select_node("//site[@title='Spaced GET']");
    QVERIFY(spaced);
    QCOMPARE(ElementAttribute(spaced.node(), "suggest"), QStringLiteral("https://get.example.org/suggest?q=seekTerm&client=fire+fox"));
    QCOMPARE(ElementText(spaced.node()), QStringLiteral("https://get.example.org/find?q=seekTerm&tag=x+y&sort=date%3Adesc"));
    const pugi::xpath_node post = doc.select_node("//site[@title='Form Post FR']");
    QVERIFY(post);
    QCOMPARE(ElementAttribute(post.node(), "other"), QStringLiteral("lang=fr&a+b=c%26d"));
    // No suggestion address, no attribute: the format stays as it was.
    QVERIFY(!doc.select_node("//site[@title='Post Twin A']").node().attribute("suggest"));
}

void TestBrowserImportTool::chromiumStoreIntoFirstCategory()
{
    const QString webData = m_dir->filePath(QStringLiteral("chromium/Default/Web Data"));
    QDir().mkpath(QFileInfo(webData).path());
    MakeWebData(webData);
    const QByteArray browserFile = readAll(webData);
    const TRun r = runTool({QStringLiteral("import-browser"), m_catalogue, webData}, m_config);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.contains(QLatin1String("Added \"Google\" to \"Tools\" with the keyword \"google.com\".")));
    QVERIFY(r.out.contains(QLatin1String("Skipped \"History\": its address has no {searchTerms}, so it is not a search.")));
    QVERIFY(r.out.contains(QLatin1String("Skipped \"Old Shop\": it is inactive in the browser.")));
    QVERIFY(r.out.endsWith(QLatin1String("6 of 10 engines added.\n")));
    const QStringList sites = sitesOf(m_catalogue);
    QVERIFY(sites.contains(QStringLiteral("Favourites/Tools/Post Search|q|source=chromium|ps|https://post.example.org/search")));
    QVERIFY(sites.contains(QStringLiteral("Favourites/Tools/Yandex Encoded|||ye|https://yandex.example/search/?text=seekTerm&ie=UTF-8")));
    QCOMPARE(readAll(webData), browserFile);
}

void TestBrowserImportTool::existingCategory()
{
    const TRun r = runTool({QStringLiteral("import-browser"), QStringLiteral("--category=Tools"), m_catalogue, m_firefox}, m_config);
    QCOMPARE(r.exitCode, 0);
    const QStringList sites = sitesOf(m_catalogue);
    QCOMPARE(sites.size(), 7);
    QVERIFY(sites.contains(QStringLiteral("Favourites/Tools/Example Wiki||||https://wiki.example.org/w/index.php?q=seekTerm&fulltext=1")));
}

void TestBrowserImportTool::refusedSources_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing" << "no such file or folder";
    QTest::newRow("PNG renamed") << "png" << "neither a Firefox search-engine store nor";
    QTest::newRow("truncated LZ4") << "truncated" << "damaged or cut short";
    QTest::newRow("SQLite without keywords") << "sqlite" << "no keywords table";
    QTest::newRow("empty folder") << "folder" << "not a browser profile folder";
}

void TestBrowserImportTool::refusedSources()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QString source = m_dir->filePath(QStringLiteral("source"));
    if (kind == u"png") {
        WriteBrowserFile(source, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    } else if (kind == u"truncated") {
        const QByteArray store = MozLz4(BrowserFixture(QStringLiteral("firefox-search-v13.json")));
        WriteBrowserFile(source, store.left(store.size() - 40));
    } else if (kind == u"sqlite") {
        MakeWebData(source, false);
    } else if (kind == u"folder") {
        QDir().mkpath(source);
    }
    const QByteArray before = readAll(m_catalogue);
    const TRun r = runTool({QStringLiteral("import-browser"), m_catalogue, source}, m_config);
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.out.isEmpty());
    QCOMPARE(r.err.count(u'\n'), 1);
    QVERIFY2(r.err.startsWith(QStringLiteral("sondera-catalogue: ") + source), qPrintable(r.err));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(readAll(m_catalogue), before);
}

QTEST_GUILESS_MAIN(TestBrowserImportTool)
#include "tst_browserImportTool.moc"
