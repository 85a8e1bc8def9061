#include "search/SearchRun.h"

#include "catalogue/CatalogueNode.h"
#include "core/UserPrompt.h"
#include "search/PageLifecycle.h"
#include "search/SearchRequest.h"
#include "search/SideBySide.h"
#include "search/untBrowser.h"

#include <QApplication>
#include <QMouseEvent>
#include <QShortcut>
#include <QToolButton>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QTabBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <vector>

namespace {

void showRunMessage(QWidget* parent, const QString& text)
{
    AskUser(parent, {QMessageBox::Warning, QStringLiteral("SearchRunMessage"), QApplication::applicationName(), text});
}

// A step whose failure is answered by its numbered message; the walk then
// goes on with the next engine. Returns false when the step failed.
template <class F>
bool step(QWidget* parent, const QString& message, F&& f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        qWarning("Search run: %s (%s)", qPrintable(message), e.what());
    }
    showRunMessage(parent, message);
    return false;
}

QIcon drawBusyIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0xc8, 0xd4, 0xe4), 5));
        p.drawEllipse(QRectF(5, 5, 22, 22));
        p.setPen(QPen(QColor(0x1f, 0x6f, 0xc5), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(5, 5, 22, 22), 90 * 16, -120 * 16);
    }
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// Holds the mark's place while there is nothing to show, so a tab keeps
// its width as its page's state changes: captions never shift as pages
// load, and the tab bar repaints one tab instead of laying all out again.
QIcon drawBlankIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

constexpr int TabMarkInterval = 250; // ms

// Shows every result tab's mark for the state its tab data holds; true
// when a mark changed.
bool applyTabMarks(QTabWidget* pages)
{
    bool changed = false;
    for (int i = 1; i < pages->count(); ++i) {
        const QVariant state = pages->tabBar()->tabData(i);
        if (!state.isValid()) continue;
        const QIcon icon = ResultTabIcon(TBrowserControl::LoadState(state.toInt()));
        if (pages->tabIcon(i).cacheKey() == icon.cacheKey()) continue;
        pages->setTabIcon(i, icon);
        changed = true;
    }
    return changed;
}

// The marks of all tabs are repainted together, at once after a quiet
// spell and then at most every TabMarkInterval: a window holding web views
// composites all of itself for every repaint, and twenty pages starting
// and finishing within a second or two would otherwise repaint it some
// forty times, slowing the very loads the marks report.
void scheduleTabMarks(QTabWidget* pages)
{
    static const QString name = QStringLiteral("ResultTabMarks");
    auto* timer = pages->findChild<QTimer*>(name, Qt::FindDirectChildrenOnly);
    if (!timer) {
        timer = new QTimer(pages);
        timer->setObjectName(name);
        timer->setSingleShot(true);
        timer->setInterval(TabMarkInterval);
        // Changes that came in while waiting are shown now; a wait with none
        // ends the busy spell.
        QObject::connect(timer, &QTimer::timeout, pages, [pages, timer] {
            if (applyTabMarks(pages)) timer->start();
        });
    }
    if (timer->isActive()) return;
    applyTabMarks(pages);
    timer->start();
}

// Every result tab carries a number of its own; a tab a page opened also
// carries its opener's.
const char* const TabNumberProperty = "resultTabNumber";
const char* const OpenedByProperty = "openedBy";
const char* const PrivateTabProperty = "privateRun";

// The private mark: white glasses on a violet disc with a white rim, which
// stands out on light and dark tab bars alike.
QPixmap drawPrivateMark()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2.5));
        p.setBrush(QColor(0x6a, 0x3d, 0xb8));
        p.drawEllipse(QRectF(2, 2, 28, 28));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(7, 9, 18, 3.5), 1.5, 1.5); // hat brim
        p.drawEllipse(QRectF(7, 15, 7.5, 7));
        p.drawEllipse(QRectF(17.5, 15, 7.5, 7));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(14, 18.5), QPointF(18, 18.5));
    }
    pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

