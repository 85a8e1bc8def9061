// Engine selection: the auto-select veto, the selection counter, Auto Select.
#include "app/untMain.h"

#include "editing/CheckTree.h"

void TfrmMain::setupSelection()
{
}

void TfrmMain::trvMainStateChanging(TCheckTree*, TCatalogueNode*, int, bool&)
{
}

void TfrmMain::trvMainMouseUp(TCheckTree*, Qt::MouseButton, Qt::KeyboardModifiers, int, int)
{
}

void TfrmMain::AutoSelectClick()
{
}
