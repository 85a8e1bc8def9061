#pragma once

#include <QAccessible>
#include <QHash>

class QAccessibleInterface;
class TCatalogueNode;
class TCheckTree;

// What assistive technology sees of the catalogue tree: the tree, and under
// it one tree item per node, nested as the catalogue is (a category's
// engines are its children, so a row's parent and level are its place in the
// catalogue). A row reports the tree's own check states: ticked, unticked or
// partly ticked (mixed) for a category whose engines are partly ticked. Its
// description names the keyword and whether the engine is ticked on its own
// at start.

// The row's description: "Keyword: w", "Auto Select", both joined by ", ",
// or empty.
QString CheckTreeRowDescription(const TCatalogueNode* node);

// Makes the tree's own interface for every TCheckTree. Installed once by the
// first tree made; harmless to call again.
void InstallCheckTreeAccessibility();

// One interface per node, made when assistive technology first asks for
// the row and kept until the node goes. The tree owns one.
class TCheckTreeAccessibleRows {
public:
    explicit TCheckTreeAccessibleRows(TCheckTree* tree) : m_tree(tree) {}
    ~TCheckTreeAccessibleRows() { Clear(); }
    TCheckTreeAccessibleRows(const TCheckTreeAccessibleRows&) = delete;
    TCheckTreeAccessibleRows& operator=(const TCheckTreeAccessibleRows&) = delete;

    // The row's interface, made and registered on first use; null for null.
    QAccessibleInterface* Row(TCatalogueNode* node);
    // The row's interface if one was made, else null.
    QAccessibleInterface* Existing(const TCatalogueNode* node) const;
    // Drops every row interface: nodes are about to go or move, and a client
    // must not reach them through an old interface.
    void Clear();

private:
    TCheckTree* m_tree;
    QHash<const TCatalogueNode*, QAccessible::Id> m_ids;
};