QWidget* tabNumbered(QTabWidget* pages, const QVariant& number)
{
    for (int i = 1; i < pages->count(); ++i)
        if (pages->widget(i)->property(TabNumberProperty) == number) return pages->widget(i);
    return nullptr;
}

// True when `tabPage` was opened by `opener`, directly or through tabs that
// are still open.
bool openedFrom(QTabWidget* pages, QWidget* tabPage, QWidget* opener)
{
    const QVariant target = opener->property(TabNumberProperty);
    QWidget* at = tabPage;
    for (int steps = pages->count(); at && steps > 0; --steps) {
        const QVariant by = at->property(OpenedByProperty);
        if (!by.isValid()) return false;
        if (by == target) return true;
        at = tabNumbered(pages, by);
    }
    return false;
}

// Closes a tab a page opened; the tabs of the search run stay until the
// next Go.
void closeOpenedTab(QTabWidget* pages, QWidget* tabPage)
{
    const int at = pages->indexOf(tabPage);
    if (at < 1 || !tabPage->property(OpenedByProperty).isValid()) return;
    // Its page comes home from a pane first.
    const TSideBySide::THold hold(pages);
    if (auto* frame = tabPage->findChild<TfmeBrowser*>()) {
        frame->WebBrowser->Stop();
        delete frame;
    }
    pages->removeTab(at);
    delete tabPage;
}

// Middle click on a tab a page opened closes it, as Ctrl+W does for the
// tab in front.
class TOpenedTabCloser : public QObject {
    Q_OBJECT
public:
    explicit TOpenedTabCloser(QTabWidget* pages)
        : QObject(pages)
        , m_pages(pages)
        , m_tabBar(pages->tabBar())
    {
        setObjectName(QStringLiteral("OpenedTabCloser"));
        pages->tabBar()->installEventFilter(this);
        auto* key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), pages);
        key->setObjectName(QStringLiteral("CloseOpenedTabKey"));
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, [pages] {
            if (pages->currentIndex() >= 1) closeOpenedTab(pages, pages->currentWidget());
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The tab bar also reports its own destruction, when the tab widget
        // is half gone: only a mouse release on it may touch the tab widget.
        if (event->type() == QEvent::MouseButtonRelease && watched == m_tabBar) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const int at = m_tabBar->tabAt(mouse->position().toPoint());
            if (mouse->button() == Qt::MiddleButton && at >= 1) {
                closeOpenedTab(m_pages, m_pages->widget(at));
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QTabWidget* m_pages;
    QTabBar* m_tabBar;
};

// Gives a tab a page opened its ways to close: a close button, middle
// click, Ctrl+W, and the page's own window.close().
void makeClosable(QTabWidget* pages, QWidget* tabPage, TBrowserControl* browser)
{
    if (!pages->findChild<TOpenedTabCloser*>(QStringLiteral("OpenedTabCloser"), Qt::FindDirectChildrenOnly))
        new TOpenedTabCloser(pages);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("btnCloseTab"));
    close->setAutoRaise(true);
    close->setIcon(QApplication::style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setIconSize(QSize(12, 12));
    close->setToolTip(QStringLiteral("Close Tab (Ctrl+W)"));
    close->setAccessibleName(QStringLiteral("Close Tab"));
    close->setFocusPolicy(Qt::NoFocus); // Ctrl+W is the key for it
    pages->tabBar()->setTabButton(pages->indexOf(tabPage), QTabBar::RightSide, close);
    QObject::connect(close, &QToolButton::clicked, tabPage, [pages, tabPage] { closeOpenedTab(pages, tabPage); });
    // The page is still inside its signal: it goes once that is over.
    QObject::connect(browser, &TBrowserControl::windowCloseRequested, tabPage,
                     [pages, tabPage] { closeOpenedTab(pages, tabPage); }, Qt::QueuedConnection);
}

} // namespace

