#pragma once

#include "desktop/CommandLine.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QTreeWidget;

// What the desktop's search (GNOME Shell, KRunner) offers for the words a
// user typed, worked out from a copy of the catalogue's keywords held in
// memory: answering never searches the web and never waits for the window.

// A keyword of the catalogue, the title of the entry it finds, whether that
// entry is a category (or section) rather than one engine, and whether it
// lies inside the user's Favourites section (the section itself does not).
struct TDesktopKeyword {
    QString keyword;
    QString title;
    bool category = false;
    bool favourite = false;
};

// Every keyword of `tree` once, Favourites first, as the search box finds
// them.
std::vector<TDesktopKeyword> DesktopKeywords(const QTreeWidget* tree);

// The favourite categories offered after the window's result for a text
// without a keyword. The desktop shows few rows per program, and the row
// that opens the window must never be among the hidden ones.
constexpr int MaxDesktopCategories = 2;

struct TDesktopResult {
    QString id;   // says what activating it does; see DesktopResultRequest
    QString name; // "Search ‹text› with ‹title›", "Search ‹text› in Sondera"
    // The typed first word is the entry's keyword: the user asked for it.
    bool typedKeyword = false;
};

// The results for the typed `terms` (joined with single spaces): a first
// word that is a keyword, with more text after it, gives the one result for
// its entry. Otherwise the one that opens the window with the text comes
// first, then the favourite categories with a keyword whose title or keyword
// starts with one of the typed words (letter case ignored), in catalogue
// order, at most MaxDesktopCategories of them. No text, no results.
std::vector<TDesktopResult> DesktopResults(const std::vector<TDesktopKeyword>& keywords, const QStringList& terms);

// The titles of the engines a plain Go in the window would ask now: the
// ticked engines with an address, in tree order, each title once.
QStringList DesktopPlainGoEngines(const QTreeWidget* tree);

// The description of the result that opens the window: the engines Go would
// ask (`engines`, as DesktopPlainGoEngines gives them), the first few by
// name.
QString DesktopWindowDescription(const QStringList& engines);

// What activating the result `id` asks of the program; nothing for an id
// this program did not make (ids come from outside and are checked).
std::optional<TStartRequest> DesktopResultRequest(const QString& id);

// The name of the result `id` as DesktopResults gave it; empty for an id
// this program did not make.
QString DesktopResultName(const std::vector<TDesktopKeyword>& keywords, const QString& id);
