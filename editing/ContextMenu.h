#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <optional>

class QAction;
class QTreeWidget;
class TCatalogueNode;

// What the tree's context menu offers for the selected node. Items not named
// here (the separators N2, N7, N1) are always shown.
struct TMenuItemRule {
    bool shown = true;
    bool enabled = true;
    bool operator==(const TMenuItemRule&) const = default;
};

struct TContextMenuState {
    TMenuItemRule NewEngine;
    TMenuItemRule NewCategory;
    TMenuItemRule Spacer1;     // separator below the two "New" items
    TMenuItemRule Properties;
    TMenuItemRule MoveUp;
    TMenuItemRule MoveDown;
    TMenuItemRule AddToFavourites;
    TMenuItemRule AutoSelect;
    TMenuItemRule Delete;
    // Shown with "New Search Engine", right after it.
    TMenuItemRule ImportOpenSearch;
    // Shown on every node; enabled when there is an engine to export.
    TMenuItemRule ExportOpenSearch;
    // "Set Keyword…", right after "Edit Details": Favourites categories and
    // engines.
    TMenuItemRule SetKeyword;
    // "Check Engines…", right after the export: shown on every node, enabled
    // when there is an engine to check (as for the export).
    TMenuItemRule CheckEngines;
    bool AutoSelectChecked = false;
    bool operator==(const TContextMenuState&) const = default;
};

// The menu's items for `selected` in `tree`; nullopt when nothing is selected
// (then every item is disabled and visibility stays as it was).
std::optional<TContextMenuState> ContextMenuState(const QTreeWidget* tree, const TCatalogueNode* selected);

// The menu's actions, in the order they appear.
struct TContextMenuItems {
    QAction* mnuNewEngine = nullptr;
    QAction* mnuImportOpenSearch = nullptr;
    QAction* mnuNewCategory = nullptr;
    QAction* N2 = nullptr;
    QAction* mnuProperties = nullptr;
    QAction* mnuSetKeyword = nullptr;
    QAction* mnuSpacer1 = nullptr;
    QAction* MoveUp1 = nullptr;
    QAction* MoveDown1 = nullptr;
    QAction* N7 = nullptr;
    QAction* AddtoFavourites1 = nullptr;
    QAction* AutoSelect = nullptr;
    QAction* mnuExportOpenSearch = nullptr;
    // Announces a check of EnginesBelow(selected); app/ runs it.
    QAction* mnuCheckEngines = nullptr;
    QAction* N1 = nullptr;
    QAction* mnuDelete = nullptr;
};

// The engines with an address at or below `node` (the node itself, or
// everything under a category or a section), in tree order.
QList<TCatalogueNode*> EnginesBelow(TCatalogueNode* node);

void ApplyContextMenuState(const TContextMenuItems& items, const std::optional<TContextMenuState>& state);

// Opens the tree's context menu the way users expect: a right-click opens it
// at the pointer (the check tree itself keeps the right button from
// selecting), the menu key or Shift+F10 at the selected node's caption. `open` receives the
// global position. The tree's context menu policy is set to custom.
class TTreeMenuOpener : public QObject {
    Q_OBJECT
public:
    TTreeMenuOpener(QTreeWidget* tree, std::function<void(const QPoint& globalPos)> open);

    // Where the keyboard opens the menu, in the tree's viewport coordinates:
    // the centre of the selected node's caption, or the top-left corner.
    QPoint KeyboardMenuPosition() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTreeWidget* m_tree;
    std::function<void(const QPoint&)> m_open;
};
