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

// A keyword of the catalogue, the title of the entry it finds, and whether
// that entry is a category (or section) rather than one engine.
struct TDesktopKeyword {
    QString keyword;
    QString title;
    bool category = false;
};

// Every keyword of `tree` once, Favourites first, as the search box finds
// them.
std::vector<TDesktopKeyword> DesktopKeywords(const QTreeWidget* tree);

// The categories offered for a text without a keyword.
constexpr int MaxDesktopCategories = 5;

struct TDesktopResult {
    QString id;   // says what activating it does; see DesktopResultRequest
    QString name; // "Search ‹text› with ‹title›", "Search ‹text› in Sondera"
};

// The results for the typed `terms` (joined with single spaces): a first
// word that is a keyword gives the one result for its entry; otherwise one
// result per category with a keyword (at most MaxDesktopCategories, in
// catalogue order, Favourites first), then the one that opens the window
// with the text. No text, no results.
std::vector<TDesktopResult> DesktopResults(const std::vector<TDesktopKeyword>& keywords, const QStringList& terms);

// What activating the result `id` asks of the program; nothing for an id
// this program did not make (ids come from outside and are checked).
std::optional<TStartRequest> DesktopResultRequest(const QString& id);

// The name of the result `id` as DesktopResults gave it; empty for an id
// this program did not make.
QString DesktopResultName(const std::vector<TDesktopKeyword>& keywords, const QString& id);
