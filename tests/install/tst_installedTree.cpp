// The program as `cmake --install` lays it out: installed into a temporary
// prefix, started with a temporary home. It starts from the shipped
// catalogue, keeps the user's files in the home's data directory and never
// writes into the prefix; the same program in a writable folder keeps its
// files beside itself.
#include "app/untMain.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"

#include "support/EditingFixture.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString BinaryDir = QStringLiteral(SONDERA_BINARY_DIR);

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every file under `dir` with a digest of its content.
QStringList snapshot(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (f.open(QIODevice::ReadOnly)) hash.addData(&f);
        out << QDir(dir).relativeFilePath(path) + u' ' + QString::fromLatin1(hash.result().toHex());
    }
    out.sort();
    return out;
}

QStringList topLevelTitles(QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) out << tree->topLevelItem(i)->text(0);
    return out;
}

QStringList childTitles(QTreeWidgetItem* item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i) out << item->child(i)->text(0);
    return out;
}

void addSite(TfrmMain& w, const QString& title)
{
    auto* site = new TCatalogueNode(FirstTopLevelNode(w.trvMain), title);
    site->ImageIndex = site->SelectedIndex = ImageSite;
    site->setRecord(TMyRec{QStringLiteral("id={6E0C7F55-1E0D-4C43-9D1B-3C8F9B4C0A11};title=") + title + QStringLiteral(";autoselect=T"),
                           QStringLiteral("https://127.0.0.1/?q=seekTerm"), QString(), QString(), QString()});
    w.Modified = true;
}

void closeAnsweringYes(TfrmMain& w)
{
    QString question;
    AnswerNextMessageBox(QMessageBox::Yes, &question);
    QVERIFY(w.close());
    QCOMPARE(question, QString("Save Changes?"));
}

struct TRun {
    int exitCode = -1;
    QByteArray out;
};

TRun run(const QString& program, const QStringList& args, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    TRun r;
    if (!p.waitForStarted(30000) || !p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    return r;
}

// The environment of a program started by a user whose home is `home`:
// every per-user folder (config, data, cache, state, temporary files) lies
// in that home, none is the caller's.
QProcessEnvironment homeEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_DATA_HOME"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("TMPDIR"), home + QStringLiteral("/tmp"));
    QDir().mkpath(home + QStringLiteral("/tmp"));
    return env;
}

// This process uses `home` as the user's home (the data folder under it,
// as an installed program finds it) until the object goes, then has the
// variables back as they were.
class TUseHome {
public:
    explicit TUseHome(const QString& home)
    {
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("HOME", QFile::encodeName(home));
        qunsetenv("XDG_DATA_HOME");
    }
    ~TUseHome()
    {
        for (const auto& saved : m_saved) {
            if (saved.wasSet) qputenv(saved.name, saved.value);
            else qunsetenv(saved.name);
        }
    }
    TUseHome(const TUseHome&) = delete;
    TUseHome& operator=(const TUseHome&) = delete;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> m_saved;
};

// Installs the build into `prefix`, under `destDir` when one is given (as
// a package build stages it); empty on success, else what went wrong.
QString installInto(const QString& prefix, const QString& destDir = {})
{
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (destDir.isEmpty()) env.remove(QStringLiteral("DESTDIR"));
    else env.insert(QStringLiteral("DESTDIR"), destDir);
    install.setProcessEnvironment(env);
    install.start(QStringLiteral(SONDERA_CMAKE_COMMAND), {QStringLiteral("--install"), BinaryDir, QStringLiteral("--prefix"), prefix});
    if (!install.waitForFinished(300000)) return QStringLiteral("the install did not finish");
    if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0) return QString::fromLocal8Bit(install.readAll());
    return {};
}

// The values of `key` in a desktop entry: the main entry's, then its
// actions'.
QStringList entryValues(const QByteArray& entry, const QByteArray& key)
{
    QStringList values;
    for (const QByteArray& line : entry.split('\n'))
        if (line.startsWith(key + '=')) values << QString::fromUtf8(line.mid(key.size() + 1));
    return values;
}

