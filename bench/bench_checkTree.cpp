// Ticking a whole "Search Engines" section of 10,000 engines: the full
// cascade through the auto-select veto plus the recount of the selection
// label, against a bare pre-order walk that sets the same states.
#include "catalogue/Attributes.h"
#include "editing/CheckTree.h"
#include "editing/Selection.h"

#include <QApplication>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int Categories = 100;
// 100 categories of 100 engines, 10,000 engines in all; the check after the ticking benchmark
// expects exactly that count.
constexpr int EnginesPerCategory = 100;

// Owns the tree and the label; the tree owns every node created under it.
struct Catalogue {
    std::unique_ptr<TCheckTree> tree = std::make_unique<TCheckTree>();
    std::unique_ptr<QLabel> label = std::make_unique<QLabel>();
    TCatalogueNode* section = nullptr;

    Catalogue()
    {
        // A Favourites node above the section, as in the main window's catalogue.
        auto* favourites = new TCatalogueNode(tree.get(), QStringLiteral("Favourites"));
        favourites->setRecord({CanonicalAttributes(NewId(), QStringLiteral("Favourites"), QStringLiteral("T")), {}, {}, {}, {}});
        section = new TCatalogueNode(tree.get(), QStringLiteral("Search Engines"));
        section->setRecord({CanonicalAttributes(NewId(), QStringLiteral("Search Engines"), QStringLiteral("T")), {}, {}, {}, {}});
        for (int c = 0; c < Categories; ++c) {
            const QString title = QStringLiteral("Category %1").arg(c);
            auto* category = new TCatalogueNode(static_cast<QTreeWidgetItem*>(section), title);
            category->setRecord({CanonicalAttributes(NewId(), title, QStringLiteral("T")), {}, {}, {}, {}});
            for (int e = 0; e < EnginesPerCategory; ++e) {
                const QString name = QStringLiteral("Engine %1.%2").arg(c).arg(e);
                auto* engine = new TCatalogueNode(static_cast<QTreeWidgetItem*>(category), name);
                // Only engines get the site image; sections keep the default one.
                engine->ImageIndex = engine->SelectedIndex = ImageSite;
                engine->setRecord({CanonicalAttributes(NewId(), name, QStringLiteral("T")),
                                   QStringLiteral("http://engine%1-%2.example/search?q=seekTerm").arg(c).arg(e), {}, {}, {}});
            }
        }
        // Shown and painted before any timing, so first layout and paint stay out of the measured
        // iterations.
        tree->resize(240, 600);
        tree->show();
        tree->viewport()->repaint();
        // The star state is set directly, and untickAll leaves it alone, so Favourites keeps it
        // across iterations.
        favourites->StateIndex = StateStar;
        tree->SetSelected(section);
        // The same veto handler the main window installs, so each node in the cascade goes through
        // it.
        tree->OnStateChanging = [](TCheckTree* sender, TCatalogueNode* node, int newState, bool& allowChange) {
            SelectionStateChanging(sender, node, newState, allowChange);
        };
    }

    void untickAll()
    {
        ForEachNode(tree.get(), [](TCatalogueNode* node) {
            // Every node except the starred one goes back to unchecked, so each iteration starts
            // from the same state; this runs while timing is paused.
            if (node->StateIndex != StateStar) node->StateIndex = StateUnchecked;
            return true;
        });
    }
};

// Built once in main(), torn down before the application object goes.
Catalogue* g_catalogue = nullptr;
Catalogue& catalogue() { return *g_catalogue; }

void BM_TickSectionWithVetoAndRecount(benchmark::State& state)
{
    Catalogue& c = catalogue();
    for (auto _ : state) {
        state.PauseTiming();
        c.untickAll();
        state.ResumeTiming();
        // One toggle on the section cascades down to all 10,000 engines through the veto.
        c.tree->ToggleCheckState(c.section);
        // The same recount the main window's label gets after a change of check state.
        c.label->setText(SelectionCaption(CountTickedEngines(c.tree.get())));
    }
    // The last iteration left every engine ticked, so anything other than 100 × 100 = 10,000 means
    // the cascade or the veto stopped short.
    if (CountTickedEngines(c.tree.get()) != Categories * EnginesPerCategory) state.SkipWithError("not every engine was ticked");
}
BENCHMARK(BM_TickSectionWithVetoAndRecount)->Unit(benchmark::kMillisecond);

// The floor: visit the same nodes in pre-order and set the same states,
// without events, veto or count.
void BM_BarePreOrderWalk(benchmark::State& state)
{
    Catalogue& c = catalogue();
    // Holds a parent and the index of its next child to visit, in place of recursion; it is reused
    // across iterations.
    std::vector<std::pair<QTreeWidgetItem*, int>> stack;
    for (auto _ : state) {
        state.PauseTiming();
        c.untickAll();
        state.ResumeTiming();
        c.section->StateIndex = StateChecked;
        stack.clear();
        stack.emplace_back(c.section, 0);
        while (!stack.empty()) {
            // next is advanced before any push, since a push can move the vector's elements, and
            // the bound names are not used after it.
            auto& [parent, next] = stack.back();
            if (next >= parent->childCount()) {
                stack.pop_back();
                continue;
            }
            QTreeWidgetItem* item = parent->child(next++);
            // Only items that are catalogue nodes get a state; others are still descended into.
            if (TCatalogueNode* node = asNode(item)) node->StateIndex = StateChecked;
            if (item->childCount() > 0) stack.emplace_back(item, 0);
        }
        benchmark::DoNotOptimize(c.section->StateIndex);
    }
}
BENCHMARK(BM_BarePreOrderWalk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // A platform already set is kept, so the run can be watched on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Created after QApplication, since the tree is a widget; it is destroyed before the
    // application object at return.
    auto built = std::make_unique<Catalogue>();
    g_catalogue = built.get();
    benchmark::Initialize(&argc, argv);
    // Exits with 1 on any flag the benchmark library does not know, before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
