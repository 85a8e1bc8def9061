#include "editing/CheckTree.h"

#include "editing/CheckTreeAccessible.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QtMath>

#include <algorithm>
#include <functional>
#include <utility>

namespace {
// Layout of a row, from the left edge of the item's cell: a small gap, the
// 16-pixel state image, then the caption. The caption rectangle starts on
// the image's last column, so the hit test "left - 16 < x <= left" covers
// exactly the image's columns.
constexpr int ImageGap = 3;
constexpr int CaptionOffset = ImageGap + TCheckTree::StateImageWidth - 1;
// Padding the style puts around an item's text.
constexpr int CaptionPadding = 4;

// More new nodes than this since the last paint: one walk over the whole
// tree is cheaper than one walk per inserted subtree.
constexpr std::size_t MaxTrackedInsertions = 4096;

// Counts a running toggle or cascade; leaves the count right when a state
// event throws.
class TStateBatch {
public:
    explicit TStateBatch(int& depth) : m_depth(depth) { ++m_depth; }
    ~TStateBatch() { --m_depth; }
    TStateBatch(const TStateBatch&) = delete;
    TStateBatch& operator=(const TStateBatch&) = delete;

private:
    int& m_depth;
};

void resolveSubtree(QTreeWidgetItem* root)
{
    std::vector<QTreeWidgetItem*> stack{root};
    while (!stack.empty()) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        if (TCatalogueNode* node = asNode(item); node && node->StateIndex == StateNew) node->StateIndex = StateUnchecked;
        for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
    }
}
} // namespace

// Draws a node's state image in front of its caption. The row background and
// the selection span the whole cell, so the image sits on the highlight.
class TCheckTreeDelegate : public QStyledItemDelegate {
public:
    explicit TCheckTreeDelegate(TCheckTree* tree)
        : QStyledItemDelegate(tree)
        , m_tree(tree)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

        const QRect cell = opt.rect;
        const TCatalogueNode* node = m_tree->nodeFromIndex(index);
        const int state = node ? node->StateIndex : StateUnknown;
        if (state >= StateUnchecked && state <= StateStar) {
            const int top = cell.top() + (cell.height() - TCheckTree::StateImageWidth) / 2;
            painter->drawPixmap(QPoint(cell.left() + ImageGap, top), m_tree->ImageList1().at(state));
        }

        QStyleOptionViewItem caption(opt);
        caption.rect.setLeft(cell.left() + CaptionOffset + 1);
        style->drawControl(QStyle::CE_ItemViewItem, &caption, painter, widget);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += CaptionOffset + 1;
        size.setHeight(qMax(size.height(), TCheckTree::StateImageWidth + 2));
        return size;
    }

private:
    TCheckTree* m_tree;
};

TCheckTree::TCheckTree(QWidget* parent)
    : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setIndentation(19);
    setUniformRowHeights(true);
    // Captions are edited through the entry dialogs, never in place.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new TCheckTreeDelegate(this));
    InstallCheckTreeAccessibility();

    QAbstractItemModel* m = model();
    connect(m, &QAbstractItemModel::rowsInserted, this, &TCheckTree::rowsAdded);
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TCheckTree::rowsGoing);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &TCheckTree::structureChanged);
    connect(m, &QAbstractItemModel::rowsMoved, this, &TCheckTree::structureChanged);
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, &TCheckTree::rowsGoing);
    connect(m, &QAbstractItemModel::modelReset, this, &TCheckTree::structureChanged);
    connect(m, &QAbstractItemModel::layoutChanged, this, &TCheckTree::structureChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &TCheckTree::selectionMoved);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TCheckTree::selectionMoved);
    // Announced after the bookkeeping above, so listeners see the new order.
    connect(m, &QAbstractItemModel::rowsInserted, this, &TCheckTree::contentChanged);
    connect(m, &QAbstractItemModel::rowsRemoved, this, &TCheckTree::contentChanged);
    connect(m, &QAbstractItemModel::rowsMoved, this, &TCheckTree::contentChanged);
    connect(m, &QAbstractItemModel::dataChanged, this, &TCheckTree::contentChanged);
    connect(m, &QAbstractItemModel::modelReset, this, &TCheckTree::contentChanged);
    connect(m, &QAbstractItemModel::layoutChanged, this, &TCheckTree::contentChanged);
    connect(this, &QTreeView::collapsed, this, &TCheckTree::branchCollapsed);
    const auto announceExpansion = [this](const QModelIndex& index) {
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        announceRowState(nodeFromIndex(index), changed);
    };
    connect(this, &QTreeView::expanded, this, announceExpansion);
    connect(this, &QTreeView::collapsed, this, announceExpansion);
}

