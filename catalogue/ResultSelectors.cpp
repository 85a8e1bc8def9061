/*
 * Keeps an engine's result selectors in the record's attribute string under the keys results and
 * results-snippet. ResultSelectorsOf reads both pairs, and WithResultSelectors rewrites both at
 * once. NodeResultSelectors gives a site node's pair only after IsResultSelector accepts its
 * results selector.
 */
#include "catalogue/ResultSelectors.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"

namespace {
const QString ResultsKey = QStringLiteral("results");
const QString SnippetKey = QStringLiteral("results-snippet");
constexpr qsizetype MaxSelectorLength = 1024;
} // namespace

bool IsResultSelector(const QString& selector)
{
    if (selector.size() > MaxSelectorLength || IsBlank(selector)) return false;
    for (const QChar c : selector) {
        const char16_t u = c.unicode();
        // Refuses the C0 controls below U+0020, tab and newline included, as well as DEL and the
        // C1 range U+007F to U+009F.
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f)) return false;
    }
    return true;
}

TResultSelectors ResultSelectorsOf(const QString& attributes)
{
    return {ReadAttribute(attributes, ResultsKey, QString()), ReadAttribute(attributes, SnippetKey, QString())};
}

QString WithResultSelectors(const QString& attributes, const TResultSelectors& selectors)
{
    return WithAttribute(WithAttribute(attributes, ResultsKey, selectors.results), SnippetKey, selectors.snippet);
}

TResultSelectors NodeResultSelectors(const TCatalogueNode* node)
{
    if (!node || !node->isSite() || !node->record()) return {};
    TResultSelectors selectors = ResultSelectorsOf(node->record()->Attributes);
    // A hand-edited attribute string is read with the rules a document is
    // read with: a snippet selector means nothing without a results one.
    if (!IsResultSelector(selectors.results)) return {};
    if (!IsResultSelector(selectors.snippet)) selectors.snippet.clear();
    return selectors;
}
