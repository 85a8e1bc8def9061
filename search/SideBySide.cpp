/*
 * Moves result frames out of their tab pages into up to four panes laid over the tab widget's page
 * stack, and back again. The constructor builds every pane box at once, hidden. arrange() is the
 * one place that decides which pages are wanted: from the anchor tab on, up to the pane count. It
 * moves frames in or home, lays out the grid and restores focus. Tab changes, focus moves, page
 * clicks and header clicks lead into arrange() or refreshHeaders(); m_arranging keeps the signals
 * raised by arrange()'s own moves from re-entering it. THold counts holders in m_holds, and while
 * any lives, no page is wanted.
 */
#include "search/SideBySide.h"

#include "core/Settings.h"
#include "search/SearchRun.h"
#include "search/WebEngineBrowser.h"
#include "search/untBrowser.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
// Bounds both the number of panes built and the pane counts accepted; the grid's column stretches
// are reset up to it.
constexpr int MaxPanes = 4;
// Dynamic property that marks a frame whose signals are already connected, so a frame that comes
// back to a pane is not connected a second time.
const char* const WatchedProperty = "sideBySideWatched";

// Any stored value outside 2..MaxPanes, including unparsable text (toInt gives 0) or a read that
// throws, falls back to DefaultPanes: " 3 " gives 3, while "5" or "x" gives DefaultPanes.
int readPaneCount()
{
    try {
        const int count = SettingOrDefault(QString::fromLatin1(TSideBySide::PanesSetting),
                                           QString::number(TSideBySide::DefaultPanes))
                              .trimmed()
                              .toInt();
        if (count >= 2 && count <= MaxPanes) return count;
    } catch (const std::exception& e) {
        qWarning("Reading the pane count: %s", e.what());
    }
    return TSideBySide::DefaultPanes;
}

// A tab caption writes a literal ampersand as "&&" because a single "&" marks a mnemonic; the
// title labels are plain text, so "R&&D" is shown as "R&D".
QString plainCaption(QString caption) { return caption.replace(QStringLiteral("&&"), QStringLiteral("&")); }
} // namespace

TSideBySide::TSideBySide(QTabWidget* pages)
    : QObject(pages)
    , m_pages(pages)
{
    setObjectName(QStringLiteral("SideBySide"));
    m_paneCount = readPaneCount();
    // The tab widget's own page stack; it may be missing, and then placeArea() never positions the
    // area.
    m_stack = pages->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    // Parented to the tab widget rather than to the stack, so it can be laid over the stack as a
    // sibling.
    m_area = new QWidget(pages);
    m_area->setObjectName(QStringLiteral("SideBySidePanes"));
    m_area->setAccessibleName(QStringLiteral("Side by Side"));
    m_area->setAutoFillBackground(true);
    m_area->setVisible(false);
    m_grid = new QGridLayout(m_area);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(3);
    // All MaxPanes panes exist from the start; a change of pane count only changes how many
    // arrange() fills and shows.
    for (int i = 0; i < MaxPanes; ++i) {
        Pane pane;
        pane.box = new QWidget(m_area);
        pane.box->setObjectName(QStringLiteral("Pane%1").arg(i + 1));
        pane.box->setAccessibleName(QStringLiteral("Pane %1").arg(i + 1));
        auto* column = new QVBoxLayout(pane.box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        pane.header = new QWidget(pane.box);
        pane.header->setObjectName(QStringLiteral("PaneHeader"));
        pane.header->setAutoFillBackground(true);
        pane.header->setFixedHeight(20);
        // Header clicks reach eventFilter(), which sends the focus to that pane's page.
        pane.header->installEventFilter(this);
        auto* row = new QHBoxLayout(pane.header);
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(4);
        pane.mark = new QLabel(pane.header);
        pane.mark->setObjectName(QStringLiteral("PaneMark"));
        pane.mark->setFixedSize(16, 16);
        pane.title = new QLabel(pane.header);
        pane.title->setObjectName(QStringLiteral("PaneTitle"));
        pane.title->setTextFormat(Qt::PlainText);
        // A long title is cut off rather than widening the pane.
        pane.title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(pane.mark);
        row->addWidget(pane.title, 1);
        pane.body = new QWidget(pane.box);
        pane.body->setObjectName(QStringLiteral("PaneBody"));
        auto* bodyLayout = new QVBoxLayout(pane.body);
        bodyLayout->setContentsMargins(0, 0, 0, 0);
        column->addWidget(pane.header);
        column->addWidget(pane.body, 1);
        pane.box->setVisible(false);
        m_panes << pane;
    }
    // The stack's resizes and moves are followed so the area keeps covering it.
    if (m_stack) m_stack->installEventFilter(this);
    connect(pages, &QTabWidget::currentChanged, this, &TSideBySide::currentChanged);
    connect(qApp, &QApplication::focusChanged, this, &TSideBySide::focusChanged);
}

TSideBySide::~TSideBySide() = default;

void TSideBySide::AddMenuItems(QMenu* menu, QWidget* window)
{
    SideBySide1 = menu->addAction(QStringLiteral("Side by Side"));
    SideBySide1->setObjectName(QStringLiteral("SideBySide1"));
    SideBySide1->setCheckable(true);
    SideBySide1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Backslash));
    // The key works while the menu is closed.
    window->addAction(SideBySide1);
    connect(SideBySide1, &QAction::toggled, this, &TSideBySide::SetEnabled);
    menu->addSeparator();
    m_counts = new QActionGroup(this);
    m_counts->setExclusive(true);
    // Builds one pane-count item, checked when it matches the current count, inside the exclusive
    // group.
    const auto count = [this, menu](const char* name, const QString& caption, int panes) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        a->setChecked(panes == m_paneCount);
        m_counts->addAction(a);
        // Bound to triggered rather than toggled, so the setChecked calls in SetPaneCount() do not
        // call it again.
        connect(a, &QAction::triggered, this, [this, panes] { SetPaneCount(panes); });
        return a;
    };
    TwoPanes1 = count("TwoPanes1", QStringLiteral("Two Panes"), 2);
    ThreePanes1 = count("ThreePanes1", QStringLiteral("Three Panes"), 3);
    FourPanes1 = count("FourPanes1", QStringLiteral("Four Panes"), 4);
}

