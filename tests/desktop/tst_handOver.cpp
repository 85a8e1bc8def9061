// One program per user and catalogue folder: a later start hands its
// request to the running program, which searches it once, also when a
// modal dialog held it back for a while; a portable copy in another folder
// runs on its own. Real programs, real web engines, a server on 127.0.0.1.
#include "support/LocalHttpServer.h"
#include "support/RecordingBrowser.h"
#include "support/TestSupport.h"
#include "desktop/PortableCopy.h"

#include "app/untMain.h"
#include "catalogue/Keywords.h"
#include "desktop/HandOver.h"
#include "desktop/StartQueue.h"
#include "editing/CheckTree.h"

#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr int LoadTimeout = 90000; // a real program's first web engine start can be slow on a busy machine

// A program copy in `folder` whose catalogue has the engine "Wiki" with
// keyword "w" at `address` (seekTerm marks the search text).
QString preparedCopy(const QString& folder, const QString& address)
{
    const QString program = portable::copyProgram(folder);
    QTreeWidget tree;
    portable::addEntry(&tree, nullptr, "Favourites", "");
    TCatalogueNode* engines = portable::addEntry(&tree, nullptr, "Search Engines", "");
    portable::addEntry(&tree, engines, "Wiki", "w", address);
    portable::addEntry(&tree, engines, "Other", "o", address + "&other=1");
    portable::writeCatalogue(&tree, folder);
    return program;
}

struct TStop {
    void operator()(QProcess* process) const
    {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished();
            }
        }
        delete process;
    }
};
using TProgram = std::unique_ptr<QProcess, TStop>;

TProgram start(const QString& program, const QStringList& arguments)
{
    TProgram process(new QProcess);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(program, arguments);
    return process;
}

