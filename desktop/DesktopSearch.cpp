/*
 * Turns the catalogue tree into a flat keyword list held in memory, and turns typed words into
 * desktop search results whose ids encode what activating them asks for. An id is either
 * "keyword:", a keyword, a colon and the text, or "open:" and the text. DesktopResults makes these
 * ids; DesktopResultRequest and DesktopResultName read them back when the desktop returns one, so
 * both sides must keep this form. The result functions work only on the keyword list passed in and
 * never touch the tree. DesktopPlainGoEngines and DesktopWindowDescription describe the window's
 * result from the live tree.
 */
#include "desktop/DesktopSearch.h"

#include "catalogue/CatalogueNode.h"
#include "catalogue/Keywords.h"

#include <QSet>
#include <QTreeWidget>

namespace {
const QString KeywordPrefix = QStringLiteral("keyword:");
const QString OpenPrefix = QStringLiteral("open:");

// Engines named in the window result's description; the rest are counted.
constexpr int NamedEngines = 3;

QString searchWith(const QString& text, const QString& title)
{
    return QStringLiteral("Search %1 with %2").arg(text, title);
}

QString searchIn(const QString& text)
{
    return QStringLiteral("Search %1 in Sondera").arg(text);
}

bool startsWithAny(const QString& value, const QStringList& words)
{
    for (const QString& word : words)
        if (value.startsWith(word, Qt::CaseInsensitive)) return true;
    return false;
}
} // namespace

std::vector<TDesktopKeyword> DesktopKeywords(const QTreeWidget* tree)
{
    std::vector<TDesktopKeyword> keywords;
    // Favourites is taken to be the first top-level item; an empty tree gives nullptr, so no entry
    // is marked favourite.
    const QTreeWidgetItem* favourites = tree->topLevelItemCount() > 0 ? tree->topLevelItem(0) : nullptr;
    ForEachKeywordNode(tree, [&](const TCatalogueNode* node) {
        const QTreeWidgetItem* top = node;
        while (top->parent()) top = top->parent();
        // top differs from node only when the node has a parent, so the Favourites item itself is
        // never marked favourite, only the nodes below it.
        keywords.push_back({node->keyword(), node->caption(), !node->isSite(), top != node && top == favourites});
    });
    return keywords;
}

std::vector<TDesktopResult> DesktopResults(const std::vector<TDesktopKeyword>& keywords, const QStringList& terms)
{
    const QString text = OutsideSearchText(terms.join(QLatin1Char(' ')));
    if (text.isEmpty()) return {};
    // A keyword typed in another letter case still matches, and the id carries the catalogue's
    // spelling; a split keyword that no entry has falls through to the general results.
    if (const std::optional<TKeywordText> split = SplitKeywordText(text)) {
        for (const TDesktopKeyword& entry : keywords)
            if (entry.keyword.compare(split->keyword, Qt::CaseInsensitive) == 0)
                return {{KeywordPrefix + entry.keyword + QLatin1Char(':') + split->rest, searchWith(split->rest, entry.title),
                         true}};
    }
    std::vector<TDesktopResult> results{{OpenPrefix + text, searchIn(text)}};
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    int categories = 0;
    for (const TDesktopKeyword& entry : keywords) {
        // Checked first, so the loop stops once two categories are in: three matching favourites
        // give the window's result and the first two.
        if (categories == MaxDesktopCategories) break;
        if (!entry.category || !entry.favourite) continue;
        // Example: for "rec pasta", a favourite category titled "Recipes" matches because its
        // title starts with "rec" (case ignored), and its id becomes keyword:<its keyword>:rec
        // pasta.
        if (!startsWithAny(entry.title, words) && !startsWithAny(entry.keyword, words)) continue;
        results.push_back({KeywordPrefix + entry.keyword + QLatin1Char(':') + text, searchWith(text, entry.title)});
        ++categories;
    }
    return results;
}

QStringList DesktopPlainGoEngines(const QTreeWidget* tree)
{
    QStringList titles;
    QSet<QString> seen;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        if ((node->StateIndex & 0xff) != StateChecked || !node->hasAddress()) return true;
        const QString title = node->caption();
        // Titles, not nodes, are made unique: two ticked entries with one caption appear once, at
        // the first one's place.
        if (!seen.contains(title)) {
            seen.insert(title);
            titles.append(title);
        }
        return true;
    });
    return titles;
}

QString DesktopWindowDescription(const QStringList& engines)
{
    if (engines.isEmpty()) return QStringLiteral("No engines ticked");
    // Example: five engines A to E give "Go asks A, B, C and 2 more"; two give "Go asks A, B".
    QString description = QStringLiteral("Go asks ") + engines.mid(0, NamedEngines).join(QStringLiteral(", "));
    if (engines.size() > NamedEngines) description += QStringLiteral(" and %1 more").arg(engines.size() - NamedEngines);
    return description;
}

std::optional<TStartRequest> DesktopResultRequest(const QString& id)
{
    TStartRequest request;
    if (id.startsWith(KeywordPrefix)) {
        // The keyword ends at the first colon after the prefix and later colons belong to the
        // text: keyword:w:a:b gives keyword w and text a:b.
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
    // Text that normalising would change (a line break, outer or doubled blanks, too many
    // characters) was refused above, so only text in the form DesktopResults writes gets here.
    return request;
}

QString DesktopResultName(const std::vector<TDesktopKeyword>& keywords, const QString& id)
{
    const std::optional<TStartRequest> request = DesktopResultRequest(id);
    if (!request) return {};
    if (request->engines.isEmpty()) return searchIn(request->text);
    // Matched with letter case ignored; a keyword no longer in the list gives an empty name.
    for (const TDesktopKeyword& entry : keywords)
        if (entry.keyword.compare(request->engines.first(), Qt::CaseInsensitive) == 0)
            return searchWith(request->text, entry.title);
    return {};
}
