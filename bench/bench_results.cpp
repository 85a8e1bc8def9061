// All Results speed: fusing the pages of 50 engines of 100 links each
// (target: 2 ms), and taking apart one page's answer from the reader script.
// The pages are shaped like real ones: addresses of 60 to 140 characters,
// some with tracking parameters, a fifth of the engines wrapping their
// links in redirects (Google's /url?q=, DuckDuckGo's uddg=, Bing's base64),
// and about 30% of each engine's links shared with other engines.
//   bench_results --benchmark_filter=Fuse
#include "results/PageResults.h"
#include "results/ResultFusion.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

#include <iterator>

namespace {

constexpr int Engines = 50;
constexpr int LinksPerPage = 100;

const char* const words[] = {"search", "engine", "results", "privacy", "desktop", "open", "source", "guide",
                             "history", "review", "compare", "tutorial", "reference", "news", "science", "software"};

QString someWords(QRandomGenerator& random, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) out << QString::fromLatin1(words[random.bounded(int(std::size(words)))]);
    return out.join(u' ');
}

// An address of a result: a host of its own, a path of a few segments,
// sometimes a query and tracking parameters.
QString resultAddress(QRandomGenerator& random, int id)
{
    QString url = QStringLiteral("https://%1site%2.example.org/").arg(id % 3 ? "www." : "").arg(id);
    const int segments = 1 + random.bounded(4);
    for (int s = 0; s < segments; ++s) url += someWords(random, 1) + u'-' + QString::number(random.bounded(100000)) + u'/';
    if (id % 4 == 0) url += QStringLiteral("?id=%1&lang=en").arg(id);
    if (id % 7 == 0) url += (url.contains(u'?') ? u'&' : u'?') + QStringLiteral("utm_source=feed&utm_medium=rss");
    return url;
}

// How an engine of `style` writes the link to `address` on its page.
QString pageLink(int style, const QString& address)
{
    switch (style) {
    case 1:
        return QStringLiteral("https://www.google.com/url?q=") + QString::fromLatin1(QUrl::toPercentEncoding(address))
               + QStringLiteral("&sa=U&ved=2ahUKEwjX8b3&usg=AOvVaw0");
    case 2:
        return QStringLiteral("https://duckduckgo.com/l/?uddg=") + QString::fromLatin1(QUrl::toPercentEncoding(address))
               + QStringLiteral("&rut=6f1e2d");
    case 3:
        return QStringLiteral("https://www.bing.com/ck/a?!&&p=6a3b9c2e&ptn=3&ver=2&hsh=3&u=a1")
               + QString::fromLatin1(address.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
               + QStringLiteral("&ntb=1");
    default:
        return address;
    }
}

QUrl pageAddress(int style, int engine)
{
    switch (style) {
    case 1: return QUrl(QStringLiteral("https://www.google.com/search?q=open+source+search"));
    case 2: return QUrl(QStringLiteral("https://html.duckduckgo.com/html/?q=open+source+search"));
    case 3: return QUrl(QStringLiteral("https://www.bing.com/search?q=open+source+search"));
    default: return QUrl(QStringLiteral("https://search%1.example.net/search?q=open+source+search").arg(engine));
    }
}

struct TBenchPage {
    TResultEngine engine;
    QUrl pageUrl;
    QList<TPageResult> results;
};

const QList<TBenchPage>& pages()
{
    static const QList<TBenchPage> all = [] {
        QRandomGenerator random(20091); // fixed: the same pages every run
        // 400 results that several engines find; each engine draws 30 of them.
        QList<QString> shared;
        for (int i = 0; i < 400; ++i) shared << resultAddress(random, i);
        QList<TBenchPage> list;
        for (int e = 0; e < Engines; ++e) {
            const int style = e % 10 < 2 ? 1 + e % 3 : 0;
            TBenchPage page{{e, QStringLiteral("engine%1").arg(e), QStringLiteral("Engine %1").arg(e)},
                            pageAddress(style, e), {}};
            for (int i = 0; i < LinksPerPage; ++i) {
                const QString address = i % 10 < 3 ? shared.at(random.bounded(int(shared.size())))
                                                   : resultAddress(random, 1000 + e * LinksPerPage + i);
                page.results << TPageResult{someWords(random, 6 + random.bounded(5)), pageLink(style, address),
                                            someWords(random, 20 + random.bounded(10))};
            }
            list << page;
        }
        return list;
    }();
    return all;
}

void BM_Fuse50x100(benchmark::State& state)
{
    const QList<TBenchPage>& all = pages();
    qsizetype rows = 0;
    for (auto _ : state) {
        TResultFusion fusion;
        for (const TBenchPage& page : all) fusion.SetContribution(page.engine, page.pageUrl, page.results);
        const QList<TFusedResult> list = fusion.Rows();
        rows = list.size();
        benchmark::DoNotOptimize(list.constData());
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Fuse50x100)->Unit(benchmark::kMillisecond);

// The ranking alone, with every page already read: what runs each time a
// page finishes loading.
void BM_Fuse50x100_Rows(benchmark::State& state)
{
    TResultFusion fusion;
    for (const TBenchPage& page : pages()) fusion.SetContribution(page.engine, page.pageUrl, page.results);
    for (auto _ : state) {
        const QList<TFusedResult> list = fusion.Rows();
        benchmark::DoNotOptimize(list.constData());
    }
}
BENCHMARK(BM_Fuse50x100_Rows)->Unit(benchmark::kMillisecond);

// One page arriving: its 100 links unwrapped, cleaned and keyed.
void BM_SetContribution100(benchmark::State& state)
{
    const TBenchPage& page = pages().at(state.range(0));
    TResultFusion fusion;
    for (auto _ : state) fusion.SetContribution(page.engine, page.pageUrl, page.results);
}
BENCHMARK(BM_SetContribution100)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_PageResultsFromVariant100(benchmark::State& state)
{
    QVariantList answer;
    for (const TPageResult& r : pages().at(0).results)
        answer << QVariantMap{{QStringLiteral("t"), QString(QStringLiteral("  ") + r.title + QStringLiteral("\n"))},
                              {QStringLiteral("u"), r.href},
                              {QStringLiteral("s"), QString(r.snippet + QStringLiteral(" \u2026\n\t") + r.snippet)}};
    const QVariant value(answer);
    for (auto _ : state) {
        const QList<TPageResult> results = PageResultsFromVariant(value);
        benchmark::DoNotOptimize(results.constData());
    }
}
BENCHMARK(BM_PageResultsFromVariant100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