// Runs a later start to its end, turning the event loop meanwhile.
int runToEnd(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    if (!finished.wait(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The same, keeping what the start printed on its error output.
int runToEnd(const QString& program, const QStringList& arguments, QString* errorOutput)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    if (!finished.wait(30000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *errorOutput = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int searchesFor(const TLocalHttpServer& server, const QByteArray& path, const QString& text)
{
    int n = 0;
    for (const TReceivedRequest& r : server.requestsTo(path))
        if (r.queryValue("q") == text && r.queryValue("other").isEmpty()) ++n;
    return n;
}
} // namespace

class TestHandOver : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase() { UseProgramNames(); }

    // The second start hands over a keyword search: the running program
    // searches it exactly once, the second start ends with 0, and a copy in
    // another folder is not reached by it but runs on its own.
    void secondStartHandsOver()
    {
        TempSettingsScope scope;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        QTemporaryDir dirA, dirB;
        const QString programA = preparedCopy(dirA.path(), server.base() + "/a?q=seekTerm");
        const QString programB = preparedCopy(dirB.path(), server.base() + "/b?q=seekTerm");
        QVERIFY(!programA.isEmpty() && !programB.isEmpty());

        TProgram first = start(programA, {});
        QVERIFY(first->waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(HandOverSocketPath(dirA.path())), LoadTimeout);

        QCOMPARE(runToEnd(programA, {"w", "alpha"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(searchesFor(server, "/a", "alpha"), 1, LoadTimeout);
        // A later search that must come after it: once it is there, the
        // first one had every chance to come twice.
        QCOMPARE(runToEnd(programA, {"--engine", "w", "beta"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(searchesFor(server, "/a", "beta"), 1, LoadTimeout);
        QCOMPARE(searchesFor(server, "/a", "alpha"), 1);
        QCOMPARE(first->state(), QProcess::Running);

        // The copy in the other folder starts its own program and searches
        // its own catalogue; the first program hears nothing of it.
        TProgram other = start(programB, {"w", "gamma"});
        QTRY_COMPARE_WITH_TIMEOUT(searchesFor(server, "/b", "gamma"), 1, LoadTimeout);
        QCOMPARE(other->state(), QProcess::Running);
        QCOMPARE(searchesFor(server, "/a", "gamma"), 0);
        QVERIFY(QFileInfo::exists(HandOverSocketPath(dirB.path())));
        QCOMPARE(first->state(), QProcess::Running);
    }

    // Two starts at the same moment: the lock file makes one of them the
    // program, the other hands over to it and ends with 0.
    void simultaneousStarts()
    {
        TempSettingsScope scope;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        QTemporaryDir dir;
        const QString program = preparedCopy(dir.path(), server.base() + "/a?q=seekTerm");
        QVERIFY(!program.isEmpty());

        TProgram one = start(program, {});
        TProgram two = start(program, {});
        QTRY_VERIFY_WITH_TIMEOUT(one->state() == QProcess::NotRunning || two->state() == QProcess::NotRunning, LoadTimeout);
        QProcess* ended = one->state() == QProcess::NotRunning ? one.get() : two.get();
        QProcess* running = ended == one.get() ? two.get() : one.get();
        QCOMPARE(ended->exitStatus(), QProcess::NormalExit);
        QCOMPARE(ended->exitCode(), 0);
        QCOMPARE(running->state(), QProcess::Running);
        // The one left is the program that takes later starts.
        QCOMPARE(runToEnd(program, {"w", "one"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(searchesFor(server, "/a", "one"), 1, LoadTimeout);
        QCOMPARE(running->state(), QProcess::Running);
    }

    // The running program answers for its own catalogue, which may be ahead
    // of the files: a keyword it does not know ends the later start with 1
    // and the one-line message; one it has but the files lack is searched.
    void runningProgramAnswersForItsKeywords()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QString program = preparedCopy(dir.path(), "http://127.0.0.1:9/a?q=seekTerm");
        QVERIFY(!program.isEmpty());
        TfrmMain main(TestMainOptions(program));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        TCatalogueNode* unsaved = AddTestSite(main.trvMain->topLevelItem(1), "Unsaved", "http://127.0.0.1:9/u?q=seekTerm");
        TMyRec rec = *unsaved->record();
        rec.Attributes = WithKeyword(rec.Attributes, "fresh");
        unsaved->setRecord(rec);

        THandOver handOver(dir.path());
        QString error;
        QCOMPARE(handOver.Claim({}, &error), THandOver::First);
        handOver.Check = [&main](const TStartRequest& request) { return UnknownEngineMessage(main.trvMain, request.engines); };
        TStartQueue queue;
        connect(&handOver, &THandOver::Requested, &queue, &TStartQueue::Push);
        connect(&queue, &TStartQueue::Deliver, &main, &TfrmMain::SearchFromOutside);
        queue.SetReady();

        QString printed;
        QCOMPARE(runToEnd(program, {"--engine", "nope", "x"}, &printed), 1);
        QCOMPARE(printed, QString("sondera: no entry has the keyword \"nope\".\n"));
        QCOMPARE(queue.Pending(), 0);
        QCOMPARE(main.pagMain->count(), 1);

        QCOMPARE(runToEnd(program, {"--engine", "fresh", "epsilon"}, &printed), 0);
        QTRY_COMPARE(main.pagMain->count(), 2);
        QCOMPARE(main.txtFind->text(), QString("epsilon"));

        // Another catalogue folder is another program.
        QTemporaryDir other;
        TProgram second = start(program, {"--catalogue", other.path()});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(HandOverSocketPath(other.path())), LoadTimeout);
        QCOMPARE(second->state(), QProcess::Running);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(other.filePath("sites.dat")), LoadTimeout);
    }

    // While the running program is in a modal dialog, a start hands over
    // and ends; the search waits until the dialog closes, then runs once.
    void waitsForModalDialog()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        const QString program = preparedCopy(dir.path(), "http://127.0.0.1:9/a?q=seekTerm");
        QVERIFY(!program.isEmpty());
        TfrmMain main(TestMainOptions(program));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        THandOver handOver(dir.path());
        QString error;
        QCOMPARE(handOver.Claim({}, &error), THandOver::First);
        TStartQueue queue;
        connect(&handOver, &THandOver::Requested, &queue, &TStartQueue::Push);
        connect(&queue, &TStartQueue::Deliver, &main, &TfrmMain::SearchFromOutside);
        queue.SetReady();

        int exitCode = -2, pendingInDialog = -1, tabsInDialog = -1;
        OnNextModal([&](QWidget* modal) {
            exitCode = runToEnd(program, {"w", "delta"});
            pendingInDialog = queue.Pending();
            tabsInDialog = main.pagMain->count();
            modal->close();
        });
        QDialog dialog(&main);
        dialog.setObjectName("BusyDialog");
        dialog.exec();
        QCOMPARE(exitCode, 0);
        QCOMPARE(pendingInDialog, 1);
        QCOMPARE(tabsInDialog, 1);

        QTRY_COMPARE(main.pagMain->count(), 2);
        QCOMPARE(queue.Pending(), 0);
        QCOMPARE(main.txtFind->text(), QString("delta"));
        // One result tab (counted above), showing the engine's answer.
        QStringList navigated;
        for (const TRecordingBrowser* browser : TRecordingBrowser::Live)
            for (const TRecordingBrowser::Call& call : browser->Calls)
                if (call.operation == "Navigate" && call.url.startsWith("http://127.0.0.1:9/a?")) navigated << call.url;
        QVERIFY2(!navigated.isEmpty(), qPrintable(TRecordingBrowser::Journal.join('\n')));
        for (const QString& url : std::as_const(navigated))
            QVERIFY2(url == "http://127.0.0.1:9/a?q=delta", qPrintable(TRecordingBrowser::Journal.join('\n')));
    }
};

QTEST_MAIN(TestHandOver)
#include "tst_handOver.moc"
