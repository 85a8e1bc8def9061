// Two windows on two catalogue folders that two real Syncthing instances
// keep in step over loopback: an engine saved on one side appears in the
// other's tree without a restart, and edits made on both sides while the
// sync runs end up in both files. Discovery, relays, NAT traversal and usage
// reporting are off; the devices know each other by id and address only.
#include "app/untMain.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/Des.h"
#include "editing/CheckTree.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace {

constexpr int SyncTimeout = 120000;
const QString Passphrase = QString::fromLatin1(DefaultCataloguePassphrase);

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

QByteArray encrypted(const QByteArray& plain)
{
    const TCatalogueKey key = CatalogueKey(Passphrase);
    return EncryptCatalogueBytes(plain, TTripleDes(key.data()));
}

QStringList titlesOnDisk(const QString& path)
{
    const TCatalogueKey key = CatalogueKey(Passphrase);
    pugi::xml_document doc;
    if (ReadCatalogueFile(path, TTripleDes(key.data()), doc) != TCatalogueFileState::Loaded) return {};
    QStringList titles;
    for (pugi::xpath_node n : doc.select_nodes("//*[@title]")) titles << QString::fromUtf8(n.node().attribute("title").value());
    return titles;
}

bool treeHas(const TfrmMain& w, const QString& title)
{
    bool found = false;
    ForEachNode(w.trvMain, [&](TCatalogueNode* node) {
        found = node->caption() == title;
        return !found;
    });
    return found;
}

TCatalogueNode* nodeById(const TfrmMain& w, const char* id) { return FindNodeById(w.trvMain, QString::fromLatin1(id)); }

// A port on 127.0.0.1 that nothing listens on right now.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) qFatal("no free port");
    return probe.serverPort();
}

QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One Syncthing instance: its home, its device id, its ports and process.
struct TSyncthing {
    QString home;
    QString folder;
    QString deviceId;
    quint16 listenPort = 0;
    quint16 guiPort = 0;
    QString apiKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<QProcess> process;

    ~TSyncthing()
    {
        if (process && process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(15000)) {
                process->kill();
                process->waitForFinished();
            }
        }
    }
};

QProcessEnvironment syncthingEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("STNODEFAULTFOLDER", "1");
    env.insert("STNOUPGRADE", "1");
    env.insert("STNORESTART", "1");
    env.insert("HOME", home);
    return env;
}

// The whole configuration, written by the test: loopback only, the peer by
// id and address, one shared folder rescanned often and watched.
QByteArray configuration(const TSyncthing& self, const TSyncthing& peer)
{
    const auto device = [](const TSyncthing& d, const char* name) {
        return QStringLiteral(R"(<device id="%1" name="%2" compression="metadata" introducer="false"><address>tcp://127.0.0.1:%3</address><autoAcceptFolders>false</autoAcceptFolders></device>)")
            .arg(d.deviceId, QLatin1String(name))
            .arg(d.listenPort);
    };
    return QStringLiteral(R"(<configuration version="36">)"
                          R"(<folder id="sondera-catalogue" label="Catalogue" path="%1" type="sendreceive" rescanIntervalS="2" fsWatcherEnabled="true" fsWatcherDelayS="1" ignorePerms="false" autoNormalize="true">)"
                          R"(<device id="%2"></device><device id="%3"></device>)"
                          R"(<minDiskFree unit="%">0</minDiskFree><markerName>.stfolder</markerName></folder>)"
                          "%4%5"
                          R"(<gui enabled="true" tls="false"><address>127.0.0.1:%6</address><apikey>%7</apikey></gui>)"
                          R"(<options><listenAddress>tcp://127.0.0.1:%8</listenAddress>)"
                          R"(<globalAnnounceEnabled>false</globalAnnounceEnabled><localAnnounceEnabled>false</localAnnounceEnabled>)"
                          R"(<relaysEnabled>false</relaysEnabled><natEnabled>false</natEnabled><urAccepted>-1</urAccepted>)"
                          R"(<autoUpgradeIntervalH>0</autoUpgradeIntervalH><startBrowser>false</startBrowser>)"
                          R"(<crashReportingEnabled>false</crashReportingEnabled><minHomeDiskFree unit="%">0</minHomeDiskFree></options>)"
                          "</configuration>")
        .arg(self.folder, self.deviceId, peer.deviceId, device(self, "self"), device(peer, "peer"))
        .arg(self.guiPort)
        .arg(self.apiKey)
        .arg(self.listenPort)
        .toUtf8();
}

// Whether `self` reports a live connection to `peer`, asked through its
// REST interface with its API key.
bool connected(QNetworkAccessManager& network, const TSyncthing& self, const TSyncthing& peer)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/rest/system/connections").arg(self.guiPort)));
    request.setRawHeader("X-API-Key", self.apiKey.toUtf8());
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    if (!finished.wait(5000) || reply->error() != QNetworkReply::NoError) return false;
    const QJsonObject connections = QJsonDocument::fromJson(reply->readAll()).object().value("connections").toObject();
    return connections.value(peer.deviceId).toObject().value("connected").toBool();
}

const QByteArray Favourites =
    R"(<sites><section id="{F0}" title="Favourites" autoselect="T" post="" other="" link=""></section></sites>)";
const QByteArray Sites =
    R"(<sites><section id="{C0}" title="Search Engines" autoselect="T" post="" other="" link="">)"
    R"(<section id="{W}" title="Web" autoselect="T" post="" other="" link="">)"
    R"(<site id="{A}" title="Alpha" autoselect="T" post="" other="" link="">http://127.0.0.1:9/a?q=seekTerm</site>)"
    R"(</section></section></sites>)";

} // namespace

