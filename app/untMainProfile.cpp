// The user profile form.
#include "app/untMain.h"

#include "profile/untDetails.h"

#include <QAction>

void TfrmMain::setupProfile()
{
    connect(YourDetails1, &QAction::triggered, this, &TfrmMain::Options1Click);
}

void TfrmMain::Options1Click()
{
    // Each opening gets a fresh form, loaded anew; the window keeps it.
    auto* form = new TfrmDetails(this);
    form->exec();
}
