/*
 * Shows the fused search results as one filterable list. TAllResults emits changed, refresh loads
 * its rows into the model, the proxy keeps the rows that contain every filter word, and the
 * delegate paints each row as title, short address, up to two snippet lines and engine badges.
 * rowAt maps a proxy index back to the model's row through RowRole, and the frame's actions use
 * that mapping. One event filter watches the filter box, the list and its viewport, turning keys,
 * context menu events and middle clicks into opening a row or showing its menu.
 */
#include "search/untAllResults.h"

#include "results/ResultAddress.h"
#include "search/AllResults.h"
#include "search/BrowserControl.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
// paint and sizeHint build a row from the same constants in the same order, so changing one of
// these changes both and the painted row keeps matching its height.
constexpr int HMargin = 8;
constexpr int VMargin = 5;
constexpr int LineGap = 2;
constexpr int SnippetLines = 2;
constexpr int BadgePadding = 5;
constexpr int BadgeGap = 4;

QFont titleFont(const QFont& base)
{
    QFont f = base;
    f.setBold(true);
    return f;
}

// Badges use 90% of the row's font. A pixel-sized font of 12 px becomes 10 (12*9/10 rounds down),
// and 8 px would become 7 but is held at 8. A font with neither size positive is left as it is.
QFont badgeFont(const QFont& base)
{
    QFont f = base;
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 0.9);
    else if (f.pixelSize() > 0) f.setPixelSize(qMax(8, f.pixelSize() * 9 / 10));
    return f;
}

// The lines `text` wraps into at `width`, at most `maxLines`, the last one
// elided when the text goes on.
QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    // With no lines returned, sizeHint adds no height for the snippet.
    if (text.isEmpty() || width <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const int start = line.textStart();
        // The last allowed line is elided from its start to the end of the whole text, not just
        // the laid-out line, so any remaining text ends in an ellipsis. With maxLines 2, a snippet
        // that wraps into four lines shows its first line and then the elided rest.
        if (n == maxLines - 1) {
            lines << metrics.elidedText(text.mid(start), Qt::ElideRight, width);
            break;
        }
        // Trimming drops the space left at the wrap point.
        lines << text.mid(start, line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

int rowTextWidth(const QStyleOptionViewItem& option)
{
    // The viewport's width is used when the widget is a view, so the wrap width follows the list
    // itself. The result is never under 40: a 30 px viewport gives 30-16=14, which is raised to
    // 40.
    int width = option.rect.width();
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget)) width = view->viewport()->width();
    return qMax(40, width - 2 * HMargin);
}

// The list, with a word in the empty view saying why it is empty.
class TAllResultsView : public QListView {
public:
    using QListView::QListView;
    // Set by the frame's refresh for each state of the results.
    QString placeholder;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QListView::paintEvent(event);
        // model() is the proxy here, so the word shows both when nothing has arrived and when the
        // filter hides every row.
        if (!model() || model()->rowCount() > 0 || placeholder.isEmpty()) return;
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(viewport()->rect().adjusted(HMargin, HMargin, -HMargin, -HMargin),
                   Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, placeholder);
    }
};
} // namespace

// ---- Model ----

TAllResultsModel::TAllResultsModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void TAllResultsModel::SetRows(const QList<TFusedResult>& rows)
{
    // A reset loses the view's current index and scroll place, and refresh restores both
    // afterwards.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int TAllResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Gives "title rank" per engine, joined by " · ": engine A at rank 1 and B at rank 3 give "A 1 · B
// 3". The delegate splits on the same separator to get the badges back.
QString TAllResultsModel::BadgeText(const TFusedResult& row)
{
    QStringList badges;
    for (const TEngineRank& r : row.engines) badges << QStringLiteral("%1 %2").arg(r.engine.title).arg(r.rank);
    return badges.join(QStringLiteral(" · "));
}

QString TAllResultsModel::EngineCountText(const TFusedResult& row)
{
    // Empty for zero or one engine, so only results shared by engines get a count, such as "3
    // engines".
    return row.engines.size() >= 2 ? QStringLiteral("%1 engines").arg(row.engines.size()) : QString();
}

QVariant TAllResultsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const TFusedResult& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole: return row.title;
    case Qt::ToolTipRole: return row.url.toString();
    // Screen readers get in words what the delegate paints: title, short address, badges and the
    // engine count when there is one.
    case Qt::AccessibleTextRole: {
        QStringList parts{row.title, ShortResultAddress(row.url), BadgeText(row)};
        const QString count = EngineCountText(row);
        if (!count.isEmpty()) parts << count;
        return parts.join(QStringLiteral(", "));
    }
    case Qt::AccessibleDescriptionRole: return row.snippet;
    case UrlRole: return row.url;
    case ShortAddressRole: return ShortResultAddress(row.url);
    case SnippetRole: return row.snippet;
    case BadgesRole: return BadgeText(row);
    case EngineCountRole: return int(row.engines.size());
    // The source row number, read back through the proxy by the frame's rowAt.
    case RowRole: return index.row();
    default: return {};
    }
}

