// Where the program keeps its files: beside a program in a folder it may
// write, per user for an installed one, which starts from the shipped files.
#include "core/FileLocations.h"

#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates missing parent folders first; any failure ends the run at once, since every later check
// assumes the file exists.
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

// A missing file yields "<missing>", so it can never compare equal to expected content, not even
// to empty content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lists hidden files too, recursively, as paths relative to dir and sorted, so comparisons do not
// depend on iteration order.
QStringList filesUnder(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TestFileLocations : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;  // stands in for the user's data home

private slots:
    // XDG_DATA_HOME is set before any TFileLocations is built, so every per-user path below is
    // expected as m_data + "/Veltrana/Sondera/".
    void initTestCase()
    {
        UseProgramNames();
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    }

    // removeRecursively deletes m_data's folder itself, hence the mkpath; clearing it keeps files
    // from an earlier test from counting as the user's own.
    void init()
    {
        QDir(m_data.path()).removeRecursively();
        QDir().mkpath(m_data.path());
    }

    // A program in a writable folder with nothing beside it: paths point beside the program, the
    // history is named after the program file, seeding copies nothing and neither folder gets a
    // file.
    void besideAProgramInAWritableFolder()
    {
        QTemporaryDir portable;
        const TFileLocations at(portable.filePath("sondera"));
        QVERIFY(!at.IsPerUser());
        QCOMPARE(at.Directory(), portable.path() + u'/');
        QCOMPARE(at.CatalogueFilePath("sites.dat"), portable.filePath("sites.dat"));
        QCOMPARE(at.HistoryFilePath(), portable.filePath("sondera.dat"));
        QVERIFY(at.SeedFromSharedData().isEmpty());
        QCOMPARE(filesUnder(portable.path()), QStringList());
        QCOMPARE(filesUnder(m_data.path()), QStringList());
    }

    // The prefix has share/sondera with shipped files, which marks the program as installed and
    // puts its files in the per-user data folder.
    void perUserForAnInstalledProgram()
    {
        QTemporaryDir prefix;
        writeRaw(prefix.filePath("share/sondera/sites.dat"), "shipped sites");
        writeRaw(prefix.filePath("share/sondera/favourites.dat"), "shipped favourites");
        // A bin directory the test may write: installed is installed, even so.
        QVERIFY(QDir().mkpath(prefix.filePath("bin")));
        const TFileLocations at(prefix.filePath("bin/sondera"));
        const QString home = m_data.path() + "/Veltrana/Sondera/";
        QVERIFY(at.IsPerUser());
        QCOMPARE(at.SharedDataDirectory(), prefix.filePath("share/sondera") + u'/');
        QCOMPARE(at.Directory(), home);
        QCOMPARE(at.CatalogueFilePath("favourites.dat"), home + "favourites.dat");
        QCOMPARE(at.HistoryFilePath(), home + "sondera.dat");
        // Asking where does not create anything.
        QVERIFY(!QFileInfo::exists(home));
    }

    // A chosen catalogue folder holds the catalogue files alone and starts
    // from the shipped ones (installed) or the ones beside the program
    // (portable); the history stays in the usual place.
    void chosenCatalogueFolder_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::newRow("installed") << true;
        QTest::newRow("portable") << false;
    }
    // The shipped sites.dat comes from share/sondera when installed or from bin/ when portable;
    // favourites.dat already in the chosen folder is kept, so only sites.dat is copied, while
    // Directory and the search history stay where they would be without the folder.
    void chosenCatalogueFolder()
    {
        QFETCH(bool, installed);
        QTemporaryDir prefix, synced;
        const QString source = installed ? prefix.filePath("share/sondera/") : prefix.filePath("bin/");
        writeRaw(source + "sites.dat", "shipped sites");
        QVERIFY(QDir().mkpath(prefix.filePath("bin")));
        const QString folder = synced.filePath("catalogue");
        writeRaw(folder + "/favourites.dat", "synced favourites");
        const TFileLocations at(prefix.filePath("bin/sondera"), folder);
        QVERIFY(at.HasCatalogueFolder());
        QCOMPARE(at.CatalogueDirectory(), folder + u'/');
        QCOMPARE(at.CatalogueFilePath("sites.dat"), folder + "/sites.dat");
        QCOMPARE(at.Directory(), installed ? m_data.path() + "/Veltrana/Sondera/" : prefix.filePath("bin/"));
        QCOMPARE(at.SearchHistoryFilePath(), at.Directory() + "search-history.txt");
        // SeedFromSharedData returns only the paths it actually copied.
        QCOMPARE(at.SeedFromSharedData(), QStringList{folder + "/sites.dat"});
        QCOMPARE(readAll(folder + "/sites.dat"), QByteArray("shipped sites"));
        QCOMPARE(readAll(folder + "/favourites.dat"), QByteArray("synced favourites"));
    }

    void perUserWhenTheFolderIsReadOnly()
    {
        QTemporaryDir dir;
        // Read-only for root as well, which ignores the mode bits.
        TReadOnlyFolder readOnly(dir.path());
        // When the folder cannot be made read-only the check stops here instead of passing for the
        // wrong reason.
        QVERIFY2(readOnly.isReadOnly(), "cannot make a directory read-only here");
        const TFileLocations at(dir.filePath("sondera"));
        QVERIFY(at.IsPerUser());
        QCOMPARE(at.Directory(), m_data.path() + "/Veltrana/Sondera/");
    }

    // Which shipped files the first start copies, and that the user's own
    // files are never replaced.
    void seeding_data()
    {
        QTest::addColumn<QStringList>("shipped");
        QTest::addColumn<QStringList>("userHas");
        QTest::addColumn<QStringList>("copied");
        // Each row lists the shipped files, the files the user already has, and the ones seeding
        // must copy.
        QTest::newRow("first start") << QStringList{"favourites.dat", "sites.dat"} << QStringList{}
                                     << QStringList{"favourites.dat", "sites.dat"};
        QTest::newRow("user has both") << QStringList{"favourites.dat", "sites.dat"}
                                       << QStringList{"favourites.dat", "sites.dat"} << QStringList{};
        // Traced: sites.dat is missing from the home, so it alone is copied, and the user's
        // favourites.dat is left alone.
        QTest::newRow("user has favourites only") << QStringList{"favourites.dat", "sites.dat"}
                                                  << QStringList{"favourites.dat"} << QStringList{"sites.dat"};
        QTest::newRow("nothing shipped") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("only sites shipped") << QStringList{"sites.dat"} << QStringList{} << QStringList{"sites.dat"};
    }

    void seeding()
    {
        QFETCH(QStringList, shipped);
        QFETCH(QStringList, userHas);
        QFETCH(QStringList, copied);
        QTemporaryDir prefix;
        QDir().mkpath(prefix.filePath("share/sondera"));
        QDir().mkpath(prefix.filePath("bin"));
        for (const QString& name : shipped) {
            writeRaw(prefix.filePath("share/sondera/" + name), "shipped " + name.toUtf8());
            // Installed files are read-only for the user.
            QFile::setPermissions(prefix.filePath("share/sondera/" + name), QFileDevice::ReadOwner | QFileDevice::ReadOther);
        }
        const QString home = m_data.path() + "/Veltrana/Sondera/";
        // The user's files exist before TFileLocations is built, as they would from an earlier
        // start.
        for (const QString& name : userHas) writeRaw(home + name, "mine " + name.toUtf8());

        const TFileLocations at(prefix.filePath("bin/sondera"));
        QStringList expected;
        for (const QString& name : copied) expected << home + name;
        // Expected paths are full home paths in the order of the copied column.
        QCOMPARE(at.SeedFromSharedData(), expected);

        for (const QString& name : userHas) QCOMPARE(readAll(home + name), "mine " + name.toUtf8());
        for (const QString& name : copied) {
            QCOMPARE(readAll(home + name), "shipped " + name.toUtf8());
            // Though the shipped file is read-only, the copy must be writable by its owner so
            // later saves can replace it.
            QVERIFY(QFileInfo(home + name).permissions() & QFileDevice::WriteOwner);
        }
        QStringList present = userHas + copied;
        present.sort();
        // The home holds exactly the user's files plus the copies, nothing else.
        QCOMPARE(filesUnder(home), present);
    }
};

QTEST_MAIN(TestFileLocations)
#include "tst_fileLocations.moc"
