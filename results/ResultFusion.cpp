#include "results/ResultFusion.h"

#include "results/ResultAddress.h"
#include "results/ResultAddressDetail.h"

#include <QSet>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>
#include <vector>

int TFusedResult::bestRank() const
{
    int best = 0;
    for (const TEngineRank& r : engines)
        if (best == 0 || (r.rank > 0 && r.rank < best)) best = r.rank;
    return best;
}

void TResultFusion::SetContribution(const TResultEngine& engine, const QUrl& pageUrl, const QList<TPageResult>& results)
{
    TContribution contribution;
    contribution.engine = engine;
    contribution.results.reserve(results.size());
    const bool webPage = pageUrl.isValid() && (pageUrl.scheme() == u"https" || pageUrl.scheme() == u"http")
                         && !pageUrl.host().isEmpty();
    const QString pageSite = webPage ? ResultAddressDetail::SiteOf(pageUrl.host()) : QString();
    QHash<QString, qsizetype> kept;
    kept.reserve(results.size());
    for (const TPageResult& result : results) {
        const QUrl unwrapped = ResultAddressDetail::Unwrapped(QUrl(result.href), pageUrl, pageSite);
        if (unwrapped.isEmpty()) continue;
        const QUrl url = WithoutTrackingParameters(unwrapped);
        const QString key = ResultAddressDetail::MatchKeyOfClean(url);
        if (key.isEmpty()) continue;
        const auto found = kept.constFind(key);
        if (found != kept.constEnd()) {
            // The page repeats a result (a sitelink, the same link under its
            // snippet): the first place counts, and the other link is still
            // one to find in the page.
            QStringList& hrefs = contribution.results[*found].hrefs;
            if (!hrefs.contains(result.href)) hrefs << result.href;
            continue;
        }
        kept.insert(key, contribution.results.size());
        TFusedResult fused;
        fused.url = url;
        fused.linked = unwrapped;
        fused.key = key;
        fused.title = result.title;
        fused.snippet = result.snippet;
        fused.engines = {TEngineRank{engine, int(contribution.results.size()) + 1}};
        fused.hrefs = {result.href};
        contribution.results << fused;
    }
    m_engines.insert(engine.order, contribution);
}

void TResultFusion::SetFailed(const TResultEngine& engine)
{
    TContribution contribution;
    contribution.engine = engine;
    contribution.failed = true;
    m_engines.insert(engine.order, contribution);
}

void TResultFusion::Clear()
{
    m_engines.clear();
}

bool TResultFusion::IsKnown(int order) const
{
    return m_engines.contains(order);
}

QList<TFusedResult> TResultFusion::Rows() const
{
    // A row points at what the pages gave; a result that one engine alone
    // returned comes out as that engine's own entry, shared, not rebuilt.
    struct TRow {
        QVarLengthArray<const TFusedResult*, 4> sources; // in engine order
        const TFusedResult* titled = nullptr;            // the best rank, the earlier engine on a tie
        const TFusedResult* snippet = nullptr;           // the best rank that has a snippet
        int bestRank = 0;
        int snippetRank = 0;
        int firstOrder = 0;
        double score = 0;
    };
    std::vector<TRow> rows;
    QHash<QString, qsizetype> byKey;
    qsizetype total = 0;
    for (const TContribution& c : m_engines) total += c.results.size();
    rows.reserve(std::size_t(total));
    byKey.reserve(total);

    // Engines in their order, so a row's engines come out in that order and
    // an earlier engine keeps the title on a tie.
    for (const TContribution& c : m_engines) {
        for (const TFusedResult& r : c.results) {
            const int rank = r.engines.constFirst().rank;
            qsizetype& slot = byKey[r.key]; // 0: new; else the row's index + 1
            if (slot == 0) {
                slot = qsizetype(rows.size()) + 1;
                TRow row;
                row.sources.append(&r);
                row.titled = &r;
                row.bestRank = rank;
                row.snippet = r.snippet.isEmpty() ? nullptr : &r;
                row.snippetRank = rank;
                row.firstOrder = c.engine.order;
                rows.push_back(std::move(row));
                continue;
            }
            TRow& row = rows[std::size_t(slot - 1)];
            row.sources.append(&r);
            if (rank < row.bestRank) {
                row.bestRank = rank;
                row.titled = &r;
            }
            if (!r.snippet.isEmpty() && (!row.snippet || rank < row.snippetRank)) {
                row.snippetRank = rank;
                row.snippet = &r;
            }
        }
    }

    // The score as a sum over the ranks in ascending order: two results with
    // the same ranks get exactly the same score whatever engines gave them,
    // so the tie rules decide, not rounding.
    QVarLengthArray<int, 16> ranks;
    for (TRow& row : rows) {
        ranks.clear();
        for (const TFusedResult* source : row.sources) ranks.append(source->engines.constFirst().rank);
        std::sort(ranks.begin(), ranks.end());
        double score = 0;
        for (int rank : ranks) score += 1.0 / double(K + rank);
        row.score = score;
    }
    std::vector<qsizetype> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(), [&rows](qsizetype ia, qsizetype ib) {
        const TRow& a = rows[std::size_t(ia)];
        const TRow& b = rows[std::size_t(ib)];
        if (a.score != b.score) return a.score > b.score;
        if (a.bestRank != b.bestRank) return a.bestRank < b.bestRank;
        return a.firstOrder < b.firstOrder;
    });

    QList<TFusedResult> list;
    list.reserve(qsizetype(rows.size()));
    for (qsizetype i : order) {
        const TRow& row = rows[std::size_t(i)];
        if (row.sources.size() == 1) {
            list << *row.titled;
            list.last().score = row.score;
            continue;
        }
        TFusedResult fused;
        fused.url = row.titled->url;
        fused.linked = row.titled->linked;
        fused.key = row.titled->key;
        fused.title = row.titled->title;
        if (row.snippet) fused.snippet = row.snippet->snippet;
        fused.score = row.score;
        fused.engines.reserve(row.sources.size());
        fused.hrefs = row.sources.first()->hrefs;
        for (const TFusedResult* source : row.sources) {
            fused.engines << source->engines.constFirst();
            if (source == row.sources.first()) continue;
            for (const QString& href : source->hrefs)
                if (!fused.hrefs.contains(href)) fused.hrefs << href;
        }
        list << std::move(fused);
    }
    return list;
}

QList<TResultEngine> TResultFusion::EnginesWithoutResults() const
{
    QList<TResultEngine> engines;
    for (const TContribution& c : m_engines)
        if (c.failed || c.results.isEmpty()) engines << c.engine;
    return engines;
}

QStringList TResultFusion::SharedHrefs() const
{
    QHash<QString, int> engineCount;
    for (const TContribution& c : m_engines)
        for (const TFusedResult& r : c.results) ++engineCount[r.key];
    QStringList hrefs;
    QSet<QString> seen;
    for (const TContribution& c : m_engines)
        for (const TFusedResult& r : c.results) {
            if (engineCount.value(r.key) < 2) continue;
            for (const QString& href : r.hrefs)
                if (!seen.contains(href)) {
                    seen.insert(href);
                    hrefs << href;
                }
        }
    return hrefs;
}