void TSideBySide::SetEnabled(bool on)
{
    // Keeps the menu item in step when the call comes from code; the blocker stops toggled from
    // calling SetEnabled() again.
    if (SideBySide1 && SideBySide1->isChecked() != on) {
        const QSignalBlocker quiet(SideBySide1);
        SideBySide1->setChecked(on);
    }
    if (m_enabled == on) return;
    m_enabled = on;
    // The set starts at the current result tab; with the Search tab current the anchor is left as
    // it was and arrange() keeps the area hidden.
    if (on && m_pages->currentIndex() >= 1) m_anchor = m_pages->currentWidget();
    arrange();
}

void TSideBySide::SetPaneCount(int count)
{
    // Out-of-range counts are clamped: 7 becomes 4, 1 becomes 2.
    count = qBound(2, count, MaxPanes);
    // The item for the clamped count is checked even when the count does not change, so the menu
    // always shows the count in use.
    for (QAction* a : {TwoPanes1, ThreePanes1, FourPanes1})
        if (a) a->setChecked(a == (count == 2 ? TwoPanes1 : count == 3 ? ThreePanes1 : FourPanes1));
    if (count == m_paneCount) return;
    m_paneCount = count;
    try {
        // A failed write is only reported; the new count still holds for this run.
        WriteSetting(SettingsKey, QString::fromLatin1(PanesSetting), QString::number(count));
    } catch (const std::exception& e) {
        qWarning("Keeping the pane count: %s", e.what());
    }
    arrange();
}

QList<int> TSideBySide::ShownTabs() const
{
    QList<int> tabs;
    // Nothing counts as shown while the area is hidden, for example while the Search tab is
    // current.
    if (!m_area->isVisibleTo(m_pages)) return tabs;
    for (const Pane& pane : m_panes)
        if (pane.frame && pane.home) tabs << m_pages->indexOf(pane.home);
    return tabs;
}

// Takes tabs from the anchor onward until the pane count is reached or the tabs run out. With the
// anchor at index 3, a count of 3 and five tabs (0..4), it gives tabs 3 and 4 only.
QList<QWidget*> TSideBySide::wantedHomes() const
{
    QList<QWidget*> homes;
    if (!m_enabled || m_holds > 0 || m_pages->currentIndex() < 1) return homes;
    const int first = m_anchor ? m_pages->indexOf(m_anchor) : -1;
    // An anchor whose tab has gone gives -1 from indexOf, which means no set at all.
    if (first < 1) return homes;
    for (int i = first; i < m_pages->count() && homes.size() < m_paneCount; ++i) homes << m_pages->widget(i);
    return homes;
}