// desktop-file-validate's verdict on `path`: empty when clean.
QString validateDesktopEntry(const QString& path)
{
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {path});
    if (!validate.waitForFinished(60000)) return QStringLiteral("desktop-file-validate did not finish");
    const QString out = QString::fromLocal8Bit(validate.readAll()).trimmed();
    if (validate.exitStatus() != QProcess::NormalExit || validate.exitCode() != 0)
        return out.isEmpty() ? QStringLiteral("desktop-file-validate failed") : out;
    return out;
}

bool copyExecutable(const QString& from, const QString& to)
{
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(from));
}

} // namespace

class TestInstalledTree : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_prefix;
    QStringList m_installed;  // the prefix's files right after installing
    QStringList m_manifest;   // what the install listed as installed

    QString dataDirOf(const QString& home) const { return home + QStringLiteral("/.local/share/Veltrana/Sondera/"); }

    QString newHome(const QString& name)
    {
        const QString home = m_root.filePath(name);
        QDir().mkpath(home);
        return home;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // A prefix of the user's own, whose bin/ is not on PATH.
        m_prefix = m_root.filePath(QStringLiteral("apps/sondera"));
        const QString failed = installInto(m_prefix);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        m_installed = snapshot(m_prefix);
        // Read at once: every install writes it afresh.
        m_manifest = QString::fromUtf8(readAll(BinaryDir + QStringLiteral("/install_manifest.txt"))).split(u'\n', Qt::SkipEmptyParts);
    }

    // Removing the listed files removes the installation, all of it.
    void manifestListsEveryInstalledFile()
    {
        QStringList installed;
        QDirIterator it(m_prefix, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) installed << it.next();
        installed.sort();
        QStringList listed = m_manifest;
        listed.sort();
        QVERIFY(listed.contains(m_prefix + QStringLiteral("/share/dbus-1/services/com.veltrana.Sondera.service")));
        QCOMPARE(listed, installed);
    }

    // The desktop entry starts the program it was installed with: by its
    // full path in a prefix of the user's, by name in the system prefixes,
    // where it is on PATH (and where the package installs).
    void desktopEntryStartsTheInstalledProgram_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("staged");
        QTest::addColumn<QString>("exec");         // the Exec value, as written
        QTest::addColumn<QString>("serviceExec");  // the D-Bus service file's
        QTest::addColumn<QString>("program");      // the file both start
        const QString own = m_prefix + QStringLiteral("/bin/sondera");
        QTest::newRow("a prefix of the user's") << m_prefix << false << own << own << own;
        QTest::newRow("/usr") << "/usr" << true << "sondera" << "/usr/bin/sondera" << "/usr/bin/sondera";
        QTest::newRow("/usr/local") << "/usr/local" << true << "sondera" << "/usr/local/bin/sondera" << "/usr/local/bin/sondera";
        QTest::newRow("/usr/local/, slash at the end") << "/usr/local/" << true << "sondera" << "/usr/local/bin/sondera"
                                                       << "/usr/local/bin/sondera";
        // Blanks, a dollar sign and a percent sign: quoted, escaped and
        // doubled as the Exec key wants, quoted for the bus.
        const QString odd = m_root.filePath(QStringLiteral("my apps/$5 100% sondera"));
        const QString oddProgram = odd + QStringLiteral("/bin/sondera");
        QString oddExec = u'"' + oddProgram + u'"';
        oddExec.replace(QStringLiteral("$"), QStringLiteral("\\\\$")).replace(QStringLiteral("%"), QStringLiteral("%%"));
        QTest::newRow("a prefix with blanks, $ and %") << odd << false << oddExec << u'\'' + oddProgram + u'\'' << oddProgram;
    }
    void desktopEntryStartsTheInstalledProgram()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, staged);
        QFETCH(QString, exec);
        QFETCH(QString, serviceExec);
        QFETCH(QString, program);
        // The system prefixes are staged in a folder of their own, as a
        // package build does; the user's prefix is the one installed above.
        const QString stage = staged ? m_root.filePath(QStringLiteral("stage-") + QString::number(qHash(QByteArray(QTest::currentDataTag()))))
                                     : QString();
        if (prefix != m_prefix) {
            const QString failed = installInto(prefix, stage);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
        }
        const QString share = stage + prefix + (prefix.endsWith(u'/') ? QString() : QStringLiteral("/")) + QStringLiteral("share/");
        const QString entry = share + QStringLiteral("applications/com.veltrana.Sondera.desktop");
        const QString verdict = validateDesktopEntry(entry);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
        const QByteArray text = readAll(entry);
        QCOMPARE(entryValues(text, "Exec"), QStringList({exec, exec + QStringLiteral(" --selection")}));
        QVERIFY2(QFileInfo(stage + program).isExecutable(), qPrintable(stage + program));
        QCOMPARE(entryValues(readAll(share + QStringLiteral("dbus-1/services/com.veltrana.Sondera.service")), "Exec"),
                 QStringList{serviceExec + QStringLiteral(" --desktop-service")});
        // Everything else in the entry is the package's.
        QByteArray packaged = readAll(BinaryDir + QStringLiteral("/packaging/com.veltrana.Sondera.desktop"));
        packaged.replace("Exec=sondera", "Exec=" + exec.toUtf8());
        QCOMPARE(text, packaged);
    }

    void installsEveryPiece_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* path : {"bin/sondera", "bin/sondera-catalogue", "share/sondera/sites.dat", "share/sondera/favourites.dat",
                                 "share/applications/com.veltrana.Sondera.desktop",
                                 "share/metainfo/com.veltrana.Sondera.metainfo.xml",
                                 "share/icons/hicolor/scalable/apps/com.veltrana.Sondera.svg",
                                 "share/icons/hicolor/16x16/apps/com.veltrana.Sondera.png",
                                 "share/icons/hicolor/48x48/apps/com.veltrana.Sondera.png",
                                 "share/icons/hicolor/256x256/apps/com.veltrana.Sondera.png",
                                 "share/man/man1/sondera.1.gz", "share/man/man1/sondera-catalogue.1.gz",
                                 "share/doc/sondera/copyright", "share/doc/sondera/changelog.gz",
                                 "share/gnome-shell/search-providers/com.veltrana.Sondera.search-provider.ini",
                                 "share/dbus-1/services/com.veltrana.Sondera.service",
                                 "share/krunner/dbusplugins/com.veltrana.Sondera.desktop"})
            QTest::newRow(path) << QString::fromLatin1(path);
    }

    void installsEveryPiece()
    {
        QFETCH(QString, path);
        QVERIFY2(QFileInfo(m_prefix + u'/' + path).isFile(), qPrintable(path));
        if (path.startsWith(QLatin1String("bin/"))) QVERIFY(QFileInfo(m_prefix + u'/' + path).isExecutable());
        // The shipped catalogue is the one the build encrypted, not whatever
        // happens to lie beside build/sondera.
        if (path.startsWith(QLatin1String("share/sondera/")))
            QCOMPARE(readAll(m_prefix + u'/' + path), readAll(BinaryDir + QStringLiteral("/data/") + QFileInfo(path).fileName()));
        // The desktop starts the installed program, wherever it was installed.
        if (path.startsWith(QLatin1String("share/dbus-1/")))
            QVERIFY(readAll(m_prefix + u'/' + path).contains("\nExec=" + QFile::encodeName(m_prefix) + "/bin/sondera --desktop-service\n"));
    }

    void installedProgramKeepsTheUsersFilesInTheirHome()
    {
        TempSettingsScope scope;
        const QString home = newHome(QStringLiteral("home-installed"));
        const TUseHome useHome(home);
        const QString data = dataDirOf(home);
        {
            TfrmMain w(mainOptions(m_prefix + QStringLiteral("/bin/sondera")));
            w.show();
            // The shipped catalogue, copied into the home on this first start.
            QCOMPARE(w.CatalogueFiles.FavouritesPath(), data + QStringLiteral("favourites.dat"));
            QCOMPARE(w.CatalogueFiles.SitesPath(), data + QStringLiteral("sites.dat"));
            QCOMPARE(w.CatalogueFiles.FavouritesState(), TCatalogueFileState::Loaded);
            QCOMPARE(w.CatalogueFiles.SitesState(), TCatalogueFileState::Loaded);
            QCOMPARE(readAll(data + QStringLiteral("sites.dat")), readAll(m_prefix + QStringLiteral("/share/sondera/sites.dat")));
            QCOMPARE(topLevelTitles(w.trvMain), QStringList({"Favourites", "Search Engines"}));
            QCOMPARE(childTitles(w.trvMain->topLevelItem(0)), QStringList({"Web Search"}));
            QCOMPARE(childTitles(w.trvMain->topLevelItem(1)),
                     QStringList({"General Web", "Reference", "Software", "Science", "Media"}));
            addSite(w, QStringLiteral("Mine"));
            closeAnsweringYes(w);
        }
        QVERIFY(readAll(data + QStringLiteral("favourites.dat")) != readAll(m_prefix + QStringLiteral("/share/sondera/favourites.dat")));
        QCOMPARE(snapshot(m_prefix), m_installed);

        // The next start reads the user's files, not the shipped ones again.
        TfrmMain again(mainOptions(m_prefix + QStringLiteral("/bin/sondera")));
        QCOMPARE(childTitles(again.trvMain->topLevelItem(0)), QStringList({"Web Search", "Mine"}));
        QCOMPARE(snapshot(m_prefix), m_installed);
    }

    // A damaged file of the user's is neither replaced by the shipped one nor
    // lost: the save keeps it aside in the same directory.
    void unreadableUserFileIsKeptBesideItself()
    {
        TempSettingsScope scope;
        const QString home = newHome(QStringLiteral("home-damaged"));
        const TUseHome useHome(home);
        const QString data = dataDirOf(home);
        QDir().mkpath(data);
        const QByteArray damaged = "not a catalogue file at all";
        {
            QFile f(data + QStringLiteral("sites.dat"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(damaged);
        }
        {
            TfrmMain w(mainOptions(m_prefix + QStringLiteral("/bin/sondera")));
            QCOMPARE(w.CatalogueFiles.SitesState(), TCatalogueFileState::Unreadable);
            QCOMPARE(w.CatalogueFiles.FavouritesState(), TCatalogueFileState::Loaded);
            QCOMPARE(readAll(data + QStringLiteral("sites.dat")), damaged);
            addSite(w, QStringLiteral("Mine"));
            closeAnsweringYes(w);
        }
        QCOMPARE(QDir(data).entryList(QDir::Files), QStringList({"favourites.dat", "sites.dat", "sites.dat.unreadable"}));
        QCOMPARE(readAll(data + QStringLiteral("sites.dat.unreadable")), damaged);
        QCOMPARE(snapshot(m_prefix), m_installed);
    }

    void programInAWritableFolderKeepsItsFilesBesideItself()
    {
        TempSettingsScope scope;
        const QString home = newHome(QStringLiteral("home-portable"));
        const TUseHome useHome(home);
        const QString portable = newHome(QStringLiteral("portable"));
        QVERIFY(copyExecutable(m_prefix + QStringLiteral("/bin/sondera"), portable + QStringLiteral("/sondera")));
        {
            TfrmMain w(mainOptions(portable + QStringLiteral("/sondera")));
            QCOMPARE(w.CatalogueFiles.FavouritesPath(), portable + QStringLiteral("/favourites.dat"));
            // Nothing shipped beside it: the built-in documents stand in.
            QCOMPARE(w.CatalogueFiles.FavouritesState(), TCatalogueFileState::Missing);
            addSite(w, QStringLiteral("Mine"));
            closeAnsweringYes(w);
        }
        QCOMPARE(QDir(portable).entryList(QDir::Files), QStringList({"favourites.dat", "sites.dat", "sondera"}));
        QVERIFY(!QFileInfo::exists(dataDirOf(home)));
    }

    void toolPrintsThePathsOfBothSituations()
    {
        const QString home = newHome(QStringLiteral("home-tool"));
        const TRun installed = run(m_prefix + QStringLiteral("/bin/sondera-catalogue"), {QStringLiteral("paths")}, homeEnvironment(home));
        QCOMPARE(installed.exitCode, 0);
        const QString data = dataDirOf(home);
        QCOMPARE(QString::fromUtf8(installed.out),
                 data + QStringLiteral("favourites.dat\n") + data + QStringLiteral("sites.dat\n") + data + QStringLiteral("sondera.dat\n")
                     + data + QStringLiteral("search-history.txt\n"));

        const QString portable = newHome(QStringLiteral("portable-tool"));
        QVERIFY(copyExecutable(m_prefix + QStringLiteral("/bin/sondera-catalogue"), portable + QStringLiteral("/sondera-catalogue")));
        const TRun beside = run(portable + QStringLiteral("/sondera-catalogue"), {QStringLiteral("paths")}, homeEnvironment(home));
        QCOMPARE(beside.exitCode, 0);
        QCOMPARE(QString::fromUtf8(beside.out), portable + QStringLiteral("/favourites.dat\n") + portable
                                                    + QStringLiteral("/sites.dat\n") + portable + QStringLiteral("/sondera.dat\n")
                                                    + portable + QStringLiteral("/search-history.txt\n"));
        // Printing paths creates nothing.
        QVERIFY(!QFileInfo::exists(data));

        // A chosen catalogue folder holds the catalogue files; the history
        // file stays where it was.
        const QString chosen = newHome(QStringLiteral("chosen-folder"));
        QDir().mkpath(home + QStringLiteral("/.config/Veltrana"));
        {
            QFile conf(home + QStringLiteral("/.config/Veltrana/Sondera.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[General]\nCatalogueFolder=" + chosen.toUtf8() + "\n");
        }
        const TRun synced = run(m_prefix + QStringLiteral("/bin/sondera-catalogue"), {QStringLiteral("paths")}, homeEnvironment(home));
        QCOMPARE(synced.exitCode, 0);
        QCOMPARE(QString::fromUtf8(synced.out), chosen + QStringLiteral("/favourites.dat\n") + chosen + QStringLiteral("/sites.dat\n")
                                                     + data + QStringLiteral("sondera.dat\n") + data
                                                     + QStringLiteral("search-history.txt\n"));
    }

    // The real installed executable, started as a user would, seeds the
    // user's data directory on its first start and leaves the prefix alone.
    void installedExecutableStartsFromTheShippedCatalogue()
    {
        const QString home = newHome(QStringLiteral("home-real"));
        QDir().mkpath(home + QStringLiteral("/.config/Veltrana"));
        {
            // Nothing leaves the machine: the banner hosts point at a closed loopback port.
            QFile conf(home + QStringLiteral("/.config/Veltrana/Sondera.conf"));
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("[General]\nVendorHost=127.0.0.1:9\nVendorHost2=127.0.0.1:9\n");
        }
        QProcess sondera;
        sondera.setProcessEnvironment(homeEnvironment(home));
        sondera.start(m_prefix + QStringLiteral("/bin/sondera"), {});
        QVERIFY(sondera.waitForStarted(30000));
        const QString data = dataDirOf(home);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(data + QStringLiteral("sites.dat")) && QFileInfo::exists(data + QStringLiteral("favourites.dat")), 120000);
        sondera.terminate();
        if (!sondera.waitForFinished(30000)) {
            sondera.kill();
            sondera.waitForFinished();
        }
        QCOMPARE(readAll(data + QStringLiteral("sites.dat")), readAll(m_prefix + QStringLiteral("/share/sondera/sites.dat")));
        QCOMPARE(readAll(data + QStringLiteral("favourites.dat")), readAll(m_prefix + QStringLiteral("/share/sondera/favourites.dat")));
        QCOMPARE(snapshot(m_prefix), m_installed);
    }
};

QTEST_MAIN(TestInstalledTree)
#include "tst_installedTree.moc"
