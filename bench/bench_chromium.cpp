// The program against the browser a user would pick instead: Debian's
// Chromium opening the same pages from 127.0.0.1 in as many tabs. Each run
// starts the real program (a portable copy of the built one, its catalogue
// a category of N loopback engines under a keyword, searched from the
// command line) or Chromium (the N addresses on its command line), waits
// until every page has been asked for, then 20 seconds more, and takes the
// proportional set size of the whole process tree: settled, and the peak
// on the way. Twenty engines answer a plain result page; fifty answer pages
// that each hold about 5 MB of script heap, like real result pages.
//
// bench/compare-chromium.sh installs Chromium for this run only and gives
// both programs the same display; run by hand, it needs a display (DISPLAY)
// and `chromium` on the PATH (or CHROMIUM naming it).
#include "ProcessMemory.h"
#include "ResultPage.h"
#include "desktop/PortableCopy.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <csignal>
#include <unistd.h>

namespace {

TLocalHttpServer* g_server = nullptr;
QString g_scope;

QString pagePath(int i, bool heavy)
{
    return (heavy ? QStringLiteral("/heavy%1/search") : QStringLiteral("/engine%1/search")).arg(i);
}

// The distinct engine pages the server has been asked for.
int pagesAskedFor()
{
    QSet<QByteArray> paths;
    for (const TReceivedRequest& r : g_server->requests)
        if (r.path().endsWith("/search")) paths.insert(r.path());
    return int(paths.size());
}

// A program started in a process group of its own, so that it goes with
// every helper process it started.
struct TMeasuredProgram {
    QProcess process;
    explicit TMeasuredProgram(const QString& program, const QStringList& arguments)
    {
        process.setChildProcessModifier([] { ::setsid(); });
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, arguments);
        process.waitForStarted();
    }
    ~TMeasuredProgram()
    {
        const qint64 pid = process.processId();
        if (pid > 0) ::kill(-pid_t(pid), SIGTERM);
        if (!process.waitForFinished(10000)) {
            if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
            process.waitForFinished();
        }
        // Helpers that outlived their browser.
        if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
    }
};

void measure(benchmark::State& state, const QString& program, const QStringList& arguments, int pages)
{
    g_server->requests.clear();
    settle();
    TMeasuredProgram run(program, arguments);
    if (run.process.state() != QProcess::Running) {
        state.SkipWithError("the program did not start");
        return;
    }
    PeakSampler sampler(run.process.processId());
    QElapsedTimer clock;
    clock.start();
    if (!waitFor([&] { return pagesAskedFor() >= pages; }, 180000)) {
        state.counters["pages_asked_for"] = pagesAskedFor();
        state.SkipWithError("not every page was asked for");
        return;
    }
    const double asked = double(clock.nsecsElapsed()) / 1e9;
    QElapsedTimer quiet;
    quiet.start();
    waitFor([&] { return quiet.elapsed() >= 20000 || run.process.state() != QProcess::Running; }, 30000);
    if (run.process.state() != QProcess::Running) {
        state.SkipWithError("the program ended before it was measured");
        return;
    }
    const TreeMemory settled = treeMemory(run.process.processId());
    sampler.sample();
    state.SetIterationTime(asked);
    state.counters["settled_tree_pss_MiB"] = double(settled.pss) / 1024.0;
    state.counters["peak_tree_pss_MiB"] = double(sampler.peak.pss) / 1024.0;
    state.counters["processes"] = settled.processes;
}

void BM_Sondera(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const bool heavy = pages > 20;
    // A portable copy whose catalogue holds the engines in a category with
    // the keyword "bench".
    QTemporaryDir folder(g_scope + QStringLiteral("/sondera-XXXXXX"));
    const QString program = portable::copyProgram(folder.path());
    if (program.isEmpty()) {
        state.SkipWithError("cannot copy the program");
        return;
    }
    {
        QTreeWidget tree;
        portable::addEntry(&tree, nullptr, QStringLiteral("Favourites"), {});
        TCatalogueNode* engines = portable::addEntry(&tree, nullptr, QStringLiteral("Search Engines"), {});
        TCatalogueNode* category = portable::addEntry(&tree, engines, QStringLiteral("Bench"), QStringLiteral("bench"));
        for (int i = 0; i < pages; ++i)
            portable::addEntry(&tree, category, QStringLiteral("Engine %1").arg(i), {},
                               g_server->base() + pagePath(i, heavy) + QStringLiteral("?q=seekTerm&n=10"));
        portable::writeCatalogue(&tree, folder.path());
    }
    for (auto _ : state)
        measure(state, program, {QStringLiteral("--engine"), QStringLiteral("bench"), QStringLiteral("meta"),
                                 QStringLiteral("search")},
                pages);
}
BENCHMARK(BM_Sondera)->Arg(20)->Arg(50)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

void BM_Chromium(benchmark::State& state)
{
    const int pages = int(state.range(0));
    const bool heavy = pages > 20;
    QString chromium = qEnvironmentVariable("CHROMIUM");
    if (chromium.isEmpty()) chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        state.SkipWithError("Chromium is not installed: bench/compare-chromium.sh installs it");
        return;
    }
    QTemporaryDir profile(g_scope + QStringLiteral("/chromium-XXXXXX"));
    QStringList arguments{QStringLiteral("--user-data-dir=") + profile.path(),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--password-store=basic"),
                          QStringLiteral("--window-size=1000,700")};
    // As the program's web engine, which also runs without its sandbox for root.
    if (::geteuid() == 0) arguments << QStringLiteral("--no-sandbox");
    for (int i = 0; i < pages; ++i) arguments << g_server->base() + pagePath(i, heavy) + QStringLiteral("?q=meta+search&n=10");
    for (auto _ : state) measure(state, chromium, arguments, pages);
}
BENCHMARK(BM_Chromium)->Arg(20)->Arg(50)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    // This process draws nothing; the programs it measures use the display.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (platform.isEmpty()) qunsetenv("QT_QPA_PLATFORM");
    else qputenv("QT_QPA_PLATFORM", platform);
    // Home, settings, data and cache of this run only, for both programs;
    // the vendor's hosts point at a closed loopback port.
    TempSettingsScope scope;
    g_scope = scope.path();
    const QString runtime = scope.path() + QStringLiteral("/runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    TLocalHttpServer server;
    server.page = [](const TReceivedRequest& r) { return ResultPage(r.path(), r.path().startsWith("/heavy")); };
    if (!server.listen()) return 1;
    g_server = &server;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