TCheckTree::~TCheckTree()
{
    // The item models are children of the widget and go only after this
    // class's part of the tree is gone; deleting the model resets it, and the
    // slots must not run on the half-destroyed tree then.
    disconnect(model(), nullptr, this, nullptr);
    disconnect(selectionModel(), nullptr, this, nullptr);
    m_accessRows.reset();
}

TCatalogueNode* TCheckTree::nodeFromIndex(const QModelIndex& index) const { return asNode(itemFromIndex(index)); }

TCatalogueNode* TCheckTree::Selected() const
{
    if (!m_selectedValid) {
        // The highlighted node; the keyboard's current item can stray from it.
        QTreeWidgetItem* current = currentItem();
        if (current && selectionModel()->isSelected(currentIndex())) {
            m_selected = asNode(current);
        } else {
            const QModelIndexList selected = selectionModel()->selectedIndexes();
            m_selected = selected.isEmpty() ? nullptr : nodeFromIndex(selected.first());
        }
        m_selectedValid = true;
    }
    return m_selected;
}

void TCheckTree::SetSelected(TCatalogueNode* node)
{
    setCurrentItem(node);
    if (node) node->setSelected(true);
}

void TCheckTree::FocusSelected()
{
    TCatalogueNode* node = Selected();
    if (node && currentItem() != node) SetSelected(node);
}

namespace {
bool isInside(const QTreeWidgetItem* item, const QTreeWidgetItem* branch)
{
    for (const QTreeWidgetItem* p = item ? item->parent() : nullptr; p; p = p->parent())
        if (p == branch) return true;
    return false;
}
} // namespace

