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
// The fifty-engine run weighs every page like a real result page (about
// 5 MB of script heap) and compares the settled memory with the lifecycle
// rules against every page kept active, each in a run of its own:
//   bench_search --benchmark_filter=Fifty_LifecycleRules
//   bench_search --benchmark_filter=Fifty_AllActive
#include "support/LocalHttpServer.h"

#include "core/Settings.h"
#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "search/PageLifecycle.h"
#include "search/SideBySide.h"
#include "search/untBrowser.h"
#include "search/WebEngineBrowser.h"
#include "search/WebProfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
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
#include <vector>

namespace {

constexpr int Engines = 20;
TLocalHttpServer* g_server = nullptr;

QString engineAddress(int i)
{
    return g_server->base() + QStringLiteral("/engine%1/search?q=seekTerm&n=10").arg(i);
}

// Summed memory, in KiB, of a process and all its descendants: resident
// set (shared pages counted in every process) and proportional set (shared
// pages divided among their users).
struct TreeMemory {
    qint64 rss = 0;
    qint64 pss = 0;
};
TreeMemory treeMemory(qint64 root)
{
    QHash<qint64, qint64> parentOf;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok) continue;
        QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!status.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = status.readAll();
        // pid (comm) state ppid ...: comm may hold blanks, so count from ")".
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        parentOf[pid] = fields.value(1).toLongLong();
    }
    auto field = [](const QByteArray& text, const QByteArray& name) {
        const int at = text.indexOf("\n" + name);
        if (at < 0) return qint64(0);
        return text.mid(at + name.size() + 1).trimmed().split(' ').value(0).toLongLong();
    };
    TreeMemory total;
    for (auto it = parentOf.constBegin(); it != parentOf.constEnd(); ++it) {
        qint64 p = it.key();
        for (int depth = 0; p > 0 && depth < 16; ++depth, p = parentOf.value(p, 0)) {
            if (p != root) continue;
            QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
            if (rollup.open(QIODevice::ReadOnly)) {
                const QByteArray text = "\n" + rollup.readAll();
                total.rss += field(text, "Rss:");
                total.pss += field(text, "Pss:");
            }
            break;
        }
    }
    return total;
}

// Samples the tree's memory while alive; keeps the peak.
struct PeakSampler {
    TreeMemory peak;
    QTimer timer;
    PeakSampler()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] { sample(); });
        timer.start(100);
    }
    void sample()
    {
        const TreeMemory now = treeMemory(QCoreApplication::applicationPid());
        peak.rss = qMax(peak.rss, now.rss);
        peak.pss = qMax(peak.pss, now.pss);
    }
    void report(benchmark::State& state) const
    {
        state.counters["peak_tree_rss_MiB"] = double(peak.rss) / 1024.0;
        state.counters["peak_tree_pss_MiB"] = double(peak.pss) / 1024.0;
    }
};

// Runs the event loop until `done` or a minute has passed. The loop sleeps
// between events: a spinning wait would take a whole CPU from the pages
// being measured.
bool waitFor(const std::function<bool()>& done)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    bool met = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || clock.elapsed() > 60000) loop.quit();
    });
    poll.start(1);
    loop.exec();
    return met;
}

// Busy share of all CPUs since the previous call, from /proc/stat.
double cpuBusySinceLast()
{
    static qint64 lastBusy = 0;
    static qint64 lastTotal = 0;
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> f = stat.readLine().simplified().split(' ');
    qint64 total = 0;
    for (qsizetype i = 1; i < f.size(); ++i) total += f[i].toLongLong();
    const qint64 busy = total - f.value(4).toLongLong() - f.value(5).toLongLong(); // idle, iowait
    const double share = total > lastTotal ? double(busy - lastBusy) / double(total - lastTotal) : 1.0;
    lastBusy = busy;
    lastTotal = total;
    return share;
}

// Lets the previous round die down (renderer processes exiting, caches
// written) so that every round starts on a quiet machine: returns once the
// CPUs have been under 10% busy for half a second, or after 20 seconds.
void settle()
{
    QElapsedTimer clock;
    clock.start();
    cpuBusySinceLast();
    int quiet = 0;
    while (quiet < 2 && clock.elapsed() < 20000) {
        QElapsedTimer slice;
        slice.start();
        waitFor([&] { return slice.elapsed() >= 250; });
        quiet = cpuBusySinceLast() < 0.10 ? quiet + 1 : 0;
    }
}

