#include "core/Settings.h"
#include "app/untMain.h"
#include "catalogue/BuiltinDocuments.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "editing/CheckTree.h"

#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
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

QString deepDocument(int depth)
{
    QString xml = QStringLiteral("<sites>");
    for (int i = 0; i < depth; ++i) xml += QStringLiteral("<section title=\"d\">");
    for (int i = 0; i < depth; ++i) xml += QStringLiteral("</section>");
    return xml + QStringLiteral("</sites>");
}

// Makes a directory refuse new files, also for root (which ignores the mode
// bits) by marking it immutable. False when this system cannot do that.
bool makeReadOnly(const QString& dir)
{
    ::chmod(QFile::encodeName(dir).constData(), 0555);
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        int flags = 0;
        if (::geteuid() == 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    QFile probe(dir + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.close();
        probe.remove();
        return false;
    }
    return true;
}

void makeWritable(const QString& dir)
{
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    ::chmod(QFile::encodeName(dir).constData(), 0755);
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
TMainOptions optionsFor(const QTemporaryDir& dir)
{
    TMainOptions options;
    options.executablePath = dir.filePath(QStringLiteral("sondera"));
    return options;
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
        QCOMPARE(tree.topLevelItem(0)->child(0)->childCount(), 3);
        QCOMPARE(tree.topLevelItem(1)->childCount(), 20);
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
        bool asked = false;
        OnNextModal([&](QWidget* modal) { asked = true; modal->close(); }, 300);
        QVERIFY(w.close());
        QTest::qWait(400);
        QVERIFY(!asked);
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
        if (!makeReadOnly(dir.path())) QSKIP("cannot make a directory read-only here");
        QString question, error;
        OnNextModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            question = box->text();
            AnswerNextMessageBox(QMessageBox::Ok, &error);
            box->button(QMessageBox::Yes)->click();
        });
        const bool closed = w.close();
        makeWritable(dir.path());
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
