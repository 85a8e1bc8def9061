// The user profile form.
#include "app/untMain.h"

void TfrmMain::setupProfile()
{
}

void TfrmMain::Options1Click()
{
}
