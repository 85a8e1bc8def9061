// sondera-catalogue search: runs a search on some engines of a catalogue
// file in hidden pages of the real web engine, reads their result pages and
// prints the merged list.
#include "tools/CatalogueFile.h"
#include "tools/Command.h"
#include "tools/HeadlessWebEngine.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/Keywords.h"
#include "catalogue/ResultSelectors.h"
#include "results/ResultExport.h"
#include "results/ResultFusion.h"
#include "search/EngineCheck.h"
#include "search/ResultReader.h"
#include "search/SearchRequest.h"

#include <QApplication>
#include <QPointer>
#include <QTreeWidget>
#include <QWebEnginePage>

#include <cstdio>
#include <unistd.h>

namespace {

// Each engine carries three things: its identity for the merged results, the selectors its result
// page is read with, and the request the page check loads.
struct TSearchEngine {
    TResultEngine engine;
    TResultSelectors selectors;
    TEngineToCheck load;
};

// The engines the keywords name, each once, in the order the keywords name
// them (a category's engines in tree order). A keyword nothing has is
// wrong usage: nothing would be searched for it.
QList<TSearchEngine> enginesOf(const QTreeWidget* tree, const QStringList& keywords, const QString& text)
{
    QList<TSearchEngine> engines;
    // `taken` holds the engines already picked under earlier keywords, so an engine named twice
    // appears once, at the place of its first keyword.
    QList<const TCatalogueNode*> taken;
    for (const QString& keyword : keywords) {
        // An invalid or unknown keyword throws TUsageError, which main turns into exit status 2
        // before any page is loaded.
        if (!IsValidKeyword(keyword)) throw TUsageError{InvalidKeywordMessage(keyword)};
        const TCatalogueNode* node = FindKeywordNode(tree, keyword);
        if (!node) throw TUsageError{QStringLiteral("no engine or category of the catalogue has the keyword \"%1\"").arg(keyword)};
        for (const TCatalogueNode* engine : KeywordEngines(node)) {
            if (taken.contains(engine)) continue;
            taken << engine;
            const TMyRec& record = *engine->record();
            TSearchEngine e;
            // `order` is the engine's index in the list, which is the same index the check later
            // reports.
            e.engine.order = int(engines.size());
            e.engine.id = ReadAttribute(record.Attributes, QStringLiteral("id"), QString());
            e.engine.title = engine->caption();
            e.selectors = NodeResultSelectors(engine);
            e.load = TEngineToCheck{e.engine.id, e.engine.title, BuildSearchRequest(record, text), false};
            engines << e;
        }
    }
    return engines;
}

int run(const TArguments& args)
{
    // Conflicting output formats are refused before the catalogue is read.
    if (args.Has("--json") && args.Has("--csv")) throw TUsageError{QStringLiteral("--json and --csv cannot go together")};
    const QStringList keywords = args.Values("--engine");
    if (keywords.isEmpty()) throw TUsageError{QStringLiteral("search needs at least one --engine KEYWORD")};
    const QString text = args.Operand(1);
    if (IsBlank(text)) throw TUsageError{QStringLiteral("the search text is empty")};
    const TPageLoadLimits limits = PageLoadLimits(args);

    QList<TSearchEngine> engines;
    {
        pugi::xml_document doc;
        LoadCatalogueForPages(args, doc);
        QTreeWidget tree;
        BuildTreeFromXml(doc.document_element(), &tree, nullptr);
        engines = enginesOf(&tree, keywords, text);
    }
    if (engines.isEmpty()) throw TFailure{QStringLiteral("the keywords name no engine with an address")};
    // The engine starts only after usage and catalogue errors have had their chance, so those
    // errors never start it.
    StartHeadlessWebEngine();

    QList<TEngineToCheck> loads;
    for (const TSearchEngine& e : std::as_const(engines)) loads << e.load;
    // `loads` is in the same order as `engines`, so each index the check passes back selects the
    // matching engine.
    TEngineCheck check(loads, limits.jobs, limits.timeoutMs);
    TResultFusion fusion;
    check.ReadLoadedPage = [&](int index, QWebEnginePage* page, std::function<void()> finished) {
        // The page may be deleted while it is being read, so the reader callback checks this guard
        // before using it.
        const QPointer<QWebEnginePage> guard(page);
        ReadPageResults(page, engines.at(index).selectors,
                        [&fusion, &engines, &check, index, guard, finished](const QList<TPageResult>& results) {
                            // Too late once the engine's time was up.
                            if (guard && !check.Result(index))
                                fusion.SetContribution(engines.at(index).engine, guard->url(), results);
                            finished();
                        });
    };
    // Progress is shown only when standard error is a terminal, so redirected output gets no
    // escape sequences.
    const bool progress = isatty(fileno(stderr));
    const auto showProgress = [&] {
        if (progress)
            std::fprintf(stderr, "\r\x1b[KSearching: %d of %lld engines done", check.CheckedCount(),
                         static_cast<long long>(engines.size()));
    };
    // An engine whose page failed, or for which no contribution was recorded, is marked as failed.
    QObject::connect(&check, &TEngineCheck::Checked, &check, [&](int index, const TEngineCheckResult& result) {
        // A page that did not load, or was still being read when its time
        // was up, gives nothing.
        if (result.Verdict != TEngineVerdict::Ok || !fusion.IsKnown(index)) fusion.SetFailed(engines.at(index).engine);
        showProgress();
    });
    // The queued connection makes quit run after the Finished handlers have returned; it ends the
    // exec below.
    QObject::connect(&check, &TEngineCheck::Finished, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    showProgress();
    check.Start();
    QApplication::exec();
    // The progress line is erased before any results are written.
    if (progress) std::fputs("\r\x1b[K", stderr);

    const QList<TFusedResult> rows = fusion.Rows();
    const TResultFormat format = args.Has("--json") ? TResultFormat::Json
        : args.Has("--csv")                         ? TResultFormat::Csv
                                                    : TResultFormat::Text;
    WriteStdout(ResultListText(rows, format));
    QStringList without;
    for (const TResultEngine& e : fusion.EnginesWithoutResults()) without << e.title;
    if (!without.isEmpty()) PrintError(QStringLiteral("no results read: %1").arg(without.join(QStringLiteral(", "))));
    // Exit status 1 means that no engine gave results, even if some pages loaded.
    return rows.isEmpty() ? 1 : 0;
}

} // namespace

TCommand SearchCommand()
{
    return {.Name = "search",
            .Synopsis = "--engine KEYWORD [--engine KEYWORD]... [--jobs N]\n[--timeout SECONDS] [--json | --csv] [--passphrase TEXT]\nCATALOGUE TEXT",
            .Help = "Search for TEXT on the engines the keywords name (an\n"
                    "engine's keyword, or a category's keyword for its engines\n"
                    "with Auto Select on, as the search box takes them), each in\n"
                    "a hidden page of the web engine with no display and no\n"
                    "stored browsing data; read the result links of every page\n"
                    "and print them merged, best first, ranked by how many\n"
                    "engines returned each and how high (reciprocal-rank\n"
                    "fusion). One line per result: rank, score, the engines with\n"
                    "their ranks, title, address, separated by tabs. Engines whose\n"
                    "page failed or gave nothing are named on standard error.\n"
                    "Exit status 0 when at least one engine gave results, 1 when\n"
                    "none did, 2 for wrong usage (a keyword no entry has\n"
                    "included), a catalogue that cannot be read or a web engine\n"
                    "that cannot start.",
            .Options = {"--engine", "--jobs", "--timeout", "--json", "--csv", "--passphrase"},
            .Operands = {QStringLiteral("CATALOGUE"), QStringLiteral("TEXT")},
            .UsesWebEngine = true,
            .Run = run};
}
