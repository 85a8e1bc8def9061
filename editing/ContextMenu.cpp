/*
 * Works out what the catalogue tree's context menu offers and opens the menu from the mouse or the
 * keyboard. ContextMenuState turns the selected node's place into a show/enable rule per item:
 * whether it is under the first top-level node, its level, and its record's link, address and
 * autoselect flag. ApplyContextMenuState then pushes those rules onto the actions. EnginesBelow
 * and the export rule walk the same bounded pre-order subtree. TTreeMenuOpener, parented to the
 * tree, sends right-clicks through the custom-context-menu signal and the menu key or Shift+F10
 * through an event filter; both paths call the one open callback with a global position.
 */
#include "editing/ContextMenu.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

std::optional<TContextMenuState> ContextMenuState(const QTreeWidget* tree, const TCatalogueNode* selected)
{
    if (!selected) return std::nullopt;
    auto* s = const_cast<TCatalogueNode*>(selected);
    // True when the node's top-level ancestor is the tree's first top-level node. Most editing
    // items are shown only there.
    const bool inFav = TopLevelNode(s) == FirstTopLevelNode(tree);
    const int level = s->level();
    const TMyRec* rec = s->record();
    const bool linked = rec && !IsBlank(rec->Link);
    const bool addressed = rec && !IsBlank(rec->Address);
    // A missing record or a missing autoselect attribute reads as "F", so the menu's tick is off.
    const bool flagT = ReadAttribute(rec ? rec->Attributes : QString(), QStringLiteral("autoselect"), QStringLiteral("F")) == u"T";

    TContextMenuState m;
    m.NewEngine = {inFav, inFav};
    m.NewCategory = {inFav, !addressed};
    m.Spacer1 = {inFav, true};
    // Examples: a Favourites engine at level 2 with no link gets Properties, Move and Delete
    // enabled. The Favourites node itself (level 0) has Properties, Move and Delete disabled. A
    // node outside Favourites hides New Engine and Delete and offers Add to Favourites.
    m.Properties = {true, inFav && level > 0 && !linked};
    m.MoveUp = {true, level > 0};
    m.MoveDown = {true, level > 0};
    m.AddToFavourites = {!inFav, !inFav};
    m.AutoSelect = {true, true};
    m.Delete = {inFav, !(inFav && level == 0)};
    // Import follows New Engine exactly.
    m.ImportOpenSearch = m.NewEngine;
    bool exportable = false;
    // The first engine with an address, in pre-order, ends the walk.
    for (QTreeWidgetItemIterator it(s); *it && !exportable; ++it) {
        const TCatalogueNode* n = asNode(*it);
        // The iterator runs on past the subtree into later siblings. After the start, the first
        // item that is not a catalogue node, or that sits at or above the start's level, ends the
        // walk. Example: from a level-1 category, its level-2 engines are visited and the next
        // level-1 category stops the walk.
        if (*it != s && (!n || n->level() <= level)) break;
        exportable = n && n->isSite() && n->hasAddress();
    }
    m.ExportOpenSearch = {true, exportable};
    m.CheckEngines = {true, exportable};
    m.SetKeyword = {inFav, inFav && level > 0};
    m.AutoSelectChecked = flagT;
    return m;
}

QList<TCatalogueNode*> EnginesBelow(TCatalogueNode* node)
{
    QList<TCatalogueNode*> engines;
    if (!node) return engines;
    const int level = node->level();
    for (QTreeWidgetItemIterator it(node); *it; ++it) {
        TCatalogueNode* n = asNode(*it);
        // Same bound as the menu's walk, but every match is collected, and the start node counts
        // when it is itself an engine with an address.
        if (*it != node && (!n || n->level() <= level)) break;
        if (n && n->isSite() && n->hasAddress()) engines << n;
    }
    return engines;
}

