// Checking the shipped catalogue's engines (data/sites.xml and
// data/favourites.xml) against 127.0.0.1: every engine's search, GET or
// form post, is sent to the loopback server with its own path and query,
// which answers with a result page of a realistic size. Compared with the
// floor of bare QWebEnginePages loading the same requests one after the
// other on the engine's default profile, in the same run:
//   bench_engineCheck
// The per-engine figures are the counters "ms_per_engine"; the ratio of
// EngineCheck_Jobs1 to Floor_BarePages is the machine-independent one.
#include "support/LocalHttpServer.h"

#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/Attributes.h"
#include "search/EngineCheck.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <benchmark/benchmark.h>

#include <string_view>

namespace {

QList<TEngineToCheck> g_engines;

void collect(const pugi::xml_node& element, QList<TEngineToCheck>& engines, const QString& base)
{
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string_view(c.name()) == "site" && !IsBlank(ElementText(c))) {
            TMyRec record;
            record.Address = ElementText(c);
            record.PostField = ElementAttribute(c, "post");
            record.OtherFields = ElementAttribute(c, "other");
            SearchRequest request = BuildSearchRequest(record, TEngineCheck::DefaultText);
            // The same request, to the loopback server.
            const QUrl original(request.Url);
            QUrl local(base);
            local.setPath(original.path().isEmpty() ? QStringLiteral("/") : original.path());
            local.setQuery(original.query(QUrl::FullyEncoded), QUrl::StrictMode);
            request.Url = local.toString(QUrl::FullyEncoded);
            engines << TEngineToCheck{ElementAttribute(c, "id"), ElementAttribute(c, "title"), request, false};
        }
        collect(c, engines, base);
    }
}

bool loadShipped(const QString& base)
{
    for (const char* name : {"favourites.xml", "sites.xml"}) {
        QFile f(QStringLiteral(SONDERA_SOURCE_DIR "/data/") + QLatin1String(name));
        pugi::xml_document doc;
        if (!f.open(QIODevice::ReadOnly) || !ParseCatalogueDocument(f.readAll(), doc)) return false;
        collect(doc.document_element(), g_engines, base);
    }
    return !g_engines.isEmpty();
}

void BM_EngineCheck(benchmark::State& state)
{
    const int jobs = int(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        TEngineCheck check(g_engines, jobs, 30000);
        QEventLoop loop;
        QObject::connect(&check, &TEngineCheck::Finished, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        check.Start();
        loop.exec();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        seconds += clock.nsecsElapsed() / 1e9;
        for (qsizetype i = 0; i < g_engines.size(); ++i)
            if (check.Result(i)->Verdict != TEngineVerdict::Ok) state.SkipWithError("an engine did not pass");
    }
    state.counters["engines"] = double(g_engines.size());
    state.counters["ms_per_engine"] = seconds * 1000.0 / double(state.iterations()) / double(g_engines.size());
}

// The floor: one bare page, each request loaded in turn.
void BM_Floor_BarePages(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        for (const TEngineToCheck& e : g_engines) {
            QWebEnginePage page;
            QEventLoop loop;
            QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
            if (e.Request.kind == SearchRequest::FormPost) {
                QWebEngineHttpRequest request(QUrl(e.Request.Url), QWebEngineHttpRequest::Post);
                request.setPostData(e.Request.Body);
                request.setHeader("Content-Type", "application/x-www-form-urlencoded");
                page.load(request);
            } else {
                page.load(QUrl(e.Request.Url));
            }
            loop.exec();
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        seconds += clock.nsecsElapsed() / 1e9;
    }
    state.counters["engines"] = double(g_engines.size());
    state.counters["ms_per_engine"] = seconds * 1000.0 / double(state.iterations()) / double(g_engines.size());
}

} // namespace

BENCHMARK(BM_EngineCheck)->Arg(1)->Arg(4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_Floor_BarePages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TLocalHttpServer server;
    // A result page of a realistic size: about 30 KB of markup.
    QByteArray filler;
    for (int i = 0; i < 300; ++i)
        filler += "<li><a href=\"/r" + QByteArray::number(i) + "\">Result " + QByteArray::number(i)
                  + "</a> <span>snippet text for the result, a line long</span></li>\n";
    server.page = [filler](const TReceivedRequest& r) {
        return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + r.path() + "</title></head><body><ul>"
               + filler + "</ul></body></html>";
    };
    if (!server.listen() || !loadShipped(server.base())) return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
