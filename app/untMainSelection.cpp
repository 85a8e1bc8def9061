// Engine selection: the auto-select veto, the selection counter, Auto Select.
#include "app/untMain.h"

#include "editing/CheckTree.h"
#include "editing/Selection.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

void TfrmMain::setupSelection()
{
    trvMain->OnStateChanging = [this](TCheckTree* sender, TCatalogueNode* node, int newState, bool& allowChange) {
        trvMainStateChanging(sender, node, newState, allowChange);
    };
    trvMain->OnMouseUp = [this](TCheckTree* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y) {
        trvMainMouseUp(sender, button, shift, x, y);
    };
}

void TfrmMain::trvMainStateChanging(TCheckTree* sender, TCatalogueNode* node, int newState, bool& allowChange)
{
    SelectionStateChanging(sender, node, newState, allowChange);
}

void TfrmMain::trvMainMouseUp(TCheckTree*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
    lblSelect->setText(SelectionCaption(CountTickedEngines(trvMain)));
}

void TfrmMain::AutoSelectClick()
{
    TCatalogueNode* node = trvMain->Selected();
    if (!node || !node->record()) return;
    const bool checked = ToggleAutoSelect(node);
    // The menu item belongs to the context menu; it may not exist yet.
    QAction* item = PopupMenu1 ? PopupMenu1->findChild<QAction*>(QStringLiteral("AutoSelect")) : nullptr;
    if (!item) item = findChild<QAction*>(QStringLiteral("AutoSelect"));
    if (item) {
        item->setCheckable(true);
        item->setChecked(checked);
    }
    Modified = true;
}
