// The catalogue folder kept by a sync tool: the window reloads files changed
// from outside, merges them with unsaved changes, never saves over what it
// has not seen, waits for half-written files and offers conflict copies.
#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueWatcher.h"
#include "catalogue/Des.h"
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"

#include "support/TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

const QString Passphrase = QString::fromLatin1(DefaultCataloguePassphrase);

QByteArray site(const char* id, const QString& title, const char* extra = "")
{
    return QStringLiteral(R"(<site id="%1" title="%2" autoselect="T" post="" other="" link=""%3>http://127.0.0.1:9/%2?q=seekTerm</site>)")
        .arg(QLatin1String(id), title, QLatin1String(extra))
        .toUtf8();
}

QByteArray section(const char* id, const QString& title, const QByteArray& inside)
{
    return QStringLiteral(R"(<section id="%1" title="%2" autoselect="T" post="" other="" link="">)").arg(QLatin1String(id), title).toUtf8()
        + inside + "</section>";
}

const QByteArray Favourites =
    "<sites>" + section("{F0}", "Favourites", site("{F1}", "Fav One")) + "</sites>";

// The catalogue part: Web with Alpha and Beta (and `web` after them), News
// with `news` and enough engines to need scrolling.
QByteArray sites(const QByteArray& web = {}, const QByteArray& news = {}, const QString& alpha = QStringLiteral("Alpha"))
{
    QByteArray many;
    for (int i = 0; i < 60; ++i) many += site(QStringLiteral("{M%1}").arg(i).toLatin1().constData(), QStringLiteral("Many %1").arg(i));
    return "<sites>"
        + section("{C0}", "Catalogue",
                  section("{W}", "Web", site("{A}", alpha) + site("{B}", "Beta") + web)
                      + section("{N}", "News", site("{D}", "Delta") + news + many))
        + "</sites>";
}

QByteArray encrypted(const QByteArray& plain)
{
    const TCatalogueKey key = CatalogueKey(Passphrase);
    return EncryptCatalogueBytes(plain, TTripleDes(key.data()));
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

// As sync tools do: a temporary file beside, renamed over the old one.
void writeByRename(const QString& path, const QByteArray& bytes)
{
    const QString temporary = QFileInfo(path).absolutePath() + QStringLiteral("/.syncing.") + QFileInfo(path).fileName() + QStringLiteral(".tmp");
    writeInPlace(temporary, bytes);
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) qFatal("cannot rename");
}

// The titles in a catalogue file on disk, in document order.
QStringList titlesOnDisk(const QString& path)
{
    const TCatalogueKey key = CatalogueKey(Passphrase);
    pugi::xml_document doc;
    if (ReadCatalogueFile(path, TTripleDes(key.data()), doc) != TCatalogueFileState::Loaded) return {QStringLiteral("<unreadable>")};
    QStringList titles;
    for (pugi::xpath_node n : doc.select_nodes("//*[@title]")) titles << QString::fromUtf8(n.node().attribute("title").value());
    return titles;
}

QStringList treeTitles(const QTreeWidget* tree)
{
    QStringList titles;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        titles << node->caption();
        return true;
    });
    return titles;
}

TCatalogueNode* node(const TfrmMain& w, const char* id) { return FindNodeById(w.trvMain, QString::fromLatin1(id)); }

// A window on a catalogue folder of its own holding Favourites and sites().
struct TSyncFixture {
    TempSettingsScope scope;
    QTemporaryDir exeDir;
    QTemporaryDir folder;
    std::unique_ptr<TfrmMain> window;

    TSyncFixture()
    {
        writeInPlace(favouritesPath(), encrypted(Favourites));
        writeInPlace(sitesPath(), encrypted(sites()));
    }
    QString favouritesPath() const { return folder.filePath(FavouritesFileName); }
    QString sitesPath() const { return folder.filePath(SitesFileName); }
    TfrmMain& open()
    {
        TMainOptions options = TestMainOptions(exeDir.filePath("sondera"));
        options.catalogueFolder = folder.path();
        window = std::make_unique<TfrmMain>(options);
        window->resize(700, 400);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("window not shown");
        return *window;
    }
};

} // namespace