// ---- Filter ----

void TAllResultsFilter::SetWords(const QString& text)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    // "  foo   bar " gives ["foo", "bar"]. An unchanged word list does not invalidate the filter,
    // so refiltering happens only when the words really change.
    const QStringList words = text.split(space, Qt::SkipEmptyParts);
    if (words == m_words) return;
    m_words = words;
    invalidateFilter();
}

bool TAllResultsFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    // No words accepts every row.
    if (m_words.isEmpty()) return true;
    // The source model must be a TAllResultsModel: the cast is not checked.
    const auto* model = static_cast<const TAllResultsModel*>(sourceModel());
    Q_UNUSED(sourceParent);
    if (sourceRow < 0 || sourceRow >= model->Rows().size()) return false;
    const TFusedResult& row = model->Rows().at(sourceRow);
    // Words never hold whitespace, so the newlines keep a word from matching across the end of one
    // field and the start of the next. The address is given in both its encoded and display forms,
    // so either spelling matches.
    const QString haystack = row.title + u'\n' + row.url.toString() + u'\n' + row.url.toDisplayString() + u'\n'
        + ShortResultAddress(row.url) + u'\n' + row.snippet;
    // Every word must be found, in any case, for the row to stay.
    for (const QString& word : m_words)
        if (!haystack.contains(word, Qt::CaseInsensitive)) return false;
    return true;
}

// ---- Delegate ----

void TAllResultsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style draws the row's background, selection and focus; the text is
    // ours.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    // On a selected row the address takes the highlighted text colour, because the link colour may
    // not read well on the highlight. Snippets are drawn at 75% opacity.
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    const QColor text = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor link = selected ? text : option.palette.color(group, QPalette::Link);
    QColor muted = text;
    muted.setAlphaF(0.75);

    // y moves down through title, address, snippet and badges, and sizeHint adds up the same
    // parts.
    const QRect r = option.rect.adjusted(HMargin, VMargin, -HMargin, -VMargin);
    const int width = r.width();
    int y = r.top();
    painter->save();
    // The clip keeps badges and long text inside this row.
    painter->setClipRect(option.rect);

    const QFont tf = titleFont(option.font);
    const QFontMetrics tm(tf);
    painter->setFont(tf);
    painter->setPen(text);
    painter->drawText(QRect(r.left(), y, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    y += tm.height() + LineGap;

    const QFontMetrics fm(option.font);
    painter->setFont(option.font);
    painter->setPen(link);
    // The address is elided in the middle so both its start and its end stay visible.
    painter->drawText(QRect(r.left(), y, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      fm.elidedText(index.data(TAllResultsModel::ShortAddressRole).toString(), Qt::ElideMiddle, width));
    y += fm.height() + LineGap;

    const QString snippet = index.data(TAllResultsModel::SnippetRole).toString();
    if (!snippet.isEmpty()) {
        painter->setPen(muted);
        for (const QString& line : wrappedLines(snippet, option.font, width, SnippetLines)) {
            painter->drawText(QRect(r.left(), y, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            y += fm.height();
        }
        y += LineGap;
    }

    // One badge per engine, then the count of engines when there are two or
    // more; badges that do not fit are left out rather than squeezed.
    const QFont bf = badgeFont(option.font);
    const QFontMetrics bm(bf);
    painter->setFont(bf);
    painter->setRenderHint(QPainter::Antialiasing);
    // Two pixels above the font height, the same +2 that sizeHint adds.
    const int badgeHeight = bm.height() + 2;
    int x = r.left();
    const QStringList badges = index.data(TAllResultsModel::BadgesRole).toString().split(QStringLiteral(" · "), Qt::SkipEmptyParts);
    const QString count = index.data(TAllResultsModel::EngineCountRole).toInt() >= 2
        ? QStringLiteral("%1 engines").arg(index.data(TAllResultsModel::EngineCountRole).toInt())
        : QString();
    const QColor badgeFill = option.palette.color(group, QPalette::Button);
    const QColor badgeText = option.palette.color(group, QPalette::ButtonText);
    const QColor badgeLine = option.palette.color(group, QPalette::Mid);
    QColor shared = option.palette.color(group, QPalette::Highlight);
    // The loop runs one step past the last badge, and that step draws the count. Three badges and
    // "3 engines" take four steps.
    for (int i = 0; i <= badges.size(); ++i) {
        const bool isCount = i == badges.size();
        if (isCount && count.isEmpty()) break;
        const QString label = isCount ? count : badges.at(i);
        // A pixel to spare: the metrics round, and a badge is never elided
        // for a rounding.
        const int textWidth = bm.horizontalAdvance(label) + 1;
        const int w = qMin(textWidth + 2 * BadgePadding, width);
        // A badge that would pass the right edge ends the row, except the first one, which is
        // always drawn. It is narrowed to the width at 644 and its text is elided at 658. For
        // example, with the text area 200 px wide and x at 150, a 60 px badge ends at 210 and is
        // not drawn.
        if (x + w > r.right() + 1 && x > r.left()) break;
        // The half-pixel offset puts the 1 px antialiased outline on whole pixels.
        const QRectF box(x + 0.5, y + 0.5, w - 1, badgeHeight - 1);
        QPainterPath path;
        path.addRoundedRect(box, 4, 4);
        if (isCount) {
            painter->fillPath(path, shared);
            painter->setPen(option.palette.color(group, QPalette::HighlightedText));
        } else {
            painter->fillPath(path, badgeFill);
            painter->setPen(badgeLine);
            painter->drawPath(path);
            painter->setPen(badgeText);
        }
        const QString shown = textWidth + 2 * BadgePadding > width ? bm.elidedText(label, Qt::ElideRight, w - 2 * BadgePadding) : label;
        // The text area is inset by one pixel less than the padding, and TextDontClip lets the
        // spare pixel from 643 fit without clipping.
        painter->drawText(box.adjusted(BadgePadding - 1, 0, -(BadgePadding - 1), 0), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, shown);
        x += w + BadgeGap;
    }
    painter->restore();
}

QSize TAllResultsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics tm(titleFont(option.font));
    const QFontMetrics fm(option.font);
    const QFontMetrics bm(badgeFont(option.font));
    // Margins, title, gap, address, gap and a badge height of font height plus 2. With title 16,
    // text 15 and badge 13 that is 10+16+2+15+2+13+2 = 60, and two snippet lines with a gap make
    // it 92.
    int height = 2 * VMargin + tm.height() + LineGap + fm.height() + LineGap + bm.height() + 2;
    const QString snippet = index.data(TAllResultsModel::SnippetRole).toString();
    if (!snippet.isEmpty())
        height += int(wrappedLines(snippet, option.font, rowTextWidth(option), SnippetLines).size()) * fm.height() + LineGap;
    // The width follows the viewport, so with the horizontal scroll bar off a row spans the list.
    return {rowTextWidth(option) + 2 * HMargin, height};
}

bool TAllResultsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                    const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip && index.isValid()) {
        // The address is the page's text: escaped, so it can never be read
        // as markup.
        const QString address = index.data(Qt::ToolTipRole).toString();
        QToolTip::showText(event->globalPos(), QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(address.toHtmlEscaped()),
                           view, option.rect);
        // Returning true keeps the default tooltip, which would show the same address unescaped,
        // from showing too. Passing option.rect hides the tip once the mouse leaves the row.
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- Frame ----

TfmeAllResults::TfmeAllResults(TAllResults* results, std::function<bool(const QUrl& url)> openUrl, QWidget* parent)
    : QWidget(parent)
    , m_results(results)
    , m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("fmeAllResults"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 0);
    layout->setSpacing(3);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("txtFilterResults"));
    m_filter->setPlaceholderText(QStringLiteral("Filter"));
    m_filter->setAccessibleName(QStringLiteral("Filter results"));
    m_filter->setClearButtonEnabled(true);
    // The filter box is watched so Down can move into the list.
    m_filter->installEventFilter(this);
    layout->addWidget(m_filter);

    m_model = new TAllResultsModel(this);
    m_proxy = new TAllResultsFilter(this);
    m_proxy->setSourceModel(m_model);
    auto* view = new TAllResultsView(this);
    m_list = view;
    m_list->setObjectName(QStringLiteral("lvwAllResults"));
    m_list->setAccessibleName(QStringLiteral("All Results"));
    m_list->setModel(m_proxy);
    m_list->setItemDelegate(new TAllResultsDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows differ in height (snippet lines), so scrolling goes by pixel rather than by item.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Adjust lays the items out again on resize, so row heights follow the new width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setUniformItemSizes(false);
    m_list->setMouseTracking(true);
    // Mouse requests come through customContextMenuRequested. Keyboard context menu events on the
    // list are caught first in eventFilter and placed at the current row.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->installEventFilter(this);
    // The viewport gets the mouse events, so middle clicks are caught there.
    m_list->viewport()->installEventFilter(this);
    layout->addWidget(m_list, 1);

    m_footer = new QLabel(this);
    m_footer->setObjectName(QStringLiteral("lblNoResults"));
    m_footer->setTextFormat(Qt::PlainText);
    m_footer->setWordWrap(false);
    // One line whatever its length; the whole text is in the tooltip.
    m_footer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_footer->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_footer->setFocusPolicy(Qt::TabFocus);
    m_footer->setContentsMargins(4, 0, 4, 2);
    m_footer->setVisible(false);
    layout->addWidget(m_footer);

    setTabOrder(m_filter, m_list);
    setTabOrder(m_list, m_footer);
    // Focusing the frame puts the focus in the filter box.
    setFocusProxy(m_filter);

    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_proxy->SetWords(text);
        // A refresh follows each change of words, so the placeholder and the current row are set
        // again.
        refresh();
    });
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex& index) { openRow(index, true); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex index = m_list->indexAt(pos);
        if (!index.isValid()) return;
        m_list->setCurrentIndex(index);
        showMenu(index, m_list->viewport()->mapToGlobal(pos));
    });
    // Without results, refresh returns at once and the list stays empty with no placeholder.
    if (m_results) connect(m_results, &TAllResults::changed, this, &TfmeAllResults::refresh);
    refresh();
}

