#include "core/Settings.h"
#include "app/untMain.h"
#include "catalogue/BuiltinDocuments.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "editing/CheckTree.h"
#include "editing/untNewSite.h"

#include "support/BuiltInCatalogue.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QStringEncoder>
#include <QSettings>
#include <QTest>
#include <QTreeWidget>

#include <csignal>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Passphrase = QString::fromLatin1(DefaultCataloguePassphrase);

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    return f.readAll();
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

QByteArray encrypt(const QByteArray& plain, const QString& passphrase = Passphrase)
{
    const TCatalogueKey key = CatalogueKey(passphrase);
    return EncryptCatalogueBytes(plain, TTripleDes(key.data()));
}

QByteArray decrypt(const QString& path, const QString& passphrase = Passphrase)
{
    const TCatalogueKey key = CatalogueKey(passphrase);
    return DecryptCatalogueBytes(readAll(path), TTripleDes(key.data()));
}

// Everything the tree holds, one line per node in pre-order.
QStringList shape(const QTreeWidget* tree)
{
    QStringList lines;
    ForEachNode(tree, [&](TCatalogueNode* n) {
        const TMyRec* r = n->record();
        lines << QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                     .arg(n->level())
                     .arg(n->caption(), QString::number(n->ImageIndex))
                     .arg(r ? r->Attributes : QStringLiteral("<none>"), r ? r->Address : QString(),
                          r ? r->PostField : QString(), r ? r->OtherFields : QString(), r ? r->Link : QString());
        return true;
    });
    return lines;
}

QStringList topLevelCaptions(const QTreeWidget* tree)
{
    QStringList captions;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) captions << tree->topLevelItem(i)->text(0);
    return captions;
}

QStringList shapeOf(const char* xml)
{
    QTreeWidget tree;
    pugi::xml_document doc;
    doc.load_string(xml);
    BuildTreeFromXml(doc.document_element(), &tree, nullptr);
    return shape(&tree);
}

const char* const MyFavourites =
    "<sites><section id=\"{F1}\" title=\"My Favourites\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">"
    "<site id=\"{S1}\" title=\"Fish &amp; Chips &lt;UK&gt;\" autoselect=\"F\" post=\"q\" other=\"a=1&amp;b=2\" link=\"{L1}\">http://fish.example/?x=1&amp;q=seekTerm</site>"
    "</section></sites>";
const char* const MyEngines =
    "<sites><section id=\"{E1}\" title=\"My Engines\" autoselect=\"T\">"
    "<site id=\"{S2}\" title=\"Caf\xC3\xA9 \xE2\x82\xAC\" autoselect=\"T\">http://caf\xC3\xA9.example/seekTerm</site>"
    "</section><section id=\"{E2}\" title=\"More\" autoselect=\"\"/></sites>";

// Each would lose entries, or read them wrongly, if it were taken in part.
const std::pair<const char*, QByteArray> NotWellFormed[] = {
    {"second root element", QByteArray(MyEngines) + "<sites><section title=\"Lost\"/></sites>"},
    {"text after the root", QByteArray(MyEngines) + "trailing words"},
    {"bare ampersand", "<sites><site title=\"A\">http://a.example/?x=1&y=2&q=seekTerm</site></sites>"},
    {"unknown entity", "<sites><site title=\"A&nbsp;B\">http://a.example/?q=seekTerm</site></sites>"},
    {"repeated attribute", "<sites><section title=\"One\" title=\"Two\"/></sites>"},
    {"document type with an entity", "<!DOCTYPE sites [<!ENTITY e \"Engines\">]><sites><section title=\"&e;\"/></sites>"},
    {"external entity", "<!DOCTYPE sites [<!ENTITY e SYSTEM \"/etc/hostname\">]><sites><section title=\"x\">&e;</section></sites>"},
    {"reference to NUL", "<sites><section title=\"A&#0;B\"/></sites>"},
    {"reference to a non-character", "<sites><section title=\"A&#xFFFE;B\"/></sites>"},
    {"raw control character", "<sites><section title=\"A\x1b[31mB\"/></sites>"},
    {"UTF-8 mark, other encoding declared", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1252\"?><sites><section title=\"A\"/></sites>"},
    {"unclosed element", "<sites><section title=\"A\"></sites>"},
    {"not valid UTF-8", "<sites><section title=\"Caf\xE9\"/></sites>"},
    {"unknown encoding", "<?xml version=\"1.0\" encoding=\"x-no-such-code\"?><sites><section title=\"A\"/></sites>"},
    {"not valid in its encoding", "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><sites><section title=\"Caf\xE9\"/></sites>"},
    {"declares UTF-16 in single bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><sites><section title=\"A\"/></sites>"},
};

