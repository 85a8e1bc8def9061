// The catalogue the program ships: its readable source in data/, the files
// the build encrypts from it, and the rule that the build never replaces a
// catalogue the user already has.
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/Keywords.h"
#include "catalogue/ResultSelectors.h"
#include "catalogue/SuggestAddress.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString SourceDir = QStringLiteral(SONDERA_SOURCE_DIR);
const QString BinaryDir = QStringLiteral(SONDERA_BINARY_DIR);
const QString FavouritesSectionId = QStringLiteral("{0c7dc23f-ad55-4e01-8aa8-02a3476b86f9}");

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(path));
    return f.readAll();
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

struct TEntry {
    QString file;
    QString element;
    QStringList attributeNames;
    QString id, title, autoselect, post, other, link, address, keyword, suggest, results, resultsSnippet;
};

void collect(const pugi::xml_node& parent, const QString& file, QList<TEntry>& out)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        TEntry e;
        e.file = file;
        e.element = QString::fromUtf8(c.name());
        for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) e.attributeNames << QString::fromUtf8(a.name());
        e.id = ElementAttribute(c, "id");
        e.title = ElementAttribute(c, "title");
        e.autoselect = ElementAttribute(c, "autoselect");
        e.post = ElementAttribute(c, "post");
        e.other = ElementAttribute(c, "other");
        e.link = ElementAttribute(c, "link");
        e.keyword = ElementAttribute(c, "keyword");
        e.suggest = ElementAttribute(c, "suggest");
        e.results = ElementAttribute(c, "results");
        e.resultsSnippet = ElementAttribute(c, "results-snippet");
        if (e.element == QLatin1String("site")) e.address = ElementText(c);
        out << e;
        collect(c, file, out);
    }
}

QList<TEntry> shippedEntries()
{
    QList<TEntry> entries;
    for (const char* name : {"favourites.xml", "sites.xml"}) {
        pugi::xml_document doc;
        QString reason;
        if (!ParseCatalogueDocument(readAll(SourceDir + QStringLiteral("/data/") + QLatin1String(name)), doc, &reason))
            qFatal("data/%s: %s", name, qPrintable(reason));
        collect(doc.document_element(), QLatin1String(name), entries);
    }
    return entries;
}

// Query keys that only tell an engine where a visit came from.
const QSet<QString> TrackingKeys = {"ref", "form", "client", "t", "tt", "pl", "source", "src", "partner", "pid",
                                    "affiliate", "fr", "hsimp", "hspart", "channel", "from", "utm_source",
                                    "utm_medium", "utm_campaign"};

int countNodes(QTreeWidgetItem* item, bool sitesOnly)
{
    int n = 0;
    for (int i = 0; i < item->childCount(); ++i) {
        auto* node = asNode(item->child(i));
        if (!sitesOnly || node->ImageIndex == ImageSite) ++n;
        n += countNodes(item->child(i), sitesOnly);
    }
    return n;
}

} // namespace