void TCheckTree::branchCollapsed(const QModelIndex& index)
{
    // A hidden node must not stay the one the commands act on: the
    // collapsed node takes over the selection, as in the platform's trees.
    QTreeWidgetItem* branch = itemFromIndex(index);
    if (isInside(Selected(), branch)) SetSelected(asNode(branch));
    else if (isInside(currentItem(), branch)) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void TCheckTree::contentChanged() { emit CatalogueChanged(); }

void TCheckTree::flushStates()
{
    if (m_statesDepth > 0 || !m_statesChanged) return;
    m_statesChanged = false;
    emit CheckStatesChanged();
}

// ---- Absolute indexes ----------------------------------------------------

void TCheckTree::structureChanged()
{
    m_orderValid = false;
    m_selectedValid = false;
}

void TCheckTree::rowsAdded(const QModelIndex& parent, int first, int last)
{
    m_orderValid = false;
    if (m_resolveAll) return;
    if (m_inserted.size() + std::size_t(last - first + 1) > MaxTrackedInsertions) {
        m_inserted.clear();
        m_resolveAll = true;
        return;
    }
    for (int row = first; row <= last; ++row)
        if (QTreeWidgetItem* item = itemFromIndex(model()->index(row, 0, parent))) m_inserted.push_back(item);
}

void TCheckTree::rowsGoing()
{
    // A row interface must not outlive its node.
    if (m_accessRows) m_accessRows->Clear();
    m_orderValid = false;
    m_selectedValid = false;
    // A tracked node may be about to go; rather than search the list, let
    // the next run walk the whole tree.
    if (!m_inserted.empty()) {
        m_inserted.clear();
        m_resolveAll = true;
    }
}

void TCheckTree::rebuildOrder() const
{
    m_order.clear();
    ForEachNode(this, [this](TCatalogueNode* node) {
        m_order.push_back(node);
        return true;
    });
    m_orderValid = true;
}

int TCheckTree::Count() const
{
    if (!m_orderValid) rebuildOrder();
    return int(m_order.size());
}

TCatalogueNode* TCheckTree::Items(int absoluteIndex) const
{
    if (!m_orderValid) rebuildOrder();
    if (absoluteIndex < 0 || std::size_t(absoluteIndex) >= m_order.size()) return nullptr;
    return m_order[std::size_t(absoluteIndex)];
}

int TCheckTree::IndexOf(const TCatalogueNode* node) const
{
    if (!node) return -1;
    if (!m_orderValid) rebuildOrder();
    const auto it = std::find(m_order.begin(), m_order.end(), node);
    return it == m_order.end() ? -1 : int(it - m_order.begin());
}

quint8 TCheckTree::ItemCheckState(int absoluteIndex) const
{
    const TCatalogueNode* node = Items(absoluteIndex);
    return node ? quint8(node->StateIndex & 0xff) : 0;
}

// ---- States and cascades --------------------------------------------------

void TCheckTree::requestRepaint()
{
    // One update request per paint is enough; a cascade over thousands of
    // nodes must not queue thousands of them.
    if (m_repaintPending) return;
    m_repaintPending = true;
    viewport()->update();
}

void TCheckTree::SetStateIndex(TCatalogueNode* node, int state)
{
    if (!node) return;
    const bool changed = node->StateIndex != state;
    node->StateIndex = state;
    requestRepaint();
    if (!changed) return;
    QAccessible::State announced;
    announced.checked = true;
    announced.checkStateMixed = true;
    announceRowState(node, announced);
    m_statesChanged = true;
    flushStates();
}

void TCheckTree::ResolveNewStates()
{
    if (m_resolveAll) {
        m_resolveAll = false;
        m_inserted.clear();
        ForEachNode(this, [](TCatalogueNode* node) {
            if (node->StateIndex == StateNew) node->StateIndex = StateUnchecked;
            return true;
        });
        return;
    }
    for (QTreeWidgetItem* item : m_inserted) resolveSubtree(item);
    m_inserted.clear();
}

void TCheckTree::StateChanging(TCatalogueNode* node, int newState, bool& allowChange)
{
    if (OnStateChanging) OnStateChanging(this, node, newState, allowChange);
}

void TCheckTree::StateChange(TCatalogueNode* node, int newState)
{
    if (OnStateChange) OnStateChange(this, node, newState);
}

void TCheckTree::ApplyCheckState(TCatalogueNode* node, int newState)
{
    {
        const TStateBatch batch(m_statesDepth);
        bool allow = true;
        StateChanging(node, newState, allow);
        if (allow) {
            SetStateIndex(node, newState);
            StateChange(node, newState);
        }
    }
    flushStates();
}

void TCheckTree::ToggleCheckState(TCatalogueNode* node)
{
    m_pressHit = false;
    m_pressIndex = -1;
    if (!node || node->StateIndex == StateUnknown) return;
    {
        const TStateBatch batch(m_statesDepth);
        switch (node->StateIndex) {
        case StateUnchecked:
            ApplyCheckState(node, StateChecked);
            break;
        case StateChecked:
        case StatePartial:
            ApplyCheckState(node, StateUnchecked);
            break;
        default: // the star and a node without a state yet keep theirs
            break;
        }
        if (CascadeChecks) {
            // Read after the change: a refused or impossible change lets the
            // node's unchanged state decide, so toggling the star unticks below.
            const bool ticked = node->StateIndex == StateChecked;
            CascadeToChildren(node, ticked);
            CascadeToParents(node);
        }
    }
    flushStates();
}

void TCheckTree::CascadeToChildren(TCatalogueNode* node, bool ticked)
{
    const int newState = ticked ? StateChecked : StateUnchecked;
    {
        const TStateBatch batch(m_statesDepth);
        // Pre-order over the subtree with an explicit stack of (parent, next
        // child) pairs: deep catalogues cannot exhaust the call stack.
        std::vector<std::pair<QTreeWidgetItem*, int>> stack;
        if (node && node->childCount() > 0) stack.emplace_back(node, 0);
        while (!stack.empty()) {
            auto& [parent, next] = stack.back();
            if (next >= parent->childCount()) {
                stack.pop_back();
                continue;
            }
            QTreeWidgetItem* item = parent->child(next++);
            // A refused change does not stop the walk: the refused node's own
            // descendants are still visited. The star is never changed.
            if (TCatalogueNode* child = asNode(item); child && child->StateIndex != StateStar) ApplyCheckState(child, newState);
            if (item->childCount() > 0) stack.emplace_back(item, 0);
        }
        if (OnUpdateChildren) OnUpdateChildren(this);
    }
    flushStates();
}

void TCheckTree::CascadeToParents(TCatalogueNode* node)
{
    {
        const TStateBatch batch(m_statesDepth);
        for (TCatalogueNode* current = node; current;) {
            TCatalogueNode* parent = current->parentNode();
            if (!parent) break;
            int ticked = 0, unticked = 0;
            int result = 0;
            const int n = parent->childCount();
            for (int i = 0; i < n && result == 0; ++i) {
                const TCatalogueNode* child = parent->child(i);
                const int s = child ? child->StateIndex : StateUnknown;
                if (s == StatePartial) result = StatePartial;
                else if (s == StateChecked) ++ticked;
                else if (s == StateUnchecked) ++unticked;
                if (ticked > 0 && unticked > 0) result = StatePartial;
            }
            if (result == 0) result = ticked > 0 ? StateChecked : StateUnchecked;
            if (parent->StateIndex != StateStar) ApplyCheckState(parent, result);
            current = parent;
        }
    }
    flushStates();
}

// ---- Geometry --------------------------------------------------------------

QRect TCheckTree::CaptionRect(const TCatalogueNode* node) const
{
    if (!node || node->treeWidget() != this) return {};
    const QRect cell = visualItemRect(node);
    if (!cell.isValid()) return {};
    const int width = fontMetrics().horizontalAdvance(node->text(0)) + 2 * CaptionPadding;
    return QRect(cell.left() + CaptionOffset, cell.top(), width, cell.height());
}

QRect TCheckTree::StateImageRect(const TCatalogueNode* node) const
{
    const QRect caption = CaptionRect(node);
    if (!caption.isValid()) return {};
    const int top = caption.top() + (caption.height() - StateImageWidth) / 2;
    return QRect(caption.left() - NodeImageWidth() - StateImageWidth + 1, top, StateImageWidth, StateImageWidth);
}

bool TCheckTree::hitsStateImage(const TCatalogueNode* node, const QPoint& p) const
{
    const QRect r = CaptionRect(node);
    if (!r.isValid()) return false;
    const int wi = NodeImageWidth();
    const int ws = StateImageWidth;
    return r.left() - wi - ws < p.x() && p.x() <= r.left() - wi && r.top() <= p.y() && p.y() <= r.bottom();
}

// ---- Mouse and keyboard ---------------------------------------------------

void TCheckTree::recordPress(const QMouseEvent* event)
{
    m_pressHit = false;
    m_pressIndex = -1;
    if (event->button() != Qt::LeftButton) return;
    TCatalogueNode* node = Selected();
    if (node && hitsStateImage(node, event->position().toPoint())) {
        m_pressHit = true;
        m_pressIndex = IndexOf(node);
    }
}

void TCheckTree::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects: a right-click must leave the selected
    // node alone, because the context menu acts on it.
    if (event->button() == Qt::LeftButton) QTreeWidget::mousePressEvent(event);
    else event->accept();
    recordPress(event);
}

void TCheckTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        recordPress(event);
        return;
    }
    // Quick clicks on a check box are separate toggles, not a request to
    // expand or collapse the node.
    const QPoint pos = event->position().toPoint();
    TCatalogueNode* under = asNode(itemAt(pos));
    if (under && under == Selected() && hitsStateImage(under, pos)) {
        QTreeWidget::mousePressEvent(event);
        recordPress(event);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
    recordPress(event);
}

void TCheckTree::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton button = event->button();
    const QPoint pos = event->position().toPoint();
    if (button == Qt::LeftButton) QTreeWidget::mouseReleaseEvent(event);
    else event->accept();
    if (button == Qt::LeftButton && m_pressHit) {
        TCatalogueNode* node = Selected();
        if (node && IndexOf(node) == m_pressIndex && viewport()->rect().contains(pos)) ToggleCheckState(node);
    }
    if (OnMouseUp) OnMouseUp(this, button, event->modifiers(), pos.x(), pos.y());
}

void TCheckTree::keyPressEvent(QKeyEvent* event)
{
    // Space belongs to the check boxes: it must neither select nor feed the
    // type-ahead search.
    if (event->key() == Qt::Key_Space) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TCheckTree::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QTreeWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Holding the key down toggles once, on the real release.
    if (event->isAutoRepeat() || state() == QAbstractItemView::EditingState) return;
    if (TCatalogueNode* node = Selected()) {
        FocusSelected();
        ToggleCheckState(node);
    }
}

QItemSelectionModel::SelectionFlags TCheckTree::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // Ctrl+click would otherwise leave the tree without a selected node.
    const QItemSelectionModel::SelectionFlags command = QTreeWidget::selectionCommand(index, event);
    if (command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) return QItemSelectionModel::NoUpdate;
    return command;
}

// ---- Accessibility ---------------------------------------------------------

QAccessibleInterface* TCheckTree::AccessibleRow(TCatalogueNode* node)
{
    if (!node) return nullptr;
    if (!m_accessRows) m_accessRows = std::make_unique<TCheckTreeAccessibleRows>(this);
    return m_accessRows->Row(node);
}

void TCheckTree::announceRow(TCatalogueNode* node, QAccessible::Event type) const
{
    if (!node || !m_accessRows || !QAccessible::isActive()) return;
    // A row no client has seen yet needs no news.
    if (QAccessibleInterface* row = m_accessRows->Existing(node)) {
        QAccessibleEvent event(row, type);
        QAccessible::updateAccessibility(&event);
    }
}

