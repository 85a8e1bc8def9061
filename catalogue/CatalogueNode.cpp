#include "catalogue/CatalogueNode.h"

#include "catalogue/Attributes.h"

#include <QTreeWidget>

#include <vector>

TCatalogueNode::TCatalogueNode(const QString& caption)
    : QTreeWidgetItem(NodeType)
{
    setText(0, caption);
}

// The node joins its tree only once it is whole: the tree's model announces
// the insertion, and whoever listens may walk the tree and meet this node.
TCatalogueNode::TCatalogueNode(QTreeWidget* tree, const QString& caption)
    : QTreeWidgetItem(NodeType)
{
    setText(0, caption);
    if (tree) tree->addTopLevelItem(this);
}

TCatalogueNode::TCatalogueNode(QTreeWidgetItem* parent, const QString& caption)
    : QTreeWidgetItem(NodeType)
{
    setText(0, caption);
    if (parent) parent->addChild(this);
}

void TCatalogueNode::recordReplaced()
{
    m_autoSelectT = m_record && ReadAttribute(m_record->Attributes, QStringLiteral("autoselect"), QStringLiteral("F")) == u"T";
    m_hasAddress = m_record && !IsBlank(m_record->Address);
    m_keyword = m_record ? ReadAttribute(m_record->Attributes, QStringLiteral("keyword"), QString()) : QString();
    // A node in a tree tells the tree's model, whose watchers learn that the
    // catalogue changed.
    if (treeWidget()) emitDataChanged();
}

QVariant TCatalogueNode::data(int column, int role) const
{
    if (role == Qt::ToolTipRole && column == 0 && !m_keyword.isEmpty())
        return QStringLiteral("Keyword: ") + m_keyword;
    return QTreeWidgetItem::data(column, role);
}

int TCatalogueNode::level() const
{
    int n = 0;
    for (const QTreeWidgetItem* p = parent(); p; p = p->parent()) ++n;
    return n;
}

TCatalogueNode* TCatalogueNode::parentNode() const { return asNode(parent()); }

TCatalogueNode* TCatalogueNode::child(int i) const { return asNode(QTreeWidgetItem::child(i)); }

static TCatalogueNode* sibling(const TCatalogueNode* node, int offset)
{
    if (QTreeWidgetItem* p = node->parent()) return asNode(p->child(p->indexOfChild(const_cast<TCatalogueNode*>(node)) + offset));
    QTreeWidget* tree = node->treeWidget();
    if (!tree) return nullptr;
    const int i = tree->indexOfTopLevelItem(const_cast<TCatalogueNode*>(node));
    return asNode(tree->topLevelItem(i + offset));
}

TCatalogueNode* TCatalogueNode::nextSibling() const { return sibling(this, 1); }
TCatalogueNode* TCatalogueNode::previousSibling() const { return sibling(this, -1); }

QString NodeAttributes(const TCatalogueNode* node)
{
    return node && node->record() ? node->record()->Attributes : QString();
}

QString NodeAddress(const TCatalogueNode* node)
{
    return node && node->record() ? node->record()->Address : QString();
}

bool HasAddress(const TCatalogueNode* node)
{
    return node && node->record() && !IsBlank(node->record()->Address);
}

// Iterative pre-order walk over `start` and its subtree, so a very deep tree
// cannot exhaust the stack. The stack holds (parent, next child index) pairs.
static bool walk(QTreeWidgetItem* start, const std::function<bool(TCatalogueNode*)>& visit)
{
    std::vector<std::pair<QTreeWidgetItem*, int>> stack;
    QTreeWidgetItem* item = start;
    for (;;) {
        if (TCatalogueNode* node = asNode(item); node && !visit(node)) return false;
        if (item->childCount() > 0) {
            stack.emplace_back(item, 1);
            item = item->child(0);
            continue;
        }
        for (;;) {
            if (stack.empty()) return true;
            auto& [parent, next] = stack.back();
            if (next < parent->childCount()) {
                item = parent->child(next++);
                break;
            }
            stack.pop_back();
        }
    }
}

void ForEachNode(const QTreeWidget* tree, const std::function<bool(TCatalogueNode*)>& visit)
{
    for (int t = 0; t < tree->topLevelItemCount(); ++t)
        if (!walk(tree->topLevelItem(t), visit)) return;
}

int NodeCount(const QTreeWidget* tree)
{
    int n = 0;
    ForEachNode(tree, [&](TCatalogueNode*) { ++n; return true; });
    return n;
}

TCatalogueNode* NodeAt(const QTreeWidget* tree, int absoluteIndex)
{
    TCatalogueNode* found = nullptr;
    int i = 0;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        if (i++ == absoluteIndex) { found = node; return false; }
        return true;
    });
    return found;
}

int AbsoluteIndex(const TCatalogueNode* node)
{
    if (!node || !node->treeWidget()) return -1;
    int i = 0, found = -1;
    ForEachNode(node->treeWidget(), [&](TCatalogueNode* n) {
        if (n == node) { found = i; return false; }
        ++i;
        return true;
    });
    return found;
}

TCatalogueNode* FirstTopLevelNode(const QTreeWidget* tree)
{
    return tree->topLevelItemCount() > 0 ? asNode(tree->topLevelItem(0)) : nullptr;
}

TCatalogueNode* FindNodeById(const QTreeWidget* tree, const QString& id)
{
    TCatalogueNode* found = nullptr;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        if (node->record() && ReadAttribute(node->record()->Attributes, QStringLiteral("id"), QString()) == id) {
            found = node;
            return false;
        }
        return true;
    });
    return found;
}

TCatalogueNode* TopLevelNode(TCatalogueNode* node)
{
    while (node && node->parent()) node = node->parentNode();
    return node;
}