QString deepDocument(int depth)
{
    QString xml = QStringLiteral("<sites>");
    for (int i = 0; i < depth; ++i) xml += QStringLiteral("<section title=\"d\">");
    for (int i = 0; i < depth; ++i) xml += QStringLiteral("</section>");
    return xml + QStringLiteral("</sites>");
}

// Limits how large a file this process may write, like a nearly full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = m_old;
        lim.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old;
    void (*m_oldHandler)(int);
};

// The program as if installed in `dir`.
// The window for the catalogue files; its browsers only record.
TMainOptions optionsFor(const QTemporaryDir& dir)
{
    return TestMainOptions(dir.filePath(QStringLiteral("sondera")));
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A tree big enough that its file passes a small size limit.
void fillBigTree(QTreeWidget* tree)
{
    QString xml = QStringLiteral("<sites><section title=\"Favourites\">");
    for (int i = 0; i < 200; ++i)
        xml += QStringLiteral("<site title=\"Engine %1\">http://e%1.example/?q=seekTerm</site>").arg(i);
    xml += QStringLiteral("</section><section title=\"Search Engines\"/></sites>");
    pugi::xml_document doc;
    doc.load_string(xml.toUtf8().constData());
    tree->clear();
    BuildTreeFromXml(doc.document_element(), tree, nullptr);
}

} // namespace