class TestSyncedFolder : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase() { UseProgramNames(); }

    void twoMachinesShareOneCatalogue()
    {
        const QString syncthing = QStandardPaths::findExecutable("syncthing");
        QVERIFY2(!syncthing.isEmpty(), "syncthing is not installed (scripts/setup.sh installs it)");
        TempSettingsScope scope;
        QTemporaryDir root;
        TSyncthing a, b;
        for (auto [side, name] : {std::pair{&a, "a"}, std::pair{&b, "b"}}) {
            side->home = root.filePath(QString::fromLatin1(name) + "/syncthing");
            side->folder = root.filePath(QString::fromLatin1(name) + "/catalogue");
            QVERIFY(QDir().mkpath(side->folder + "/.stfolder"));
            const QProcessEnvironment env = syncthingEnvironment(side->home);
            QVERIFY(!run(syncthing, {"generate", "--home=" + side->home, "--no-default-folder", "--skip-port-probing"}, env).isNull());
            side->deviceId = run(syncthing, {"serve", "--home=" + side->home, "--device-id"}, env).trimmed();
            QVERIFY2(side->deviceId.size() > 50, qPrintable(side->deviceId));
            side->listenPort = freePort();
            side->guiPort = freePort();
        }
        // The catalogue starts on one machine.
        writeFile(a.folder + "/" + FavouritesFileName, encrypted(Favourites));
        writeFile(a.folder + "/" + SitesFileName, encrypted(Sites));
        for (auto [self, peer] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
            writeFile(self->home + "/config.xml", configuration(*self, *peer));
            self->process = std::make_unique<QProcess>();
            self->process->setProcessEnvironment(syncthingEnvironment(self->home));
            self->process->setProcessChannelMode(QProcess::MergedChannels);
            self->process->setStandardOutputFile(self->home + "/syncthing.log");
            self->process->start(syncthing, {"serve", "--home=" + self->home, "--no-browser", "--no-restart", "--no-upgrade",
                                             "--no-default-folder"});
            QVERIFY(self->process->waitForStarted());
        }
        QNetworkAccessManager network;
        QTRY_VERIFY2_WITH_TIMEOUT(connected(network, a, b) && connected(network, b, a),
                                  qPrintable(QString::fromUtf8(readFile(a.home + "/syncthing.log").right(2000))), SyncTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(readFile(b.folder + "/sites.dat") == readFile(a.folder + "/sites.dat")
                                     && readFile(b.folder + "/favourites.dat") == readFile(a.folder + "/favourites.dat"),
                                 SyncTimeout);

        // Two program windows, one per machine's folder.
        QTemporaryDir exeDir;
        TMainOptions optionsA = TestMainOptions(exeDir.filePath("sondera"));
        optionsA.catalogueFolder = a.folder;
        TMainOptions optionsB = optionsA;
        optionsB.catalogueFolder = b.folder;
        TfrmMain windowA(optionsA);
        TfrmMain windowB(optionsB);
        windowA.show();
        windowB.show();
        QVERIFY(QTest::qWaitForWindowExposed(&windowB));
        QVERIFY(treeHas(windowB, "Alpha"));

        // Saved on A: appears in B's tree, B untouched and nothing to save.
        AddTestSite(nodeById(windowA, "{W}"), "Added on A", "http://127.0.0.1:9/added-a?q=seekTerm");
        QElapsedTimer saveToUpdate;
        windowA.SaveCatalogueFiles();
        saveToUpdate.start();
        QTRY_VERIFY_WITH_TIMEOUT(treeHas(windowB, "Added on A"), SyncTimeout);
        qInfo("From the save on one side to the tree updated on the other: %lld ms", saveToUpdate.elapsed());
        QVERIFY(!windowB.Modified);

        // Edits on both sides while the sync runs: B's is not saved yet when
        // A's arrives, and is merged with it; then B saves.
        AddTestSite(nodeById(windowB, "{W}"), "Added on B", "http://127.0.0.1:9/added-b?q=seekTerm");
        AddTestSite(nodeById(windowA, "{W}"), "Second on A", "http://127.0.0.1:9/second-a?q=seekTerm");
        windowA.SaveCatalogueFiles();
        saveToUpdate.restart();
        QTRY_VERIFY_WITH_TIMEOUT(treeHas(windowB, "Second on A"), SyncTimeout);
        qInfo("From the save on one side to the merge on the other: %lld ms", saveToUpdate.elapsed());
        QVERIFY(treeHas(windowB, "Added on B"));
        QVERIFY(windowB.Modified);
        windowB.SaveCatalogueFiles();
        QTRY_VERIFY_WITH_TIMEOUT(treeHas(windowA, "Added on B"), SyncTimeout);

        const QStringList all{"Alpha", "Added on A", "Second on A", "Added on B"};
        const auto holdsAll = [&](const QString& folder) {
            const QStringList titles = titlesOnDisk(folder + "/sites.dat");
            for (const QString& title : all)
                if (!titles.contains(title)) return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(holdsAll(a.folder) && holdsAll(b.folder), SyncTimeout);
        // Nothing was left for the user to sort out.
        QVERIFY(!windowA.ConflictBar->isVisible());
        QVERIFY(!windowB.ConflictBar->isVisible());
    }
};

QTEST_MAIN(TestSyncedFolder)
#include "tst_syncedFolder.moc"