QIcon ResultTabIcon(TBrowserControl::LoadState state)
{
    static const QIcon none = drawBlankIcon();
    static const QIcon busy = drawBusyIcon();
    static const QIcon failed = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
    switch (state) {
    case TBrowserControl::LoadState::Loading: return busy;
    case TBrowserControl::LoadState::Failed: return failed;
    default: return none;
    }
}

TfmeBrowser* NewResultTab(QTabWidget* pages, int index, const TBrowserFactory& browserFactory,
                          const std::function<bool(const QUrl& url)>& openUrl, bool captionFollowsPage)
{
    auto* page = new QWidget;
    static qulonglong tabNumbers = 0;
    page->setProperty(TabNumberProperty, ++tabNumbers);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    const QIcon idle = ResultTabIcon(TBrowserControl::LoadState::Idle);
    index = index < 0 ? pages->addTab(page, idle, QString()) : pages->insertTab(index, page, idle, QString());
    auto* frame = new TfmeBrowser(browserFactory, page);
    layout->addWidget(frame);
    TPageLifecycle::Watch(pages, frame);

    TBrowserControl* browser = frame->WebBrowser;
    browser->OpenExternally = openUrl;
    // The tab is found afresh each time: tabs before it come and go.
    QObject::connect(browser, &TBrowserControl::loadStateChanged, page, [pages, page](TBrowserControl::LoadState state) {
        const int at = pages->indexOf(page);
        if (at < 0) return;
        pages->tabBar()->setTabData(at, int(state));
        scheduleTabMarks(pages);
    });
    QObject::connect(browser, &TBrowserControl::titleChanged, page, [pages, page, captionFollowsPage](const QString& title) {
        const int at = pages->indexOf(page);
        if (at < 0) return;
        pages->setTabToolTip(at, IsPrivateTab(page) ? PrivateTabToolTip(title) : title);
        if (captionFollowsPage && !title.isEmpty()) {
            pages->setTabText(at, ResultTabCaption(title));
            page->setProperty("hasTitle", true);
        }
    });
    if (captionFollowsPage)
        QObject::connect(browser, &TBrowserControl::urlChanged, page, [pages, page](const QUrl& url) {
            const int at = pages->indexOf(page);
            if (at < 0 || page->property("hasTitle").toBool() || url.host().isEmpty()) return;
            pages->setTabText(at, ResultTabCaption(url.host()));
        });
    browser->OnNewWindow = [pages, page, browserFactory, openUrl]() -> TBrowserControl* {
        const int at = pages->indexOf(page);
        if (at < 0) return nullptr;
        // After the tabs this page opened before, so they stand in the
        // order it opened them.
        int place = at + 1;
        while (place < pages->count() && openedFrom(pages, pages->widget(place), page)) ++place;
        TfmeBrowser* opened = NewResultTab(pages, place, browserFactory, openUrl, true);
        QWidget* openedPage = pages->widget(place);
        openedPage->setProperty(OpenedByProperty, page->property(TabNumberProperty));
        makeClosable(pages, openedPage, opened->WebBrowser);
        if (IsPrivateTab(page)) MarkPrivateTab(pages, openedPage);
        // The user asked for it from the tab in front: show it.
        if (pages->currentIndex() == at) pages->setCurrentIndex(place);
        return opened->WebBrowser;
    };
    return frame;
}

void MarkPrivateTab(QTabWidget* pages, QWidget* tabPage)
{
    const int at = pages->indexOf(tabPage);
    if (at < 0 || IsPrivateTab(tabPage)) return;
    tabPage->setProperty(PrivateTabProperty, true);
    pages->setTabToolTip(at, PrivateTabToolTip(pages->tabToolTip(at)));
    static const QPixmap picture = drawPrivateMark();
    auto* mark = new QLabel;
    mark->setObjectName(QStringLiteral("lblPrivateMark"));
    mark->setPixmap(picture);
    mark->setToolTip(QStringLiteral("Private"));
    mark->setAccessibleName(QStringLiteral("Private"));
    // Opposite the close button of a tab a page opened (see makeClosable).
    pages->tabBar()->setTabButton(at, QTabBar::LeftSide, mark);
}

