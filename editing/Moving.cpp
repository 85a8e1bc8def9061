#include "editing/Moving.h"

#include "editing/CheckTree.h"

#include <vector>

namespace {

// Taking an item out of the view forgets which of its descendants were
// expanded; note them so the move is invisible apart from the new order.
std::vector<std::pair<QTreeWidgetItem*, bool>> expansionOf(QTreeWidgetItem* root)
{
    std::vector<std::pair<QTreeWidgetItem*, bool>> out;
    std::vector<QTreeWidgetItem*> stack{root};
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (item->childCount() == 0) continue;
        out.emplace_back(item, item->isExpanded());
        for (int i = 0; i < item->childCount(); ++i) stack.push_back(item->child(i));
    }
    return out;
}

// Moves `item` to just in front of `before` (same parent). The item moved is
// never the selected one, so the selection is not disturbed.
void placeInFront(QTreeWidget* tree, QTreeWidgetItem* item, QTreeWidgetItem* before)
{
    const auto expansion = expansionOf(item);
    if (QTreeWidgetItem* parent = item->parent()) {
        parent->takeChild(parent->indexOfChild(item));
        parent->insertChild(parent->indexOfChild(before), item);
    } else {
        tree->takeTopLevelItem(tree->indexOfTopLevelItem(item));
        tree->insertTopLevelItem(tree->indexOfTopLevelItem(before), item);
    }
    for (const auto& [node, expanded] : expansion) node->setExpanded(expanded);
}

void renewRecord(TCatalogueNode* node)
{
    if (const TMyRec* rec = node->record()) node->setRecord(TMyRec(*rec));
}

// Re-applies a node's state by direct assignment: the value ends as it was,
// no event or cascade runs.
void reapplyState(TCheckTree* tree, TCatalogueNode* node)
{
    const int state = node->StateIndex;
    tree->setUpdatesEnabled(false);
    tree->SetStateIndex(node, StateChecked);
    tree->SetStateIndex(node, StateUnchecked);
    tree->SetStateIndex(node, state);
    tree->setUpdatesEnabled(true);
}

} // namespace

bool MoveNodeUp(TCheckTree* tree, TCatalogueNode* node)
{
    if (!node) return false;
    TCatalogueNode* previous = node->previousSibling();
    if (!previous) return false;
    // Moving the previous sibling behind the node gives the same order and
    // keeps the selected node where the view has it.
    TCatalogueNode* after = node->nextSibling();
    if (after) placeInFront(tree, previous, after);
    else {
        const auto expansion = expansionOf(previous);
        if (QTreeWidgetItem* parent = previous->parent()) {
            parent->takeChild(parent->indexOfChild(previous));
            parent->addChild(previous);
        } else {
            tree->takeTopLevelItem(tree->indexOfTopLevelItem(previous));
            tree->addTopLevelItem(previous);
        }
        for (const auto& [n, expanded] : expansion) n->setExpanded(expanded);
    }
    renewRecord(node);
    reapplyState(tree, node);
    reapplyState(tree, previous);
    tree->scrollToItem(node);
    return true;
}

bool MoveNodeDown(TCheckTree* tree, TCatalogueNode* node)
{
    if (!node) return false;
    TCatalogueNode* next = node->nextSibling();
    if (!next) return false;
    placeInFront(tree, next, node);
    renewRecord(node);
    reapplyState(tree, next);
    tree->scrollToItem(node);
    return true;
}
