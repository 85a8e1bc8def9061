// Promotion surfaces and the about box.
#include "app/untMain.h"

void TfrmMain::setupPromotion()
{
}

void TfrmMain::AboutSondera1Click()
{
}
