// Engine selection: the auto-select veto, the selection counter, Auto Select.
#include "app/untMain.h"

#include "editing/CheckTree.h"
#include "editing/Selection.h"

#include <QAction>
#include <QLabel>

void TfrmMain::setupSelection()
{
    trvMain->OnStateChanging = [this](TCheckTree* sender, TCatalogueNode* node, int newState, bool& allowChange) {
        trvMainStateChanging(sender, node, newState, allowChange);
    };
    trvMain->OnMouseUp = [this](TCheckTree* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        trvMainMouseUp(sender, button, shift, x, y);
    };
    // The counter says what Go will search: recounted after every change of
    // check state (mouse, Space, cascades) and of the catalogue (deletions,
    // moves, new and edited entries), whatever caused it.
    const auto recount = [this] { ShowSelectionCount(); };
    connect(trvMain, &TCheckTree::CheckStatesChanged, lblSelect, recount);
    connect(trvMain, &TCheckTree::CatalogueChanged, lblSelect, recount);
}

void TfrmMain::trvMainStateChanging(TCheckTree* sender, TCatalogueNode* node, int newState, bool& allowChange)
{
    SelectionStateChanging(sender, node, newState, allowChange);
}

void TfrmMain::trvMainMouseUp(TCheckTree*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    ShowSelectionCount();
}

void TfrmMain::ShowSelectionCount()
{
    const QString caption = SelectionCaption(CountTickedEngines(trvMain));
    lblSelect->setText(caption);
    // A screen reader on the tree hears the count with it.
    trvMain->setAccessibleDescription(caption);
}

void TfrmMain::AutoSelectClick()
{
    trvMain->FocusSelected();
    TCatalogueNode* node = trvMain->Selected();
    // Qt has already flipped the item's check mark; it shows the flag the
    // node has now, also when nothing could be changed.
    const bool checked = node && node->record() ? ToggleAutoSelect(node) : false;
    if (AutoSelect) AutoSelect->setChecked(checked);
}