// Moves the anchor by `by`. A target outside 1..count-1 makes the Search tab current and leaves
// the anchor where it was. With four tabs and the anchor at 3, +1 gives 4, which is past the end,
// so the Search tab shows.
bool TSideBySide::Step(int by)
{
    if (!m_enabled || m_holds > 0 || m_pages->currentIndex() < 1) return false;
    const int first = m_anchor ? m_pages->indexOf(m_anchor) : -1;
    if (first < 1) return false;
    int target = first + by;
    if (target < 1 || target >= m_pages->count()) target = 0;
    if (target >= 1) m_anchor = m_pages->widget(target);
    // A real index change comes back through currentChanged(). The explicit arrange() covers the
    // case where the index stays the same and no signal fires.
    m_pages->setCurrentIndex(target);
    arrange();
    return true;
}

void TSideBySide::currentChanged(int index)
{
    Q_UNUSED(index);
    // Changes raised while arrange() is moving frames are ignored, so arrange() never runs inside
    // itself.
    if (!m_enabled || m_holds > 0 || m_arranging) return;
    arrange();
}

// Focus that enters a pane's page makes that page's tab current. The tab is already in the wanted
// set, so the arrange() that follows keeps the set where it is.
void TSideBySide::focusChanged(QWidget*, QWidget* now)
{
    if (m_arranging || !now || !m_area->isVisibleTo(m_pages)) return;
    for (const Pane& pane : m_panes) {
        if (!pane.frame || !pane.home || !pane.frame->isAncestorOf(now)) continue;
        const int at = m_pages->indexOf(pane.home);
        if (at >= 1 && at != m_pages->currentIndex()) m_pages->setCurrentIndex(at);
        refreshHeaders();
        return;
    }
}

void TSideBySide::sendHome(Pane& pane)
{
    TfmeBrowser* frame = pane.frame;
    QWidget* home = pane.home;
    // The pane is emptied first, so it no longer refers to the frame, whatever happens to the
    // frame next.
    pane.frame = nullptr;
    pane.home = nullptr;
    if (!frame) return;
    if (!home) {
        // Its tab went while it was on show: it goes too.
        frame->WebBrowser->Stop();
        frame->hide();
        frame->deleteLater();
        return;
    }
    // setParent hides a widget, which is why the frame is shown again once it is back in its page.
    frame->setParent(home);
    // The result frame is the tab page's first child, as the tab was made.
    if (auto* column = qobject_cast<QVBoxLayout*>(home->layout())) column->insertWidget(0, frame);
    frame->show();
}

