#pragma once

#include "catalogue/CatalogueNode.h"

#include <QAccessible>
#include <QPixmap>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <vector>

class QAccessibleInterface;
class TCheckTreeAccessibleRows;

// The catalogue tree with a check state on every node (see the state values
// in catalogue/CatalogueNode.h). Toggles cascade down to the descendants and
// up to the ancestors; the owner takes part through the events below.
//
// The state lives in TCatalogueNode::StateIndex, a plain field, so changing
// it costs no model signal; the tree draws the state images itself (Qt's own
// check-box role is not used: its states are not these states).
class TCheckTree : public QTreeWidget {
    Q_OBJECT
public:
    using TCheckTreeChangingEvent = std::function<void(TCheckTree* sender, TCatalogueNode* node, int newState, bool& allowChange)>;
    using TCheckTreeChangeEvent = std::function<void(TCheckTree* sender, TCatalogueNode* node, int newState)>;
    using TNotifyEvent = std::function<void(TCheckTree* sender)>;
    using TMouseEvent = std::function<void(TCheckTree* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;

    explicit TCheckTree(QWidget* parent = nullptr);
    // Taking the nodes down with the tree is no change anyone hears of.
    ~TCheckTree() override;

    bool CascadeChecks = true;
    static constexpr int StateImageWidth = 16;

    TCheckTreeChangingEvent OnStateChanging;
    TCheckTreeChangeEvent OnStateChange;
    TNotifyEvent OnUpdateChildren;
    // Raised after every mouse-button release over the tree, after a toggle
    // that the release caused. x and y are viewport coordinates.
    TMouseEvent OnMouseUp;

    // The selected (highlighted) node, or null. The keyboard's current item
    // does not count unless it is selected.
    TCatalogueNode* Selected() const;
    void SetSelected(TCatalogueNode* node);
    // Puts the keyboard's current item back on the selected node (Ctrl+arrow
    // moves it away on its own). Commands call it before and after they act,
    // so the highlighted row is the one they act on and the one left focused.
    void FocusSelected();

    // Nodes by absolute index (pre-order over the whole tree). Backed by a
    // list that is rebuilt only after the tree's structure changed, so a walk
    // over every index stays linear.
    int Count() const;
    TCatalogueNode* Items(int absoluteIndex) const;
    int IndexOf(const TCatalogueNode* node) const;

    // The state of the node at absolute index i, as a byte (low eight bits).
    quint8 ItemCheckState(int absoluteIndex) const;
    // Direct assignment: only the value changes, no event, no cascade.
    void SetStateIndex(TCatalogueNode* node, int state);

    void ApplyCheckState(TCatalogueNode* node, int newState);
    void ToggleCheckState(TCatalogueNode* node);
    virtual void CascadeToChildren(TCatalogueNode* node, bool ticked);
    virtual void CascadeToParents(TCatalogueNode* node);

    // Gives every node that is still new (StateNew) the unchecked state,
    // without events. Runs before every paint; only nodes inserted since the
    // last run are visited.
    void ResolveNewStates();

    // Where a node's caption (text only) and its state image lie, in
    // viewport coordinates; empty when the node is not laid out (collapsed
    // away or not in this tree).
    QRect CaptionRect(const TCatalogueNode* node) const;
    QRect StateImageRect(const TCatalogueNode* node) const;

    // The press record: whether the last press was a left-button press on the
    // selected node's state image, and that node's absolute index.
    bool PressOnStateImage() const { return m_pressHit; }
    int PressIndex() const { return m_pressIndex; }

    // The state images, indexed by state: 0 star (never shown), 1 empty box,
    // 2 box with a green tick, 3 box with a filled green square, 4 star.
    // Built for the tree's current palette and pixel ratio.
    const QList<QPixmap>& ImageList1() const;
    static QList<QPixmap> BuildStateImages(const QPalette& palette, qreal devicePixelRatio);

    // The node's row as assistive technology sees it (see
    // CheckTreeAccessible.h); null for null. Made on first use.
    QAccessibleInterface* AccessibleRow(TCatalogueNode* node);

signals:
    // The catalogue itself changed: nodes inserted, removed or moved, or a
    // node's caption or record replaced. Check states, the selection and
    // expansion are not part of it.
    void CatalogueChanged();
    // Check states changed: raised once after a toggle with all its
    // cascades, or after a single assignment made outside one.
    void CheckStatesChanged();

protected:
    // Width of the node image list drawn between state image and caption;
    // the catalogue tree shows no node images.
    virtual int NodeImageWidth() const { return 0; }
    virtual void StateChanging(TCatalogueNode* node, int newState, bool& allowChange);
    virtual void StateChange(TCatalogueNode* node, int newState);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* event = nullptr) const override;
    // The view's own accessibility events name rows by a flat row number;
    // ours name the row's own interface, which sits in the catalogue's
    // nesting.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    friend class TCheckTreeDelegate;
    TCatalogueNode* nodeFromIndex(const QModelIndex& index) const;
    void recordPress(const QMouseEvent* event);
    bool hitsStateImage(const TCatalogueNode* node, const QPoint& p) const;
    void structureChanged();
    void rowsAdded(const QModelIndex& parent, int first, int last);
    void rowsGoing();
    void requestRepaint();
    void rebuildOrder() const;
    void selectionMoved() { m_selectedValid = false; }
    void branchCollapsed(const QModelIndex& index);
    void contentChanged();
    // State changes inside a toggle or cascade are announced once, when the
    // outermost one ends (m_statesDepth counts the ones running).
    void flushStates();

    // Selected() is asked for every node of a cascade; the answer is kept
    // until the selection or the tree's structure changes.
    mutable TCatalogueNode* m_selected = nullptr;
    mutable bool m_selectedValid = false;

    bool m_pressHit = false;
    int m_pressIndex = -1;
    bool m_repaintPending = false;
    int m_statesDepth = 0;
    bool m_statesChanged = false;

    mutable std::vector<TCatalogueNode*> m_order;
    mutable bool m_orderValid = false;

    // Nodes inserted since the last ResolveNewStates(); when it overflows or
    // rows were removed meanwhile, the next run walks the whole tree.
    std::vector<QTreeWidgetItem*> m_inserted;
    bool m_resolveAll = false;

    // Row interfaces, only once a client asked for one.
    std::unique_ptr<TCheckTreeAccessibleRows> m_accessRows;
    void announceRow(TCatalogueNode* node, QAccessible::Event type) const;
    void announceRowState(TCatalogueNode* node, const QAccessible::State& changed) const;

    mutable QList<QPixmap> m_images;
    mutable QRgb m_imagesBase = 0;
    mutable QRgb m_imagesText = 0;
    mutable qreal m_imagesRatio = 0;
};
