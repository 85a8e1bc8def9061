#pragma once

#include "search/BrowserControl.h"

#include <QString>
#include <functional>

class QTabWidget;
class QTreeWidget;
class QWidget;
class TCatalogueNode;

// Messages of the per-engine steps of a search run.
inline const QString MsgInvalidUrl = QStringLiteral("Errror 1: Invalid URL");
inline const QString MsgNavigationPostError = QStringLiteral("Error 2: Navigation Post Error");
inline const QString MsgNavigationError = QStringLiteral("Error 3: Navigation Error");

// What a search run works on; the main window fills it in.
struct TSearchRunContext {
    QTreeWidget* tree = nullptr;
    // Page 0 is the Search tab; result tabs follow it.
    QTabWidget* pages = nullptr;
    TBrowserFactory browserFactory;
    // Check state of a node (2 = ticked), as the check tree reports it.
    std::function<int(const TCatalogueNode* node)> checkState;
    // Navigates the side banner, then the home banner, for the text. May
    // raise; a failure ends the run before any result tab is made.
    std::function<void(const QString& searchText)> refreshBanners;
    // Owner of the numbered message boxes.
    QWidget* messageParent = nullptr;
};

// Replaces the result tabs by one per ticked engine, in tree order, each
// already navigating, and shows the Search tab again. The numbered messages
// are shown per engine and the run goes on; a failure of the banner refresh
// propagates to the caller.
void RunSearch(const TSearchRunContext& context, const QString& searchText);

// Stops and destroys the result tabs, last first; page 0 stays. A failure
// ends it at once and propagates; the tabs not yet removed stay.
void TearDownResultTabs(QTabWidget* pages);
// The same, but a failure ends it quietly; returns false then.
bool RemoveResultTabs(QTabWidget* pages);

// "&" doubled so a tab shows the title rather than a keyboard mnemonic.
QString ResultTabCaption(const QString& title);
