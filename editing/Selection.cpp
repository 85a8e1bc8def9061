#include "editing/Selection.h"

#include "catalogue/Attributes.h"
#include "editing/CheckTree.h"

void SelectionStateChanging(TCheckTree* tree, TCatalogueNode* node, int newState, bool& allowChange)
{
    // The toggled node itself always changes.
    if (node == tree->Selected()) return;
    if (!node->record()) return;
    allowChange = node->autoSelectIsT() || newState == StateUnchecked;
    if (!allowChange && node->StateIndex != StateChecked) {
        TCatalogueNode* parent = node->parentNode();
        if (parent && parent->StateIndex == StateChecked) tree->SetStateIndex(parent, StatePartial);
    }
}

int CountTickedEngines(const TCheckTree* tree)
{
    int n = 0;
    const int count = tree->Count();
    for (int i = 0; i < count; ++i) {
        const TCatalogueNode* node = tree->Items(i);
        if ((node->StateIndex & 0xff) == StateChecked && node->hasAddress()) ++n;
    }
    return n;
}

QString SelectionCaption(int count)
{
    return QStringLiteral("Select Search Engines - ") + QString::number(count) + QStringLiteral(" selected");
}

bool ToggleAutoSelect(TCatalogueNode* node)
{
    const TMyRec* rec = node ? node->record() : nullptr;
    if (!rec) return false;
    const bool wasT = ReadAttribute(rec->Attributes, QStringLiteral("autoselect"), QStringLiteral("T")) == u"T";
    const QString value = wasT ? QStringLiteral("F") : QStringLiteral("T");
    TMyRec updated = *rec;
    updated.Attributes = RemoveAttribute(rec->Attributes, QStringLiteral("autoselect")) + QStringLiteral(";autoselect=") + AttributeValue(value);
    node->setRecord(updated);
    return !wasT;
}

void TickOnly(TCheckTree* tree, TCatalogueNode* node)
{
    if (!tree || !node) return;
    tree->ResolveNewStates();
    const int count = tree->Count();
    for (int i = 0; i < count; ++i) {
        TCatalogueNode* n = tree->Items(i);
        // Plain assignment: the one announcement comes with the toggle below.
        if (n->StateIndex != StateStar && n->StateIndex != StateUnknown) n->StateIndex = StateUnchecked;
    }
    tree->SetSelected(node);
    tree->scrollToItem(node);
    tree->ToggleCheckState(node);
    tree->viewport()->update();
}
