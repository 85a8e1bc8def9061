#pragma once

#include <QString>

class TCatalogueNode;

// Where an engine's result page keeps its results, for reading them: a CSS
// selector for the result links and, optionally, one for the snippet
// relative to the result's block. They travel in the record's attribute
// string as "results=..." and "results-snippet=...", and in a catalogue
// document as the optional attributes `results` and `results-snippet` on a
// site, written only when set. Empty: the page is read by the generic
// reader.
struct TResultSelectors {
    QString results;
    QString snippet;
    bool isEmpty() const { return results.isEmpty(); }
};

// Whether `selector` can be kept as a selector: not blank, no longer than
// 1024 characters, no control characters. Whether it parses is for the page
// to say; a selector the page refuses falls back to the generic reader.
bool IsResultSelector(const QString& selector);

// The selectors in an attribute string; empty fields for absent pairs.
TResultSelectors ResultSelectorsOf(const QString& attributes);
// `attributes` with both pairs replaced (an empty field removes its pair),
// by the update pattern of attribute strings.
QString WithResultSelectors(const QString& attributes, const TResultSelectors& selectors);
// The selectors of an engine node; empty for anything else.
TResultSelectors NodeResultSelectors(const TCatalogueNode* node);