void ApplyContextMenuState(const TContextMenuItems& items, const std::optional<TContextMenuState>& state)
{
    const QList<QAction*> all = {items.mnuNewEngine, items.mnuImportOpenSearch, items.mnuNewCategory, items.N2,
                                 items.mnuProperties, items.mnuSetKeyword, items.mnuSpacer1, items.MoveUp1, items.MoveDown1, items.N7,
                                 items.AddtoFavourites1, items.AutoSelect, items.mnuExportOpenSearch,
                                 items.mnuCheckEngines, items.N1,
                                 items.mnuDelete};
    // With nothing selected every action is disabled, separators included, and visibility is left
    // as it was.
    if (!state) {
        for (QAction* a : all)
            if (a) a->setEnabled(false);
        return;
    }
    // Separators have no rule, so they are shown again on every selection.
    for (QAction* a : {items.N2, items.N7, items.N1})
        if (a) a->setVisible(true);
    // Null actions are skipped, so a menu may leave some items unset.
    auto set = [](QAction* a, const TMenuItemRule& rule) {
        if (!a) return;
        a->setVisible(rule.shown);
        a->setEnabled(rule.enabled);
    };
    set(items.mnuNewEngine, state->NewEngine);
    set(items.mnuNewCategory, state->NewCategory);
    set(items.mnuSpacer1, state->Spacer1);
    set(items.mnuProperties, state->Properties);
    set(items.MoveUp1, state->MoveUp);
    set(items.MoveDown1, state->MoveDown);
    set(items.AddtoFavourites1, state->AddToFavourites);
    set(items.AutoSelect, state->AutoSelect);
    set(items.mnuDelete, state->Delete);
    set(items.mnuImportOpenSearch, state->ImportOpenSearch);
    set(items.mnuExportOpenSearch, state->ExportOpenSearch);
    set(items.mnuSetKeyword, state->SetKeyword);
    set(items.mnuCheckEngines, state->CheckEngines);
    // AutoSelect is made checkable here, and its tick mirrors the node's autoselect flag.
    if (items.AutoSelect) {
        items.AutoSelect->setCheckable(true);
        items.AutoSelect->setChecked(state->AutoSelectChecked);
    }
}

TTreeMenuOpener::TTreeMenuOpener(QTreeWidget* tree, std::function<void(const QPoint&)> open)
    : QObject(tree)
    , m_tree(tree)
    , m_open(std::move(open))
{
    // Under the custom policy a right-click arrives as customContextMenuRequested with a viewport
    // position, which is mapped to global before opening.
    tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tree, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        m_open(m_tree->viewport()->mapToGlobal(pos));
    });
    // Key presses reach the tree itself, so the filter watches the tree.
    tree->installEventFilter(this);
}

QPoint TTreeMenuOpener::KeyboardMenuPosition() const
{
    // Beside the node the commands act on, wherever the keyboard focus is.
    QTreeWidgetItem* node = nullptr;
    // For a TCheckTree, Selected() is used, so the keyboard's current item alone does not count.
    // Other trees use their first selected item.
    if (const auto* checkTree = qobject_cast<const TCheckTree*>(m_tree)) node = checkTree->Selected();
    else if (const QList<QTreeWidgetItem*> selected = m_tree->selectedItems(); !selected.isEmpty()) node = selected.first();
    if (!node) return {0, 0};
    const QRect row = m_tree->visualItemRect(node);
    // A node that is collapsed away or scrolled off puts the menu at the viewport's top-left
    // corner.
    if (!row.isValid() || !m_tree->viewport()->rect().intersects(row)) return {0, 0};
    // The caption starts after the state image; the row may be wider.
    const int textWidth = m_tree->fontMetrics().horizontalAdvance(node->text(0));
    // A 4-pixel gap follows the state image. Example: row left 20 and caption 60 px wide give x =
    // 20+16+4+30 = 70, capped at the viewport width minus one.
    const int left = row.left() + TCheckTree::StateImageWidth + 4;
    const int x = qMin(left + textWidth / 2, m_tree->viewport()->width() - 1);
    return {qMax(0, x), row.center().y()};
}

bool TTreeMenuOpener::eventFilter(QObject* watched, QEvent* event)
{
    const auto openAtKeyboardPosition = [this] {
        m_open(m_tree->viewport()->mapToGlobal(KeyboardMenuPosition()));
    };
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != m_tree) break;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is ignored when matching modifiers.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Menu && mods == Qt::NoModifier)
            || (key->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
            openAtKeyboardPosition();
            // Consumed, so the tree does not also handle the key.
            return true;
        }
        break;
    }
    case QEvent::ContextMenu:
        // Some platforms turn the menu key into a context-menu event of their
        // own; it opens at the selected node as well.
        if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            openAtKeyboardPosition();
            return true;
        }
        break;
    default:
        break;
    }
    // Every other event goes on to the tree unchanged.
    return QObject::eventFilter(watched, event);
}
