// What Keep Engines Apart costs: a search over 20 engines served from
// 127.0.0.1 (and 127.0.0.2, every other engine, so the pages come from two
// sites), each engine with a persistent web profile of its own, against the
// same search on the one shared profile. The window makes its own web
// profiles, as the program does.
//
// FirstSearch: a fresh window, then the time from Go to every page loaded
// (the engines' profiles are made on the way, so this is the start-up cost)
// and the growth of the summed RSS and PSS of this process and its
// web-engine helpers from before the window to after the pages (settled).
// NextSearch: the same window searching again (the profiles exist), Go to
// every page loaded.
// The engine keeps helper processes for a while after their pages have
// gone, so take each memory figure from a run of its own:
//   bench_enginesApart --benchmark_filter=Shared_FirstSearch
//   bench_enginesApart --benchmark_filter=Apart_FirstSearch
#include "ProcessMemory.h"
#include "ResultPage.h"
#include "support/LocalHttpServer.h"

#include "app/untMain.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/WebEngineBrowser.h"
#include "search/WebProfile.h"

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int Engines = 20;
TLocalHttpServer* g_first = nullptr;
TLocalHttpServer* g_second = nullptr;

struct Window {
    explicit Window(bool apart)
    {
        WriteSetting(SettingsKey, QString::fromLatin1(TWebProfile::KeepEnginesApartSetting),
                     apart ? QStringLiteral("1") : QStringLiteral("0"));
        TMainOptions options;
        options.executablePath = dir.filePath(QStringLiteral("sondera"));
        w = std::make_unique<TfrmMain>(options);
        w->resize(1000, 700);
        w->show();
        w->trvMain->clear();
        auto* section = new TCatalogueNode(w->trvMain, QStringLiteral("Search Engines"));
        for (int i = 0; i < Engines; ++i) {
            auto* n = new TCatalogueNode(section, QStringLiteral("Engine %1").arg(i));
            TMyRec rec;
            // The same ids every time: the engines' folders are found again.
            rec.Attributes = CanonicalAttributes(QStringLiteral("{BENCH-ENGINE-%1}").arg(i), n->caption(), QStringLiteral("T"));
            rec.Address = (i % 2 ? g_second : g_first)->base() + QStringLiteral("/engine%1/search?q=seekTerm").arg(i);
            n->setRecord(rec);
            n->ImageIndex = ImageSite;
            w->trvMain->SetStateIndex(n, StateChecked);
        }
        w->txtFind->setText(QStringLiteral("meta search"));
        w->Modified = false;
    }
    ~Window()
    {
        w->Modified = false;
        w->close();
    }
    // Go, then waits for every result page to finish loading; false when
    // they did not within a minute.
    bool search()
    {
        loaded = 0;
        w->btnGoClick();
        for (int tab = 1; tab < w->pagMain->count(); ++tab) {
            auto* web = w->pagMain->widget(tab)->findChild<TWebEngineBrowser*>();
            if (web) QObject::connect(web->view(), &QWebEngineView::loadFinished, [this](bool) { ++loaded; });
        }
        return w->pagMain->count() == Engines + 1 && waitFor([&] { return loaded >= Engines; });
    }
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    int loaded = 0;
};

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void firstSearch(benchmark::State& state, bool apart)
{
    // An untimed window first: the engine's one-off start is no part of it.
    {
        Window warm(apart);
        warm.search();
    }
    settle();
    double rssGrowth = 0;
    double pssGrowth = 0;
    int profiles = 0;
    int rounds = 0;
    for (auto _ : state) {
        const TreeMemory before = treeMemory(QCoreApplication::applicationPid());
        auto window = std::make_unique<Window>(apart);
        const auto start = std::chrono::steady_clock::now();
        if (!window->search()) state.SkipWithError("pages did not load");
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
        settle();
        const TreeMemory after = treeMemory(QCoreApplication::applicationPid());
        rssGrowth += double(after.rss - before.rss) / 1024.0;
        pssGrowth += double(after.pss - before.pss) / 1024.0;
        profiles = int(window->w->WebProfile()->EngineProfiles().size());
        ++rounds;
        window.reset();
        settle();
    }
    state.counters["rss_growth_MiB"] = rssGrowth / rounds;
    state.counters["pss_growth_MiB"] = pssGrowth / rounds;
    state.counters["engine_profiles"] = profiles;
}

void nextSearch(benchmark::State& state, bool apart)
{
    Window window(apart);
    window.search();
    for (auto _ : state) {
        settle();
        const auto start = std::chrono::steady_clock::now();
        if (!window.search()) state.SkipWithError("pages did not load");
        state.SetIterationTime(seconds(std::chrono::steady_clock::now() - start));
    }
    window.w->RemoveResultTabs();
    settle();
}

void BM_Shared_FirstSearch(benchmark::State& state) { firstSearch(state, false); }
BENCHMARK(BM_Shared_FirstSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
void BM_Apart_FirstSearch(benchmark::State& state) { firstSearch(state, true); }
BENCHMARK(BM_Apart_FirstSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
void BM_Shared_NextSearch(benchmark::State& state) { nextSearch(state, false); }
BENCHMARK(BM_Shared_NextSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
void BM_Apart_NextSearch(benchmark::State& state) { nextSearch(state, true); }
BENCHMARK(BM_Apart_NextSearch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Veltrana"));
    QCoreApplication::setApplicationName(QStringLiteral("Sondera"));
    // Settings and web data of this run only, never the user's.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    qputenv("XDG_DATA_HOME", (settingsDir.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (settingsDir.path() + QStringLiteral("/cache")).toUtf8());
    // No banners: the start page, as the program starts by default.
    WriteSetting(SettingsKey, QStringLiteral("VendorHost"), QString());

    TLocalHttpServer first;
    TLocalHttpServer second;
    for (TLocalHttpServer* s : {&first, &second})
        s->page = [](const TReceivedRequest& r) { return ResultPage(r.path(), false); };
    if (!first.listen() || !second.listen(QHostAddress(QStringLiteral("127.0.0.2")))) return 1;
    g_first = &first;
    g_second = &second;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
