#include "results/ResultFusion.h"

#include "results/ResultAddress.h"
#include "results/ResultAddressDetail.h"

#include <QSet>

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
        const QString key = ResultMatchKey(url);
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
    struct TRow {
        TFusedResult result;
        int bestRank = std::numeric_limits<int>::max();
        int snippetRank = std::numeric_limits<int>::max();
        int firstOrder = 0;
    };
    std::vector<TRow> rows;
    QHash<QString, qsizetype> byKey;
    qsizetype total = 0;
    for (const TContribution& c : m_engines) total += c.results.size();
    rows.reserve(total);
    byKey.reserve(total);

    // Engines in their order, so a row's engines come out in that order and
    // an earlier engine keeps the title on a tie.
    for (const TContribution& c : m_engines) {
        for (const TFusedResult& r : c.results) {
            const TEngineRank& rank = r.engines.constFirst();
            const auto found = byKey.constFind(r.key);
            if (found == byKey.constEnd()) {
                byKey.insert(r.key, qsizetype(rows.size()));
                TRow row;
                row.result = r;
                row.bestRank = rank.rank;
                row.snippetRank = r.snippet.isEmpty() ? std::numeric_limits<int>::max() : rank.rank;
                row.firstOrder = c.engine.order;
                rows.push_back(std::move(row));
                continue;
            }
            TRow& row = rows[*found];
            row.result.engines << rank;
            for (const QString& href : r.hrefs)
                if (!row.result.hrefs.contains(href)) row.result.hrefs << href;
            if (rank.rank < row.bestRank) {
                row.bestRank = rank.rank;
                row.result.title = r.title;
                row.result.url = r.url;
            }
            if (!r.snippet.isEmpty() && rank.rank < row.snippetRank) {
                row.snippetRank = rank.rank;
                row.result.snippet = r.snippet;
            }
        }
    }

    // The score as a sum over the ranks in ascending order: two results with
    // the same ranks get exactly the same score whatever engines gave them,
    // so the tie rules decide, not rounding.
    std::vector<int> ranks;
    for (TRow& row : rows) {
        ranks.clear();
        for (const TEngineRank& r : row.result.engines) ranks.push_back(r.rank);
        std::sort(ranks.begin(), ranks.end());
        double score = 0;
        for (int rank : ranks) score += 1.0 / double(K + rank);
        row.result.score = score;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TRow& a, const TRow& b) {
        if (a.result.score != b.result.score) return a.result.score > b.result.score;
        if (a.bestRank != b.bestRank) return a.bestRank < b.bestRank;
        return a.firstOrder < b.firstOrder;
    });

    QList<TFusedResult> list;
    list.reserve(qsizetype(rows.size()));
    for (TRow& row : rows) list << std::move(row.result);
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