class TestShippedCatalogue : public QObject {
    Q_OBJECT
private slots:
    void everyEntry_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QStringList>("attributeNames");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("autoselect");
        QTest::addColumn<QString>("post");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("address");
        for (const TEntry& e : shippedEntries())
            QTest::addRow("%s: %s", qPrintable(e.file), qPrintable(e.title))
                << e.element << e.attributeNames << e.id << e.title << e.autoselect << e.post << e.other << e.address;
    }

    void everyEntry()
    {
        QFETCH(QString, element);
        QFETCH(QStringList, attributeNames);
        QFETCH(QString, id);
        QFETCH(QString, title);
        QFETCH(QString, autoselect);
        QFETCH(QString, post);
        QFETCH(QString, other);
        QFETCH(QString, address);

        QVERIFY(element == QLatin1String("section") || element == QLatin1String("site"));
        // Every attribute, in the order the program writes them; a keyword,
        // a suggestion address and result selectors last, where the entry
        // has them.
        QStringList written = {"id", "title", "autoselect", "post", "other", "link"};
        for (const char* optional : {"keyword", "suggest", "results", "results-snippet"})
            if (attributeNames.contains(optional)) written << optional;
        QCOMPARE(attributeNames, written);
        // A fixed id, so favourites and later catalogues can refer to it.
        static const QRegularExpression guid(QStringLiteral("^\\{[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}\\}$"));
        QVERIFY2(guid.match(id).hasMatch(), qPrintable(id));
        QVERIFY(!title.trimmed().isEmpty());
        QVERIFY2(!title.contains(u';'), "a \";\" would cut the title short on the next save");
        QVERIFY(autoselect == QLatin1String("T") || autoselect == QLatin1String("F"));
        if (element == QLatin1String("section")) {
            QVERIFY(address.isEmpty());
            return;
        }

        const QUrl url(address, QUrl::StrictMode);
        QVERIFY2(url.isValid(), qPrintable(address));
        QCOMPARE(url.scheme(), QString("https"));
        QVERIFY(!url.host().isEmpty());
        if (post.isEmpty()) {
            QCOMPARE(address.count(QStringLiteral("seekTerm")), 1);
            QVERIFY(other.isEmpty());
        } else {
            // A form post: the text travels in the post field, never in the address.
            QCOMPARE(address.count(QStringLiteral("seekTerm")), 0);
            QVERIFY(!post.contains(u'=') && !post.contains(u'&'));
        }
        const QList<QPair<QString, QString>> pairs = QUrlQuery(url).queryItems() + QUrlQuery(other).queryItems();
        for (const auto& pair : pairs)
            QVERIFY2(!TrackingKeys.contains(pair.first.toLower()), qPrintable(pair.first + u'=' + pair.second));
    }

    void idsAreUniqueAcrossBothFiles()
    {
        QSet<QString> seen;
        for (const TEntry& e : shippedEntries()) {
            QVERIFY2(!seen.contains(e.id.toUpper()), qPrintable(e.id + u' ' + e.title));
            seen.insert(e.id.toUpper());
        }
    }

    void catalogueCoversEnoughEnginesAndAFormPost()
    {
        int sites = 0, posts = 0, notAutoSelected = 0;
        for (const TEntry& e : shippedEntries()) {
            if (e.file != QLatin1String("sites.xml") || e.element != QLatin1String("site")) continue;
            ++sites;
            if (!e.post.isEmpty()) ++posts;
            if (e.autoselect == QLatin1String("F")) ++notAutoSelected;
        }
        QVERIFY2(sites >= 40, qPrintable(QString::number(sites)));
        QVERIFY(posts >= 1);
        QVERIFY(notAutoSelected >= 1);
    }

    void favouritesKeepTheirSectionAndLinkToShippedEngines()
    {
        const QList<TEntry> entries = shippedEntries();
        QSet<QString> catalogueIds;
        for (const TEntry& e : entries)
            if (e.file == QLatin1String("sites.xml")) catalogueIds.insert(e.id);
        QList<TEntry> favourites;
        for (const TEntry& e : entries)
            if (e.file == QLatin1String("favourites.xml")) favourites << e;
        QVERIFY(favourites.size() >= 4);
        // The outer section is the one the built-in favourites document has.
        QCOMPARE(favourites.first().element, QString("section"));
        QCOMPARE(favourites.first().id, FavouritesSectionId);
        QCOMPARE(favourites.first().title, QString("Favourites"));
        for (const TEntry& e : favourites.mid(1)) {
            if (e.element != QLatin1String("site")) continue;
            QVERIFY2(catalogueIds.contains(e.link), qPrintable(e.title));
        }
    }

    void builtFilesDecryptToTheSourceAndLoadIntoTheTree()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const TCatalogueKey key = CatalogueKey(QString::fromLatin1(DefaultCataloguePassphrase));
        const TTripleDes cipher(key.data());
        for (const char* name : {"favourites", "sites"}) {
            const QByteArray sealed = readAll(BinaryDir + QStringLiteral("/data/%1.dat").arg(QLatin1String(name)));
            QCOMPARE(DecryptCatalogueBytes(sealed, cipher), readAll(SourceDir + QStringLiteral("/data/%1.xml").arg(QLatin1String(name))));
            writeRaw(dir.filePath(QStringLiteral("%1.dat").arg(QLatin1String(name))), sealed);
        }

        QTreeWidget tree;
        TCatalogueFiles files;
        files.Open(dir.path(), QString::fromLatin1(DefaultCataloguePassphrase));
        files.Load(&tree);
        QCOMPARE(files.FavouritesState(), TCatalogueFileState::Loaded);
        QCOMPARE(files.SitesState(), TCatalogueFileState::Loaded);
        QCOMPARE(tree.topLevelItemCount(), 2);
        QCOMPARE(tree.topLevelItem(0)->text(0), QString("Favourites"));
        QCOMPARE(tree.topLevelItem(1)->text(0), QString("Search Engines"));
        int xmlSites = 0;
        for (const TEntry& e : shippedEntries())
            if (e.element == QLatin1String("site")) ++xmlSites;
        QCOMPARE(countNodes(tree.invisibleRootItem(), true), xmlSites);
    }

    // Keywords for every category and many engines, each valid and, within
    // a file, each used once, so that each finds the entry it was given to.
    void keywordsForEveryCategoryAndManyEngines()
    {
        int engines = 0;
        QHash<QString, QSet<QString>> used;
        for (const TEntry& e : shippedEntries()) {
            // The Favourites section is no category: it holds the user's own.
            if (e.element == QLatin1String("section") && e.id != FavouritesSectionId)
                QVERIFY2(!e.keyword.isEmpty(), qPrintable(e.title));
            if (e.keyword.isEmpty()) continue;
            if (e.element == QLatin1String("site")) ++engines;
            QVERIFY2(IsValidKeyword(e.keyword), qPrintable(e.keyword));
            QVERIFY2(!used[e.file].contains(e.keyword.toLower()), qPrintable(e.keyword));
            used[e.file].insert(e.keyword.toLower());
        }
        QVERIFY(engines >= 20);
        for (const char* conventional : {"g", "ddg", "w", "gh", "so", "yt", "arxiv", "web", "ref", "dev", "sci", "media"})
            QVERIFY2(used["sites.xml"].contains(QLatin1String(conventional)), conventional);
    }

    // Suggestion addresses where engines publish one: secure web addresses
    // that carry the text once, on engines only.
    void suggestionAddresses()
    {
        QSet<QString> titles;
        for (const TEntry& e : shippedEntries()) {
            if (e.suggest.isEmpty()) continue;
            QCOMPARE(e.element, QString("site"));
            QVERIFY2(IsSuggestAddress(e.suggest), qPrintable(e.suggest));
            QCOMPARE(QUrl(e.suggest).scheme(), QString("https"));
            QCOMPARE(e.suggest.count(QStringLiteral("seekTerm")), 1);
            titles.insert(e.title);
        }
        for (const char* engine : {"Google", "Bing", "DuckDuckGo", "Wikipedia", "Wiktionary", "YouTube"})
            QVERIFY2(titles.contains(QLatin1String(engine)), engine);
    }

    // Where the result pages of the big engines keep their results; every
    // selector one the program keeps (whether a page takes it, the reader's
    // tests say).
    void resultSelectors()
    {
        QSet<QString> titles;
        for (const TEntry& e : shippedEntries()) {
            if (e.results.isEmpty()) {
                QVERIFY2(e.resultsSnippet.isEmpty(), qPrintable(e.title));
                continue;
            }
            QCOMPARE(e.element, QString("site"));
            QVERIFY2(IsResultSelector(e.results), qPrintable(e.results));
            if (!e.resultsSnippet.isEmpty()) QVERIFY2(IsResultSelector(e.resultsSnippet), qPrintable(e.resultsSnippet));
            titles.insert(e.title);
        }
        for (const char* engine : {"Google", "Bing", "DuckDuckGo", "Mojeek", "Wikipedia", "Stack Overflow", "arXiv", "PubMed"})
            QVERIFY2(titles.contains(QLatin1String(engine)), engine);
    }

    // Loading the shipped catalogue and saving it writes the document it was
    // read from, byte for byte, with its keywords and with none: keywords
    // are written only where an entry has one.
    void savingWritesTheShippedDocumentBackUnchanged_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("withoutKeywords");
        for (const char* name : {"favourites.xml", "sites.xml"}) {
            QTest::newRow(QByteArray(name).append(" as shipped").constData()) << QString::fromLatin1(name) << false;
            QTest::newRow(QByteArray(name).append(" without keywords").constData()) << QString::fromLatin1(name) << true;
        }
    }
    void savingWritesTheShippedDocumentBackUnchanged()
    {
        QFETCH(QString, name);
        QFETCH(bool, withoutKeywords);
        pugi::xml_document doc;
        QVERIFY(ParseCatalogueDocument(readAll(SourceDir + QStringLiteral("/data/") + name), doc));
        if (withoutKeywords) {
            for (pugi::xpath_node n : doc.select_nodes("//*[@keyword]")) n.node().remove_attribute("keyword");
            for (pugi::xpath_node n : doc.select_nodes("//*[@suggest]")) n.node().remove_attribute("suggest");
            for (pugi::xpath_node n : doc.select_nodes("//*[@results]")) n.node().remove_attribute("results");
            for (pugi::xpath_node n : doc.select_nodes("//*[@results-snippet]")) n.node().remove_attribute("results-snippet");
        }
        const QByteArray document = SerialiseCatalogueDocument(doc);
        if (withoutKeywords)
            QVERIFY(!document.contains("keyword=") && !document.contains("suggest=") && !document.contains("results="));

        QTreeWidget tree;
        BuildTreeFromXml(doc.document_element(), &tree, nullptr);
        pugi::xml_document written;
        written.load_string("<sites></sites>");
        BuildXmlFromTree(written.document_element(), asNode(tree.topLevelItem(0)), false);
        QCOMPARE(SerialiseCatalogueDocument(written), document);
    }

    // The build's copy step: beside the program only where no file is.
    void buildPlacesTheCatalogueOnlyWhereNoneIs()
    {
        QTemporaryDir target;
        const QByteArray mine = "the user's own catalogue";
        writeRaw(target.filePath("sites.dat"), mine);
        QProcess cmake;
        cmake.start(QStringLiteral(SONDERA_CMAKE_COMMAND),
                    {QStringLiteral("-DSOURCE_DIR=") + BinaryDir + QStringLiteral("/data"),
                     QStringLiteral("-DTARGET_DIR=") + target.path(), QStringLiteral("-P"),
                     SourceDir + QStringLiteral("/data/CopyIfAbsent.cmake")});
        QVERIFY(cmake.waitForFinished(60000));
        QCOMPARE(cmake.exitCode(), 0);
        QCOMPARE(readAll(target.filePath("sites.dat")), mine);
        QCOMPARE(readAll(target.filePath("favourites.dat")), readAll(BinaryDir + QStringLiteral("/data/favourites.dat")));
    }
};

QTEST_MAIN(TestShippedCatalogue)
#include "tst_shippedCatalogue.moc"
