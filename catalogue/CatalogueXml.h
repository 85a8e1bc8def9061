#pragma once

#include <pugixml.hpp>

#include <QString>

#include <stdexcept>

class QTreeWidget;
class TCatalogueNode;

// Documents nested deeper than this are refused by the loader: nobody builds
// a catalogue that deep, and a tree view cannot usefully show one.
// The editor and the writer keep to the same limit, so that what the user
// builds is read back.
constexpr int MaxCatalogueDepth = 256;

// Raised when an entry would be nested deeper than MaxCatalogueDepth.
class ENestingLimit : public std::runtime_error {
public:
    ENestingLimit();
};

// Raises ENestingLimit when a new entry inside `node` would be nested deeper
// than the loader accepts.
void CheckRoomForChild(const TCatalogueNode* node);

// An attribute's value, empty when the element has none.
QString ElementAttribute(const pugi::xml_node& element, const char* name);
// The text directly inside an element (a site's address); child elements,
// which a site written with children may hold, are not part of it.
QString ElementText(const pugi::xml_node& element);

// Depth of the deepest element below `element` (iterative).
int ElementDepth(const pugi::xml_node& element);

// Appends one node per child element of `element` under `parentNode`, or at
// the top level of `tree` when `parentNode` is null. Categories are filled
// before they get their record. Non-element children are skipped.
void BuildTreeFromXml(const pugi::xml_node& element, QTreeWidget* tree, TCatalogueNode* parentNode);

// Appends one element per node, starting at `firstNode` and going on through
// its following siblings, with their subtrees. With `onlyThisTopLevel` set, a
// top-level first node is written alone.
void BuildXmlFromTree(pugi::xml_node parentElement, TCatalogueNode* firstNode, bool onlyThisTopLevel);
