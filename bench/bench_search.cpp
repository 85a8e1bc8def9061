// A search over 20 engines served from 127.0.0.1, from the Go button to the
// navigations being issued and to every page loaded, against the floor of
// 20 bare QWebEngineViews loading the same pages. The run's pages use the
// program's persistent web profile (cookies and cache on disk, in folders of
// this run); the bare views use the engine's default profile. Peak memory is the summed
// RSS (and PSS) of this process and its web-engine helper processes. The
// engine keeps renderer processes for a while after their views are gone,
// so take each memory figure from a run of its own:
//   bench_search --benchmark_filter=SearchRun
//   bench_search --benchmark_filter=Floor
#include "support/LocalHttpServer.h"

#include "core/Settings.h"
#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "search/WebEngineBrowser.h"
#include "search/WebProfile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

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

// Spins the event loop until `done` or a minute has passed.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct SearchWindow {
    QTemporaryDir dir;
    // Declared before the window: it goes after every page that uses it.
    std::unique_ptr<TWebProfile> profile = std::make_unique<TWebProfile>();
    std::unique_ptr<TfrmMain> w;
    int loaded = 0;
    bool countLoads = false;

    SearchWindow()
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
        for (int i = 0; i < Engines; ++i) {
            auto* n = new TCatalogueNode(section, QStringLiteral("Engine %1").arg(i));
            TMyRec rec;
            rec.Attributes = CanonicalAttributes(NewId(), n->caption(), QStringLiteral("T"));
            rec.Address = engineAddress(i);
            n->setRecord(rec);
            n->ImageIndex = ImageSite;
            w->trvMain->SetStateIndex(n, StateChecked);
        }
        w->txtFind->setText(QStringLiteral("meta search"));
        countLoads = true;
    }
};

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
        waitFor([] { return true; });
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
        waitFor([] { return true; });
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
    QElapsedTimer settle;
    settle.start();
    waitFor([&] { return settle.elapsed() > 2000; });
}
BENCHMARK(BM_SearchRun_AllLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

QUrl floorAddress(int i)
{
    return QUrl(engineAddress(i).replace(QStringLiteral("seekTerm"), QStringLiteral("meta%20search")));
}

// Floors: the same 20 pages in 20 bare views, made fresh each round as the
// run makes its tabs.
void BM_Floor_BareViewsIssued(benchmark::State& state)
{
    for (auto _ : state) {
        int loaded = 0;
        std::vector<std::unique_ptr<QWebEngineView>> views;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Engines; ++i) {
            auto v = std::make_unique<QWebEngineView>();
            QObject::connect(v.get(), &QWebEngineView::loadFinished, [&loaded](bool) { ++loaded; });
            v->load(floorAddress(i));
            views.push_back(std::move(v));
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        waitFor([&] { return loaded >= Engines; });
        views.clear();
        waitFor([] { return true; });
    }
}
BENCHMARK(BM_Floor_BareViewsIssued)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

void BM_Floor_BareViewsAllLoaded(benchmark::State& state)
{
    PeakSampler sampler;
    for (auto _ : state) {
        int loaded = 0;
        std::vector<std::unique_ptr<QWebEngineView>> views;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Engines; ++i) {
            auto v = std::make_unique<QWebEngineView>();
            QObject::connect(v.get(), &QWebEngineView::loadFinished, [&loaded](bool) { ++loaded; });
            v->load(floorAddress(i));
            views.push_back(std::move(v));
        }
        if (!waitFor([&] { return loaded >= Engines; })) state.SkipWithError("pages did not load");
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        sampler.sample();
        views.clear();
        waitFor([] { return true; });
    }
    sampler.report(state);
}
BENCHMARK(BM_Floor_BareViewsAllLoaded)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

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
    server.page = [filler](const TReceivedRequest& r) {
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
