#pragma once

#include <QString>

class QTreeWidget;
class QWidget;
class TCatalogueNode;

// Giving Favourites entries their keywords. Within Favourites a keyword
// belongs to one entry, so that it always finds the entry the user gave it
// to; the other sections may share keywords (Favourites come first).

// The Favourites entry other than `except` whose keyword equals `keyword`
// without regard to letter case; null when there is none.
TCatalogueNode* FavouriteWithKeyword(const QTreeWidget* tree, const QString& keyword, const TCatalogueNode* except);

// "Keyword ... is already used by ... in Favourites."
QString KeywordInUseMessage(const QString& keyword, const QString& title);

// Whether `keyword` (already trimmed) may be stored on `node` (null: an
// entry about to be made): empty (no keyword) always may; an invalid one,
// or one another Favourites entry has, is refused with a message box over
// `parent` that says why. True when it may.
bool AcceptKeyword(QWidget* parent, const QTreeWidget* tree, const TCatalogueNode* node, const QString& keyword);

// "Set Keyword…": asks for the node's keyword in an input box showing the
// current one; an empty answer removes it. Cancel, a refused keyword or the
// same keyword change nothing. True when the node's record was replaced.
bool SetKeywordCommand(QWidget* parent, QTreeWidget* tree, TCatalogueNode* node);