struct SearchWindow {
    explicit SearchWindow(int engines = Engines, const QString& prefix = QStringLiteral("engine"));
    QTemporaryDir dir;
    // Declared before the window: it goes after every page that uses it.
    std::unique_ptr<TWebProfile> profile = std::make_unique<TWebProfile>();
    std::unique_ptr<TfrmMain> w;
    int loaded = 0;
    bool countLoads = false;
};

SearchWindow::SearchWindow(int engines, const QString& prefix)
{
    TMainOptions options;
    options.executablePath = dir.filePath(QStringLiteral("sondera"));
    options.browserFactory = [this](QWidget* parent) -> TBrowserControl* {
        auto* b = new TWebEngineBrowser(profile->profile(), parent);
        if (countLoads)
            QObject::connect(b->view(), &QWebEngineView::loadFinished, [this](bool) { ++loaded; });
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

std::unique_ptr<SearchWindow> g_window;
SearchWindow& window()
{
    if (!g_window) g_window = std::make_unique<SearchWindow>();
    return *g_window;
}

void BM_SearchRun_NavigationsIssued(benchmark::State& state)
{
    SearchWindow& sw = window();
    for (auto _ : state) {
        sw.w->RemoveResultTabs();
        settle();
        const auto start = std::chrono::steady_clock::now();
        sw.w->btnGoClick();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (sw.w->pagMain->count() != Engines + 1) state.SkipWithError("wrong number of tabs");
        // Let the pages finish before the next round.
        sw.loaded = 0;
        waitFor([&] { return sw.loaded >= Engines; });
    }
}
BENCHMARK(BM_SearchRun_NavigationsIssued)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_SearchRun_AllLoaded(benchmark::State& state)
{
    SearchWindow& sw = window();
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
BENCHMARK(BM_SearchRun_AllLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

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
    for (auto _ : state) {
        settle();
        const auto start = std::chrono::steady_clock::now();
        bare.load();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        waitFor([&] { return bare.loaded >= Engines; });
        bare.clear();
    }
}

void floorAllLoaded(benchmark::State& state, bool inTabs)
{
    BareViews bare(inTabs);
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
BENCHMARK(BM_Floor_BareViewsIssued)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_Floor_BareViewsAllLoaded(benchmark::State& state) { floorAllLoaded(state, false); }
BENCHMARK(BM_Floor_BareViewsAllLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_Reference_ViewsInTabsIssued(benchmark::State& state) { floorIssued(state, true); }
BENCHMARK(BM_Reference_ViewsInTabsIssued)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_Reference_ViewsInTabsAllLoaded(benchmark::State& state) { floorAllLoaded(state, true); }
BENCHMARK(BM_Reference_ViewsInTabsAllLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

// Fifty engines, each page holding about 5 MB of script heap. Peak: the
// most the process tree held while the pages loaded; settled: 10 s after
// the last load. With the lifecycle rules, hidden pages beyond the live
// limit are discarded; the reference keeps every page active. Showing a
// discarded tab again is timed up to its page being loaded.
constexpr int FiftyEngines = 50;

void fifty(benchmark::State& state, bool lifecycle)
{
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
    // A result page of a realistic size: about 30 KB of markup.
    QByteArray filler;
    for (int i = 0; i < 300; ++i)
        filler += "<li><a href=\"/r" + QByteArray::number(i) + "\">Result " + QByteArray::number(i)
                  + "</a> <span>snippet text for the result, a line long</span></li>\n";
    // The fifty-engine pages also build about 5 MB of script objects and
    // keep them, as a result page's scripts do.
    const QByteArray heap = "<script>window.kept=[];for(let i=0;i<60000;i++)"
                            "window.kept.push({n:i,s:'result '+i+' '+'x'.repeat(24),v:[i,i*2,i*3]});</script>";
    server.page = [filler, heap](const TReceivedRequest& r) {
        if (r.path().startsWith("/heavy"))
            return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + r.path() + "</title></head><body><ul>"
                + filler + "</ul>" + heap + "</body></html>";
        return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + r.path() + "</title></head><body><ul>"
               + filler + "</ul></body></html>";
    };
    if (!server.listen()) return 1;
    g_server = &server;
    WriteSetting(SettingsKey, QStringLiteral("VendorHost"), server.hostAndPort());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
