// A search over 20 engines served from 127.0.0.1, from the Go button to the
// navigations being issued and to every page loaded, against the floor of
// 20 bare QWebEngineViews loading the same pages. The run's pages use the
// program's persistent web profile (cookies and cache on disk, in folders of
// this run); the bare views use the engine's default profile. Peak memory is
// the summed RSS (and PSS) of this process and its web-engine helper
// processes. Every round starts once the machine has gone quiet. The
// engine keeps renderer processes for a while after their views are gone,
// so take each memory figure from a run of its own:
//   bench_search --benchmark_filter=SearchRun_AllLoaded
//   bench_search --benchmark_filter=Floor_BareViewsAllLoaded
//   bench_search --benchmark_filter=Reference_ViewsInTabsAllLoaded
// The program's figures come twice: with a banner server set, and with
// none, as the program starts by default (the _NoVendor runs):
//   bench_search --benchmark_filter=SearchRun_AllLoaded_NoVendor
// Beside the processor time, the runs that issue the navigations report the
// longest time the window's event loop went without running a 1 ms timer
// from the Go to the last page loaded (max_block_ms, the median over a
// repetition's rounds; max_block_worst_ms, the longest of them).
// BM_AllResults_ShownAfterLastLoad times the merged list: from the last page
// loaded to the list holding every engine's answer.
// The fifty-engine run weighs every page like a real result page (about
// 5 MB of script heap) and compares the settled memory with the lifecycle
// rules against every page kept active, each in a run of its own:
//   bench_search --benchmark_filter=Fifty_LifecycleRules
//   bench_search --benchmark_filter=Fifty_AllActive
#include "ProcessMemory.h"
#include "ResultPage.h"
#include "support/LocalHttpServer.h"

#include "core/Settings.h"
#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "search/AllResults.h"
#include "search/PageLifecycle.h"
#include "search/SideBySide.h"
#include "search/untBrowser.h"
#include "search/WebEngineBrowser.h"
#include "search/WebProfile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <time.h>
#include <vector>