void TSideBySide::arrange()
{
    // The frames stay in their panes while the area is hidden; they are not sent home.
    if (m_enabled && m_holds == 0 && m_pages->currentIndex() < 1) {
        // The Search tab in front: the pages wait in their panes.
        const bool wasShown = m_area->isVisibleTo(m_pages);
        m_area->setVisible(false);
        refreshHeaders();
        if (wasShown) emit arrangementChanged();
        return;
    }
    QList<QWidget*> wanted = wantedHomes();
    // A current tab already on show keeps the set where it is; another one
    // starts a new set.
    if (m_enabled && m_holds == 0 && m_pages->currentIndex() >= 1 && !wanted.contains(m_pages->currentWidget())) {
        m_anchor = m_pages->currentWidget();
        wanted = wantedHomes();
    }
    // Taken before any frame moves, because reparenting can take the focus away. It is held as a
    // QPointer in case the widget is destroyed meanwhile.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const bool focusInArea = focus && m_area->isAncestorOf(focus);
    m_arranging = true;
    bool changed = false;

    // Frames that leave their pane wait here; those wanted elsewhere move
    // straight on, the rest go home.
    QList<Pane> moving;
    // First pass: a pane keeps its frame only if it already shows the page wanted at that same
    // position. Every other pane is emptied into `moving`.
    for (int j = 0; j < m_panes.size(); ++j) {
        Pane& pane = m_panes[j];
        QWidget* want = j < wanted.size() ? wanted.at(j) : nullptr;
        if (pane.frame && pane.home && pane.home == want) continue;
        if (pane.frame || pane.home) {
            Pane left;
            left.home = pane.home;
            left.frame = pane.frame;
            moving << left;
            pane.frame = nullptr;
            pane.home = nullptr;
            changed = true;
        }
    }
    // Second pass: each wanted position is filled with the frame taken from `moving` when that
    // page was in another pane, so it skips a trip home. Otherwise the frame is taken from the
    // page itself. A page without a frame leaves its pane empty.
    for (int j = 0; j < wanted.size(); ++j) {
        Pane& pane = m_panes[j];
        if (pane.frame) continue;
        QWidget* home = wanted.at(j);
        TfmeBrowser* frame = nullptr;
        for (qsizetype m = 0; m < moving.size(); ++m)
            if (moving.at(m).home == home && moving.at(m).frame) {
                frame = moving.at(m).frame;
                moving.removeAt(m);
                break;
            }
        if (!frame) frame = home->findChild<TfmeBrowser*>(QString(), Qt::FindDirectChildrenOnly);
        if (!frame) continue;
        frame->setParent(pane.body);
        pane.body->layout()->addWidget(frame);
        frame->show();
        pane.home = home;
        pane.frame = frame;
        watchFrame(frame);
        changed = true;
    }
    // Frames that are wanted nowhere go back to their tabs.
    for (Pane& left : moving) sendHome(left);

    // Equal panes: side by side in one row, four two by two.
    int shown = 0;
    for (const Pane& pane : m_panes) shown += pane.frame ? 1 : 0;
    // Stretches from an earlier, larger set are cleared, so unused rows and columns take no space.
    for (int r = 0; r < 2; ++r) m_grid->setRowStretch(r, 0);
    for (int c = 0; c < MaxPanes; ++c) m_grid->setColumnStretch(c, 0);
    for (int j = 0; j < m_panes.size(); ++j) {
        Pane& pane = m_panes[j];
        m_grid->removeWidget(pane.box);
        if (!pane.frame) {
            pane.box->setVisible(false);
            continue;
        }
        // With four shown, j = 0..3 gives (0,0), (0,1), (1,0), (1,1); with three shown, all sit in
        // row 0, in columns 0..2.
        const int row = shown == 4 ? j / 2 : 0;
        const int column = shown == 4 ? j % 2 : j;
        m_grid->addWidget(pane.box, row, column);
        m_grid->setRowStretch(row, 1);
        m_grid->setColumnStretch(column, 1);
        pane.box->setVisible(true);
    }
    // The area is placed before it becomes visible, so it does not first appear at a stale size.
    if (shown > 0) placeArea();
    m_area->setVisible(shown > 0);

    // The focus stays where it was; one that went with a page leaving the
    // panes goes to the current tab's pane.
    if (focus && focus->isVisible()) {
        if (QApplication::focusWidget() != focus) focus->setFocus(Qt::OtherFocusReason);
    } else if (focusInArea) {
        // The saved focus went away with a page, so the current tab's pane receives it instead.
        for (const Pane& pane : m_panes)
            if (pane.frame && pane.home == m_pages->currentWidget()) focusFrame(pane.frame);
    }
    m_arranging = false;
    refreshHeaders();
    if (changed) emit arrangementChanged();
}

// The area and the stack are both children of the tab widget, so copying the stack's geometry lays
// the area exactly over it. raise() keeps the area on top.
void TSideBySide::placeArea()
{
    if (!m_stack) return;
    m_area->setGeometry(m_stack->geometry());
    m_area->raise();
}

void TSideBySide::refreshHeaders()
{
    const QPalette base = m_area->palette();
    QList<QWidget*> onShow;
    for (Pane& pane : m_panes) {
        if (!pane.frame || !pane.home) continue;
        const int at = m_pages->indexOf(pane.home);
        // Panes whose page is no longer a result tab are skipped; they are left for the next
        // arrange().
        if (at < 1) continue;
        onShow << pane.home;
        const QString title = plainCaption(m_pages->tabText(at));
        pane.title->setText(title);
        pane.header->setAccessibleName(title);
        pane.box->setAccessibleName(QStringLiteral("Pane: %1").arg(title));
        // The tab bar's data for the tab is read as a load state, and as Idle when it holds none.
        const QVariant state = m_pages->tabBar()->tabData(at);
        const auto loadState = state.isValid() ? TBrowserControl::LoadState(state.toInt()) : TBrowserControl::LoadState::Idle;
        pane.mark->setPixmap(ResultTabIcon(loadState).pixmap(QSize(16, 16)));
        // Only the Loading and Failed states get an accessible name for the mark.
        pane.mark->setAccessibleName(loadState == TBrowserControl::LoadState::Loading ? QStringLiteral("Loading")
                                     : loadState == TBrowserControl::LoadState::Failed ? QStringLiteral("Failed")
                                                                                        : QString());
        // The current tab's pane stands out.
        const bool current = at == m_pages->currentIndex();
        QPalette palette = pane.header->palette();
        // Colours come from the area's palette, so the current pane's header uses the highlight
        // colours and the others use button colours.
        palette.setColor(QPalette::Window, base.color(current ? QPalette::Highlight : QPalette::Button));
        palette.setColor(QPalette::WindowText, base.color(current ? QPalette::HighlightedText : QPalette::ButtonText));
        pane.header->setPalette(palette);
        pane.title->setPalette(palette);
    }
    // The tabs on show are marked in the tab bar.
    const QColor marked = base.color(QPalette::Highlight);
    // Starts at 1 because the Search tab is never in a pane. Tabs that are not shown get an empty
    // QColor, so a mark left by an earlier set does not stay.
    for (int i = 1; i < m_pages->count(); ++i) {
        const bool show = m_area->isVisibleTo(m_pages) && onShow.contains(m_pages->widget(i));
        m_pages->tabBar()->setTabTextColor(i, show ? marked : QColor());
    }
}

