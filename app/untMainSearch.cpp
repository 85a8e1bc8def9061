// The search run, the result tabs and the banners.
#include "app/untMain.h"

void TfrmMain::setupSearch()
{
}

void TfrmMain::btnGoClick()
{
}

void TfrmMain::RemoveResultTabs()
{
}

void TfrmMain::StartHomeBanner()
{
}

void TfrmMain::pagMainChange(int)
{
}
