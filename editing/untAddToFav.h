#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TCatalogueNode;

// Picks the Favourites category that receives a copy, and the copy's title.
class TfrmAddToFav : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddToFav(QWidget* parent = nullptr);

    QLabel* lblCreateIn = nullptr;
    QTreeWidget* trvFavourite = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lblTitle = nullptr;
    QLineEdit* txtTitle = nullptr;

    // The chosen dialog node, or null when none is selected.
    TCatalogueNode* ChosenNode() const;
};

// Lists the categories of a section in the dialog tree, nested as in the
// catalogue: for `first` and its following siblings (only `first` itself
// when it is a section), non-engine nodes become children of `parent` (top
// level when null); each carries the bare id of the node it shows.
void ListFavouriteCategories(QTreeWidget* dialogTree, TCatalogueNode* parent, TCatalogueNode* first);

// Copies `first` and its following siblings, with their subtrees, as the last
// children of `target`. Every copy gets a new id and auto-select "T"; engine
// copies link to their source's id ("{}" when it has none).
void CopySubtree(TCatalogueNode* first, TCatalogueNode* target);

// Adds a copy of `source` (with everything below it) under `target`, the top
// copy titled `title`. Returns the top copy.
TCatalogueNode* CopyToFavourites(TCatalogueNode* source, TCatalogueNode* target, const QString& title);

// The whole "Add to Favourites" command on `source`, a node outside the first
// section of `tree`.
void AddToFavouritesCommand(QWidget* parent, QTreeWidget* tree, TCatalogueNode* source);
