// Building the tree from a 10,000-engine document and writing it back,
// against the floor of parsing the same bytes and creating as many items.
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"

#include <QApplication>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <string>

namespace {

// Three levels of categories (10 x 10 x 10), ten engines in each leaf category.
std::string makeDocument()
{
    // Root section, then 10 categories of 10 groups of 10 sets: 1 + 10 + 100 + 1000 = 1,111
    // sections holding 10,000 engines, 11,111 elements in all.
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sites><section id=\"{S}\" title=\"Search Engines\" autoselect=\"T\">";
    int n = 0;
    for (int a = 0; a < 10; ++a) {
        s += "<section id=\"{A" + std::to_string(a) + "}\" title=\"Category " + std::to_string(a) + "\" autoselect=\"T\">";
        for (int b = 0; b < 10; ++b) {
            s += "<section id=\"{B" + std::to_string(b) + "}\" title=\"Group " + std::to_string(b) + "\" autoselect=\"T\">";
            for (int c = 0; c < 10; ++c) {
                s += "<section id=\"{C" + std::to_string(c) + "}\" title=\"Set " + std::to_string(c) + "\" autoselect=\"T\">";
                // n runs across every loop, so engine ids and addresses are unique, from 0 to
                // 9,999.
                for (int e = 0; e < 10; ++e, ++n)
                    s += "<site id=\"{E" + std::to_string(n) + "}\" title=\"Engine " + std::to_string(n)
                        + "\" autoselect=\"T\" post=\"\" other=\"\" link=\"\">http://engine" + std::to_string(n)
                        + ".example/search?q=seekTerm&amp;lang=en</site>";
                s += "</section>";
            }
            s += "</section>";
        }
        s += "</section>";
    }
    return s + "</section></sites>";
}

// Collects the saved bytes in memory, so serialising is measured without any file writes.
struct StringWriter : pugi::xml_writer {
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

// Built on first call and then shared, so every benchmark parses exactly the same bytes.
const std::string& document()
{
    static const std::string doc = makeDocument();
    return doc;
}

void buildTree(QTreeWidget& tree)
{
    pugi::xml_document doc;
    doc.load_buffer(document().data(), document().size());
    // Builds the tree from the root "sites" element of the parsed copy; the document is dropped
    // once the tree exists.
    BuildTreeFromXml(doc.document_element(), &tree, nullptr);
}

std::size_t writeBack(QTreeWidget& tree)
{
    pugi::xml_document out;
    // Starts from the first top-level item, the root "Search Engines" section, and writes it
    // beneath a fresh "sites" element.
    BuildXmlFromTree(out.append_child("sites"), asNode(tree.topLevelItem(0)), false);
    StringWriter writer;
    out.save(writer);
    // Returning the size gives DoNotOptimize a value that depends on the whole serialisation.
    return writer.bytes.size();
}

void BM_BuildTreeAndWriteBack(benchmark::State& state)
{
    for (auto _ : state) {
        // The tree lives inside the loop, so deleting its 11,111 items is timed in every
        // iteration.
        QTreeWidget tree;
        buildTree(tree);
        benchmark::DoNotOptimize(writeBack(tree));
    }
}
BENCHMARK(BM_BuildTreeAndWriteBack)->Unit(benchmark::kMillisecond);

void BM_BuildTreeOnly(benchmark::State& state)
{
    for (auto _ : state) {
        QTreeWidget tree;
        buildTree(tree);
        benchmark::DoNotOptimize(tree.topLevelItem(0));
    }
}
BENCHMARK(BM_BuildTreeOnly)->Unit(benchmark::kMillisecond);

// Writing back alone, from a tree built once.
void BM_WriteBackOnly(benchmark::State& state)
{
    // Built once outside the loop, so only the walk over the tree and the serialisation are timed.
    QTreeWidget tree;
    buildTree(tree);
    for (auto _ : state) benchmark::DoNotOptimize(writeBack(tree));
}
BENCHMARK(BM_WriteBackOnly)->Unit(benchmark::kMillisecond);

// The floor: the same parse, and as many plain items created in the same shape.
void BM_Floor_ParseAndCreateItems(benchmark::State& state)
{
    for (auto _ : state) {
        QTreeWidget tree;
        pugi::xml_document doc;
        doc.load_buffer(document().data(), document().size());
        // Same shape as the document: 1 + 10 + 100 + 1000 + 10000 = 11,111 plain items with no
        // record attached.
        auto* root = new QTreeWidgetItem(&tree);
        for (int a = 0; a < 10; ++a) {
            auto* ia = new QTreeWidgetItem(root);
            for (int b = 0; b < 10; ++b) {
                auto* ib = new QTreeWidgetItem(ia);
                for (int c = 0; c < 10; ++c) {
                    auto* ic = new QTreeWidgetItem(ib);
                    for (int e = 0; e < 10; ++e) new QTreeWidgetItem(ic);
                }
            }
        }
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_Floor_ParseAndCreateItems)->Unit(benchmark::kMillisecond);

// A floor for the round trip: the same parse and items, then the same
// document copied into a fresh DOM and serialised, without any conversion.
void BM_Floor_RoundTrip(benchmark::State& state)
{
    for (auto _ : state) {
        QTreeWidget tree;
        pugi::xml_document doc;
        doc.load_buffer(document().data(), document().size());
        auto* root = new QTreeWidgetItem(&tree);
        // Same item count, 11,111, but flat under the root, since only the creation cost matters
        // here.
        for (int i = 0; i < 11111; ++i) new QTreeWidgetItem(root);
        pugi::xml_document out;
        // A deep copy of the parsed elements stands in for the conversion from tree to XML.
        out.append_copy(doc.document_element());
        StringWriter writer;
        out.save(writer);
        benchmark::DoNotOptimize(writer.bytes.size());
    }
}
BENCHMARK(BM_Floor_RoundTrip)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Always offscreen, whatever the environment says, so the run needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Called after QApplication, which removes the Qt options it recognises from argc and argv
    // first.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
