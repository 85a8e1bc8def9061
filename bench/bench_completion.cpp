// The completion list's filtering per keystroke: 1,000 remembered searches
// and 500 keywords, typed one character at a time. The target is under
// 1 ms per keystroke. A second figure includes filling and placing the list
// window under a real search box.
#include "search/SearchCompleter.h"
#include "search/SearchHistory.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

const char* const Words[] = {"dark", "matter", "quantum", "field", "theory", "recipe", "pasta", "bread", "linux",
                             "kernel", "module", "qt", "widget", "signal", "weather", "berlin", "train", "ticket",
                             "python", "list", "sort", "history", "rome", "empire", "music", "jazz", "piano", "guitar"};

QStringList searches(int n)
{
    QRandomGenerator random(42);
    QStringList out;
    while (out.size() < n) {
        QStringList words;
        const int count = 1 + int(random.bounded(5));
        for (int i = 0; i < count; ++i) words << QString::fromLatin1(Words[random.bounded(int(std::size(Words)))]);
        words << QString::number(out.size());
        out << words.join(u' ');
    }
    return out;
}

std::vector<TKeywordTitle> keywords(int n)
{
    std::vector<TKeywordTitle> out;
    for (int i = 0; i < n; ++i)
        out.push_back({QString::fromLatin1(Words[i % std::size(Words)]).left(2 + i % 3) + QString::number(i),
                       QStringLiteral("Engine number %1").arg(i)});
    return out;
}

// Every prefix of what the user types: one filtering per keystroke.
const QStringList Keystrokes = [] {
    QStringList out;
    const QString typed = QStringLiteral("dark matter theory");
    for (int i = 1; i <= typed.size(); ++i) out << typed.left(i);
    return out;
}();

void BM_FilterPerKeystroke(benchmark::State& state)
{
    const QStringList remembered = searches(1000);
    const std::vector<TKeywordTitle> kw = keywords(500);
    std::size_t offered = 0;
    for (auto _ : state) {
        for (const QString& typed : Keystrokes) {
            const std::vector<TCompletion> lines = FilterCompletions(typed, kw, remembered, {}, TSearchCompleter::Limit);
            offered += lines.size();
            benchmark::DoNotOptimize(lines.data());
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * Keystrokes.size());
    // Seconds per keystroke.
    state.counters["per_keystroke"] = benchmark::Counter(double(state.iterations()) * double(Keystrokes.size()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    benchmark::DoNotOptimize(offered);
}
BENCHMARK(BM_FilterPerKeystroke)->Unit(benchmark::kMicrosecond);

// The worst case: a text every search holds, so the whole history is ranked.
void BM_FilterMatchingEverything(benchmark::State& state)
{
    const QStringList remembered = searches(1000);
    const std::vector<TKeywordTitle> kw = keywords(500);
    for (auto _ : state) {
        const std::vector<TCompletion> lines = FilterCompletions(QStringLiteral("e"), kw, remembered, {}, 1500);
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(BM_FilterMatchingEverything)->Unit(benchmark::kMicrosecond);

// Filtering plus filling and showing the list window, per keystroke.
void BM_RefreshListPerKeystroke(benchmark::State& state)
{
    QTemporaryDir dir;
    TSearchHistory history(dir.filePath("h.txt"), {});
    const QStringList remembered = searches(1000);
    for (auto it = remembered.crbegin(); it != remembered.crend(); ++it) history.Remember(*it);
    const std::vector<TKeywordTitle> kw = keywords(500);
    QLineEdit edit;
    edit.resize(240, 24);
    edit.show();
    TSearchCompleter completer(&edit, &history);
    completer.Keywords = [&kw]() -> const std::vector<TKeywordTitle>& { return kw; };
    for (auto _ : state) {
        for (const QString& typed : Keystrokes) {
            edit.setText(typed);
            completer.Refresh();
        }
    }
    state.counters["per_keystroke"] = benchmark::Counter(double(state.iterations()) * double(Keystrokes.size()),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RefreshListPerKeystroke)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
