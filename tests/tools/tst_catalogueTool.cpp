/*
 * Runs the sondera-catalogue executable as a child process against temporary catalogue files and
 * checks its exit status, standard output and error stream for help, wrong usage, encrypt,
 * decrypt, show, import-opensearch and export-opensearch. Test files are encrypted and decrypted
 * in this process with the same catalogue library the program uses. So each test sets up a file,
 * runs the tool through runTool, then reads the result back with decrypt, sitesOf or the program's
 * own TCatalogueFiles. Every test opens a TempSettingsScope first and hands its path to the child
 * as config home. Failure rows expect status 1 with exactly one error line; wrong usage expects
 * status 2.
 */
#include "core/Settings.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/Keywords.h"
#include "catalogue/OpenSearch.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

#include <functional>

namespace {

// Outcome of one tool run: exitCode stays -1 when the tool did not start or did not finish in
// time, and is -2 when it did not exit normally; out and err hold the raw bytes of the two
// streams.
struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The tool is expected one directory above the test executable's own directory; initTestCase stops
// the run early when it is not there.
QString toolPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../sondera-catalogue");
}

// Runs the tool with its settings in `configHome` (never the user's own).
TRun runTool(const QStringList& args, const QString& configHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the config home is swapped; the rest of the environment is inherited unchanged.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.start(toolPath(), args);
    TRun r;
    // Waits at most 10 s for the start and 30 s for the run. On either timeout the process is
    // killed and reaped, and the returned TRun keeps exitCode -1 with empty streams, so the status
    // comparison fails instead of the test hanging.
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash maps to -2 so it can never equal the 0, 1 or 2 the tests expect.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    // Both streams are read only after the process has ended, so they hold its whole output.
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A failed open or a short write aborts the whole test run through qFatal, because every later
    // check would rely on the file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty bytes rather than failing; the comparison that
    // uses it then reports the mismatch.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Derives the key from the passphrase with CatalogueKey and encrypts with triple DES, the same
// steps the tool is expected to take, so the tool must read what this writes.
QByteArray encrypt(const QByteArray& plain, const QString& passphrase)
{
    const TCatalogueKey key = CatalogueKey(passphrase);
    return EncryptCatalogueBytes(plain, TTripleDes(key.data()));
}

// Inverse of encrypt; used to read back what the tool wrote.
QByteArray decrypt(const QByteArray& data, const QString& passphrase)
{
    const TCatalogueKey key = CatalogueKey(passphrase);
    return DecryptCatalogueBytes(data, TTripleDes(key.data()));
}

// The built-in passphrase, which the tool uses when neither --passphrase nor the
// CataloguePassphrase setting gives one.
const QString Default = QString::fromLatin1(DefaultCataloguePassphrase);

// Used by most tests: a Favourites section holding a Tools category with a GET site (empty post)
// and a POST site with other fields, then an empty Search Engines section. The &amp; entities let
// tests check that the tool decodes them.
const QByteArray Catalogue =
    "<sites><section title=\"Favourites\"><section title=\"Tools\">"
    "<site title=\"Google\" post=\"\">http://www.google.com/search?q=seekTerm&amp;hl=en</site>"
    "<site title=\"Poster\" post=\"q\" other=\"lang=en&amp;x=1\">http://post.example/find</site>"
    "</section></section><section title=\"Search Engines\"/></sites>";

// A suggestions URL plus an HTML GET URL; the optional {startPage?} parameter does not survive
// into the imported address, as the first importOpenSearch row shows.
const QByteArray GetDescription =
    "<OpenSearchDescription xmlns=\"" + QByteArray(OpenSearchNamespace) + "\"><ShortName>Wiki</ShortName>"
    "<Url type=\"application/x-suggestions+json\" template=\"https://wiki.example/api?s={searchTerms}\"/>"
    "<Url type=\"text/html\" template=\"https://wiki.example/w?search={searchTerms}&amp;p={startPage?}\"/>"
    "</OpenSearchDescription>";
// On import the Param holding {searchTerms} names the post field, the other Param becomes the
// other fields form-encoded ("a b" gives kind=a+b), and the InputEncoding makes the tool print a
// warning.
const QByteArray PostDescription =
    "<OpenSearchDescription xmlns=\"" + QByteArray(OpenSearchNamespace) + "\"><ShortName>Form</ShortName>"
    "<InputEncoding>windows-1252</InputEncoding>"
    "<Url type=\"text/html\" method=\"POST\" template=\"https://form.example/go\">"
    "<Param name=\"kind\" value=\"a b\"/><Param name=\"text\" value=\"{searchTerms}\"/></Url>"
    "</OpenSearchDescription>";

// The sites of a decrypted catalogue, one line each: the titles of the
// sections above it, then title|autoselect|post|other|link|address.
QStringList sitesOf(const QByteArray& plain)
{
    pugi::xml_document doc;
    // An unparsable document yields one marker line, so a comparison shows it instead of an empty
    // list.
    if (!ParseCatalogueDocument(plain, doc)) return {QStringLiteral("<unreadable>")};
    QStringList lines;
    // std::function lets the lambda call itself; path collects section titles, each followed by a
    // slash, e.g. "Favourites/Tools/" for the sites inside Tools.
    std::function<void(const pugi::xml_node&, const QString&)> walk = [&](const pugi::xml_node& e, const QString& path) {
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            if (QByteArray(c.name()) == "site")
                lines << path + ElementAttribute(c, "title") + u'|' + ElementAttribute(c, "autoselect") + u'|'
                             + ElementAttribute(c, "post") + u'|' + ElementAttribute(c, "other") + u'|'
                             + ElementAttribute(c, "link") + u'|' + ElementText(c);
            else
                walk(c, path + ElementAttribute(c, "title") + u'/');
        }
    };
    walk(doc.document_element(), QString());
    return lines;
}

