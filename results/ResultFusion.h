#pragma once

#include "results/PageResults.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

// One engine of a search run. `order` is its place in the run (the
// catalogue order of its result tab): it breaks ties and orders badges.
struct TResultEngine {
    int order = 0;
    QString id;
    QString title;
};

// An engine's rank for a result, counted from 1 in its page's order.
struct TEngineRank {
    TResultEngine engine;
    int rank = 0;
};

// One distinct result of all engines.
struct TFusedResult {
    // Unwrapped and cleaned (ResultAddress): shown, and opened while
    // tracking parameters are removed.
    QUrl url;
    // Unwrapped only, as the engine linked it (UnwrappedAddress): opened
    // when the user keeps tracking parameters.
    QUrl linked;
    // ResultMatchKey of `url`.
    QString key;
    // From the engine that ranked it best (ties: the earlier engine); the
    // snippet from the best-ranking engine that had one.
    QString title;
    QString snippet;
    // Reciprocal-rank fusion: the sum over its engines of 1 / (K + rank).
    double score = 0;
    // In the engines' order.
    QList<TEngineRank> engines;
    // The links as the pages had them, for finding them in the pages again.
    QStringList hrefs;

    int bestRank() const;
};

// Combines the pages of a search run into one list, ranked by
// reciprocal-rank fusion (Cormack, Clarke and Büttcher): each engine adds
// 1 / (K + rank) to every result it returned. Ties go to the better best
// rank, then to the earlier engine that found the result.
class TResultFusion {
public:
    static constexpr int K = 60;

    // What `engine` contributes from now on, in place of what it did: the
    // results of its page at `pageUrl`, in the page's order. Addresses are
    // resolved through ResultAddress against `pageUrl`; an entry that gives
    // no address, or repeats an address already on the page (the first
    // counts), is dropped, and ranks count only what is kept.
    void SetContribution(const TResultEngine& engine, const QUrl& pageUrl, const QList<TPageResult>& results);
    // The engine's page failed: it contributes nothing (until it is set
    // again) and is listed among the engines without results.
    void SetFailed(const TResultEngine& engine);
    // Forgets every engine (a new search run).
    void Clear();

    // Whether an engine has been set (contribution or failure) since Clear.
    bool IsKnown(int order) const;
    // Every result, best first.
    QList<TFusedResult> Rows() const;
    // The engines whose page failed or gave no results, in their order.
    QList<TResultEngine> EnginesWithoutResults() const;
    // The links (as the pages had them) of results two or more engines
    // returned.
    QStringList SharedHrefs() const;

private:
    struct TContribution {
        TResultEngine engine;
        bool failed = false;
        // Kept results in the page's order: key, address, page result.
        QList<TFusedResult> results;
    };
    QMap<int, TContribution> m_engines;
};
