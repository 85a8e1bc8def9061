/*
 * Gives assistive technology a view of the check tree that follows the catalogue's nesting. A
 * factory, installed once, makes a tree-level interface for each TCheckTree, and that interface's
 * children are the top-level nodes. Each node gets a row interface that reaches its parent and
 * children through TCheckTree::AccessibleRow. TCheckTreeAccessibleRows makes the row interfaces on
 * demand, registers them with QAccessible, keeps them by id and deletes them all at once in Clear.
 * A row watches its tree through a QPointer, so once the tree is destroyed, every query that needs
 * the tree answers null, empty or invalid.
 */
#include "editing/CheckTreeAccessible.h"

#include "editing/CheckTree.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QScrollBar>

namespace {

// The tree's interface reports, for a node's state index, whether a client
// may tick it and what it shows now. A node not yet painted (StateNew)
// becomes unticked on the next paint, so it reads as unticked already.
void addCheckState(QAccessible::State& st, int stateIndex)
{
    // Example: StatePartial sets checkable and checkStateMixed but not checked, so a client hears
    // a mixed box. Any value not listed leaves checkable false, which also drops the toggle from
    // actionNames.
    switch (stateIndex) {
    case StateNew:
    case StateUnchecked: st.checkable = true; break;
    case StateChecked:
        st.checkable = true;
        st.checked = true;
        break;
    case StatePartial:
        st.checkable = true;
        st.checkStateMixed = true;
        break;
    default: break; // unknown and star rows carry no box
    }
}

// One tree item per node, acting as its own action interface through interface_cast. Only the tree
// is watched; the node is held by a plain pointer.
class TCheckTreeRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TCheckTreeRowAccessible(TCheckTree* tree, TCatalogueNode* node)
        : m_tree(tree)
        , m_node(node)
    {
    }

    // Validity follows the tree alone: the QPointer turns null when the tree is destroyed.
    bool isValid() const override { return !m_tree.isNull(); }
    // A row has no QObject behind it.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override
    {
        const QWidget* top = m_tree ? m_tree->window() : nullptr;
        return top ? top->windowHandle() : nullptr;
    }

    // A nested node's parent is its parent node's row. A top-level node's parent is the tree's own
    // interface, which the installed factory makes.
    QAccessibleInterface* parent() const override
    {
        if (!m_tree) return nullptr;
        if (TCatalogueNode* up = m_node->parentNode()) return m_tree->AccessibleRow(up);
        return QAccessible::queryAccessibleInterface(m_tree.data());
    }
    QAccessibleInterface* child(int index) const override
    {
        if (!m_tree || index < 0 || index >= m_node->childCount()) return nullptr;
        return m_tree->AccessibleRow(m_node->child(index));
    }
    int childCount() const override { return m_node->childCount(); }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only rows of this class can be children. A row whose node hangs under a different parent
        // answers -1.
        const auto* row = dynamic_cast<const TCheckTreeRowAccessible*>(child);
        if (!row || row->m_node->parent() != m_node) return -1;
        return m_node->indexOfChild(row->m_node);
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // A linear scan over the direct children. Collapsed-away children have empty rects, so
        // they never match.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* c = child(i);
            if (c && c->rect().contains(x, y)) return c;
        }
        return nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return m_node->caption();
        case QAccessible::Description: return CheckTreeRowDescription(m_node);
        default: return QString();
        }
    }
    // Names come from the catalogue, so clients cannot rename a row.
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!m_tree) return {};
        // visualItemRect is in viewport coordinates and is empty for a row that is not laid out.
        // Only the top-left corner is mapped to the screen; the size is kept.
        const QRect r = m_tree->visualItemRect(m_node);
        if (r.isEmpty()) return {};
        return QRect(m_tree->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::TreeItem; }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        // A row whose tree is gone reports only invalid.
        if (!m_tree) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.focusable = true;
        st.selected = m_node->isSelected();
        // Focus needs both the tree's own focus and the node being the current item; being
        // selected is not enough.
        st.focused = m_tree->hasFocus() && m_tree->currentItem() == m_node;
        addCheckState(st, m_node->StateIndex);
        // Leaves carry no expand state, so engines read as plain items.
        if (m_node->childCount() > 0) {
            st.expandable = true;
            st.expanded = m_node->isExpanded();
            st.collapsed = !st.expanded;
        }
        // An empty rect means the row is collapsed away, so it is invisible. A row that is laid
        // out but outside the viewport is scrolled off, so it is offscreen.
        const QRect r = m_tree->visualItemRect(m_node);
        if (r.isEmpty()) st.invisible = true;
        else if (!m_tree->viewport()->rect().intersects(r)) st.offscreen = true;
        return st;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        // Set focus is always offered. The toggle goes first only for a checkable row: a
        // StateChecked row lists toggle and then set focus, while a star row lists only set focus.
        QStringList names{setFocusAction()};
        QAccessible::State st;
        addCheckState(st, m_node->StateIndex);
        if (st.checkable) names.prepend(toggleAction());
        return names;
    }
    void doAction(const QString& actionName) override
    {
        if (!m_tree) return;
        if (actionName == setFocusAction()) {
            // Both actions first make this node the selected one; the focus action then moves
            // keyboard focus to the tree.
            m_tree->SetSelected(m_node);
            m_tree->setFocus(Qt::OtherFocusReason);
        } else if (actionName == toggleAction()) {
            // As Space does: on the highlighted row.
            m_tree->SetSelected(m_node);
            // Goes through the tree's toggle, so the state events and cascades run as they do for
            // a click.
            m_tree->ToggleCheckState(m_node);
        }
    }
    QStringList keyBindingsForAction(const QString& actionName) const override
    {
        if (actionName == toggleAction()) return {QStringLiteral("Space")};
        return {};
    }

