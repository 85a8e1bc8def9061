#pragma once

#include <QString>

class QLabel;
class QWidget;

// The program's own start page, shown where the home banner would be when no
// vendor host is set. It is drawn locally and loads nothing.

// The page's rich text: the program's name and how to search, and which of
// the privacy rules are on (the ones on by default when not said).
QString StartPageText(bool blockThirdPartyCookies = true, bool globalPrivacyControl = true, bool privateSearching = false,
                      bool keepEnginesApart = false);

// A label showing the start page, named "lblStartPage".
QLabel* NewStartPage(QWidget* parent);

// Shows `html` on the start page and gives screen readers the same text.
void ShowStartPageText(QLabel* page, const QString& html);
