#pragma once

#include "search/BrowserControl.h"

#include <QString>
#include <functional>

class QIcon;
class QTabWidget;
class TfmeBrowser;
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
    // Opens an address in the user's own browser (the result pages' "Open
    // ... in Default Browser" items).
    std::function<bool(const QUrl& url)> openUrl;
    // Told of each engine's result tab as soon as it is made, before its
    // page is asked for (pages the results open later are no engines).
    std::function<void(TfmeBrowser* frame, const TCatalogueNode* node)> resultTabMade;
    // The browsers of one engine's tab and of the tabs its page opens, when
    // engines do not share one (a profile of their own each); empty:
    // browserFactory for every engine.
    std::function<TBrowserFactory(const TCatalogueNode* node)> engineBrowserFactory;
    // A private run: every result tab, and every tab its pages open, shows
    // the private mark (see MarkPrivateTab).
    bool privateRun = false;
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

// Makes a result tab holding a result frame, at `index` of `pages` (-1: at
// the end), wired as every result tab is: its icon follows the page's
// loading state, its tooltip the page's title, and a page's request for a
// new window opens another result tab right after it. The caption is left
// to the caller, unless `captionFollowsPage` (a tab opened by a page), where
// it is the page's title, or its host until it has one.
TfmeBrowser* NewResultTab(QTabWidget* pages, int index, const TBrowserFactory& browserFactory,
                          const std::function<bool(const QUrl& url)>& openUrl, bool captionFollowsPage);

// Marks the result tab holding `tabPage` as one of a private run: a mark
// left of its caption (a close button goes on the right), and "(Private)"
// after the title in its tooltip, now and as the title changes. Tabs its
// page opens are marked too.
void MarkPrivateTab(QTabWidget* pages, QWidget* tabPage);
// True when the tab holding `tabPage` carries the private mark.
bool IsPrivateTab(const QWidget* tabPage);
// A private tab's tooltip for the page title `title`.
QString PrivateTabToolTip(const QString& title);

// The picture a result tab shows for its page's state: a busy mark while it
// loads, a warning mark when it failed, otherwise a blank one that keeps
// the mark's place.
QIcon ResultTabIcon(TBrowserControl::LoadState state);