class TestCatalogueFiles : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    // ---- Loading and saving, without the main window ----

    void noFilesGivesTheBuiltInDocuments()
    {
        QTemporaryDir dir;
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        QCOMPARE(files.FavouritesState(), TCatalogueFileState::Missing);
        QCOMPARE(files.SitesState(), TCatalogueFileState::Missing);
        QCOMPARE(topLevelCaptions(&tree), QStringList({"Favourites", "Search Engines"}));
        QCOMPARE(tree.topLevelItem(0)->child(0)->text(0), QString("Search Engines"));
        QCOMPARE(tree.topLevelItem(0)->child(0)->childCount(), BuiltinEngineCount(TBuiltin::Favourites));
        QCOMPARE(tree.topLevelItem(1)->childCount(), BuiltinEngineCount(TBuiltin::Catalogue));
        QVERIFY(filesIn(dir.path()).isEmpty());  // loading writes nothing
    }

    void saveThenLoadGivesTheSameTree()
    {
        QTemporaryDir dir;
        QTreeWidget tree;
        pugi::xml_document doc;
        doc.load_string(MyFavourites);
        BuildTreeFromXml(doc.document_element(), &tree, nullptr);
        doc.load_string(MyEngines);
        BuildTreeFromXml(doc.document_element(), &tree, nullptr);
        // A site that has children, as moving entries can make.
        auto* child = new TCatalogueNode(tree.topLevelItem(0)->child(0), QStringLiteral("In\tner\r\n"));
        child->ImageIndex = child->SelectedIndex = ImageSite;
        // Control characters must come back as they went out.
        child->setRecord(TMyRec{QStringLiteral("id={IN};title=In\tner\r\n;autoselect=T"), QStringLiteral("http://in/?a=1\r\nb\r\tc"),
                                QStringLiteral("q\r"), {}, {}});
        // Addresses of blanks only, with and without children beside them.
        auto* blank = new TCatalogueNode(tree.topLevelItem(0), QStringLiteral("Blank"));
        blank->ImageIndex = blank->SelectedIndex = ImageSite;
        blank->setRecord(TMyRec{QStringLiteral("id={B1};title=Blank;autoselect=T"), QStringLiteral(" \n\t "), {}, {}, {}});
        auto* under = new TCatalogueNode(blank, QStringLiteral("Under"));
        under->ImageIndex = under->SelectedIndex = ImageSite;
        under->setRecord(TMyRec{QStringLiteral("id={B2};title=Under;autoselect=T"), QStringLiteral("\n"), {}, {}, {}});
        const QStringList before = shape(&tree);

        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        files.Save(&tree);
        QCOMPARE(filesIn(dir.path()), QStringList({"favourites.dat", "sites.dat"}));

        TCatalogueFiles again;
        again.Open(dir.path(), Passphrase);
        QTreeWidget reloaded;
        again.Load(&reloaded);
        QCOMPARE(again.FavouritesState(), TCatalogueFileState::Loaded);
        QCOMPARE(again.SitesState(), TCatalogueFileState::Loaded);
        QCOMPARE(shape(&reloaded), before);
    }

    void builtInDocumentsSurviveASave()
    {
        // Fresh ids given while loading become permanent with the save.
        QTemporaryDir dir;
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        files.Save(&tree);
        QTreeWidget reloaded;
        files.Load(&reloaded);
        QCOMPARE(shape(&reloaded), shape(&tree));
    }

    void unreadableFileFallsBackAlone_data()
    {
        QTest::addColumn<bool>("favourites");  // which file is damaged
        QTest::addColumn<QByteArray>("content");
        const QByteArray good = encrypt(MyEngines);
        for (bool fav : {true, false}) {
            const char* which = fav ? "favourites: " : "sites: ";
            QTest::newRow(qPrintable(which + QString("empty file"))) << fav << QByteArray();
            QTest::newRow(qPrintable(which + QString("7 bytes"))) << fav << QByteArray("1234567");
            QTest::newRow(qPrintable(which + QString("random bytes"))) << fav << QByteArray(300, char(0xA5));
            QTest::newRow(qPrintable(which + QString("other passphrase"))) << fav << encrypt(MyEngines, "not the key");
            QTest::newRow(qPrintable(which + QString("not XML"))) << fav << encrypt("this is not a catalogue");
            QTest::newRow(qPrintable(which + QString("cut short"))) << fav << encrypt(QByteArray(MyEngines).left(60));
            QTest::newRow(qPrintable(which + QString("too deep"))) << fav << encrypt(deepDocument(MaxCatalogueDepth + 5).toUtf8());
            // Documents a conforming XML reader refuses, though a lenient one
            // would read a part of them.
            for (const auto& [name, text] : NotWellFormed)
                QTest::newRow(qPrintable(which + QString(name))) << fav << encrypt(text);
            QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
            const QByteArray wideWithOtherDeclaration =
                utf16.encode(QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sites><section title=\"A\"/></sites>"));
            QTest::newRow(qPrintable(which + QString("UTF-16 mark, other encoding declared"))) << fav << encrypt(wideWithOtherDeclaration);
        }
    }
    void unreadableFileFallsBackAlone()
    {
        QFETCH(bool, favourites);
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        writeRaw(dir.filePath("favourites.dat"), favourites ? content : encrypt(MyFavourites));
        writeRaw(dir.filePath("sites.dat"), favourites ? encrypt(MyEngines) : content);
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        QStringList expected = shapeOf(favourites ? FavouritesDefault : MyFavourites);
        expected += shapeOf(favourites ? MyEngines : CatalogueDefault);
        // Every element of these documents carries an id, so the shapes
        // compare exactly.
        QCOMPARE(shape(&tree), expected);
        QCOMPARE(favourites ? files.FavouritesState() : files.SitesState(), TCatalogueFileState::Unreadable);
        QCOMPARE(favourites ? files.SitesState() : files.FavouritesState(), TCatalogueFileState::Loaded);

        // The next save keeps the damaged file aside, byte for byte, and
        // only that one.
        files.Save(&tree);
        const QString damaged = dir.filePath(favourites ? "favourites.dat" : "sites.dat");
        QStringList expectedFiles({"favourites.dat", "sites.dat", QFileInfo(damaged).fileName() + ".unreadable"});
        expectedFiles.sort();
        QCOMPARE(filesIn(dir.path()), expectedFiles);
        QCOMPARE(readAll(damaged + ".unreadable"), content);
    }

    void deepButAllowedDocumentLoads()
    {
        QTemporaryDir dir;
        writeRaw(dir.filePath("favourites.dat"), encrypt(deepDocument(MaxCatalogueDepth).toUtf8()));
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        QCOMPARE(files.FavouritesState(), TCatalogueFileState::Loaded);
        QCOMPARE(NodeCount(&tree), MaxCatalogueDepth + 21);
    }

    void encodingIsTakenFromTheDocument()
    {
        QTemporaryDir dir;
        const QByteArray latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><sites><section title=\"Caf\xE9\"/></sites>";
        writeRaw(dir.filePath("favourites.dat"), encrypt(latin1));
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        QCOMPARE(tree.topLevelItem(0)->text(0), QString::fromUtf8("Caf\xC3\xA9"));
    }

    void declaredEncodingsAreDecoded_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("title");
        const QString cafe = QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC");
        auto wide = [](const char* encoding, bool bom, const QString& text) {
            QStringEncoder encoder(encoding, bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
            return QByteArray(encoder.encode(text));
        };
        const QString body = QStringLiteral("<sites><section title=\"%1\"/></sites>").arg(cafe);
        QTest::newRow("windows-1252") << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
                                                    "<sites><section title=\"Caf\xE9 \x80\"/></sites>") << cafe;
        QTest::newRow("name in other case, single quotes")
            << QByteArray("<?xml version='1.0' encoding='Windows-1252' standalone='yes'?><sites><section title=\"Caf\xE9 \x80\"/></sites>")
            << cafe;
        QTest::newRow("ISO-8859-15") << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>"
                                                   "<sites><section title=\"Caf\xE9 \xA4\"/></sites>") << cafe;
        QTest::newRow("Shift_JIS") << QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><sites><section title=\"\x93\xFA\x96\x7B\"/></sites>")
                                   << QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC");
        QTest::newRow("UTF-8 without declaration") << body.toUtf8() << cafe;
        QTest::newRow("UTF-8 with byte order mark") << QByteArray("\xEF\xBB\xBF") + body.toUtf8() << cafe;
        QTest::newRow("UTF-16LE with byte order mark") << wide("UTF-16LE", true, body) << cafe;
        QTest::newRow("UTF-16BE with byte order mark") << wide("UTF-16BE", true, body) << cafe;
        QTest::newRow("UTF-16BE with mark, declared")
            << wide("UTF-16BE", true, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body) << cafe;
        QTest::newRow("UTF-8 with mark, declared")
            << QByteArray("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>") + body.toUtf8() << cafe;
        QTest::newRow("UTF-16LE declared, no mark")
            << wide("UTF-16LE", false, "<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body) << cafe;
    }
    void declaredEncodingsAreDecoded()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, title);
        QTemporaryDir dir;
        writeRaw(dir.filePath("favourites.dat"), encrypt(document));
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        QCOMPARE(files.FavouritesState(), TCatalogueFileState::Loaded);
        QCOMPARE(tree.topLevelItem(0)->text(0), title);
        // Saved in the program's own form, the text stays what it was.
        files.Save(&tree);
        QTreeWidget reloaded;
        files.Load(&reloaded);
        QCOMPARE(reloaded.topLevelItem(0)->text(0), title);
    }

    void controlCharactersSurviveASave()
    {
        // XML 1.0 cannot hold most control characters; the writer puts them
        // in as references, and the reader must take back what it wrote.
        QTemporaryDir dir;
        QTreeWidget tree;
        pugi::xml_document doc;
        doc.load_string(MyFavourites);
        BuildTreeFromXml(doc.document_element(), &tree, nullptr);
        auto* site = new TCatalogueNode(tree.topLevelItem(0), QStringLiteral("Bell\a Esc\x1b[31m"));
        site->ImageIndex = site->SelectedIndex = ImageSite;
        site->setRecord(TMyRec{QStringLiteral("id={C1};title=Bell\a Esc\x1b[31m;autoselect=T"),
                               QStringLiteral("http://c.example/?a=\x01&q=seekTerm\x7f") + QChar(0xFFFE), QStringLiteral("q\x1f"),
                               QStringLiteral("x=\x0b"), QString()});
        const QStringList before = shape(&tree);
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        files.Save(&tree);
        QTreeWidget reloaded;
        files.Load(&reloaded);
        QCOMPARE(files.FavouritesState(), TCatalogueFileState::Loaded);
        QCOMPARE(shape(&reloaded).mid(0, before.size()), before);
    }

    void saveRefusesWhatTheLoaderWouldRefuse()
    {
        // However a tree came to be deeper than the loader reads, saving it
        // would lose the whole section at the next start.
        QTemporaryDir dir;
        const QByteArray old = encrypt(MyFavourites);
        writeRaw(dir.filePath("favourites.dat"), old);
        QTreeWidget tree;
        pugi::xml_document doc;
        doc.load_string(deepDocument(MaxCatalogueDepth).toUtf8().constData());
        BuildTreeFromXml(doc.document_element(), &tree, nullptr);
        QTreeWidgetItem* deepest = tree.topLevelItem(0);
        while (deepest->childCount() > 0) deepest = deepest->child(0);
        new TCatalogueNode(asNode(deepest), QStringLiteral("One too deep"));
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        try {
            files.Save(&tree);
            QFAIL("saved a tree the loader refuses");
        } catch (const ECatalogueSaveError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QString::number(MaxCatalogueDepth)), e.what());
        }
        QCOMPARE(filesIn(dir.path()), QStringList({"favourites.dat"}));
        QCOMPARE(readAll(dir.filePath("favourites.dat")), old);
    }

    void favouritesWithoutASection()
    {
        // The first catalogue section moves up and is saved as favourites;
        // the sites file keeps the rest.
        QTemporaryDir dir;
        writeRaw(dir.filePath("favourites.dat"), encrypt("<sites></sites>"));
        writeRaw(dir.filePath("sites.dat"), encrypt(MyEngines));
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        QCOMPARE(topLevelCaptions(&tree), QStringList({"My Engines", "More"}));
        files.Save(&tree);
        pugi::xml_document fav, sites;
        QVERIFY(ParseCatalogueDocument(decrypt(dir.filePath("favourites.dat")), fav));
        QVERIFY(ParseCatalogueDocument(decrypt(dir.filePath("sites.dat")), sites));
        QCOMPARE(QString(fav.document_element().first_child().attribute("title").value()), QString("My Engines"));
        QVERIFY(!fav.document_element().first_child().next_sibling());
        QCOMPARE(QString(sites.document_element().first_child().attribute("title").value()), QString("More"));
        QVERIFY(!sites.document_element().first_child().next_sibling());
    }

    void onlyOneTopLevelNode()
    {
        QTemporaryDir dir;
        QTreeWidget tree;
        pugi::xml_document doc;
        doc.load_string(MyFavourites);
        BuildTreeFromXml(doc.document_element(), &tree, nullptr);
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        files.Save(&tree);
        pugi::xml_document sites;
        QVERIFY(ParseCatalogueDocument(decrypt(dir.filePath("sites.dat")), sites));
        QCOMPARE(QString(sites.document_element().name()), QString("sites"));
        QVERIFY(!sites.document_element().first_child());
    }

    void failedSaveLeavesTheOldFile()
    {
        QTemporaryDir dir;
        const QByteArray old = encrypt(MyFavourites);
        writeRaw(dir.filePath("favourites.dat"), old);
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        fillBigTree(&tree);
        {
            TFileSizeLimit limit(4096);  // the new favourites file is larger
            QVERIFY_THROWS_EXCEPTION(ECatalogueSaveError, files.Save(&tree));
        }
        QCOMPARE(readAll(dir.filePath("favourites.dat")), old);
        QCOMPARE(filesIn(dir.path()), QStringList({"favourites.dat"}));  // no temporary left behind
        // With room again, the same save goes through.
        files.Save(&tree);
        QTreeWidget reloaded;
        files.Load(&reloaded);
        QCOMPARE(shape(&reloaded), shape(&tree));
    }

    void saveErrorNamesTheFile()
    {
        QTemporaryDir dir;
        const QString sub = dir.filePath("gone");
        QDir().mkdir(sub);
        TCatalogueFiles files;
        files.Open(sub, Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        QDir(sub).removeRecursively();
        try {
            files.Save(&tree);
            QFAIL("no exception");
        } catch (const ECatalogueSaveError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("favourites.dat"), e.what());
        }
    }

    void unreadableFileIsKept()
    {
        QTemporaryDir dir;
        const QByteArray damaged(100, char(0x5A));
        const QByteArray earlier("an earlier kept file");
        writeRaw(dir.filePath("favourites.dat"), damaged);
        writeRaw(dir.filePath("favourites.dat.unreadable"), earlier);
        writeRaw(dir.filePath("sites.dat"), "1234");
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        files.Save(&tree);
        QCOMPARE(filesIn(dir.path()), QStringList({"favourites.dat", "favourites.dat.unreadable", "favourites.dat.unreadable.1",
                                                   "sites.dat", "sites.dat.unreadable"}));
        QCOMPARE(readAll(dir.filePath("favourites.dat.unreadable")), earlier);
        QCOMPARE(readAll(dir.filePath("favourites.dat.unreadable.1")), damaged);
        QCOMPARE(readAll(dir.filePath("sites.dat.unreadable")), QByteArray("1234"));
        // The new files are the program's own: a second save keeps nothing more.
        files.Save(&tree);
        QCOMPARE(filesIn(dir.path()).size(), 5);
        QTreeWidget reloaded;
        files.Load(&reloaded);
        QCOMPARE(files.FavouritesState(), TCatalogueFileState::Loaded);
        QCOMPARE(shape(&reloaded), shape(&tree));
    }

    void unreadableFileIsKeptOnceAcrossRetries()
    {
        QTemporaryDir dir;
        writeRaw(dir.filePath("favourites.dat"), QByteArray(3, 'x'));
        TCatalogueFiles files;
        files.Open(dir.path(), Passphrase);
        QTreeWidget tree;
        files.Load(&tree);
        fillBigTree(&tree);
        {
            TFileSizeLimit limit(4096);
            QVERIFY_THROWS_EXCEPTION(ECatalogueSaveError, files.Save(&tree));
        }
        QCOMPARE(readAll(dir.filePath("favourites.dat")), QByteArray(3, 'x'));
        files.Save(&tree);
        QCOMPARE(filesIn(dir.path()), QStringList({"favourites.dat", "favourites.dat.unreadable", "sites.dat"}));
        QCOMPARE(readAll(dir.filePath("favourites.dat.unreadable")), QByteArray(3, 'x'));
    }

    // ---- The main window ----

    void startUpStarsAndSelectsTheFirstSection()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        writeRaw(dir.filePath("favourites.dat"), encrypt("<sites></sites>"));
        TfrmMain w(optionsFor(dir));
        TCatalogueNode* first = FirstTopLevelNode(w.trvMain);
        QVERIFY(first);
        QCOMPARE(first->caption(), QString("Search Engines"));
        QCOMPARE(first->StateIndex, int(StateStar));
        QCOMPARE(w.trvMain->Selected(), first);
        QCOMPARE(w.trvMain->topLevelItemCount(), 1);
    }

    void closeWithoutChangesAsksNothing()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(optionsFor(dir));
        w.show();
        TPromptLog log;
        QVERIFY(w.close());
        QCOMPARE(log.prompts.size(), 0);
        QVERIFY(filesIn(dir.path()).isEmpty());
    }

    void answeringNoWritesNothing()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        writeRaw(dir.filePath("favourites.dat"), encrypt(MyFavourites));
        const QByteArray before = readAll(dir.filePath("favourites.dat"));
        TfrmMain w(optionsFor(dir));
        w.show();
        w.Modified = true;
        QString text;
        AnswerNextMessageBox(QMessageBox::No, &text);
        QVERIFY(w.close());
        QCOMPARE(text, QString("Save Changes?"));
        QVERIFY(!w.isVisible());
        QCOMPARE(filesIn(dir.path()), QStringList({"favourites.dat"}));
        QCOMPARE(readAll(dir.filePath("favourites.dat")), before);
    }

    void saveAndRestartGivesTheSameTree()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        QStringList before;
        {
            TfrmMain w(optionsFor(dir));
            w.show();
            auto* site = new TCatalogueNode(FirstTopLevelNode(w.trvMain), QStringLiteral("Mine"));
            site->ImageIndex = site->SelectedIndex = ImageSite;
            site->setRecord(TMyRec{QStringLiteral("id={M1};title=Mine;autoselect=F"), QStringLiteral("http://mine/?q=seekTerm&x=1"),
                                   QStringLiteral("q"), QStringLiteral("a=b"), QString()});
            w.Modified = true;
            before = shape(w.trvMain);
            QString text;
            AnswerNextMessageBox(QMessageBox::Yes, &text);
            QVERIFY(w.close());
            QCOMPARE(text, QString("Save Changes?"));
        }
        QCOMPARE(filesIn(dir.path()), QStringList({"favourites.dat", "sites.dat"}));
        TfrmMain again(optionsFor(dir));
        QCOMPARE(shape(again.trvMain), before);
        QCOMPARE(again.CatalogueFiles.FavouritesState(), TCatalogueFileState::Loaded);
    }

    void saveFailureAtCloseKeepsTheWindowOpen()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(optionsFor(dir));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Modified = true;
        if (!MakeFolderReadOnly(dir.path())) QSKIP("cannot make a directory read-only here");
        QString question, error;
        AnswerNextMessageBox(QMessageBox::Yes, &question);
        AnswerNextMessageBox(QMessageBox::Ok, &error);
        const bool closed = w.close();
        MakeFolderWritable(dir.path());
        QVERIFY(!closed);
        QCOMPARE(question, QString("Save Changes?"));
        QVERIFY2(error.contains("favourites.dat"), qPrintable(error));
        QVERIFY(w.isVisible());
        QVERIFY(filesIn(dir.path()).isEmpty());

        // The user can try again once the directory is writable.
        AnswerNextMessageBox(QMessageBox::Yes);
        QVERIFY(w.close());
        QCOMPARE(filesIn(dir.path()), QStringList({"favourites.dat", "sites.dat"}));
    }

    void newEntryGoesNoDeeperThanTheLoaderReads_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("New Category") << "mnuNewCategory";
        QTest::newRow("New Search Engine") << "mnuNewEngine";
    }
    void newEntryGoesNoDeeperThanTheLoaderReads()
    {
        QFETCH(QString, command);
        TempSettingsScope scope;
        QTemporaryDir dir;
        writeRaw(dir.filePath("favourites.dat"), encrypt(deepDocument(MaxCatalogueDepth).toUtf8()));
        TfrmMain w(optionsFor(dir));
        w.show();
        QCOMPARE(w.CatalogueFiles.FavouritesState(), TCatalogueFileState::Loaded);
        auto* action = w.findChild<QAction*>(command);
        QVERIFY(action);
        TCatalogueNode* deepest = FirstTopLevelNode(w.trvMain);
        while (deepest->childCount() > 0) deepest = deepest->child(0);
        QCOMPARE(deepest->level(), MaxCatalogueDepth - 1);

        // At the deepest level the command refuses before it asks anything.
        w.trvMain->SetSelected(deepest);
        QString refusal;
        AnswerNextMessageBox(QMessageBox::Ok, &refusal);
        action->trigger();
        QVERIFY2(refusal.contains(QString::number(MaxCatalogueDepth)), qPrintable(refusal));
        QCOMPARE(deepest->childCount(), 0);
        QVERIFY(!w.Modified);

        // One level up there is room, and the new entry survives a restart.
        TCatalogueNode* parent = asNode(deepest->parent());
        w.trvMain->SetSelected(parent);
        if (command == "mnuNewCategory")
            AnswerNextInputBox([](const TTextPrompt&) { return std::optional<QString>(QStringLiteral("Deepest")); });
        else OnNextDialog<TfrmNewSite>([](TfrmNewSite* dlg) {
            // The engine dialog: a title and an address, then OK.
            QTest::keyClicks(dlg->txtTitle, QStringLiteral("Deepest"));
            QTest::keyClicks(dlg->findChild<QPlainTextEdit*>(QStringLiteral("txtAddress")), QStringLiteral("http://deep.example/?q=seekTerm"));
            QTest::mouseClick(dlg->btnOK, Qt::LeftButton);
        });
        action->trigger();
        QCOMPARE(parent->childCount(), 2);
        QVERIFY(w.Modified);
        AnswerNextMessageBox(QMessageBox::Yes);
        QVERIFY(w.close());
        TfrmMain again(optionsFor(dir));
        QCOMPARE(again.CatalogueFiles.FavouritesState(), TCatalogueFileState::Loaded);
        TCatalogueNode* p = FirstTopLevelNode(again.trvMain);
        while (p->level() < MaxCatalogueDepth - 2) p = p->child(0);
        QCOMPARE(p->childCount(), 2);
        QCOMPARE(p->child(1)->caption(), QString("Deepest"));
    }

    void keyIsDerivedOnceAtStartUp()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(optionsFor(dir));
        w.show();
        // A passphrase set while the program runs counts from the next start.
        WriteSetting(SettingsKey, CataloguePassphraseSetting, "set while running");
        w.Modified = true;
        AnswerNextMessageBox(QMessageBox::Yes);
        QVERIFY(w.close());
        for (const QString& file : {dir.filePath("favourites.dat"), dir.filePath("sites.dat")}) {
            pugi::xml_document doc;
            QVERIFY2(ParseCatalogueDocument(decrypt(file, Passphrase), doc), qPrintable(file));
            QVERIFY(doc.document_element().first_child());
            QByteArray withNewKey;
            try {
                withNewKey = decrypt(file, "set while running");
            } catch (const ECipherException&) {
            }
            QVERIFY(!ParseCatalogueDocument(withNewKey, doc));
        }
        // The next start derives its key from the new setting.
        TfrmMain again(optionsFor(dir));
        QCOMPARE(again.CatalogueFiles.FavouritesState(), TCatalogueFileState::Unreadable);
        QCOMPARE(again.CatalogueFiles.SitesState(), TCatalogueFileState::Unreadable);
    }

    void passphraseComesFromTheSetting()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        writeRaw(dir.filePath("favourites.dat"), encrypt(MyFavourites, "my own phrase"));
        {
            TfrmMain w(optionsFor(dir));
            // The default is used and not written into the store.
            QCOMPARE(FirstTopLevelNode(w.trvMain)->caption(), QString("Favourites"));
            QVERIFY(!QSettings().contains(CataloguePassphraseSetting));
        }
        WriteSetting(SettingsKey, CataloguePassphraseSetting, "my own phrase");
        TfrmMain w(optionsFor(dir));
        QCOMPARE(FirstTopLevelNode(w.trvMain)->caption(), QString("My Favourites"));
    }
};

QTEST_MAIN(TestCatalogueFiles)
#include "tst_catalogueFiles.moc"
