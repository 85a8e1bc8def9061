// Reading a loaded result page of 100 results, as the All Results list does
// when a page finishes loading: ReadPageResults from the call to its answer,
// on a page served from 127.0.0.1 and shown by the program's browser
// control. Two figures per run: the wall time of the round trip (the page's
// renderer does the reading) and the processor time the window thread spent
// on it (thread_cpu_ms: sending the script, taking the answer apart). The
// anchor, in the same run, is the page's own load: from Navigate to
// loadFinished, wall and window-thread processor time.
//   bench_resultReader
// The _Generic runs read the same page without a selector.
#include "support/LocalHttpServer.h"

#include "search/ResultReader.h"
#include "search/WebEngineBrowser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <memory>
#include <time.h>

namespace {

TLocalHttpServer* g_server = nullptr;
QWebEngineProfile* g_profile = nullptr;

// A result page shaped like a big engine's: a header with the search form
// and verticals, ads above, 100 results of title link, display address and
// snippet, related searches and page links below; about 60 KB.
QByteArray resultPage()
{
    QByteArray body = "<header><form action=\"/search\"><input name=\"q\" value=\"widget\"></form><nav>";
    for (const char* v : {"Images", "News", "Videos", "Maps", "Shopping"})
        body += "<a href=\"/search?q=widget&amp;tbm=" + QByteArray(v) + "\">" + v + "</a> ";
    body += "</nav></header><div id=\"center\" role=\"main\"><div id=\"tads\">";
    for (int i = 0; i < 4; ++i)
        body += "<div class=\"ad\"><a href=\"https://ads.example/click?a=" + QByteArray::number(i)
            + "\"><div role=\"heading\">Sponsored widget offer</div></a><div>Cheap widgets, fast delivery.</div></div>";
    body += "</div><div id=\"search\"><div id=\"rso\">";
    for (int i = 0; i < 100; ++i) {
        const QByteArray n = QByteArray::number(i);
        body += "<div class=\"g\"><div class=\"yuRUbf\"><a href=\"/url?q=https%3A%2F%2Fsite" + n
            + ".example%2Fwidgets%2F" + n + "&amp;sa=U\"><br><h3 class=\"LC20lb\">Widget guide number " + n
            + ": everything about widgets</h3><div><cite>site" + n + ".example \xe2\x80\xba widgets</cite></div></a></div>"
            + "<div class=\"VwiC3b\"><span>Result " + n
            + " explains widgets in some detail, with examples, prices and a history of the widget.</span></div></div>";
    }
    body += "</div></div><div class=\"related\">";
    for (int i = 0; i < 8; ++i)
        body += "<div><a href=\"/search?q=widget+" + QByteArray::number(i) + "\">widget kind " + QByteArray::number(i) + "</a></div>";
    body += "</div><div role=\"navigation\">";
    for (int p = 2; p <= 10; ++p)
        body += "<a href=\"/search?q=widget&amp;start=" + QByteArray::number(p * 100) + "\">" + QByteArray::number(p) + "</a> ";
    body += "<a href=\"/search?q=widget&amp;start=100\">Next</a></div></div>";
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>widget - Search</title></head><body>" + body
        + "</body></html>";
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Waits in the event loop, sleeping between events, until `done` or 60 s
// have passed.
bool waitFor(const bool& done)
{
    bool late = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [&late] { late = true; });
    limit.start(60000);
    while (!done && !late) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done;
}

// Loads the page in `browser`; false when it did not load.
bool load(TWebEngineBrowser& browser)
{
    bool loaded = false;
    const auto connection = QObject::connect(browser.view()->page(), &QWebEnginePage::loadFinished,
                                             [&loaded](bool ok) { loaded = ok; });
    browser.Navigate(g_server->base() + QStringLiteral("/search?q=widget"));
    const bool ok = waitFor(loaded);
    QObject::disconnect(connection);
    return ok;
}

// The anchor: the page's own load, in a browser of its own each time.
void BM_LoadPage100(benchmark::State& state)
{
    double cpu = 0;
    for (auto _ : state) {
        auto browser = std::make_unique<TWebEngineBrowser>(g_profile);
        browser->resize(1280, 900);
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        if (!load(*browser)) {
            state.SkipWithError("the page did not load");
            break;
        }
        cpu += threadCpuSeconds() - cpuStart;
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
        browser.reset();
    }
    state.counters["thread_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadPage100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void readPage(benchmark::State& state, const TResultSelectors& selectors)
{
    TWebEngineBrowser browser(g_profile);
    browser.resize(1280, 900);
    if (!load(browser)) {
        state.SkipWithError("the page did not load");
        return;
    }
    double cpu = 0, cpuCall = 0;
    qsizetype read = 0;
    for (auto _ : state) {
        bool done = false;
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        ReadPageResults(&browser, selectors, [&](const QList<TPageResult>& results) {
            read = results.size();
            done = true;
        });
        cpuCall += threadCpuSeconds() - cpuStart;
        if (!waitFor(done)) {
            state.SkipWithError("no answer");
            break;
        }
        cpu += threadCpuSeconds() - cpuStart;
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
    }
    if (read != 100) state.SkipWithError("the page did not give 100 results");
    state.counters["thread_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    // Of that, building the script and handing it over.
    state.counters["call_cpu_ms"] = benchmark::Counter(cpuCall * 1000, benchmark::Counter::kAvgIterations);
}

// What the window thread spends in the same wait on its own: the engine's
// own work goes on while any script runs. Each round waits in the event
// loop for as long as a read took (Arg: milliseconds), with the page loaded
// and nothing asked of it.
void BM_IdleWait(benchmark::State& state)
{
    TWebEngineBrowser browser(g_profile);
    browser.resize(1280, 900);
    if (!load(browser)) {
        state.SkipWithError("the page did not load");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        bool done = false;
        QTimer::singleShot(int(state.range(0)), [&done] { done = true; });
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        waitFor(done);
        cpu += threadCpuSeconds() - cpuStart;
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
    }
    state.counters["thread_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleWait)->Arg(15)->Arg(40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// A script that does nothing, through the same way: the fixed cost of a
// round trip to the page.
void BM_IsolatedScriptRoundTrip(benchmark::State& state)
{
    TWebEngineBrowser browser(g_profile);
    browser.resize(1280, 900);
    if (!load(browser)) {
        state.SkipWithError("the page did not load");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        bool done = false;
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadCpuSeconds();
        browser.RunIsolatedScript(QStringLiteral("0"), [&done](const QVariant&) { done = true; });
        if (!waitFor(done)) {
            state.SkipWithError("no answer");
            break;
        }
        cpu += threadCpuSeconds() - cpuStart;
        state.SetIterationTime(double(wall.nsecsElapsed()) / 1e9);
    }
    state.counters["thread_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IsolatedScriptRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ReadPage100(benchmark::State& state) { readPage(state, {QStringLiteral("#search a h3"), QStringLiteral(".VwiC3b")}); }
BENCHMARK(BM_ReadPage100)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ReadPage100_Generic(benchmark::State& state) { readPage(state, {}); }
BENCHMARK(BM_ReadPage100_Generic)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationName(QStringLiteral("Sondera"));
    // Settings of this run only, never the user's.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    TLocalHttpServer server;
    const QByteArray page = resultPage();
    server.page = [&page](const TReceivedRequest&) { return page; };
    if (!server.listen()) return 1;
    g_server = &server;
    // Off the record: nothing is cached between loads.
    QWebEngineProfile profile;
    g_profile = &profile;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
