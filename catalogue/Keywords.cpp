/*
 * Validates, reads and writes record keywords, and finds catalogue nodes by keyword in a
 * QTreeWidget. The lookups walk the tree in pre-order with explicit stacks instead of recursion,
 * and match keywords without regard to letter case. KeywordEngines gathers the engines a keyword
 * search runs. SplitKeywordText separates a leading keyword from the search text after it.
 * ForEachKeywordNode and CollectKeywords report each keyword once, keeping the first node met for
 * it.
 */
#include "catalogue/Keywords.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"

#include <QSet>
#include <QTreeWidget>

#include <vector>

namespace {
const QString KeywordKey = QStringLiteral("keyword");

bool isKeywordChar(QChar c)
{
    // ASCII only: letters outside A-Z and a-z are refused, even where QChar would count them as
    // letters.
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_'
        || u == u'.';
}

// Control characters and space (code 32 or below) are blanks, as is anything Qt classes as
// whitespace.
bool isBlankChar(QChar c) { return c.unicode() <= 32 || c.isSpace(); }
} // namespace

bool IsValidKeyword(const QString& keyword)
{
    // Length counts UTF-16 units. Only ASCII passes the loop, so this equals the character count.
    if (keyword.isEmpty() || keyword.size() > MaxKeywordLength) return false;
    for (QChar c : keyword)
        if (!isKeywordChar(c)) return false;
    return true;
}

QString InvalidKeywordMessage(const QString& keyword)
{
    return QStringLiteral("\"%1\" cannot be a keyword. A keyword is 1 to %2 characters long and may hold only "
                          "letters A-Z and a-z, digits 0-9, \"-\", \"_\" and \".\".")
        .arg(keyword)
        .arg(MaxKeywordLength);
}

QString KeywordOf(const QString& attributes)
{
    return ReadAttribute(attributes, KeywordKey, QString());
}

QString WithKeyword(const QString& attributes, const QString& keyword)
{
    return WithAttribute(attributes, KeywordKey, keyword);
}

QString NodeKeyword(const TCatalogueNode* node)
{
    return node ? node->keyword() : QString();
}

namespace {
// Pre-order from `first` through its following siblings (the whole tree
// when `first` is the first top-level node and `siblings` is set).
TCatalogueNode* findFrom(const QList<QTreeWidgetItem*>& roots, const QString& keyword)
{
    // An empty keyword finds nothing. Nodes without a keyword are skipped, so an empty keyword
    // never matches an empty one.
    if (keyword.isEmpty()) return nullptr;
    // Roots and then children are pushed in reverse, so they pop in order. Roots A and B, with A
    // having child A1, are visited as A, A1, B.
    std::vector<QTreeWidgetItem*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        // An item that is not a catalogue node is never returned, but its children are still
        // searched.
        if (TCatalogueNode* node = asNode(item)) {
            const QString& own = node->keyword();
            if (!own.isEmpty() && own.compare(keyword, Qt::CaseInsensitive) == 0) return node;
        }
        for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
    }
    return nullptr;
}
} // namespace

TCatalogueNode* FindKeywordNode(const QTreeWidget* tree, const QString& keyword)
{
    if (!tree) return nullptr;
    QList<QTreeWidgetItem*> roots;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) roots << tree->topLevelItem(i);
    return findFrom(roots, keyword);
}

TCatalogueNode* FindKeywordNode(TCatalogueNode* root, const QString& keyword)
{
    if (!root) return nullptr;
    // Searches only root's own subtree, not its siblings.
    return findFrom({root}, keyword);
}

std::vector<const TCatalogueNode*> KeywordEngines(const TCatalogueNode* node)
{
    std::vector<const TCatalogueNode*> engines;
    if (!node) return engines;
    // The node itself counts when it has an address, whatever its record or Auto Select say.
    if (node->hasAddress()) engines.push_back(node);
    // Pre-order with an explicit stack: deep catalogues cannot exhaust the
    // call stack.
    std::vector<std::pair<const QTreeWidgetItem*, int>> stack;
    // Each entry holds a parent and the index of its next child to visit.
    if (node->childCount() > 0) stack.emplace_back(node, 0);
    while (!stack.empty()) {
        auto& [parent, next] = stack.back();
        if (next >= parent->childCount()) {
            stack.pop_back();
            continue;
        }
        // The index advances before any push, because a push may reallocate the vector and
        // invalidate the references bound above.
        const QTreeWidgetItem* item = parent->child(next++);
        if (const TCatalogueNode* child = asNode(item); child && child->record() && child->autoSelectIsT() && child->hasAddress())
            engines.push_back(child);
        // A refused child is still descended into, so a descendant with its own Auto Select on
        // still counts.
        if (item->childCount() > 0) stack.emplace_back(item, 0);
    }
    return engines;
}

std::optional<TKeywordText> SplitKeywordText(const QString& text)
{
    // The span b..e is the first word, and r is where the rest begins. For "  w dark", b=2, e=3,
    // r=4, and the rest is "dark".
    qsizetype b = 0;
    const qsizetype n = text.size();
    while (b < n && isBlankChar(text.at(b))) ++b;
    qsizetype e = b;
    while (e < n && !isBlankChar(text.at(e))) ++e;
    qsizetype r = e;
    while (r < n && isBlankChar(text.at(r))) ++r;
    // Refused when there is no word, or when only blanks follow it.
    if (e == b || r == n) return std::nullopt;
    QString word = text.mid(b, e - b);
    // Only one leading "!" is stripped, so "!!w" gives "!w". A lone "!" leaves an empty word and
    // is refused.
    if (word.startsWith(u'!')) word.remove(0, 1);
    if (word.isEmpty()) return std::nullopt;
    return TKeywordText{word, text.mid(r)};
}

void ForEachKeywordNode(const QTreeWidget* tree, const std::function<void(const TCatalogueNode*)>& visit)
{
    // Holds case-folded keywords, so "Wiki" and "wiki" are visited once, for the node met first.
    QSet<QString> seen;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        const QString& keyword = node->keyword();
        if (keyword.isEmpty()) return true;
        const QString folded = keyword.toCaseFolded();
        if (seen.contains(folded)) return true;
        seen.insert(folded);
        visit(node);
        return true;
    });
}

std::vector<TKeywordTitle> CollectKeywords(const QTreeWidget* tree)
{
    std::vector<TKeywordTitle> out;
    // The title is the node's caption.
    ForEachKeywordNode(tree, [&](const TCatalogueNode* node) { out.push_back({node->keyword(), node->caption()}); });
    return out;
}
