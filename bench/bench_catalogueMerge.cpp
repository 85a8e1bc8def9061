// Merging a 10,000-engine catalogue changed on two sides (one engine added
// and one edited on each), as when another machine's save arrives while
// this window has unsaved changes: flat (every engine in one category) and
// nested (three levels of categories).
#include "catalogue/CatalogueMerge.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string site(int n, const std::string& title)
{
    return "<site id=\"{E" + std::to_string(n) + "}\" title=\"" + title + "\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">http://engine"
        + std::to_string(n) + ".example/search?q=seekTerm</site>";
}

// `edited` engine gets another title; `added` (when not negative) is put
// after engine 5000.
std::string makeDocument(bool nested, int edited, const std::string& newTitle, int added)
{
    std::string s = "<sites><section id=\"{S}\" title=\"Search Engines\" autoselect=\"T\">";
    int n = 0;
    const auto engines = [&](int count) {
        for (int e = 0; e < count; ++e, ++n) {
            s += site(n, n == edited ? newTitle : "Engine " + std::to_string(n));
            if (n == 5000 && added >= 0) s += site(added, "Added " + std::to_string(added));
        }
    };
    if (!nested) {
        engines(10000);
    } else {
        for (int a = 0; a < 100; ++a) {
            s += "<section id=\"{C" + std::to_string(a) + "}\" title=\"Category " + std::to_string(a) + "\" autoselect=\"T\">";
            engines(100);
            s += "</section>";
        }
    }
    return s + "</section></sites>";
}

void BM_MergeBothSidesChanged(benchmark::State& state)
{
    const bool nested = state.range(0) != 0;
    pugi::xml_document base, ours, theirs, merged;
    base.load_string(makeDocument(nested, -1, "", -1).c_str());
    ours.load_string(makeDocument(nested, 10, "Edited here", 20001).c_str());
    theirs.load_string(makeDocument(nested, 9000, "Edited there", 20002).c_str());
    for (auto _ : state) {
        const TMergeOutcome outcome = MergeCatalogueDocuments(base, ours, theirs, merged);
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_MergeBothSidesChanged)->Arg(0)->Arg(1)->ArgName("nested")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
