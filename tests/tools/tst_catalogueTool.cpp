#include "core/Settings.h"
#include "catalogue/CatalogueFiles.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace {

struct TRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

QString toolPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../sondera-catalogue");
}

// Runs the tool with its settings in `configHome` (never the user's own).
TRun runTool(const QStringList& args, const QString& configHome)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.start(toolPath(), args);
    TRun r;
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray encrypt(const QByteArray& plain, const QString& passphrase)
{
    const TCatalogueKey key = CatalogueKey(passphrase);
    return EncryptCatalogueBytes(plain, TTripleDes(key.data()));
}

QByteArray decrypt(const QByteArray& data, const QString& passphrase)
{
    const TCatalogueKey key = CatalogueKey(passphrase);
    return DecryptCatalogueBytes(data, TTripleDes(key.data()));
}

const QString Default = QString::fromLatin1(DefaultCataloguePassphrase);

const QByteArray Catalogue =
    "<sites><section title=\"Favourites\"><section title=\"Tools\">"
    "<site title=\"Google\" post=\"\">http://www.google.com/search?q=seekTerm&amp;hl=en</site>"
    "<site title=\"Poster\" post=\"q\" other=\"lang=en&amp;x=1\">http://post.example/find</site>"
    "</section></section><section title=\"Search Engines\"/></sites>";

bool oneLine(const QByteArray& text)
{
    return text.endsWith('\n') && text.count('\n') == 1;
}

} // namespace

class TestCatalogueTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(toolPath()), "build the sondera-catalogue target first");
    }

    void helpExplainsEverything()
    {
        TempSettingsScope scope;
        const TRun r = runTool({"--help"}, scope.path());
        QCOMPARE(r.exitCode, 0);
        for (const char* word : {"decrypt", "encrypt", "show", "--passphrase", "CataloguePassphrase", "Exit status", "Invalid file format"})
            QVERIFY2(r.out.contains(word), word);
    }

    void wrongUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown command") << QStringList({"frobnicate", "x"});
        QTest::newRow("decrypt without a file") << QStringList({"decrypt"});
        QTest::newRow("decrypt with two files") << QStringList({"decrypt", "a", "b"});
        QTest::newRow("encrypt with one file") << QStringList({"encrypt", "a"});
        QTest::newRow("show with two files") << QStringList({"show", "a", "b"});
        QTest::newRow("passphrase without value") << QStringList({"show", "a", "--passphrase"});
        QTest::newRow("unknown option") << QStringList({"show", "--verbose", "a"});
    }
    void wrongUsage()
    {
        QFETCH(QStringList, args);
        TempSettingsScope scope;
        const TRun r = runTool(args, scope.path());
        QCOMPARE(r.exitCode, 2);
        QVERIFY(!r.err.isEmpty());
        QVERIFY(r.out.isEmpty());
    }

    void encryptThenDecryptGivesTheSameBytes()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        QByteArray plain = Catalogue + QByteArray("\r\n\0\xff tail", 9);
        writeRaw(dir.filePath("plain.xml"), plain);
        TRun r = runTool({"encrypt", dir.filePath("plain.xml"), dir.filePath("favourites.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.err.isEmpty());
        // The program's own key reads it.
        QCOMPARE(decrypt(readAll(dir.filePath("favourites.dat")), Default), plain);
        r = runTool({"decrypt", dir.filePath("favourites.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, plain);
    }

    void decryptsWhatTheProgramWrites()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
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
        TRun r = runTool({"decrypt", "--passphrase", "opt phrase", dir.filePath("a.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, Catalogue);
        r = runTool({"--passphrase=opt phrase", "decrypt", dir.filePath("a.dat")}, scope.path());
        QCOMPARE(r.out, Catalogue);

        // Without the option: the program's setting, as the program uses it.
        writeRaw(dir.filePath("b.dat"), encrypt(Catalogue, "set phrase"));
        r = runTool({"decrypt", dir.filePath("b.dat")}, scope.path());
        QCOMPARE(r.exitCode, 1);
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
        QTest::newRow("missing file") << "decrypt" << QByteArray() << "cannot read";
        QTest::newRow("too short") << "decrypt" << QByteArray("1234567") << "Invalid file format";
        QTest::newRow("other passphrase") << "decrypt" << encrypt(Catalogue, "nope") << "Invalid file format";
        QTest::newRow("show, too short") << "show" << QByteArray("abc") << "Invalid file format";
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
        QTest::newRow("show, document type")
            << "show" << encrypt("<!DOCTYPE sites SYSTEM \"/etc/passwd\"><sites/>", Default) << "document type declarations are not allowed";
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
        if (!content.isEmpty()) writeRaw(file, content);
        const TRun r = runTool({command, file}, scope.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(oneLine(r.err), r.err.constData());
        QVERIFY2(r.err.contains(message.toUtf8()), r.err.constData());
        QVERIFY(r.out.isEmpty());
        QVERIFY2(!r.err.contains('\x1b'), r.err.constData());
    }

    void encryptFailures()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TRun r = runTool({"encrypt", dir.filePath("absent.xml"), dir.filePath("out.dat")}, scope.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY(oneLine(r.err));
        QVERIFY(!QFile::exists(dir.filePath("out.dat")));
        writeRaw(dir.filePath("in.xml"), Catalogue);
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
        pugi::xml_node site = doc.append_child("sites").append_child("site");
        site.append_attribute("title") = title.toUtf8().constData();
        site.append_attribute("post") = title.toUtf8().constData();
        site.append_attribute("other") = title.toUtf8().constData();
        site.text().set(title.toUtf8().constData());
        writeRaw(dir.filePath("f.dat"), encrypt(SerialiseCatalogueDocument(doc), Default));
        const TRun r = runTool({"show", dir.filePath("f.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("%1\n  Address: %1\n  Post field: %1\n  Other fields: %1\n").arg(shown));
    }

    void showPrintsTheTree()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        writeRaw(dir.filePath("f.dat"), encrypt(Catalogue, Default));
        const TRun r = runTool({"show", dir.filePath("f.dat")}, scope.path());
        QCOMPARE(r.exitCode, 0);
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
};

QTEST_MAIN(TestCatalogueTool)
#include "tst_catalogueTool.moc"
