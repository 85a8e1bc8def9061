// The desktop's search answers from memory: a catalogue of 10,000 engines in
// 500 categories, every category and every tenth engine with a keyword, and
// a Favourites section of 50 categories. The target is under 50 ms per
// answer, the first answer after a catalogue change (which reads the
// keywords afresh) and the window row's description (which reads the ticks
// afresh, every time) included.
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/Keywords.h"
#include "desktop/DesktopSearch.h"
#include "desktop/SearchProviders.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

namespace {

TCatalogueNode* entry(QTreeWidget* tree, TCatalogueNode* parent, const QString& title, const QString& keyword,
                      const QString& address)
{
    auto* n = parent ? new TCatalogueNode(parent, title) : new TCatalogueNode(tree, title);
    TMyRec rec;
    rec.Attributes = WithKeyword(CanonicalAttributes(NewId(), title, "T"), keyword);
    rec.Address = address;
    n->ImageIndex = address.isEmpty() ? ImageSection : ImageSite;
    n->setRecord(rec);
    return n;
}

QTreeWidget* bigCatalogue()
{
    static QTreeWidget* tree = [] {
        auto* t = new QTreeWidget;
        TCatalogueNode* favourites = entry(t, nullptr, QStringLiteral("Favourites"), {}, {});
        for (int c = 0; c < 50; ++c)
            entry(t, favourites, QStringLiteral("Dark %1").arg(c), QStringLiteral("f%1").arg(c), {});
        TCatalogueNode* engines = entry(t, nullptr, QStringLiteral("Search Engines"), {}, {});
        for (int c = 0; c < 500; ++c) {
            TCatalogueNode* category = entry(t, engines, QStringLiteral("Category %1").arg(c), QStringLiteral("c%1").arg(c), {});
            for (int e = 0; e < 20; ++e) {
                const int n = c * 20 + e;
                TCatalogueNode* engine = entry(t, category, QStringLiteral("Engine %1").arg(n),
                                               n % 10 == 0 ? QStringLiteral("e%1").arg(n) : QString(),
                                               QStringLiteral("http://127.0.0.1:9/%1?q=seekTerm").arg(n));
                // Every other engine ticked: five thousand for Go to ask.
                if (n % 2 == 0) engine->StateIndex = StateChecked;
            }
        }
        return t;
    }();
    return tree;
}

void BM_AnswerFromMemory(benchmark::State& state)
{
    TDesktopSearch search;
    search.SetKeywordSource([] { return DesktopKeywords(bigCatalogue()); });
    search.Results({QStringLiteral("warm")});
    const QStringList typed[] = {{QStringLiteral("e9990"), QStringLiteral("dark"), QStringLiteral("matter")},
                                 {QStringLiteral("dark"), QStringLiteral("matter")}};
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(search.Results(typed[i++ % 2]));
}
BENCHMARK(BM_AnswerFromMemory)->Unit(benchmark::kMicrosecond);

void BM_FirstAnswerAfterChange(benchmark::State& state)
{
    TDesktopSearch search;
    search.SetKeywordSource([] { return DesktopKeywords(bigCatalogue()); });
    for (auto _ : state) {
        search.Invalidate();
        benchmark::DoNotOptimize(search.Results({QStringLiteral("dark"), QStringLiteral("matter")}));
    }
}
BENCHMARK(BM_FirstAnswerAfterChange)->Unit(benchmark::kMillisecond);

void BM_WindowRowDescription(benchmark::State& state)
{
    TDesktopSearch search;
    search.SetKeywordSource([] { return DesktopKeywords(bigCatalogue()); });
    search.SetPlainGoSource([] { return DesktopPlainGoEngines(bigCatalogue()); });
    search.Results({QStringLiteral("warm")});
    for (auto _ : state) benchmark::DoNotOptimize(search.ResultDescription(QStringLiteral("open:dark matter")));
}
BENCHMARK(BM_WindowRowDescription)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