QString TfmeAllResults::NoResultsText(const QList<TResultEngine>& engines)
{
    // No engines gives an empty text, which hides the footer. Engines A and B give "no results
    // read: A, B".
    if (engines.isEmpty()) return {};
    QStringList titles;
    for (const TResultEngine& e : engines) titles << e.title;
    return QStringLiteral("no results read: %1").arg(titles.join(QStringLiteral(", ")));
}

int TfmeAllResults::VisibleRows() const
{
    // Counts only the rows the filter lets through.
    return m_proxy->rowCount();
}

void TfmeAllResults::refresh()
{
    if (!m_results) return;
    // The list fills in as pages come in: the row in hand and the place in
    // the list stay where they were.
    const QString currentKey = CurrentRow() ? CurrentRow()->key : QString();
    const int scrolled = m_list->verticalScrollBar()->value();
    m_model->SetRows(m_results->Rows());
    if (!currentKey.isEmpty())
        for (int i = 0; i < m_proxy->rowCount(); ++i) {
            const QModelIndex index = m_proxy->index(i, 0);
            if (const TFusedResult* row = rowAt(index); row && row->key == currentKey) {
                m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
                break;
            }
        }
    m_list->verticalScrollBar()->setValue(scrolled);

    const QString footer = NoResultsText(m_results->EnginesWithoutResults());
    m_footer->setText(footer);
    m_footer->setToolTip(footer);
    m_footer->setAccessibleName(footer);
    m_footer->setVisible(!footer.isEmpty());

    auto* view = static_cast<TAllResultsView*>(m_list);
    // The placeholder shows only when the proxy is empty. Source rows present means the filter
    // hides them all. Otherwise the order is: engines still pending, then a started run with
    // engines, then no word at all.
    if (m_model->rowCount() > 0) view->placeholder = QStringLiteral("No result matches the filter.");
    else if (m_results->PendingEngines() > 0) view->placeholder = QStringLiteral("Reading the result pages…");
    else if (m_results->Started() && !m_results->Engines().isEmpty()) view->placeholder = QStringLiteral("No results were read.");
    else view->placeholder.clear();
    m_list->viewport()->update();
}

const TFusedResult* TfmeAllResults::rowAt(const QModelIndex& index) const
{
    if (!index.isValid()) return nullptr;
    // Because RowRole goes through the proxy, this works for filtered indexes. The pointer is into
    // the model's list and holds only until the next SetRows.
    const int row = index.data(TAllResultsModel::RowRole).toInt();
    if (row < 0 || row >= m_model->Rows().size()) return nullptr;
    return &m_model->Rows().at(row);
}

const TFusedResult* TfmeAllResults::CurrentRow() const
{
    return rowAt(m_list->currentIndex());
}

void TfmeAllResults::openRow(const QModelIndex& index, bool current)
{
    const TFusedResult* row = rowAt(index);
    if (!row || !m_results) return;
    // A copy is passed, so the call does not depend on the model's row staying in place should the
    // results change while it runs.
    const TFusedResult copy = *row;
    m_results->OpenResult(copy, current);
}