void TSideBySide::watchFrame(TfmeBrowser* frame)
{
    if (frame->property(WatchedProperty).toBool()) return;
    frame->setProperty(WatchedProperty, true);
    // Acts only while the frame is in a pane; load and title changes of a frame at home are
    // ignored.
    const auto refresh = [this, frame] {
        for (const Pane& pane : m_panes)
            if (pane.frame == frame) refreshHeaders();
    };
    connect(frame->WebBrowser, &TBrowserControl::loadStateChanged, this, refresh);
    connect(frame->WebBrowser, &TBrowserControl::titleChanged, this, refresh);
    // A click in a pane makes its tab current, as the focus going there
    // does; the page may keep the focus where it was.
    connect(frame->WebBrowser, &TBrowserControl::pagePressed, this, [this, frame] {
        for (const Pane& pane : m_panes)
            if (pane.frame == frame && pane.home && m_area->isVisibleTo(m_pages)) {
                const int at = m_pages->indexOf(pane.home);
                if (at >= 1 && at != m_pages->currentIndex()) m_pages->setCurrentIndex(at);
                refreshHeaders();
            }
    });
}

void TSideBySide::focusFrame(TfmeBrowser* frame)
{
    if (!frame) return;
    // A web engine frame takes focus through its view; any other browser control takes it
    // directly.
    if (auto* web = qobject_cast<TWebEngineBrowser*>(frame->WebBrowser)) web->view()->setFocus(Qt::OtherFocusReason);
    else frame->WebBrowser->setFocus(Qt::OtherFocusReason);
}

// It never consumes an event; it only follows the stack's geometry and header clicks. The header
// clicks then reach focusChanged() through the focus they move.
bool TSideBySide::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_stack && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (m_area->isVisible()) placeArea();
    } else if (event->type() == QEvent::MouseButtonPress) {
        // A click on a pane's header goes to its page.
        for (const Pane& pane : m_panes)
            if (watched == pane.header) focusFrame(pane.frame);
    }
    return QObject::eventFilter(watched, event);
}

// Tab 0 and invalid indexes give null. Otherwise the frame is looked for first in its own page,
// then in the panes of the side-by-side owner that the constructor made a direct child of `pages`.
TfmeBrowser* TSideBySide::FrameOf(QTabWidget* pages, int index)
{
    QWidget* page = pages->widget(index);
    if (!page || index < 1) return nullptr;
    if (auto* frame = page->findChild<TfmeBrowser*>(QString(), Qt::FindDirectChildrenOnly)) return frame;
    if (auto* owner = pages->findChild<TSideBySide*>(QString(), Qt::FindDirectChildrenOnly))
        for (const Pane& pane : owner->m_panes)
            if (pane.home == page) return pane.frame;
    return nullptr;
}

// While m_holds is above zero, wantedHomes() is empty, so this arrange() sends every frame home
// and hides the area.
TSideBySide::THold::THold(QTabWidget* pages)
    : m_owner(pages->findChild<TSideBySide*>(QString(), Qt::FindDirectChildrenOnly))
{
    if (!m_owner) return;
    ++m_owner->m_holds;
    m_owner->arrange();
}

// Only the last hold to end arranges again, which brings the panes back. A hold whose owner has
// been destroyed does nothing.
TSideBySide::THold::~THold()
{
    if (!m_owner) return;
    if (--m_owner->m_holds == 0) m_owner->arrange();
}