namespace {

constexpr int Engines = 20;
TLocalHttpServer* g_server = nullptr;

QString engineAddress(int i)
{
    return g_server->base() + QStringLiteral("/engine%1/search?q=seekTerm&n=10").arg(i);
}

struct SearchWindow {
    explicit SearchWindow(int engines = Engines, const QString& prefix = QStringLiteral("engine"));
    QTemporaryDir dir;
    // Declared before the window: it goes after every page that uses it.
    std::unique_ptr<TWebProfile> profile = std::make_unique<TWebProfile>();
    std::unique_ptr<TfrmMain> w;
    int loaded = 0;
    bool countLoads = false;
    // When the latest page finished loading.
    std::chrono::steady_clock::time_point lastLoad;
};

SearchWindow::SearchWindow(int engines, const QString& prefix)
{
    TMainOptions options;
    options.executablePath = dir.filePath(QStringLiteral("sondera"));
    options.browserFactory = [this](QWidget* parent) -> TBrowserControl* {
        auto* b = new TWebEngineBrowser(profile->profile(), parent);
        if (countLoads)
            QObject::connect(b->view(), &QWebEngineView::loadFinished, [this](bool) {
                ++loaded;
                lastLoad = std::chrono::steady_clock::now();
            });
        return b;
    };
    w = std::make_unique<TfrmMain>(options);
    w->resize(1000, 700);
    w->show();
    w->trvMain->clear();
    auto* section = new TCatalogueNode(w->trvMain, QStringLiteral("Search Engines"));
    for (int i = 0; i < engines; ++i) {
        auto* n = new TCatalogueNode(section, QStringLiteral("Engine %1").arg(i));
        TMyRec rec;
        rec.Attributes = CanonicalAttributes(NewId(), n->caption(), QStringLiteral("T"));
        rec.Address = engineAddress(i).replace(QStringLiteral("/engine"), u'/' + prefix);
        n->setRecord(rec);
        n->ImageIndex = ImageSite;
        w->trvMain->SetStateIndex(n, StateChecked);
    }
    w->txtFind->setText(QStringLiteral("meta search"));
    countLoads = true;
}

QString g_vendorHost;

// The window of the 20-engine runs, with the banner server set or with none
// (the program's default); made once for each, never both at once.
std::unique_ptr<SearchWindow> g_window;
bool g_windowVendor = true;
SearchWindow& window(bool vendor = true)
{
    if (g_window && g_windowVendor != vendor) {
        g_window.reset();
        settle();
    }
    if (!g_window) {
        WriteSetting(SettingsKey, QStringLiteral("VendorHost"), vendor ? g_vendorHost : QString());
        g_window = std::make_unique<SearchWindow>();
        g_windowVendor = vendor;
    }
    return *g_window;
}

// An untimed round before the timed ones: what the web engine does once per
// process (its first pages, its helper processes starting) is no part of a
// search, and in the first timed round it made the figures swing.
void warmUp(SearchWindow& sw)
{
    sw.w->RemoveResultTabs();
    sw.loaded = 0;
    sw.w->btnGoClick();
    waitFor([&] { return sw.loaded >= Engines; });
    sw.w->RemoveResultTabs();
}

// The time to issue the navigations swings from round to round with how
// the engine's helper processes happen to start beside the loop (from 50 to
// 600 ms on two cores, for the reference as for the program): a load uses
// 1 to 3 ms of the processor and may wait 50 ms for it. So a repetition
// reports the median of its rounds, and one slow round does not carry it.
constexpr int IssuedRounds = 15;

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Processor time this thread has used, in seconds.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// What one round measured, in seconds: the time the call that issues every
// navigation took, and the processor time the window's thread used in it.
struct IssuedRound {
    double wall = 0;
    double cpu = 0;
    // The longest the event loop was blocked, in milliseconds, from the
    // start of the round to its last page loaded.
    double block = 0;
};

// The longest time the event loop went without running a 1 ms timer, less
// that millisecond: how long the window could not have answered the user.
class BlockMeter {
public:
    BlockMeter()
    {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_clock.start();
        m_timer.start();
    }
    // The longest block so far, in milliseconds.
    double worst()
    {
        tick();
        return m_worst;
    }

private:
    void tick()
    {
        const double now = double(m_clock.nsecsElapsed()) / 1e6;
        m_worst = std::max(m_worst, now - m_last - 1.0);
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    double m_last = 0;
    double m_worst = 0;
};

// Times `issue` in one round: the clock and this thread's processor time.
template <typename Issue>
IssuedRound timeIssue(Issue issue)
{
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    issue();
    const auto end = std::chrono::steady_clock::now();
    return {std::chrono::duration<double>(end - start).count(), threadCpuSeconds() - cpuStart};
}

// Runs `round` IssuedRounds times. The repetition's time is the median of
// their times, with the quickest and slowest beside it. The processor time
// the thread used (median too) is the work of the window's own thread
// without the waiting, and swings far less than the time.
template <typename Round>
void issuedRounds(benchmark::State& state, Round round)
{
    for (auto _ : state) {
        std::vector<double> times;
        std::vector<double> cpu;
        std::vector<double> blocks;
        for (int r = 0; r < IssuedRounds; ++r) {
            const IssuedRound measured = round();
            times.push_back(measured.wall);
            cpu.push_back(measured.cpu);
            blocks.push_back(measured.block);
        }
        state.SetIterationTime(medianOf(times));
        state.counters["round_min_ms"] = *std::min_element(times.begin(), times.end()) * 1000;
        state.counters["round_max_ms"] = *std::max_element(times.begin(), times.end()) * 1000;
        state.counters["thread_cpu_ms"] = medianOf(cpu) * 1000;
        state.counters["max_block_ms"] = medianOf(blocks);
        state.counters["max_block_worst_ms"] = *std::max_element(blocks.begin(), blocks.end());
    }
}

void searchRunIssued(benchmark::State& state, bool vendor)
{
    SearchWindow& sw = window(vendor);
    warmUp(sw);
    issuedRounds(state, [&] {
        sw.w->RemoveResultTabs();
        settle();
        BlockMeter meter;
        IssuedRound measured = timeIssue([&] { sw.w->btnGoClick(); });
        if (sw.w->pagMain->count() != Engines + 1) state.SkipWithError("wrong number of tabs");
        // Let the pages finish before the next round.
        sw.loaded = 0;
        waitFor([&] { return sw.loaded >= Engines; });
        measured.block = meter.worst();
        return measured;
    });
}

void searchRunAllLoaded(benchmark::State& state, bool vendor)
{
    SearchWindow& sw = window(vendor);
    warmUp(sw);
    PeakSampler sampler;
    for (auto _ : state) {
        sw.w->RemoveResultTabs();
        settle();
        sw.loaded = 0;
        const auto start = std::chrono::steady_clock::now();
        sw.w->btnGoClick();
        if (!waitFor([&] { return sw.loaded >= Engines; })) state.SkipWithError("pages did not load");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        sampler.sample();
    }
    sampler.report(state);
    // The floor below is measured without these tabs.
    sw.w->RemoveResultTabs();
    settle();
}

// From the last of the 20 pages finishing its load to the All Results list
// holding every engine's answer (the list repaints on that change). Every
// engine returns the same 100 links of its 300, so the list merges 20 × 100.
void allResultsShown(benchmark::State& state)
{
    SearchWindow& sw = window(false);
    warmUp(sw);
    TAllResults* results = sw.w->AllResults;
    // The latest change after which no engine was loading or being read.
    std::chrono::steady_clock::time_point complete;
    const QMetaObject::Connection changed = QObject::connect(results, &TAllResults::changed, [&] {
        if (results->PendingEngines() == 0) complete = std::chrono::steady_clock::now();
    });
    std::vector<double> rows;
    for (auto _ : state) {
        sw.w->RemoveResultTabs();
        settle();
        sw.loaded = 0;
        sw.w->btnGoClick();
        if (!waitFor([&] { return sw.loaded >= Engines; })) state.SkipWithError("pages did not load");
        const auto lastLoad = sw.lastLoad;
        if (!waitFor([&] { return complete >= lastLoad; })) state.SkipWithError("the list did not fill");
        state.SetIterationTime(std::chrono::duration<double>(complete - lastLoad).count());
        rows.push_back(double(results->Rows().size()));
    }
    QObject::disconnect(changed);
    if (!rows.empty()) state.counters["rows"] = rows.back();
    sw.w->RemoveResultTabs();
    settle();
}
void BM_AllResults_ShownAfterLastLoad(benchmark::State& state) { allResultsShown(state); }
BENCHMARK(BM_AllResults_ShownAfterLastLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_SearchRun_NavigationsIssued(benchmark::State& state) { searchRunIssued(state, true); }
BENCHMARK(BM_SearchRun_NavigationsIssued)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_SearchRun_AllLoaded(benchmark::State& state) { searchRunAllLoaded(state, true); }
BENCHMARK(BM_SearchRun_AllLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

void BM_SearchRun_NavigationsIssued_NoVendor(benchmark::State& state) { searchRunIssued(state, false); }
BENCHMARK(BM_SearchRun_NavigationsIssued_NoVendor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_SearchRun_AllLoaded_NoVendor(benchmark::State& state) { searchRunAllLoaded(state, false); }
BENCHMARK(BM_SearchRun_AllLoaded_NoVendor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

QUrl floorAddress(int i)
{
    return QUrl(engineAddress(i).replace(QStringLiteral("seekTerm"), QStringLiteral("meta%20search")));
}

// Floors: the same 20 pages in 20 bare views, made fresh each round as the
// run makes its tabs. The bare views are the floor the targets are set
// against; they are never shown. The views in tabs are a second reference:
// the same bare views, each put in a page of a shown tab widget behind its
// first page, as any tabbed window must hold them. The gap between the two
// is what a window costs before any of the program's own work.
struct BareViews {
    explicit BareViews(bool inTabs)
    {
        if (!inTabs) return;
        tabs = std::make_unique<QTabWidget>();
        tabs->resize(1000, 700);
        tabs->addTab(new QWidget, QStringLiteral("Search"));
        tabs->show();
    }
    // Makes the views and starts their loads.
    void load()
    {
        for (int i = 0; i < Engines; ++i) {
            QWebEngineView* v = nullptr;
            if (tabs) {
                auto* page = new QWidget;
                auto* layout = new QVBoxLayout(page);
                layout->setContentsMargins(0, 0, 0, 0);
                tabs->addTab(page, QStringLiteral("Engine %1").arg(i));
                v = new QWebEngineView(page);
                layout->addWidget(v);
            } else {
                v = new QWebEngineView;
                views.emplace_back(v);
            }
            QObject::connect(v, &QWebEngineView::loadFinished, [this](bool) { ++loaded; });
            v->load(floorAddress(i));
        }
    }
    // An untimed round, as the program's runs have.
    void warmUp()
    {
        load();
        waitFor([&] { return loaded >= Engines; });
        clear();
    }
    void clear()
    {
        views.clear();
        if (tabs)
            while (tabs->count() > 1) delete tabs->widget(1);
        loaded = 0;
    }
    std::unique_ptr<QTabWidget> tabs;
    std::vector<std::unique_ptr<QWebEngineView>> views;
    int loaded = 0;
};

void floorIssued(benchmark::State& state, bool inTabs)
{
    BareViews bare(inTabs);
    bare.warmUp();
    issuedRounds(state, [&] {
        settle();
        BlockMeter meter;
        IssuedRound measured = timeIssue([&] { bare.load(); });
        waitFor([&] { return bare.loaded >= Engines; });
        measured.block = meter.worst();
        bare.clear();
        return measured;
    });
}

void floorAllLoaded(benchmark::State& state, bool inTabs)
{
    BareViews bare(inTabs);
    bare.warmUp();
    PeakSampler sampler;
    for (auto _ : state) {
        settle();
        const auto start = std::chrono::steady_clock::now();
        bare.load();
        if (!waitFor([&] { return bare.loaded >= Engines; })) state.SkipWithError("pages did not load");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        sampler.sample();
        bare.clear();
    }
    sampler.report(state);
}

void BM_Floor_BareViewsIssued(benchmark::State& state) { floorIssued(state, false); }
BENCHMARK(BM_Floor_BareViewsIssued)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_Floor_BareViewsAllLoaded(benchmark::State& state) { floorAllLoaded(state, false); }
BENCHMARK(BM_Floor_BareViewsAllLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

void BM_Reference_ViewsInTabsIssued(benchmark::State& state) { floorIssued(state, true); }
BENCHMARK(BM_Reference_ViewsInTabsIssued)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

void BM_Reference_ViewsInTabsAllLoaded(benchmark::State& state) { floorAllLoaded(state, true); }
BENCHMARK(BM_Reference_ViewsInTabsAllLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5);

// Fifty engines, each page holding about 5 MB of script heap. Peak: the
// most the process tree held while the pages loaded; settled: 10 s after
// the last load. With the lifecycle rules, hidden pages beyond the live
// limit are discarded; the reference keeps every page active. Showing a
// discarded tab again is timed up to its page being loaded.
constexpr int FiftyEngines = 50;

void fifty(benchmark::State& state, bool lifecycle)
{
    WriteSetting(SettingsKey, QStringLiteral("VendorHost"), g_vendorHost);
    SearchWindow sw(FiftyEngines, QStringLiteral("heavy"));
    if (!lifecycle) {
        // Every page kept active: no rules at all.
        delete sw.w->PageLifecycle;
        sw.w->PageLifecycle = nullptr;
    }
    std::vector<double> reshow;
    for (auto _ : state) {
        sw.w->RemoveResultTabs();
        settle();
        PeakSampler sampler;
        sw.loaded = 0;
        const auto start = std::chrono::steady_clock::now();
        sw.w->btnGoClick();
        if (!waitFor([&] { return sw.loaded >= FiftyEngines; })) state.SkipWithError("pages did not load");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        QElapsedTimer quiet;
        quiet.start();
        waitFor([&] { return quiet.elapsed() >= 10000; });
        const TreeMemory settled = treeMemory(QCoreApplication::applicationPid());
        sampler.sample();
        state.counters["peak_tree_pss_MiB"] = double(sampler.peak.pss) / 1024.0;
        state.counters["settled_tree_pss_MiB"] = double(settled.pss) / 1024.0;
        state.counters["settled_tree_rss_MiB"] = double(settled.rss) / 1024.0;
        if (!lifecycle) continue;
        // A few discarded tabs shown again, one after the other.
        QTabWidget* pages = sw.w->pagMain;
        int shown = 0;
        for (int i = pages->count() - 1; i >= 1 && shown < 5; --i) {
            auto* web = qobject_cast<TWebEngineBrowser*>(TSideBySide::FrameOf(pages, i)->WebBrowser);
            if (web->view()->page()->lifecycleState() != QWebEnginePage::LifecycleState::Discarded) continue;
            ++shown;
            const int before = sw.loaded;
            QElapsedTimer clock;
            clock.start();
            pages->setCurrentIndex(i);
            if (!waitFor([&] { return sw.loaded > before; })) state.SkipWithError("a discarded page did not load");
            reshow.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        pages->setCurrentIndex(0);
    }
    if (!reshow.empty()) {
        std::sort(reshow.begin(), reshow.end());
        state.counters["reshow_median_ms"] = reshow.at(reshow.size() / 2);
        state.counters["reshow_max_ms"] = reshow.back();
    }
    sw.w->RemoveResultTabs();
}

void BM_Fifty_LifecycleRules(benchmark::State& state) { fifty(state, true); }
BENCHMARK(BM_Fifty_LifecycleRules)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_Fifty_AllActive(benchmark::State& state) { fifty(state, false); }
BENCHMARK(BM_Fifty_AllActive)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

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
    // The web profile's cookies and cache too.
    qputenv("XDG_DATA_HOME", (settingsDir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (settingsDir.path() + QStringLiteral("/cache")).toUtf8());

    TLocalHttpServer server;
    server.page = [](const TReceivedRequest& r) { return ResultPage(r.path(), r.path().startsWith("/heavy")); };
    if (!server.listen()) return 1;
    g_server = &server;
    g_vendorHost = server.hostAndPort();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