class TestCatalogueSync : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void init() { UseProgramNames(); }

    void reloadsAChangeFromOutside_data()
    {
        QTest::addColumn<bool>("byRename");
        QTest::newRow("renamed over the file") << true;
        QTest::newRow("rewritten in place") << false;
    }
    void reloadsAChangeFromOutside()
    {
        QFETCH(bool, byRename);
        TSyncFixture f;
        TfrmMain& w = f.open();
        QCOMPARE(w.CatalogueFolder(), QDir(f.folder.path()).absolutePath() + u'/');
        // Ticks, expansion, selection and scroll position of the user.
        w.trvMain->ToggleCheckState(node(w, "{A}"));
        QCOMPARE(node(w, "{A}")->StateIndex, int(StateChecked));
        node(w, "{C0}")->setExpanded(true);
        node(w, "{W}")->setExpanded(true);
        node(w, "{N}")->setExpanded(true);
        w.trvMain->SetSelected(node(w, "{B}"));
        w.trvMain->scrollToItem(FindNodeById(w.trvMain, "{M30}"), QAbstractItemView::PositionAtTop);
        const QString topBefore = asNode(w.trvMain->itemAt(1, 1))->caption();
        QVERIFY(topBefore.startsWith("Many"));
        QVERIFY(!w.Modified);

        const QByteArray changed = encrypted(sites(site("{E}", "Epsilon"), {}, QStringLiteral("Alpha renamed")));
        if (byRename) writeByRename(f.sitesPath(), changed);
        else writeInPlace(f.sitesPath(), changed);

        QTRY_VERIFY_WITH_TIMEOUT(node(w, "{E}") != nullptr, 15000);
        QCOMPARE(node(w, "{A}")->caption(), QString("Alpha renamed"));
        QCOMPARE(node(w, "{A}")->StateIndex, int(StateChecked));
        QVERIFY(node(w, "{W}")->isExpanded());
        QVERIFY(node(w, "{N}")->isExpanded());
        QCOMPARE(w.trvMain->Selected(), node(w, "{B}"));
        QCOMPARE(asNode(w.trvMain->itemAt(1, 1))->caption(), topBefore);
        QCOMPARE(w.statusBar()->currentMessage(), QString("The catalogue was updated from disk."));
        QVERIFY(w.statusBar()->isVisible());
        QVERIFY(!w.Modified);
        // Nothing to save: the file is as the other side wrote it.
        QCOMPARE(readFile(f.sitesPath()), changed);
    }

    // Unsaved changes here meet a change on disk: both end up in the tree
    // and, once saved, in the file.
    void mergesWithUnsavedChanges_data()
    {
        QTest::addColumn<QString>("alphaThere");
        QTest::addColumn<QString>("alphaHere");
        QTest::addColumn<QStringList>("webAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("different entries")
            << "Alpha" << "Alpha" << QStringList{"Alpha", "Here", "Beta", "There"}
            << "The catalogue was updated from disk. Your unsaved changes were merged into it.";
        QTest::newRow("the same entry on both sides")
            << "Alpha there" << "Alpha here" << QStringList{"Alpha there", "Alpha here (conflict)", "Here", "Beta", "There"}
            << "The catalogue was updated from disk. Your unsaved changes were merged into it; 1 conflict was kept as a \"(conflict)\" entry.";
    }
    void mergesWithUnsavedChanges()
    {
        QFETCH(QString, alphaThere);
        QFETCH(QString, alphaHere);
        QFETCH(QStringList, webAfter);
        QFETCH(QString, message);
        TSyncFixture f;
        TfrmMain& w = f.open();
        TCatalogueNode* web = node(w, "{W}");
        TCatalogueNode* here = AddTestSite(web, "Here", "http://127.0.0.1:9/here?q=seekTerm");
        web->removeChild(here);
        web->insertChild(1, here);
        if (alphaHere != "Alpha") {
            TMyRec rec = *node(w, "{A}")->record();
            rec.Attributes = WithAttribute(rec.Attributes, "title", alphaHere);
            node(w, "{A}")->setRecord(rec);
            node(w, "{A}")->setCaption(alphaHere);
        }
        QVERIFY(w.Modified);

        writeByRename(f.sitesPath(), encrypted(sites(site("{T}", "There"), {}, alphaThere)));
        QTRY_VERIFY_WITH_TIMEOUT(node(w, "{T}") != nullptr, 15000);
        QStringList web2;
        for (int i = 0; i < node(w, "{W}")->childCount(); ++i) web2 << node(w, "{W}")->child(i)->caption();
        QCOMPARE(web2, webAfter);
        QCOMPARE(w.statusBar()->currentMessage(), message);
        QVERIFY(w.Modified);

        // Closing still asks; saving writes both sides' entries.
        QString asked;
        AnswerNextMessageBox(QMessageBox::Yes, &asked);
        w.SaveCatalogues();
        QCOMPARE(asked, QString("Save Changes?"));
        const QStringList onDisk = titlesOnDisk(f.sitesPath());
        for (const QString& title : webAfter) QVERIFY2(onDisk.contains(title), qPrintable(title));
    }

    // A save that comes before the watcher noticed the other side's change
    // merges it first instead of writing over it.
    void saveMergesAChangeItHasNotSeen()
    {
        TSyncFixture f;
        TfrmMain& w = f.open();
        AddTestSite(node(w, "{N}"), "Mine", "http://127.0.0.1:9/mine?q=seekTerm");
        writeInPlace(f.sitesPath(), encrypted(sites(site("{T}", "Theirs"))));
        w.SaveCatalogueFiles();
        QVERIFY(!w.Modified);
        const QStringList onDisk = titlesOnDisk(f.sitesPath());
        QVERIFY(onDisk.contains("Mine"));
        QVERIFY(onDisk.contains("Theirs"));
        QVERIFY(node(w, "{T}"));
    }

    // A file still being written is waited for, never loaded, never saved
    // over; once complete it is loaded.
    void halfWrittenFileIsWaitedFor()
    {
        TSyncFixture f;
        TfrmMain& w = f.open();
        w.CatalogueWatcher->SetDelays(100, 1500);
        const QStringList before = treeTitles(w.trvMain);
        const QByteArray whole = encrypted(sites(site("{E}", "Epsilon")));
        const QByteArray half = whole.left(whole.size() / 2);
        QSignalSpy gaveUp(w.CatalogueWatcher, &TCatalogueWatcher::GaveUp);
        writeInPlace(f.sitesPath(), half);
        QVERIFY(gaveUp.wait(15000));
        QCOMPARE(gaveUp.first().first().toString(), QFileInfo(f.sitesPath()).absoluteFilePath());
        QCOMPARE(treeTitles(w.trvMain), before);
        QVERIFY(w.statusBar()->currentMessage().contains("cannot be read; the catalogue was left as it is."));

        // A save now would write over what it has not read: refused.
        AddTestSite(node(w, "{N}"), "Mine", "http://127.0.0.1:9/mine?q=seekTerm");
        QVERIFY_THROWS_EXCEPTION(ECatalogueSaveError, w.SaveCatalogueFiles());
        QCOMPARE(readFile(f.sitesPath()), half);
        QVERIFY(w.Modified);

        writeInPlace(f.sitesPath(), whole);
        QTRY_VERIFY_WITH_TIMEOUT(node(w, "{E}") != nullptr, 15000);
        QVERIFY(node(w, "{N}"));
        QVERIFY(treeTitles(w.trvMain).contains("Mine"));
    }

    // A dialog may hold entries of the tree: a change waits until it closes.
    void changeWaitsForAnOpenDialog()
    {
        TSyncFixture f;
        TfrmMain& w = f.open();
        w.CatalogueWatcher->SetDelays(100, 1500);
        bool keptWhileOpen = false;
        OnNextModal([&](QWidget* modal) {
            QSignalSpy settled(w.CatalogueWatcher, &TCatalogueWatcher::Settled);
            writeInPlace(f.sitesPath(), encrypted(sites(site("{E}", "Epsilon"))));
            keptWhileOpen = settled.wait(15000) && node(w, "{E}") == nullptr;
            modal->close();
        });
        QDialog dialog(&w);
        dialog.exec();
        QVERIFY(keptWhileOpen);
        QTRY_VERIFY_WITH_TIMEOUT(node(w, "{E}") != nullptr, 15000);
    }

    void conflictCopyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("copy");
        QTest::newRow("syncthing") << "favourites.sync-conflict-20250102-030405-ABCDEFG.dat" << true;
        QTest::newRow("syncthing, sites") << "sites.sync-conflict-20250102-030405-ABCDEFG.dat" << true;
        QTest::newRow("nextcloud") << "sites (conflicted copy 2025-01-02 030405).dat" << true;
        QTest::newRow("dropbox") << "favourites (Someone's conflicted copy 2025-01-02).dat" << true;
        QTest::newRow("dropbox case") << "Sites (Case Conflict).dat" << true;
        QTest::newRow("dropbox case numbered") << "favourites (Case Conflict 1).dat" << true;
        QTest::newRow("the file itself") << "favourites.dat" << false;
        QTest::newRow("another file") << "notes.sync-conflict-20250102-030405-ABCDEFG.dat" << false;
        QTest::newRow("a sync tool's temporary file") << ".syncthing.sites.dat.tmp" << false;
        QTest::newRow("kept unreadable file") << "sites.dat.unreadable" << false;
        QTest::newRow("other extension") << "sites (conflicted copy 2025-01-02).xml" << false;
    }
    void conflictCopyNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, copy);
        QCOMPARE(IsConflictCopyName(name), copy);
    }

    // A conflict copy is offered on a bar; Merge adds what it has that the
    // tree lacks, Ignore takes nothing; either way it moves to conflicts/,
    // beside an earlier copy of the same name.
    void conflictCopyIsOfferedAndMoved_data()
    {
        QTest::addColumn<bool>("merge");
        QTest::newRow("Merge") << true;
        QTest::newRow("Ignore") << false;
    }
    void conflictCopyIsOfferedAndMoved()
    {
        QFETCH(bool, merge);
        TSyncFixture f;
        const QString name = "sites.sync-conflict-20250102-030405-ABCDEFG.dat";
        QDir(f.folder.path()).mkpath("conflicts");
        writeInPlace(f.folder.filePath("conflicts/" + name), "an earlier copy");
        TfrmMain& w = f.open();
        QVERIFY(!w.ConflictBar->isVisible());

        writeInPlace(f.folder.filePath(name), encrypted(sites(site("{K}", "Kept elsewhere"), {}, "Alpha elsewhere")));
        QTRY_VERIFY_WITH_TIMEOUT(w.ConflictBar->isVisible(), 15000);
        QVERIFY(w.findChild<QLabel*>("lblConflictCopy")->text().contains(name));
        auto* button = w.findChild<QPushButton*>(merge ? "btnMergeConflictCopy" : "btnIgnoreConflictCopy");
        QVERIFY(button->focusPolicy() & Qt::TabFocus);
        QTest::mouseClick(button, Qt::LeftButton);

        QVERIFY(!w.ConflictBar->isVisible());
        QCOMPARE(node(w, "{K}") != nullptr, merge);
        // An entry the tree has is not taken from the copy.
        QCOMPARE(node(w, "{A}")->caption(), QString("Alpha"));
        QCOMPARE(w.Modified, merge);
        QVERIFY(!QFileInfo::exists(f.folder.filePath(name)));
        QCOMPARE(readFile(f.folder.filePath("conflicts/" + name)), QByteArray("an earlier copy"));
        QVERIFY(QFileInfo::exists(f.folder.filePath("conflicts/sites.sync-conflict-20250102-030405-ABCDEFG (2).dat")));
    }

    // The folder comes from the command line, else the setting; File >
    // "Catalogue Folder…" moves the window to another one, seeding it, and
    // "Use the Default Folder" goes back.
    void chosenFolder()
    {
        TempSettingsScope scope;
        QTemporaryDir a, b;
        QCOMPARE(ChosenCatalogueFolder(), QString());
        WriteSetting(SettingsKey, CatalogueFolderSetting, a.path());
        QCOMPARE(ChosenCatalogueFolder(), QDir(a.path()).absolutePath());
        QCOMPARE(ChosenCatalogueFolder(b.path()), QDir(b.path()).absolutePath());
        QCOMPARE(TFileLocations(QString(), b.path()).CatalogueFilePath(SitesFileName), QDir(b.path()).absolutePath() + "/sites.dat");
        // The history stays where it was.
        QCOMPARE(TFileLocations(QString(), b.path()).SearchHistoryFilePath(), TFileLocations().SearchHistoryFilePath());
    }

    void switchesFolderFromTheMenu()
    {
        TSyncFixture f;
        // Beside the executable: the catalogue a new folder starts from.
        writeInPlace(f.exeDir.filePath(SitesFileName), encrypted(sites(site("{X}", "Beside the program"))));
        TfrmMain& w = f.open();
        QVERIFY(!node(w, "{X}"));
        QVERIFY(w.CatalogueFolder1->text() == QString("Catalogue Folder…"));
        QTemporaryDir other;
        const QString target = other.filePath("synced");
        w.ChooseFolder = [&](const QString& current) {
            [&] { QCOMPARE(current, w.CatalogueFolder()); }();
            return target;
        };
        w.CatalogueFolder1->trigger();
        QCOMPARE(w.CatalogueFolder(), target + u'/');
        QCOMPARE(ReadSetting(SettingsKey, CatalogueFolderSetting), target);
        QVERIFY(QFileInfo::exists(target + "/sites.dat"));
        QVERIFY(node(w, "{X}"));
        QVERIFY(!w.Modified);

        w.UseDefaultCatalogueFolder1->trigger();
        QCOMPARE(ReadSetting(SettingsKey, CatalogueFolderSetting), QString());
        QCOMPARE(QDir(w.CatalogueFolder()).absolutePath(), QDir(f.exeDir.path()).absolutePath());
    }
};

QTEST_MAIN(TestCatalogueSync)
#include "tst_catalogueSync.moc"
