// Downloads of the result pages with the real Qt WebEngine and HTTP servers
// on 127.0.0.1: how they are named, which a page may start, how every one of
// them ends, and the Downloads window.
#include "support/BrowsingFixture.h"
#include "support/LocalHttpServer.h"
#include "support/ReadOnlyFolder.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/CatalogueNode.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/Downloads.h"
#include "search/WebEngineBrowser.h"
#include "search/WebProfile.h"
#include "search/untBrowser.h"
#include "search/untDownloads.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTreeView>
#include <QWebEngineView>

#include <memory>

namespace {
constexpr int LoadTimeout = 60000;
using State = TDownloadEntry::State;

QByteArray htmlPage(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body
        + "</body></html>";
}

// A Content-Disposition header line naming `name` (any characters).
QByteArray attachment(const QString& name)
{
    return "Content-Disposition: attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(name) + "\r\n";
}

THttpAnswer fileAnswer(const QString& name, const QByteArray& body, THttpAnswer::Fate fate = THttpAnswer::Fate::Answer)
{
    THttpAnswer a;
    a.contentType = "application/octet-stream";
    a.headers = attachment(name);
    a.body = body;
    a.fate = fate;
    return a;
}

// Every file below `dir`, as paths relative to it.
QStringList filesUnder(const QString& dir)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) found << QDir(dir).relativeFilePath(it.next());
    found.sort();
    return found;
}

// Serves every request with the same attachment in two steps: the headers
// and the first half of the body at once, the rest only when the test says
// so. Lets a test hold several downloads in the middle at the same time.
class TPacedServer {
public:
    TPacedServer(const QString& name, const QByteArray& body)
        : m_name(name)
        , m_body(body)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    if (!buffer->contains("\r\n\r\n") || m_sockets.contains(socket)) return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nCache-Control: no-store\r\n"
                                  + attachment(m_name) + "Content-Length: " + QByteArray::number(m_body.size())
                                  + "\r\n\r\n" + m_body.left(m_body.size() / 2));
                    m_sockets << socket;
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    qsizetype served() const { return m_sockets.size(); }
    // Sends the rest of every body begun so far.
    void release()
    {
        for (QTcpSocket* socket : std::as_const(m_sockets))
            if (socket) socket->write(m_body.mid(m_body.size() / 2));
    }

private:
    QTcpServer m_server;
    QString m_name;
    QByteArray m_body;
    QList<QPointer<QTcpSocket>> m_sockets;
};
} // namespace

class TestDownloads : public TBrowsingFixture {
    Q_OBJECT

private:
    QString folder;

    TDownloads* downloads() { return w->WebProfile()->Downloads(); }
    QList<State> states()
    {
        QList<State> all;
        for (qsizetype i = 0; i < downloads()->Count(); ++i) all << downloads()->Entry(i).state;
        return all;
    }
    qsizetype countOf(State state) { return states().count(state); }
    QString read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<unreadable>");
    }