void TfmeAllResults::ShowRowMenu()
{
    const QModelIndex index = m_list->currentIndex();
    if (!index.isValid()) return;
    m_list->scrollTo(index);
    const QRect place = m_list->visualRect(index);
    // The row is scrolled into view first, and the menu opens below its bottom edge, indented by
    // the margin.
    showMenu(index, m_list->viewport()->mapToGlobal(QPoint(place.left() + HMargin, place.bottom())));
}

void TfmeAllResults::showMenu(const QModelIndex& index, const QPoint& globalPos)
{
    const TFusedResult* found = rowAt(index);
    if (!found || !m_results) return;
    // The menu key may also arrive as a context menu event: one menu.
    for (const QMenu* open : findChildren<QMenu*>(QStringLiteral("mnuAllResults")))
        if (open->isVisible()) return;
    // Each action captures its own copy of the row and a QPointer to the results. An action fired
    // after the results are gone does nothing, and the menu deletes itself once closed.
    const TFusedResult row = *found;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("mnuAllResults"));
    menu->setAccessibleName(QStringLiteral("Result"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TAllResults> results = m_results;

    QAction* open = menu->addAction(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("OpenResult1"));
    connect(open, &QAction::triggered, this, [results, row] {
        if (results) results->OpenResult(row, true);
    });
    QAction* external = menu->addAction(QStringLiteral("Open in Default Browser"));
    external->setObjectName(QStringLiteral("OpenResultInDefaultBrowser1"));
    // The action is enabled only for an address allowed outside and when a callback was given. On
    // trigger both are checked again, on the address OpenedAddress gives for the row.
    external->setEnabled(MayOpenExternally(row.url) && m_openUrl);
    connect(external, &QAction::triggered, this, [this, row] {
        const QUrl url = TAllResults::OpenedAddress(row);
        if (MayOpenExternally(url) && m_openUrl) m_openUrl(url);
    });
    QAction* copy = menu->addAction(QStringLiteral("Copy Link"));
    copy->setObjectName(QStringLiteral("CopyResultLink1"));
    connect(copy, &QAction::triggered, this,
            [row] { QGuiApplication::clipboard()->setText(TAllResults::OpenedAddress(row).toString(QUrl::FullyEncoded)); });
    if (!row.engines.isEmpty()) menu->addSeparator();
    for (const TEngineRank& r : row.engines) {
        QString title = r.engine.title;
        // Ampersands are doubled so an engine's title is not read as a shortcut marker.
        QAction* show = menu->addAction(QStringLiteral("Show in %1").arg(title.replace(u'&', QStringLiteral("&&"))));
        show->setObjectName(QStringLiteral("ShowInEngine%1").arg(r.engine.order));
        // A negative tab from EngineTab disables the action for that engine.
        show->setEnabled(m_results->EngineTab(r.engine.order) >= 0);
        const int engine = r.engine.order;
        connect(show, &QAction::triggered, this, [results, row, engine] {
            if (results) results->ShowInEngine(row, engine);
        });
    }
    menu->popup(globalPos);
}

bool TfmeAllResults::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Down goes on into the list, at its first row unless one is in hand.
        if (key->key() == Qt::Key_Down && m_proxy->rowCount() > 0) {
            if (!m_list->currentIndex().isValid())
                m_list->selectionModel()->setCurrentIndex(m_proxy->index(0, 0), QItemSelectionModel::ClearAndSelect);
            m_list->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_list->currentIndex().isValid()) {
            openRow(m_list->currentIndex(), true);
            return true;
        }
        // The Menu key or Shift+F10 opens the menu at the current row. showMenu's check for an
        // open menu keeps a second event for the same key from opening another.
        if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
            ShowRowMenu();
            return true;
        }
    }
    if (watched == m_list && event->type() == QEvent::ContextMenu) {
        // The keyboard's own context menu: at the current row.
        auto* menu = static_cast<QContextMenuEvent*>(event);
        if (menu->reason() == QContextMenuEvent::Keyboard) {
            ShowRowMenu();
            return true;
        }
    }
    if (watched == m_list->viewport() && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Both press and release are consumed so the view does nothing of its own for the middle
        // button. Only the release, over a row, opens it.
        if (mouse->button() == Qt::MiddleButton) {
            // A middle click opens the row behind the list, as links do.
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (event->type() == QEvent::MouseButtonRelease && index.isValid()) openRow(index, false);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