bool IsPrivateTab(const QWidget* tabPage) { return tabPage && tabPage->property(PrivateTabProperty).toBool(); }

QString PrivateTabToolTip(const QString& title)
{
    static const QString suffix = QStringLiteral("(Private)");
    return title.isEmpty() ? suffix : title + u' ' + suffix;
}

QString ResultTabCaption(const QString& title)
{
    QString caption = title;
    return caption.replace(u'&', QStringLiteral("&&"));
}

void TearDownResultTabs(QTabWidget* pages)
{
    // Every page in its own tab, so each goes with it.
    const TSideBySide::THold hold(pages);
    for (int i = pages->count() - 1; i >= 1; --i) {
        QWidget* page = pages->widget(i);
        const QList<QWidget*> children = page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // The first child is the result frame: stop its page load before the
        // frame goes.
        if (!children.isEmpty()) {
            if (auto* frame = qobject_cast<TfmeBrowser*>(children.first())) frame->WebBrowser->Stop();
            delete children.first();
        }
        for (qsizetype c = children.size() - 1; c >= 1; --c) delete children.at(c);
        pages->removeTab(i);
        delete page;
    }
}

bool RemoveResultTabs(QTabWidget* pages)
{
    try {
        TearDownResultTabs(pages);
        return true;
    } catch (const std::exception& e) {
        qWarning("Removing the result tabs: %s", e.what());
    } catch (...) {
        qWarning("Removing the result tabs failed");
    }
    return false;
}

void RunSearch(const TSearchRunContext& context, const QString& searchText)
{
    // The previous results go first; a failure leaves the remaining tabs and
    // the run goes on.
    RemoveResultTabs(context.pages);

    // The banners are asked afresh before any engine, unguarded.
    if (context.refreshBanners) context.refreshBanners(searchText);

    // The walk: every node in pre-order, counted when the walk begins.
    std::vector<TCatalogueNode*> nodes;
    ForEachNode(context.tree, [&](TCatalogueNode* node) {
        nodes.push_back(node);
        return true;
    });
    try {
        for (TCatalogueNode* node : nodes) {
            if (context.checkState(node) != StateChecked) continue;
            if (!HasAddress(node)) continue;

            const TBrowserFactory factory =
                context.engineBrowserFactory ? context.engineBrowserFactory(node) : context.browserFactory;
            TfmeBrowser* frame = NewResultTab(context.pages, -1, factory, context.openUrl, false);
            const int at = context.pages->count() - 1;
            context.pages->setTabText(at, ResultTabCaption(node->caption()));
            if (context.privateRun) {
                // Until the page has a title, the engine's name stands for it.
                context.pages->setTabToolTip(at, node->caption());
                MarkPrivateTab(context.pages, context.pages->widget(at));
            }
            if (context.resultTabMade) context.resultTabMade(frame, node);

            SearchRequest request;
            QString url;
            if (!step(context.messageParent, MsgInvalidUrl, [&] {
                    request = BuildSearchRequest(*node->record(), searchText);
                    url = request.Url;
                    AddressToUrl(url); // raises for an address no browser can load
                }))
                continue;

            if (request.kind == SearchRequest::Plain)
                step(context.messageParent, MsgNavigationError, [&] { frame->WebBrowser->Navigate(url); });
            else if (request.kind == SearchRequest::FormPost)
                step(context.messageParent, MsgNavigationPostError,
                     [&] { frame->WebBrowser->Navigate(url, request.Body, request.Headers); });
        }
    } catch (const std::exception& e) {
        // Anything else ends the walk; the tabs made so far stay and load.
        qWarning("Search run ended early: %s", e.what());
        return;
    } catch (...) {
        qWarning("Search run ended early");
        return;
    }

    // The Search tab again; the results wait behind it.
    context.pages->setCurrentIndex(0);
}

#include "SearchRun.moc"