private:
    // Watches the tree's lifetime; nothing watches the node.
    QPointer<TCheckTree> m_tree;
    TCatalogueNode* m_node;
};

class TCheckTreeAccessible : public QAccessibleWidget {
public:
    explicit TCheckTreeAccessible(TCheckTree* tree)
        : QAccessibleWidget(tree, QAccessible::Tree)
    {
    }

    TCheckTree* tree() const { return static_cast<TCheckTree*>(widget()); }

    // Only top-level nodes are children here; deeper rows are reached through each row's own
    // child().
    int childCount() const override { return tree()->topLevelItemCount(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount()) return nullptr;
        return tree()->AccessibleRow(asNode(tree()->topLevelItem(index)));
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Rows are compared by identity against each top-level row. Any top-level row not yet made
        // is made during the scan.
        if (!child || child->role() != QAccessible::TreeItem) return -1;
        for (int i = 0; i < childCount(); ++i)
            if (tree()->AccessibleRow(asNode(tree()->topLevelItem(i))) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Takes global coordinates in, while itemAt works in viewport coordinates.
        const QPoint p = tree()->viewport()->mapFromGlobal(QPoint(x, y));
        return tree()->AccessibleRow(asNode(tree()->itemAt(p)));
    }
    QAccessibleInterface* focusChild() const override
    {
        // Answers only while the tree has focus, and then with the current item's row rather than
        // the selected one.
        if (!tree()->hasFocus()) return nullptr;
        return tree()->AccessibleRow(asNode(tree()->currentItem()));
    }
};

QAccessibleInterface* checkTreeFactory(const QString&, QObject* object)
{
    // The class-name argument is ignored and qobject_cast decides, so subclasses of TCheckTree get
    // this interface too.
    if (auto* tree = qobject_cast<TCheckTree*>(object)) return new TCheckTreeAccessible(tree);
    return nullptr;
}

} // namespace

QString CheckTreeRowDescription(const TCatalogueNode* node)
{
    QStringList parts;
    // Example: keyword "w" with the autoselect flag set gives "Keyword: w, Auto Select".
    if (!node->keyword().isEmpty()) parts << QStringLiteral("Keyword: ") + node->keyword();
    if (node->autoSelectIsT()) parts << QStringLiteral("Auto Select");
    return parts.join(QStringLiteral(", "));
}

void InstallCheckTreeAccessibility()
{
    // A function-local static runs the lambda once per process, so the factory is registered only
    // once however many trees call this.
    static const bool installed = [] {
        QAccessible::installFactory(checkTreeFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QAccessibleInterface* TCheckTreeAccessibleRows::Row(TCatalogueNode* node)
{
    if (!node) return nullptr;
    // An interface already made is reused. Otherwise a new one is handed to QAccessible's
    // registry, and only its id is kept here.
    if (QAccessibleInterface* row = Existing(node)) return row;
    auto* row = new TCheckTreeRowAccessible(m_tree, node);
    m_ids.insert(node, QAccessible::registerAccessibleInterface(row));
    return row;
}

QAccessibleInterface* TCheckTreeAccessibleRows::Existing(const TCatalogueNode* node) const
{
    const auto it = m_ids.constFind(node);
    // The lookup goes through the id, so an interface that QAccessible has already deleted comes
    // back null.
    return it == m_ids.constEnd() ? nullptr : QAccessible::accessibleInterface(*it);
}

void TCheckTreeAccessibleRows::Clear()
{
    // The ids are copied and the map emptied before anything is deleted, so an Existing() call
    // made during the deletions finds nothing.
    const QList<QAccessible::Id> ids = m_ids.values();
    m_ids.clear();
    for (QAccessible::Id id : ids) QAccessible::deleteAccessibleInterface(id);
}
