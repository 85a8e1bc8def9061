#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QTreeWidget;
class TCatalogueNode;

// Keywords: a short word that stands for an engine or a category, so that
// "w dark matter" searches that entry alone. A keyword travels in the
// record's attribute string as the pair "keyword=..." and in a catalogue
// document as the optional attribute `keyword`, written only when set.

constexpr int MaxKeywordLength = 32;

// 1 to MaxKeywordLength characters, each an ASCII letter or digit, "-", "_"
// or ".".
bool IsValidKeyword(const QString& keyword);

// What the refusal of an invalid keyword says.
QString InvalidKeywordMessage(const QString& keyword);

// The keyword in an attribute string; empty when there is none.
QString KeywordOf(const QString& attributes);

// `attributes` with its keyword replaced by `keyword` (by the update pattern
// of attribute strings: the old pair removed, the new one appended); an
// empty `keyword` removes the pair. Unchanged when nothing would change.
QString WithKeyword(const QString& attributes, const QString& keyword);

// The node's keyword; empty for a node without a record or keyword.
QString NodeKeyword(const TCatalogueNode* node);

// The first node, in pre-order over the whole tree (Favourites first, then
// the other sections in tree order), whose keyword equals `keyword` without
// regard to letter case; null for an empty keyword or when none has it.
TCatalogueNode* FindKeywordNode(const QTreeWidget* tree, const QString& keyword);
// The same, looking only at `root` and the nodes below it.
TCatalogueNode* FindKeywordNode(TCatalogueNode* root, const QString& keyword);

// The engines a search through `node`'s keyword runs, in tree order: the
// ticks TickOnly sets, read without a check tree. The node itself when it
// has an address, and every node below it whose Auto Select is on and that
// has an address (a node below one whose Auto Select is off still counts
// when its own is on, as the tick's cascade goes on past a refused node).
std::vector<const TCatalogueNode*> KeywordEngines(const TCatalogueNode* node);

// A search text that starts with a keyword: its first word (without a
// leading "!") and the text after the blanks that end that word.
struct TKeywordText {
    QString keyword;
    QString rest;
};

// Splits `text` into its first word and the rest. Nothing when the text has
// no first word, or nothing but blanks after it: a keyword alone is searched
// as typed. The rest keeps its own blanks, exactly as typed.
std::optional<TKeywordText> SplitKeywordText(const QString& text);

// A keyword and the title of the entry it finds.
struct TKeywordTitle {
    QString keyword;
    QString title;
};

// Calls `visit` once for every keyword of the tree (letter case ignored),
// with the node FindKeywordNode finds for it, in pre-order (Favourites
// first): one walk, however large the catalogue.
void ForEachKeywordNode(const QTreeWidget* tree, const std::function<void(const TCatalogueNode*)>& visit);

// Every keyword of the tree once (letter case ignored), with the title of
// the entry FindKeywordNode finds for it, in that order (Favourites first).
std::vector<TKeywordTitle> CollectKeywords(const QTreeWidget* tree);
