// The tree's context menu and the editing commands.
#include "app/untMain.h"

void TfrmMain::setupEditing()
{
}

void TfrmMain::PopupMenu1Popup()
{
}