private slots:
    void initTestCase() { QDir().mkpath(home.filePath("bin")); }
    void init()
    {
        startBrowsing();
        folder = scope->path() + "/Downloads";
        QDir().mkpath(folder);
        w->WebProfile()->SetDownloadDirectory(folder);
    }
    void cleanup() { stopBrowsing(); }

    // Long names are cut to what the file system takes, in bytes of UTF-8,
    // between two characters, keeping the ending.
    void fitFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fitted");
        QTest::newRow("short stays") << "report.pdf" << "report.pdf";
        // A name takes at most 255 bytes; the engine's temporary name adds
        // ".download" to it, so 246 bytes are left.
        QTest::newRow("246 ASCII bytes stay") << QString(242, 'a') + ".pdf" << QString(242, 'a') + ".pdf";
        QTest::newRow("ASCII cut") << QString(300, 'a') + ".pdf" << QString(242, 'a') + ".pdf";
        // 3 bytes each: 80 of them and the ending make 244 bytes.
        QTest::newRow("100 CJK characters") << QString(100, QChar(0x6f22)) + ".txt" << QString(80, QChar(0x6f22)) + ".txt";
        // 4 bytes and two UTF-16 units each: 60 whole ones fit.
        QTest::newRow("surrogate pairs") << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100) + ".png"
                                         << QString::fromUtf8("\xF0\x9F\x98\x80").repeated(60) + ".png";
        // "e" with an acute accent as two code points stays whole.
        QTest::newRow("combining mark") << QString::fromUtf8("e\xCC\x81").repeated(100) + ".txt"
                                        << QString::fromUtf8("e\xCC\x81").repeated(80) + ".txt";
        QTest::newRow("whole ending kept") << QString(300, 'b') + ".tar.gz" << QString(239, 'b') + ".tar.gz";
        QTest::newRow("no ending") << QString(300, QChar(0xe9)) << QString(123, QChar(0xe9));
        QTest::newRow("ending too long to keep") << "a." + QString(300, 'x') << "a." + QString(244, 'x');
    }
    void fitFileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, fitted);
        QCOMPARE(TDownloads::FitFileName(name), fitted);
        QCOMPARE(TDownloads::SafeFileName(name), fitted);
        QVERIFY(fitted.toUtf8().size() + QByteArray(".download").size() <= 255);
    }

    // A number added to a name that is already as long as it can be still
    // leaves a name the file system takes.
    void numberedLongNames()
    {
        const QString name = QString(100, QChar(0x6f22)) + ".txt";
        const QString first = TDownloads::FitFileName(name);
        QFile taken(folder + "/" + first);
        QVERIFY(taken.open(QIODevice::WriteOnly));
        const QString numbered = QFileInfo(downloads()->FreeFilePath(folder, name)).fileName();
        QCOMPARE(numbered, QString(79, QChar(0x6f22)) + " (1).txt");
        QFile second(folder + "/" + numbered);
        QVERIFY(second.open(QIODevice::WriteOnly));
    }

    // A download named with 100 CJK characters is saved under its cut name.
    void longNameSaved()
    {
        const QString name = QString(100, QChar(0x6f22)) + ".txt";
        server->answer = [name](const TReceivedRequest&) { return fileAnswer(name, "long name\n"); };
        search({{"Files", server->base() + "/file"}});
        const QString path = folder + "/" + QString(80, QChar(0x6f22)) + ".txt";
        QTRY_COMPARE_WITH_TIMEOUT(frameAt(1)->StatusPanelText(0), "Saved " + path, LoadTimeout);
        QCOMPARE(read(path), QString("long name\n"));
    }

    // Every end of a download is reported, leaves no partial file and frees
    // its name.
    void interruptedDownloadsReported_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder not writable") << "readonly";
        QTest::newRow("path too long") << "deep";
        QTest::newRow("connection dropped") << "dropped";
    }
    void interruptedDownloadsReported()
    {
        QFETCH(QString, cause);
        const QByteArray body = QByteArray("0123456789abcdef").repeated(64 * 1024);
        const QString name = QString(200, 'n') + ".bin";
        QString target = folder;
        if (cause == "readonly") {
            target = folder + "/locked";
            QVERIFY(QDir().mkpath(target));
            if (!MakeFolderReadOnly(target)) QSKIP("This system cannot make a folder refuse new files");
        } else if (cause == "deep") {
            // Each folder name is allowed; the whole path with the file name
            // is longer than Linux takes.
            for (int i = 0; i < 16; ++i) target += "/" + QString(240, QChar('a' + i));
            QVERIFY(QDir().mkpath(target));
        }
        const auto unlock = qScopeGuard([&] {
            if (cause == "readonly") MakeFolderWritable(target);
        });
        w->WebProfile()->SetDownloadDirectory(target);
        const bool drop = cause == "dropped";
        server->answer = [=](const TReceivedRequest&) {
            return fileAnswer(name, body, drop ? THttpAnswer::Fate::BreakOffInBody : THttpAnswer::Fate::Answer);
        };
        search({{"Files", server->base() + "/file"}});
        QTRY_VERIFY_WITH_TIMEOUT(frameAt(1)->StatusPanelText(0).startsWith("Download of " + name + " failed: "), LoadTimeout);
        QCOMPARE(states(), QList<State>{State::Failed});
        QVERIFY(!downloads()->Entry(0).reason.isEmpty());
        QVERIFY2(TDownloads::StateText(downloads()->Entry(0)).startsWith("Failed: "), qPrintable(TDownloads::StateText(downloads()->Entry(0))));
        // Nothing is left behind, and the name is free again.
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(folder), QStringList(), LoadTimeout);
        QCOMPARE(downloads()->FreeFilePath(target, name), QDir(target).filePath(name));
    }

    // The engine announces a download it resumes after a dropped connection
    // once more; it keeps its one name and is reported once.
    void resumedDownloadKeepsItsName()
    {
        const QByteArray body = QByteArray("resumable content ").repeated(40000);
        server->answer = [body](const TReceivedRequest& r) {
            THttpAnswer a = fileAnswer("resume.bin", body);
            a.headers += "Accept-Ranges: bytes\r\nETag: \"v1\"\r\nLast-Modified: Mon, 01 Jan 2024 00:00:00 GMT\r\n";
            const QByteArray range = r.header("Range");
            if (range.startsWith("bytes=")) {
                const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
                a.status = 206;
                a.headers += "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(body.size() - 1)
                    + "/" + QByteArray::number(body.size()) + "\r\n";
                a.body = body.mid(from);
            } else {
                a.fate = THttpAnswer::Fate::BreakOffInBody;
            }
            return a;
        };
        search({{"Files", server->base() + "/file"}});
        const QString path = folder + "/resume.bin";
        QTRY_COMPARE_WITH_TIMEOUT(frameAt(1)->StatusPanelText(0), "Saved " + path, LoadTimeout);
        QVERIFY(server->requestsTo("/file").size() >= 2);
        QCOMPARE(read(path).toLatin1(), body);
        QCOMPARE(filesUnder(folder), QStringList{"resume.bin"});
        QCOMPARE(states(), QList<State>{State::Saved});
    }

    // Two downloads of the same name at once get two names, and both
    // complete.
    void sameNameAtOnce()
    {
        const QByteArray body = QByteArray("same name ").repeated(50000);
        TPacedServer paced("same.txt", body);
        QVERIFY(paced.listen());
        search({{"A", paced.base() + "/a"}, {"B", paced.base() + "/b"}});
        QTRY_COMPARE_WITH_TIMEOUT(countOf(State::Running), 2, LoadTimeout);
        QCOMPARE(paced.served(), 2);
        paced.release();
        QTRY_COMPARE_WITH_TIMEOUT(countOf(State::Saved), 2, LoadTimeout);
        QCOMPARE(filesUnder(folder), (QStringList{"same (1).txt", "same.txt"}));
        QCOMPARE(read(folder + "/same.txt").toLatin1(), body);
        QCOMPARE(read(folder + "/same (1).txt").toLatin1(), body);
    }

    // The first download of a page the user opened saves at once; the page's
    // further downloads wait for the user's answer in its frame.
    void furtherDownloadsAsk_data()
    {
        QTest::addColumn<bool>("allow");
        QTest::newRow("Allow") << true;
        QTest::newRow("Block") << false;
    }
    void furtherDownloadsAsk()
    {
        QFETCH(bool, allow);
        server->answer = [](const TReceivedRequest& r) {
            if (r.path() == "/page") {
                THttpAnswer a;
                a.body = htmlPage("Files", "<iframe hidden src=\"/f1\"></iframe><iframe hidden src=\"/f2\"></iframe>"
                                           "<iframe hidden src=\"/f3\"></iframe>");
                return a;
            }
            return fileAnswer(QString::fromLatin1(r.path().mid(1)) + ".txt", "file " + r.path() + "\n");
        };
        search({{"Files", server->base() + "/page"}});
        TfmeBrowser* frame = frameAt(1);
        QTRY_VERIFY_WITH_TIMEOUT(frame->findChild<QWidget*>("DownloadQuestion"), LoadTimeout);
        QWidget* bar = frame->findChild<QWidget*>("DownloadQuestion");
        w->pagMain->setCurrentIndex(1);
        QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), LoadTimeout);
        QCOMPARE(bar->findChild<QLabel*>("lblDownloadQuestion")->text(), QStringLiteral("127.0.0.1 wants to download several files"));
        QTRY_COMPARE_WITH_TIMEOUT(countOf(State::Saved) + countOf(State::Asking), 3, LoadTimeout);
        QCOMPARE(countOf(State::Saved), 1);
        QCOMPARE(filesUnder(folder).size(), 1);

        auto* button = bar->findChild<QPushButton*>(allow ? "btnAllowDownloads" : "btnBlockDownloads");
        QCOMPARE(button->text(), allow ? QStringLiteral("Allow") : QStringLiteral("Block"));
        QVERIFY(!button->accessibleName().isEmpty());
        QTest::mouseClick(button, Qt::LeftButton);
        if (allow) {
            QTRY_COMPARE_WITH_TIMEOUT(countOf(State::Saved), 3, LoadTimeout);
            QCOMPARE(filesUnder(folder), (QStringList{"f1.txt", "f2.txt", "f3.txt"}));
        } else {
            QCOMPARE(countOf(State::Blocked), 2);
            QCOMPARE(countOf(State::Saved), 1);
            QCOMPARE(filesUnder(folder).size(), 1);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!frame->findChild<QWidget*>("DownloadQuestion"), LoadTimeout);
    }

    // A banner never downloads.
    void bannersNeverDownload()
    {
        WriteSetting(SettingsKey, "VendorHost", server->hostAndPort());
        server->answer = [](const TReceivedRequest&) { return fileAnswer("advert.exe", "MZ"); };
        w->StartHomeBanner();
        QTRY_COMPARE_WITH_TIMEOUT(downloads()->Count(), 1, LoadTimeout);
        QCOMPARE(states(), QList<State>{State::Blocked});
        QCOMPARE(filesUnder(folder), QStringList());
    }

    // No download is saved under the name of a file the program reads, in
    // the folder where it keeps them, whether or not the file exists yet.
    void programFilesNeverOverwritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("savedAs");
        QTest::newRow("history file") << "sondera.dat" << "sondera (1).dat";
        QTest::newRow("sites") << "sites.dat" << "sites (1).dat";
        QTest::newRow("favourites") << "favourites.dat" << "favourites (1).dat";
        QTest::newRow("other names as they are") << "other.dat" << "other.dat";
    }
    void programFilesNeverOverwritten()
    {
        QFETCH(QString, name);
        QFETCH(QString, savedAs);
        const QString programFolder = home.filePath("bin");
        const QStringList before = filesUnder(programFolder);
        w->WebProfile()->SetDownloadDirectory(programFolder);
        server->answer = [name](const TReceivedRequest&) { return fileAnswer(name, "not yours"); };
        search({{"Files", server->base() + "/file"}});
        const QString path = programFolder + "/" + savedAs;
        QTRY_COMPARE_WITH_TIMEOUT(frameAt(1)->StatusPanelText(0), "Saved " + path, LoadTimeout);
        QCOMPARE(read(path), QString("not yours"));
        QStringList expected = before;
        expected << savedAs;
        expected.sort();
        QCOMPARE(filesUnder(programFolder), expected);
        QFile::remove(path);
    }

    // File > Downloads… lists what became of every download, also of one
    // whose tab the next Go replaced; Cancel stops one that runs.
    void downloadsWindow()
    {
        QVERIFY(w->mnuFile->actions().indexOf(w->Downloads1) >= 0);
        QCOMPARE(w->Downloads1->text(), QString::fromUtf8("Downloads…"));
        const QByteArray body = QByteArray("paced ").repeated(100000);
        TPacedServer paced("paced.bin", body);
        QVERIFY(paced.listen());
        search({{"Paced", paced.base() + "/p"}});
        QTRY_COMPARE_WITH_TIMEOUT(countOf(State::Running), 1, LoadTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(downloads()->Entry(0).received > 0, LoadTimeout);

        // The tab goes; the download goes on and the window still tells.
        server->answer = [](const TReceivedRequest&) { return fileAnswer("stalled.bin", QByteArray(400000, 's'), THttpAnswer::Fate::StallInBody); };
        search({{"Stalled", server->base() + "/s"}});
        QTRY_COMPARE_WITH_TIMEOUT(countOf(State::Running), 2, LoadTimeout);
        paced.release();
        QTRY_COMPARE_WITH_TIMEOUT(downloads()->Entry(0).state, State::Saved, LoadTimeout);
        QCOMPARE(read(folder + "/paced.bin").toLatin1(), body);

        w->Downloads1->trigger();
        auto* window = w->findChild<TfrmDownloads*>();
        QVERIFY(window);
        QTRY_VERIFY_WITH_TIMEOUT(window->isVisible(), LoadTimeout);
        QCOMPARE(window->windowTitle(), QStringLiteral("Downloads"));
        auto* list = window->findChild<QTreeView*>("lvDownloads");
        QAbstractItemModel* model = list->model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0, TDownloadsModel::NameColumn).data().toString(), QStringLiteral("paced.bin"));
        QCOMPARE(model->index(0, TDownloadsModel::StateColumn).data().toString(), QStringLiteral("Saved"));
        QCOMPARE(model->index(0, TDownloadsModel::ProgressColumn).data().toString(), QStringLiteral("100%"));
        QVERIFY(!model->index(0, TDownloadsModel::SizeColumn).data().toString().isEmpty());
        QCOMPARE(model->index(1, TDownloadsModel::StateColumn).data().toString(), QStringLiteral("Downloading"));
        // Half of it has come.
        QTRY_COMPARE_WITH_TIMEOUT(model->index(1, TDownloadsModel::ProgressColumn).data().toString(), QStringLiteral("50%"), LoadTimeout);

        auto* cancel = window->findChild<QPushButton*>("btnCancelDownload");
        auto* openFolder = window->findChild<QPushButton*>("btnOpenFolder");
        QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(openFolder->text(), QStringLiteral("Open Folder"));
        for (QWidget* control : {static_cast<QWidget*>(list), static_cast<QWidget*>(cancel), static_cast<QWidget*>(openFolder)}) {
            QVERIFY(control->focusPolicy() & Qt::TabFocus);
            QVERIFY(!control->accessibleName().isEmpty());
        }
        // The newest is chosen; the finished one cannot be cancelled.
        QCOMPARE(list->currentIndex().row(), 1);
        QVERIFY(cancel->isEnabled());
        list->setCurrentIndex(model->index(0, 0));
        QVERIFY(!cancel->isEnabled());
        QTest::mouseClick(openFolder, Qt::LeftButton);
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(folder)});

        list->setCurrentIndex(model->index(1, 0));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(model->index(1, TDownloadsModel::StateColumn).data().toString(), QStringLiteral("Cancelled"), LoadTimeout);
        QCOMPARE(frameAt(1)->StatusPanelText(0), QStringLiteral("Download of stalled.bin cancelled"));
        QTRY_COMPARE_WITH_TIMEOUT(filesUnder(folder), QStringList{"paced.bin"}, LoadTimeout);
        QVERIFY(!cancel->isEnabled());
    }
};

QTEST_MAIN(TestDownloads)
#include "tst_downloads.moc"