void TCheckTree::announceRowState(TCatalogueNode* node, const QAccessible::State& changed) const
{
    if (!node || !m_accessRows || !QAccessible::isActive()) return;
    if (QAccessibleInterface* row = m_accessRows->Existing(node)) {
        QAccessibleStateChangeEvent event(row, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void TCheckTree::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (hasFocus() && QAccessible::isActive()) {
        TCatalogueNode* node = nodeFromIndex(current);
        AccessibleRow(node);
        announceRow(node, QAccessible::Focus);
    }
}

void TCheckTree::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    changed.selected = true;
    for (const QModelIndex& index : deselected.indexes()) announceRowState(nodeFromIndex(index), changed);
    for (const QModelIndex& index : selected.indexes()) announceRowState(nodeFromIndex(index), changed);
}

void TCheckTree::focusInEvent(QFocusEvent* event)
{
    QTreeWidget::focusInEvent(event);
    if (QAccessible::isActive()) {
        TCatalogueNode* node = asNode(currentItem());
        AccessibleRow(node);
        announceRow(node, QAccessible::Focus);
    }
}

// ---- Painting ---------------------------------------------------------------

void TCheckTree::paintEvent(QPaintEvent* event)
{
    ResolveNewStates();
    m_repaintPending = false;
    QTreeWidget::paintEvent(event);
}

void TCheckTree::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The selection stays as visible without the focus as with it.
    QStyleOptionViewItem opt(option);
    opt.state |= QStyle::State_Active;
    QTreeWidget::drawRow(painter, opt, index);
}

void TCheckTree::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // Whole-row selection: the highlight also covers the indentation.
    if (selectionModel()->isSelected(index)) painter->fillRect(rect, palette().brush(QPalette::Active, QPalette::Highlight));
    QTreeWidget::drawBranches(painter, rect, index);
}

const QList<QPixmap>& TCheckTree::ImageList1() const
{
    const QPalette& pal = palette();
    const QRgb base = pal.color(QPalette::Active, QPalette::Base).rgba();
    const QRgb text = pal.color(QPalette::Active, QPalette::Text).rgba();
    const qreal ratio = devicePixelRatioF();
    if (m_images.isEmpty() || base != m_imagesBase || text != m_imagesText || ratio != m_imagesRatio) {
        m_images = BuildStateImages(pal, ratio);
        m_imagesBase = base;
        m_imagesText = text;
        m_imagesRatio = ratio;
    }
    return m_images;
}

static QColor blend(const QColor& a, const QColor& b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() * (1 - t) + b.redF() * t), float(a.greenF() * (1 - t) + b.greenF() * t),
                            float(a.blueF() * (1 - t) + b.blueF() * t));
}

QList<QPixmap> TCheckTree::BuildStateImages(const QPalette& palette, qreal devicePixelRatio)
{
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const bool dark = base.lightness() < 128;
    // Colours chosen to stand out on both a light and a dark base.
    const QColor border = blend(text, base, 0.45);
    const QColor green = dark ? QColor(0x5c, 0xd6, 0x6a) : QColor(0x1a, 0x8f, 0x2e);
    const QColor starFill(0xf5, 0xb8, 0x00);
    const QColor starEdge = dark ? QColor(0xff, 0xe2, 0x8a) : QColor(0x94, 0x62, 0x00);

    const auto image = [&](const std::function<void(QPainter&)>& draw) {
        QPixmap pm(QSize(StateImageWidth, StateImageWidth) * devicePixelRatio);
        pm.setDevicePixelRatio(devicePixelRatio);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        return pm;
    };
    const auto box = [&](QPainter& p) {
        p.setPen(QPen(border, 1));
        p.setBrush(base);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
    };
    const auto star = [&](QPainter& p) {
        QPainterPath path;
        for (int i = 0; i < 10; ++i) {
            const qreal r = (i % 2 == 0) ? 7.4 : 3.0;
            const qreal a = qDegreesToRadians(-90.0 + 36.0 * i);
            const QPointF pt(8 + r * qCos(a), 8.4 + r * qSin(a));
            if (i == 0) path.moveTo(pt);
            else path.lineTo(pt);
        }
        path.closeSubpath();
        p.setPen(QPen(starEdge, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(starFill);
        p.drawPath(path);
    };

    QList<QPixmap> images;
    images << image(star);
    images << image(box);
    images << image([&](QPainter& p) {
        box(p);
        p.setPen(QPen(green, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        const QPointF tick[] = {{4.2, 8.2}, {6.9, 10.9}, {11.8, 4.8}};
        p.drawPolyline(tick, 3);
    });
    images << image([&](QPainter& p) {
        box(p);
        p.fillRect(QRectF(4.5, 4.5, 7, 7), green);
    });
    images << image(star);
    return images;
}
