// The reader of result pages on any bytes, and everything after it: the
// addresses, the fusion of three engines' pages and the list in every
// format. Nothing may crash, and what comes out keeps to the limits and
// shapes the list and the exports rely on.
#include "results/PageResults.h"
#include "results/ResultAddress.h"
#include "results/ResultExport.h"
#include "results/ResultFusion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "FUZZ FAILURE: %s\n", what);
    std::abort();
}

bool wellFormed(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && !(i + 1 < text.size() && text.at(i + 1).isLowSurrogate())) return false;
        if (text.at(i).isLowSurrogate() && !(i > 0 && text.at(i - 1).isHighSurrogate())) return false;
    }
    return true;
}

void checkText(const QString& text, int maxBytes, bool blankAllowed)
{
    if (!blankAllowed && text.isEmpty()) fail("blank title");
    if (text.toUtf8().size() > maxBytes) fail("text over its limit");
    if (!wellFormed(text)) fail("text with a lone surrogate");
    if (!text.isEmpty() && (text.front().isSpace() || text.back().isSpace())) fail("text not trimmed");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.category() == QChar::Other_Control) fail("control character in a text");
        if (c.isSpace() && c != u' ') fail("white space other than a space in a text");
        if (c == u' ' && i + 1 < text.size() && text.at(i + 1) == u' ') fail("white space not collapsed");
    }
}

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

// Records of RFC 4180 text: the number of fields of each record.
QList<int> csvFieldCounts(const QString& text)
{
    QList<int> counts;
    int fields = 1;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') ++i;
                else quoted = false;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            ++fields;
        } else if (c == u'\r') {
            if (i + 1 >= text.size() || text.at(i + 1) != u'\n') fail("CSV: CR outside quotes without LF");
            ++i;
            counts << fields;
            fields = 1;
        } else if (c == u'\n') {
            fail("CSV: bare LF outside quotes");
        }
    }
    if (quoted) fail("CSV: quotes left open");
    return counts;
}

// The cells of each line of a Markdown table: "|" not escaped by "\".
void checkMarkdown(const QString& text, qsizetype rows)
{
    const QStringList lines = text.split(u'\n');
    if (lines.size() != rows + 3 || !lines.last().isEmpty()) fail("Markdown: a row over several lines");
    for (qsizetype l = 0; l + 1 < lines.size(); ++l) {
        const QString& line = lines.at(l);
        int pipes = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line.at(i) == u'\\') ++i;
            else if (line.at(i) == u'|') ++pipes;
        }
        if (pipes != 6) fail("Markdown: a cell split or merged");
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<TPageResult> results = PageResultsFromJson(bytes);
    if (results.size() > MaxResultsPerPage) fail("too many results");
    const QUrl pages[] = {QUrl("https://www.google.com/search?q=a"), QUrl("https://html.duckduckgo.com/html/?q=a"),
                          QUrl("https://r.search.yahoo.com/search?p=a")};
    for (const TPageResult& r : results) {
        checkText(r.title, MaxResultTitleBytes, false);
        checkText(r.snippet, MaxResultSnippetBytes, true);
        if (r.href.toUtf8().size() > MaxResultAddressBytes) fail("address over its limit");
        if (!isWebAddress(QUrl(r.href))) fail("a result that is no web address");
        for (const QUrl& page : pages) {
            const QUrl address = ResultAddress(QUrl(r.href), page);
            if (address.isEmpty()) continue;
            if (!isWebAddress(address)) fail("unwrapped to something that is no web address");
            if (ResultMatchKey(address).isEmpty()) fail("no key for a web address");
        }
    }

    // Three engines: the whole page, every other result, and the page
    // turned around, each on another engine's site.
    QList<TPageResult> odd, reversed;
    for (qsizetype i = 0; i < results.size(); ++i) {
        if (i % 2) odd << results.at(i);
        reversed.prepend(results.at(i));
    }
    TResultFusion fusion;
    fusion.SetContribution({2, "g", "G"}, pages[0], results);
    fusion.SetContribution({1, "d", "D"}, pages[1], odd);
    fusion.SetContribution({3, "y", "Y"}, pages[2], reversed);
    const QList<TFusedResult> rows = fusion.Rows();
    QSet<QString> keys;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TFusedResult& row = rows.at(i);
        if (row.key.isEmpty() || keys.contains(row.key)) fail("a row without a key, or a key twice");
        keys.insert(row.key);
        if (row.engines.isEmpty() || row.engines.size() > 3 || row.hrefs.isEmpty()) fail("a row of no engine");
        for (qsizetype e = 1; e < row.engines.size(); ++e)
            if (row.engines.at(e - 1).engine.order >= row.engines.at(e).engine.order) fail("badges out of order");
        if (!(row.score > 0)) fail("a score not above zero");
        if (i > 0 && rows.at(i - 1).score < row.score) fail("rows not best first");
        if (row.bestRank() < 1 || row.bestRank() > MaxResultsPerPage) fail("a rank out of range");
    }
    // A link unwraps only on its own engine's page, so one result may make
    // a row on each of the three.
    if (rows.size() > 3 * results.size()) fail("more rows than links");

    checkMarkdown(QString::fromUtf8(ResultListText(rows, TResultFormat::Markdown)), rows.size());
    const QList<int> csv = csvFieldCounts(QString::fromUtf8(ResultListText(rows, TResultFormat::Csv)));
    if (csv.size() != rows.size() + 1) fail("CSV: a record per row and the header");
    for (int fields : csv)
        if (fields != 5) fail("CSV: a record of the wrong width");
    const QJsonDocument json = QJsonDocument::fromJson(ResultListText(rows, TResultFormat::Json));
    if (!json.isArray() || json.array().size() != rows.size()) fail("JSON: not one array of the rows");
    const QByteArray text = ResultListText(rows, TResultFormat::Text);
    if (text.count('\n') != rows.size()) fail("text: not one line per row");
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty() && line.count('\t') != 4) fail("text: not five fields");
    return 0;
}
