#pragma once

#include <QString>

class TCatalogueNode;
class TCheckTree;

// Engine selection: how each entry's auto-select flag takes part in the check
// tree's cascades, the count of ticked engines, and the Auto Select command.

// The auto-select veto, called before every state change the tree makes.
// The selected node (the one the user toggled) always changes; a node reached
// by a cascade may be ticked or partly ticked only when its flag is "T", and
// may always be unticked. A refused node that is not ticked makes a ticked
// parent partly ticked.
void SelectionStateChanging(TCheckTree* tree, TCatalogueNode* node, int newState, bool& allowChange);

// Ticked engines in both sections: nodes with a non-blank address whose
// state is ticked. One pre-order walk.
int CountTickedEngines(const TCheckTree* tree);

// "Select Search Engines - N selected"
QString SelectionCaption(int count);

// Flips the node's autoselect flag ("T" when absent) by the update pattern
// of attribute strings and replaces its record. Returns true when the flag
// is now "T" (the menu item shows its check mark then). A node without a
// record is left alone and gives false.
bool ToggleAutoSelect(TCatalogueNode* node);

// Sets the ticks to exactly `node`, as if the user had cleared every tick
// and then ticked it: every node is unticked (the Favourites star stays),
// `node` becomes the selected node and is ticked, and the tick cascades as
// a click does (down through Auto Select, up to the ancestors). One
// CheckStatesChanged is raised at the end.
void TickOnly(TCheckTree* tree, TCatalogueNode* node);
