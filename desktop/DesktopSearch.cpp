#include "desktop/DesktopSearch.h"

#include "catalogue/CatalogueNode.h"
#include "catalogue/Keywords.h"


namespace {
const QString KeywordPrefix = QStringLiteral("keyword:");
const QString OpenPrefix = QStringLiteral("open:");

QString searchWith(const QString& text, const QString& title)
{
    return QStringLiteral("Search %1 with %2").arg(text, title);
}
} // namespace

std::vector<TDesktopKeyword> DesktopKeywords(const QTreeWidget* tree)
{
    std::vector<TDesktopKeyword> keywords;
    ForEachKeywordNode(tree, [&](const TCatalogueNode* node) {
        keywords.push_back({node->keyword(), node->caption(), !node->isSite()});
    });
    return keywords;
}

std::vector<TDesktopResult> DesktopResults(const std::vector<TDesktopKeyword>& keywords, const QStringList& terms)
{
    const QString text = OutsideSearchText(terms.join(QLatin1Char(' ')));
    if (text.isEmpty()) return {};
    if (const std::optional<TKeywordText> split = SplitKeywordText(text)) {
        for (const TDesktopKeyword& entry : keywords)
            if (entry.keyword.compare(split->keyword, Qt::CaseInsensitive) == 0)
                return {{KeywordPrefix + entry.keyword + QLatin1Char(':') + split->rest, searchWith(split->rest, entry.title)}};
    }
    std::vector<TDesktopResult> results;
    for (const TDesktopKeyword& entry : keywords) {
        if (!entry.category) continue;
        results.push_back({KeywordPrefix + entry.keyword + QLatin1Char(':') + text, searchWith(text, entry.title)});
        if (int(results.size()) == MaxDesktopCategories) break;
    }
    results.push_back({OpenPrefix + text, QStringLiteral("Search %1 in Sondera").arg(text)});
    return results;
}

std::optional<TStartRequest> DesktopResultRequest(const QString& id)
{
    TStartRequest request;
    if (id.startsWith(KeywordPrefix)) {
        const qsizetype colon = id.indexOf(QLatin1Char(':'), KeywordPrefix.size());
        if (colon < 0) return std::nullopt;
        const QString keyword = id.mid(KeywordPrefix.size(), colon - KeywordPrefix.size());
        if (!IsValidKeyword(keyword)) return std::nullopt;
        request.engines = QStringList{keyword};
        request.text = id.mid(colon + 1);
    } else if (id.startsWith(OpenPrefix)) {
        request.text = id.mid(OpenPrefix.size());
    } else {
        return std::nullopt;
    }
    // The rest of the id is text that came from outside.
    if (request.text != OutsideSearchText(request.text)) return std::nullopt;
    return request;
}

QString DesktopResultName(const std::vector<TDesktopKeyword>& keywords, const QString& id)
{
    const std::optional<TStartRequest> request = DesktopResultRequest(id);
    if (!request) return {};
    if (request->engines.isEmpty()) return QStringLiteral("Search %1 in Sondera").arg(request->text);
    for (const TDesktopKeyword& entry : keywords)
        if (entry.keyword.compare(request->engines.first(), Qt::CaseInsensitive) == 0)
            return searchWith(request->text, entry.title);
    return {};
}