// The id attribute of the last site in document order, or empty when there is none; in the import
// rows tested, the imported site is the last one in the document.
QString idOfLastSite(const QByteArray& plain)
{
    pugi::xml_document doc;
    ParseCatalogueDocument(plain, doc);
    QString id;
    for (pugi::xpath_node n : doc.select_nodes("//site")) id = ElementAttribute(n.node(), "id");
    return id;
}

// True only for exactly one newline at the very end: "x\n" passes, while "x" and "x\ny\n" do not.
bool oneLine(const QByteArray& text)
{
    return text.endsWith('\n') && text.count('\n') == 1;
}

} // namespace

class TestCatalogueTool : public QObject {
    Q_OBJECT
private slots:
    // Fails up front when the tool has not been built, rather than every test failing with status
    // -1.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(toolPath()), "build the sondera-catalogue target first");
    }

    // The help names every command, option, setting and exit status.
    void helpExplainsEverything_data()
    {
        // One row per word, so a missing word is reported by name.
        QTest::addColumn<QString>("word");
        for (const char* word : {"decrypt", "encrypt", "show", "--passphrase", "CataloguePassphrase", "Exit status",
                                 "Invalid file format", "import-opensearch", "export-opensearch", "--category",
                                 "CATALOGUE DESCRIPTION", "CATALOGUE DIRECTORY"})
            QTest::newRow(word) << QString::fromLatin1(word);
    }
    void helpExplainsEverything()
    {
        QFETCH(QString, word);
        TempSettingsScope scope;
        const TRun r = runTool({"--help"}, scope.path());
        QCOMPARE(r.exitCode, 0);
        // Help goes to standard output with status 0; the whole output becomes the failure
        // message.
        QVERIFY2(r.out.contains(word.toUtf8()), r.out.constData());
    }

    // Wrong usage says so on the error stream and exits with status 2.
    void wrongUsage_data()
    {
        // Rows cover missing or surplus operands for each command, options without values, unknown
        // words, and --category given to show, which is refused.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown command") << QStringList({"frobnicate", "x"});
        QTest::newRow("decrypt without a file") << QStringList({"decrypt"});
        QTest::newRow("decrypt with two files") << QStringList({"decrypt", "a", "b"});
        QTest::newRow("encrypt with one file") << QStringList({"encrypt", "a"});
        QTest::newRow("show with two files") << QStringList({"show", "a", "b"});
        QTest::newRow("passphrase without value") << QStringList({"show", "a", "--passphrase"});
        QTest::newRow("unknown option") << QStringList({"show", "--verbose", "a"});
        QTest::newRow("import without a description") << QStringList({"import-opensearch", "a.dat"});
        QTest::newRow("export with three arguments") << QStringList({"export-opensearch", "a.dat", "d", "e"});
        QTest::newRow("category without value") << QStringList({"import-opensearch", "a.dat", "d.xml", "--category"});
        QTest::newRow("category on another command") << QStringList({"show", "--category", "x", "a.dat"});
    }
    void wrongUsage()
    {
        QFETCH(QStringList, args);
        TempSettingsScope scope;
        const TRun r = runTool(args, scope.path());
        // Wrong usage must give status 2, some error text and nothing on standard output.
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(r.out.isEmpty());
    }

    void encryptThenDecryptGivesTheSameBytes()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        // Nine bytes (CR LF, a NUL, 0xff, " tail") follow the XML. The explicit length keeps the
        // embedded NUL, and the round trip must reproduce them exactly, so the tool has to treat
        // the file as bytes rather than as text or XML.
        QByteArray plain = Catalogue + QByteArray("\r\n\0\xff tail", 9);
        writeRaw(dir.filePath("plain.xml"), plain);
        TRun r = runTool({"encrypt", dir.filePath("plain.xml"), dir.filePath("favourites.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty());
        // The program's own key reads it.
        QCOMPARE(decrypt(readAll(dir.filePath("favourites.dat")), Default), plain);
        // decrypt writes the plain bytes to standard output unchanged.
        r = runTool({"decrypt", dir.filePath("favourites.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, plain);
    }

    void decryptsWhatTheProgramWrites()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        // The file is made here by the library, so this checks that the tool falls back to the
        // default passphrase when given none.
        writeRaw(dir.filePath("sites.dat"), encrypt(Catalogue, Default));
        const TRun r = runTool({"decrypt", dir.filePath("sites.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, Catalogue);
    }

    void passphraseOptionAndSetting()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        writeRaw(dir.filePath("a.dat"), encrypt(Catalogue, "opt phrase"));
        // Both option spellings must work: the value as a separate word or after '=', with the
        // option placed before or after the command.
        TRun r = runTool({"decrypt", "--passphrase", "opt phrase", dir.filePath("a.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, Catalogue);
        r = runTool({"--passphrase=opt phrase", "decrypt", dir.filePath("a.dat")}, scope.path());
        QCOMPARE(r.out, Catalogue);

        // Without the option: the program's setting, as the program uses it.
        writeRaw(dir.filePath("b.dat"), encrypt(Catalogue, "set phrase"));
        // A file under another passphrase fails with status 1 while the setting is absent.
        r = runTool({"decrypt", dir.filePath("b.dat")}, scope.path());
        QCOMPARE(r.exitCode, 1);
        // Written in this process under the scope; sync flushes it to storage before the tool
        // starts and reads its settings.
        WriteSetting(SettingsKey, CataloguePassphraseSetting, "set phrase");
        QSettings().sync();
        r = runTool({"decrypt", dir.filePath("b.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, Catalogue);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("content");  // empty: no file at all
        QTest::addColumn<QString>("message");
        const QByteArray encrypted = encrypt(Catalogue, Default);
        // "cannot read" comes from ReadWholeFile when the file is absent; the other rows expect
        // the decryption or parse reason.
        QTest::newRow("missing file") << "decrypt" << QByteArray() << "cannot read";
        QTest::newRow("too short") << "decrypt" << QByteArray("1234567") << "Invalid file format";
        // A wrong key is not told apart from a damaged file: both report Invalid file format.
        QTest::newRow("other passphrase") << "decrypt" << encrypt(Catalogue, "nope") << "Invalid file format";
        QTest::newRow("show, too short") << "show" << QByteArray("abc") << "Invalid file format";
        // Decrypts correctly but is not XML, so the tool's not-a-catalogue message is expected.
        QTest::newRow("show, not a catalogue") << "show" << encrypt("plain words", Default) << "not a catalogue document";
        // What the program would refuse to load, the tool refuses to show,
        // naming the XML error.
        QTest::newRow("show, second root element")
            << "show" << encrypt(Catalogue + "<sites><section title=\"Hidden\"/></sites>", Default) << "Extra content at end of document";
        QTest::newRow("show, text after the root") << "show" << encrypt(Catalogue + "junk", Default) << "Extra content at end of document";
        QTest::newRow("show, unknown entity")
            << "show" << encrypt("<sites><section title=\"a&bogus;b\"/></sites>", Default) << "Entity 'bogus' not declared";
        QTest::newRow("show, repeated attribute")
            << "show" << encrypt("<sites><section title=\"a\" title=\"b\"/></sites>", Default) << "Attribute 'title' redefined";
        // A document type declaration is refused outright, whatever it refers to.
        QTest::newRow("show, document type")
            << "show" << encrypt("<!DOCTYPE sites SYSTEM \"/etc/passwd\"><sites/>", Default) << "document type declarations are not allowed";
        // An encoding the parser does not know is named in the error.
        QTest::newRow("show, unknown encoding")
            << "show" << encrypt("<?xml version=\"1.0\" encoding=\"x-nothing\"?><sites/>", Default) << "unsupported encoding \"x-nothing\"";
    }
    void failures()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QString file = dir.filePath("f.dat");
        // Rows with empty content leave the file absent, which is how the missing-file row is set
        // up.
        if (!content.isEmpty()) writeRaw(file, content);
        const TRun r = runTool({command, file}, scope.path());
        // Every failure must give status 1 and one error line holding the expected text, with no
        // standard output.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(oneLine(r.err), r.err.constData());
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        QVERIFY(r.out.isEmpty());
        // The error stream must not carry an ESC byte, even when the message quotes parser text
        // taken from the file.
        QVERIFY2(!r.err.contains('\x1b'), r.err.constData());
    }

    void encryptFailures()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        // A missing input fails before any output file is created.
        TRun r = runTool({"encrypt", dir.filePath("absent.xml"), dir.filePath("out.dat")}, scope.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY(oneLine(r.err));
        QVERIFY(!QFile::exists(dir.filePath("out.dat")));
        writeRaw(dir.filePath("in.xml"), Catalogue);
        // An output path in a directory that does not exist fails with one line too.
        r = runTool({"encrypt", dir.filePath("in.xml"), dir.filePath("no/such/dir/out.dat")}, scope.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(oneLine(r.err), r.err.constData());
    }

    void showEscapesControlCharacters_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("escape sequence") << QStringLiteral("Red\x1b[31m") << QStringLiteral("Red\\x1b[31m");
        QTest::newRow("window title sequence") << QStringLiteral("\x1b]0;owned\a") << QStringLiteral("\\x1b]0;owned\\x07");
        QTest::newRow("line breaks") << QStringLiteral("one\r\ntwo") << QStringLiteral("one\\r\\ntwo");
        QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        QTest::newRow("delete") << QStringLiteral("a\x7f") << QStringLiteral("a\\x7f");
        QTest::newRow("eight-bit introducer") << QStringLiteral("a") + QChar(0x9B) + QStringLiteral("2J") << QStringLiteral("a\\u009b2J");
        QTest::newRow("ordinary text stays") << QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC \\ \"q\"") << QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC \\ \"q\"");
    }
    void showEscapesControlCharacters()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        TempSettingsScope scope;
        QTemporaryDir dir;
        // Written as the program writes it: the control characters as
        // references in the title, the address and the post fields.
        pugi::xml_document doc;
        // The site sits directly under the root, so its lines have no section above them and no
        // extra indent.
        pugi::xml_node site = doc.append_child("sites").append_child("site");
        // The same string goes into title, post, other and the address, so one expected value
        // covers every printed field.
        site.append_attribute("title") = title.toUtf8().constData();
        site.append_attribute("post") = title.toUtf8().constData();
        site.append_attribute("other") = title.toUtf8().constData();
        site.text().set(title.toUtf8().constData());
        // SerialiseCatalogueDocument is the program's writer, so the file holds the characters in
        // the form the program saves them.
        writeRaw(dir.filePath("f.dat"), encrypt(SerialiseCatalogueDocument(doc), Default));
        const TRun r = runTool({"show", dir.filePath("f.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        // Title line first, then Address, Post field and Other fields, each indented by two
        // spaces, in that order.
        QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("%1\n  Address: %1\n  Post field: %1\n  Other fields: %1\n").arg(shown));
    }

    void showPrintsTheTree()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        writeRaw(dir.filePath("f.dat"), encrypt(Catalogue, Default));
        const TRun r = runTool({"show", dir.filePath("f.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        // Two spaces per level. A site always shows Address, and shows Post field and Other fields
        // only when they are non-empty; entities are decoded, and an empty section still prints
        // its title.
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("Favourites\n"
                                "  Tools\n"
                                "    Google\n"
                                "      Address: http://www.google.com/search?q=seekTerm&hl=en\n"
                                "    Poster\n"
                                "      Address: http://post.example/find\n"
                                "      Post field: q\n"
                                "      Other fields: lang=en&x=1\n"
                                "Search Engines\n"));
    }
    // Keywords given in the program are saved, read back by the program and
    // listed by the tool under their entries.
    void keywordsSavedReloadedAndShown()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QByteArray withKeywords =
            "<sites><section title=\"Favourites\"><section title=\"Tools\">"
            "<site title=\"Google\">http://www.google.com/search?q=seekTerm</site>"
            "</section></section><section title=\"Search Engines\"/></sites>";
        {
            // Builds the program's tree from the XML, sets keywords through the program's record
            // API and saves through TCatalogueFiles, all inside this block so the tree and files
            // are gone before the reload.
            QTreeWidget tree;
            pugi::xml_document doc;
            QVERIFY(ParseCatalogueDocument(withKeywords, doc));
            BuildTreeFromXml(doc.document_element(), &tree, nullptr);
            // topLevelItem(0) is Favourites, its child(0) is the Tools category, and child(0) of
            // that is the Google site.
            QTreeWidgetItem* tools = tree.topLevelItem(0)->child(0);
            for (QTreeWidgetItem* item : {tools, tools->child(0)}) {
                TCatalogueNode* node = asNode(item);
                TMyRec r = *node->record();
                // Tools gets keyword tools and Google gets g; the record is copied, changed and
                // set back.
                r.Attributes = WithKeyword(r.Attributes, node == tools ? "tools" : "g");
                node->setRecord(r);
            }
            TCatalogueFiles files;
            // Open takes the directory and passphrase; Save writes the favourites file from the
            // tree.
            files.Open(dir.path(), Default);
            files.Save(&tree);
        }
        QTreeWidget reloaded;
        TCatalogueFiles files;
        files.Open(dir.path(), Default);
        files.Load(&reloaded);
        QCOMPARE(files.FavouritesState(), TCatalogueFileState::Loaded);
        // Looking up TOOLS finds the node whose keyword is tools, so the lookup ignores case.
        QCOMPARE(FindKeywordNode(&reloaded, "TOOLS"), asNode(reloaded.topLevelItem(0)->child(0)));
        QCOMPARE(FindKeywordNode(&reloaded, "g"), asNode(reloaded.topLevelItem(0)->child(0)->child(0)));

        // The tool reads the very file the program saved and prints each Keyword line right under
        // its entry's title.
        const TRun r = runTool({"show", files.FavouritesPath()}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("Favourites\n"
                                "  Tools\n"
                                "    Keyword: tools\n"
                                "    Google\n"
                                "      Keyword: g\n"
                                "      Address: http://www.google.com/search?q=seekTerm\n"));
    }
    // The keywords of sections, categories and sites, and the suggestion
    // address of a site, each under its entry.
    void showPrintsKeywordsAndSuggestionAddresses()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QByteArray plain =
            "<sites><section title=\"Favourites\" keyword=\"fav\"><section title=\"Reference\" keyword=\"ref\">"
            "<site title=\"Wiki\" post=\"\" keyword=\"w\" suggest=\"https://wiki.example/api?s=seekTerm\">"
            "https://wiki.example/w?search=seekTerm</site>"
            "<site title=\"Poster\" post=\"q\" suggest=\"https://post.example/s?q=seekTerm&#27;[2J\">https://post.example/find</site>"
            "</section></section></sites>";
        // The Poster suggest address holds &#27;, an ESC, which show must print as \x1b.
        writeRaw(dir.filePath("f.dat"), encrypt(plain, Default));
        const TRun r = runTool({"show", dir.filePath("f.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        // Under each entry the order is Keyword, Address, Post field, Suggestion address; a
        // section's keyword is indented one level below its title.
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("Favourites\n"
                                "  Keyword: fav\n"
                                "  Reference\n"
                                "    Keyword: ref\n"
                                "    Wiki\n"
                                "      Keyword: w\n"
                                "      Address: https://wiki.example/w?search=seekTerm\n"
                                "      Suggestion address: https://wiki.example/api?s=seekTerm\n"
                                "    Poster\n"
                                "      Address: https://post.example/find\n"
                                "      Post field: q\n"
                                "      Suggestion address: https://post.example/s?q=seekTerm\\x1b[2J\n"));
    }

    void importOpenSearch_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("description"); // empty: no file at all
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("added");          // the new site's line, or the error's text
        QTest::addColumn<QString>("warning");
        // With no --category, a GET engine lands in Favourites/Tools, the first category of the
        // first section; imported sites get autoselect T and empty post, other and link fields.
        QTest::newRow("GET into the first category of the first section")
            << QStringList() << GetDescription << 0 << "Favourites/Tools/Wiki|T||||https://wiki.example/w?search=seekTerm" << "";
        // --category matches by title, here a top-level section with no categories of its own.
        QTest::newRow("POST into a category by title")
            << QStringList({"--category", "Search Engines"}) << PostDescription << 0
            << "Search Engines/Form|T|text|kind=a+b||https://form.example/go" << "windows-1252";
        // Favourites is a section, not a category, yet it matches, and the site goes straight into
        // it.
        QTest::newRow("a section title counts as well")
            << QStringList({"--category=Favourites"}) << GetDescription << 0 << "Favourites/Wiki|T||||https://wiki.example/w?search=seekTerm" << "";
        // In failure rows the fourth column holds the expected error text.
        QTest::newRow("no such category") << QStringList({"--category", "Nowhere"}) << GetDescription << 1
                                          << "no category titled \"Nowhere\"" << "";
        QTest::newRow("refused description")
            << QStringList() << QByteArray("<OpenSearchDescription><Url type=\"text/html\" template=\"https://x.example/?q={searchTerms}\"/></OpenSearchDescription>")
            << 1 << "no ShortName" << "";
        // Only http and https templates are accepted.
        QTest::newRow("javascript address refused")
            << QStringList() << QByteArray("<OpenSearchDescription><ShortName>J</ShortName><Url type=\"text/html\" template=\"javascript:x({searchTerms})\"/></OpenSearchDescription>")
            << 1 << "not an http or https address" << "";
        QTest::newRow("missing description file") << QStringList() << QByteArray() << 1 << "cannot read" << "";
        // The catalogue is under the default passphrase, so another one fails to decrypt it.
        QTest::newRow("wrong passphrase") << QStringList({"--passphrase", "other"}) << GetDescription << 1 << "Invalid file format" << "";
    }
    void importOpenSearch()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, description);
        QFETCH(int, exitCode);
        QFETCH(QString, added);
        QFETCH(QString, warning);
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QString catalogue = dir.filePath("favourites.dat");
        const QByteArray before = encrypt(Catalogue, Default);
        writeRaw(catalogue, before);
        const QString descriptionFile = dir.filePath("engine.xml");
        if (!description.isEmpty()) writeRaw(descriptionFile, description);

        // The options are placed before the command word, which the tool accepts.
        const TRun r = runTool(options + QStringList({"import-opensearch", catalogue, descriptionFile}), scope.path());
        QCOMPARE(r.exitCode, exitCode);
        // On failure the catalogue must be byte-for-byte unchanged and no extra file may be left:
        // one file when the description is absent, two otherwise.
        if (exitCode != 0) {
            QVERIFY2(oneLine(r.err), r.err.constData());
            QVERIFY2(r.err.contains(added.toUtf8()), r.err.constData());
            QCOMPARE(readAll(catalogue), before);
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), description.isEmpty() ? 1 : 2);
            return;
        }
        // A warning appears exactly when the row expects one; an empty expected warning makes the
        // following contains check trivially true.
        QCOMPARE(r.err.contains("warning"), !warning.isEmpty());
        QVERIFY(r.err.contains(warning.toUtf8()));
        const QByteArray plain = decrypt(readAll(catalogue), Default);
        QStringList expected = sitesOf(Catalogue);
        const QStringList got = sitesOf(plain);
        // Exactly one site is added and every earlier line is still present, compared as sets so
        // order does not matter here.
        QCOMPARE(got.size(), expected.size() + 1);
        QVERIFY2(got.contains(added), qPrintable(got.join(u'\n')));
        expected << added;
        QCOMPARE(QSet<QString>(got.begin(), got.end()), QSet<QString>(expected.begin(), expected.end()));
        // The new engine is the last entry of its category.
        const QString category = added.section(u'|', 0, 0).section(u'/', 0, -2);
        QStringList inCategory;
        for (const QString& line : got)
            if (line.section(u'|', 0, 0).section(u'/', 0, -2) == category) inCategory << line;
        QCOMPARE(inCategory.last(), added);
        // A fresh id, in the program's form.
        QVERIFY2(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$").match(idOfLastSite(plain)).hasMatch(),
                 qPrintable(idOfLastSite(plain)));
        // Only the catalogue, the description and nothing left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    }

    // Export writes one description per engine; importing them again gives
    // the same engines.
    void exportThenImportRoundTrip()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QString catalogue = dir.filePath("favourites.dat");
        writeRaw(catalogue, encrypt(Catalogue, Default));
        const QString out = dir.filePath("descriptions");
        // The output directory does not exist yet; export creates it and writes one file per site,
        // named after the site's title.
        TRun r = runTool({"export-opensearch", catalogue, out}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty());
        // entryList sorts by name by default, so the expected order is fixed.
        QCOMPARE(QDir(out).entryList(QDir::Files), QStringList({"Google.xml", "Poster.xml"}));

        QTemporaryDir second;
        const QString target = second.filePath("sites.dat");
        // The target has a single section and no category, so each import goes into that section.
        writeRaw(target, encrypt("<sites><section title=\"Search Engines\"/></sites>", Default));
        // Imported one at a time, Google first, so they appear in that order.
        for (const QString& name : {QStringLiteral("Google.xml"), QStringLiteral("Poster.xml")}) {
            r = runTool({"import-opensearch", target, QDir(out).filePath(name)}, scope.path());
            QCOMPARE(r.exitCode, 0);
        }
        // Without the sections' titles.
        const auto bare = [](const QStringList& lines) {
            QStringList out;
            // Drops everything up to the last slash of the first field; a line without a slash
            // stays whole, because lastIndexOf gives -1 and mid starts at 0.
            for (const QString& line : lines) out << line.mid(line.section(u'|', 0, 0).lastIndexOf(u'/') + 1);
            return out;
        };
        const QStringList before = bare(sitesOf(Catalogue));
        const QStringList after = bare(sitesOf(decrypt(readAll(target), Default)));
        // Imported engines carry auto-select "T" and no post attribute value
        // for GET; the rest is the same.
        QCOMPARE(after, QStringList({"Google|T||||http://www.google.com/search?q=seekTerm&hl=en",
                                     "Poster|T|q|lang=en&x=1||http://post.example/find"}));
        // The originals have no autoselect, so that field is the only difference.
        QCOMPARE(before, QStringList({"Google|||||http://www.google.com/search?q=seekTerm&hl=en",
                                      "Poster||q|lang=en&x=1||http://post.example/find"}));
    }

    // A description's suggestions address goes into the catalogue with its
    // engine, and comes out again on export.
    void suggestionAddressImportedAndExported()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QString catalogue = dir.filePath("favourites.dat");
        writeRaw(catalogue, encrypt(Catalogue, Default));
        const QString descriptionFile = dir.filePath("engine.xml");
        writeRaw(descriptionFile, GetDescription);
        TRun r = runTool({"import-opensearch", catalogue, descriptionFile}, scope.path());
        QCOMPARE(r.exitCode, 0);
        const QByteArray plain = decrypt(readAll(catalogue), Default);
        // On import {searchTerms} becomes seekTerm in both the suggestion address and the search
        // address, and the site gets an empty link.
        QVERIFY2(plain.contains("link=\"\" suggest=\"https://wiki.example/api?s=seekTerm\">https://wiki.example/w?search=seekTerm<"),
                 plain.constData());

        const QString out = dir.filePath("descriptions");
        r = runTool({"export-opensearch", catalogue, out}, scope.path());
        QCOMPARE(r.exitCode, 0);
        // Wiki.xml is named after the ShortName, which became the site's title.
        const QByteArray written = readAll(QDir(out).filePath("Wiki.xml"));
        // Export turns seekTerm back into {searchTerms} and writes an explicit GET method.
        QVERIFY2(written.contains("type=\"application/x-suggestions+json\" method=\"GET\" template=\"https://wiki.example/api?s={searchTerms}\""),
                 written.constData());
        // Engines without one are written without it.
        QVERIFY(!readAll(QDir(out).filePath("Google.xml")).contains("suggestions"));
    }

    void exportNeverOverwrites()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QString catalogue = dir.filePath("favourites.dat");
        writeRaw(catalogue, encrypt(Catalogue, Default));
        // A file with the name export would use for Poster already exists in the output directory.
        writeRaw(dir.filePath("Poster.xml"), "mine");
        const TRun r = runTool({"export-opensearch", catalogue, dir.path()}, scope.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(oneLine(r.err) && r.err.contains("already exists"), r.err.constData());
        QCOMPARE(readAll(dir.filePath("Poster.xml")), QByteArray("mine"));
        // Google comes before Poster in the catalogue, yet Google.xml is not written either, so
        // the clash stops the whole export rather than only Poster.
        QVERIFY(!QFile::exists(dir.filePath("Google.xml")));
    }
};

QTEST_MAIN(TestCatalogueTool)
#include "tst_catalogueTool.moc"
