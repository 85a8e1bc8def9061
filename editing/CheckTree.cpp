#include "editing/CheckTree.h"

TCheckTree::TCheckTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(19);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
}

TCatalogueNode* TCheckTree::Selected() const { return asNode(currentItem()); }

void TCheckTree::SetSelected(TCatalogueNode* node)
{
    setCurrentItem(node);
}

quint8 TCheckTree::ItemCheckState(int absoluteIndex) const
{
    const TCatalogueNode* node = NodeAt(this, absoluteIndex);
    return node ? quint8(node->StateIndex & 0xff) : 0;
}

void TCheckTree::SetStateIndex(TCatalogueNode* node, int state)
{
    node->StateIndex = state;
    viewport()->update();
}

void TCheckTree::StateChanging(TCatalogueNode* node, int newState, bool& allowChange)
{
    if (OnStateChanging) OnStateChanging(this, node, newState, allowChange);
}

void TCheckTree::StateChange(TCatalogueNode* node, int newState)
{
    if (OnStateChange) OnStateChange(this, node, newState);
}

void TCheckTree::ApplyCheckState(TCatalogueNode* node, int newState)
{
    bool allow = true;
    StateChanging(node, newState, allow);
    if (!allow) return;
    SetStateIndex(node, newState);
    StateChange(node, newState);
}

void TCheckTree::ToggleCheckState(TCatalogueNode*) {}
void TCheckTree::CascadeToChildren(TCatalogueNode*, bool) {}
void TCheckTree::CascadeToParents(TCatalogueNode*) {}
