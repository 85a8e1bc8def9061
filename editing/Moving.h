#pragma once

class TCheckTree;
class TCatalogueNode;

// Reordering within a parent. Each returns true when the node moved; false
// (nothing changed) when it is already first / last among its siblings.
// The node keeps its subtree, check states, expansion and the selection; it
// receives a fresh copy of its record.
bool MoveNodeUp(TCheckTree* tree, TCatalogueNode* node);
bool MoveNodeDown(TCheckTree* tree, TCatalogueNode* node);
