#include "core/Settings.h"
#include "core/Version.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void readCreatesMissingKey()
    {
        TempSettingsScope scope;
        const QString key = SettingsKey + "\\Sub";
        QVERIFY(!SettingsKeyExists(key));
        QCOMPARE(ReadSetting(key, "Nothing"), QString());
        QVERIFY(SettingsKeyExists(key));
        QVERIFY(SettingsKeyExists(SettingsKey));
        QVERIFY(!SettingsSubKeys(key).contains(".key"));
    }

    void writeAndReadBack_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << "hello";
        QTest::newRow("blanks kept") << "  {ABC}  ";
        QTest::newRow("comma and quotes") << "a, \"b\"; c=d";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Zürich 日本");
        QTest::newRow("empty") << "";
    }
    void writeAndReadBack()
    {
        QFETCH(QString, value);
        TempSettingsScope scope;
        QVERIFY(WriteSetting(SettingsKey, "UID", value));
        QCOMPARE(ReadSetting(SettingsKey, "UID"), value);
        QCOMPARE(ReadSetting("SOFTWARE\\Veltrana\\Sondera\\", "UID"), value);
    }

    void nonStringValueRaises()
    {
        TempSettingsScope scope;
        QSettings().setValue("UID", QStringList{"a", "b"});
        QSettings().sync();
        try {
            ReadSetting(SettingsKey, "UID");
            QFAIL("no error raised");
        } catch (const ESettingsError& e) {
            QVERIFY(QString(e.what()).contains("UID"));
        }
    }

    void subKeysAndDelete()
    {
        TempSettingsScope scope;
        QVERIFY(!SettingsKeyExists(DatesKey));
        WriteSetting(DatesKey + "\\{A}", "Type", "Birthday");
        WriteSetting(DatesKey + "\\{B}", "Type", "Other");
        QCOMPARE(SettingsSubKeys(DatesKey), (QStringList{"{A}", "{B}"}));
        QCOMPARE(ReadSetting(DatesKey + "\\{B}", "Type"), QString("Other"));
        QVERIFY(DeleteSettingsKey(DatesKey + "\\{A}"));
        QVERIFY(DeleteSettingsKey(DatesKey + "\\{B}"));
        QVERIFY(!DeleteSettingsKey(DatesKey + "\\{B}"));
        // Deleting the last subkey leaves the empty parent key behind.
        QVERIFY(SettingsKeyExists(DatesKey));
        QVERIFY(SettingsSubKeys(DatesKey).isEmpty());
    }

    void settingOrDefaultNeverWritesTheDefault()
    {
        TempSettingsScope scope;
        QCOMPARE(SettingOrDefault("SomeHost", "example.test"), QString("example.test"));
        QVERIFY(!QSettings().contains("SomeHost"));
        WriteSetting(SettingsKey, "SomeHost", "");
        QCOMPARE(SettingOrDefault("SomeHost", "example.test"), QString("example.test"));
        WriteSetting(SettingsKey, "SomeHost", "other.test");
        QCOMPARE(SettingOrDefault("SomeHost", "example.test"), QString("other.test"));
    }

    // Whatever finds the user's folders through the environment finds the
    // scope's own while it lives; afterwards the variables are as before,
    // and the folder stays for a web engine that may still be writing.
    void scopeKeepsTheUsersFoldersOut()
    {
        const char* const names[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "TMPDIR"};
        QList<QByteArray> before;
        for (const char* name : names) before << qgetenv(name);
        QString path, written;
        {
            TempSettingsScope outer;
            {
                TempSettingsScope scope;
                path = scope.path();
                for (const char* name : names)
                    QVERIFY2(QString::fromLocal8Bit(qgetenv(name)).startsWith(path), name);
                for (auto location : {QStandardPaths::DownloadLocation, QStandardPaths::AppDataLocation,
                                      QStandardPaths::CacheLocation, QStandardPaths::GenericConfigLocation,
                                      QStandardPaths::DocumentsLocation})
                    QVERIFY2(QStandardPaths::writableLocation(location).startsWith(path),
                             qPrintable(QStandardPaths::writableLocation(location)));
                QCOMPARE(QDir::homePath(), scope.home());
                QTemporaryFile file;
                QVERIFY(file.open());
                QVERIFY2(file.fileName().startsWith(path + u'/'), qPrintable(file.fileName()));
                // As the web profile would: into the data folder.
                written = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/cookies";
                QVERIFY(QDir().mkpath(QFileInfo(written).path()));
                QFile cookies(written);
                QVERIFY(cookies.open(QIODevice::WriteOnly));
            }
            // An inner scope gives back the outer one's folders.
            QVERIFY(QDir::homePath().startsWith(outer.path() + u'/'));
        }
        for (int i = 0; i < int(std::size(names)); ++i) QCOMPARE(qgetenv(names[i]), before[i]);
        QVERIFY(QFileInfo::exists(written));
    }

    void readCreatesTheProgramsOwnKeyInAnEmptyStore()
    {
        TempSettingsScope scope;
        {
            QSettings s;
            s.clear();
            s.sync();
        }
        QFile file(scope.file());
        QVERIFY(!file.exists() || file.size() == 0);
        QVERIFY(!SettingsKeyExists(SettingsKey));
        QCOMPARE(ReadSetting(SettingsKey, "UID"), QString());
        QVERIFY(SettingsKeyExists(SettingsKey));
        // The key is in the file, not only in this process.
        QVERIFY(file.exists() && file.size() > 0);
        QVERIFY(SettingsSubKeys(SettingsKey).isEmpty());
        QCOMPARE(ReadSetting(SettingsKey, "UID"), QString());
    }

    void versionOfThisExecutable()
    {
        QCOMPARE(GetVersionString(QCoreApplication::applicationFilePath()), QString(SONDERA_PROJECT_VERSION));
        const TFileVersion v = ReadFileVersion(QCoreApplication::applicationFilePath());
        QVERIFY(v.ok);
    }

    void versionOfOtherFiles()
    {
        QTemporaryDir dir;
        const QString plain = dir.filePath("plain.bin");
        QFile f(plain);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
        f.close();
        QCOMPARE(GetVersionString(plain), QString("0.0.0"));
        QCOMPARE(GetVersionString(dir.filePath("missing.bin")), QString("0.0.0"));

        // A stamp in the middle of a file; the marker is assembled at run time
        // so that this program does not carry a second copy of it.
        const QByteArray marker = QByteArray(1, '\x7f') + QByteArray("Sondera") + QByteArray("-Version");
        const char numbers[] = {2, 0, 0, 0, 0, 0, 11, 0};
        const QString stamped = dir.filePath("stamped.bin");
        QFile g(stamped);
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(QByteArray(1000, 'y') + marker + QByteArray(numbers, 8) + QByteArray(10, 'z'));
        g.close();
        QCOMPARE(GetVersionString(stamped), QString("2.0.0.11"));

        // A marker cut short by the end of the file is no version.
        QFile h(dir.filePath("cut.bin"));
        QVERIFY(h.open(QIODevice::WriteOnly));
        h.write(marker + QByteArray(numbers, 5));
        h.close();
        QCOMPARE(GetVersionString(h.fileName()), QString("0.0.0"));
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
