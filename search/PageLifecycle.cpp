#include "search/PageLifecycle.h"

#include "core/Settings.h"
#include "search/AllResults.h"
#include "search/Downloads.h"
#include "search/SideBySide.h"
#include "search/WebEngineBrowser.h"
#include "search/untBrowser.h"

#include <QDateTime>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>

namespace {
const char* const LastShownProperty = "lastShown";
const char* const LoadingSinceProperty = "loadingSince";
const char* const QuietSinceProperty = "quietSince";
// A page is frozen once it has been loaded and hidden this long: scripts
// that fill in a result page after its load still get to finish.
constexpr qint64 FreezeDelay = 3000; // ms
// A page whose results are being read is frozen only once they are in (or
// after this long, should the read never answer); looked at this often.
constexpr qint64 ReadWait = 10000; // ms
constexpr qint64 ReadPoll = 100;   // ms
// A hidden page loading for longer than this no longer holds back the
// discarding.
constexpr qint64 LoadWait = 30000; // ms

qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

QWebEnginePage* pageOf(TfmeBrowser* frame)
{
    auto* web = frame ? qobject_cast<TWebEngineBrowser*>(frame->WebBrowser) : nullptr;
    return web ? web->view()->page() : nullptr;
}
} // namespace

TPageLifecycle::TPageLifecycle(QTabWidget* pages, TDownloads* downloads)
    : QObject(pages)
    , m_pages(pages)
    , m_downloads(downloads)
{
    setObjectName(QStringLiteral("PageLifecycle"));
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &TPageLifecycle::Apply);
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, &TPageLifecycle::schedule);
    connect(pages, &QTabWidget::currentChanged, this, &TPageLifecycle::schedule);
}

int TPageLifecycle::LivePagesLimit()
{
    try {
        bool ok = false;
        const int limit = SettingOrDefault(QString::fromLatin1(LivePagesSetting), QString::number(DefaultLivePages))
                              .trimmed()
                              .toInt(&ok);
        if (ok && limit >= 1) return limit;
    } catch (const std::exception& e) {
        qWarning("Reading the number of live pages: %s", e.what());
    }
    return DefaultLivePages;
}

void TPageLifecycle::Watch(QTabWidget* pages, TfmeBrowser* frame)
{
    if (auto* lifecycle = pages->findChild<TPageLifecycle*>(QString(), Qt::FindDirectChildrenOnly))
        lifecycle->watch(frame);
}

void TPageLifecycle::watch(TfmeBrowser* frame)
{
    QWebEnginePage* page = pageOf(frame);
    if (!page) return;
    // Shown again: active at once, before the next paint.
    connect(page, &QWebEnginePage::visibleChanged, this, [this, page, frame](bool visible) {
        frame->setProperty(QuietSinceProperty, now());
        if (visible) {
            frame->setProperty(LastShownProperty, ++m_clock);
            if (page->lifecycleState() != QWebEnginePage::LifecycleState::Active)
                page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        }
        schedule();
    });
    connect(page, &QWebEnginePage::loadFinished, this, &TPageLifecycle::schedule);
    connect(page, &QWebEnginePage::recommendedStateChanged, this, &TPageLifecycle::schedule);
    connect(frame->WebBrowser, &TBrowserControl::loadStateChanged, this, [frame](TBrowserControl::LoadState state) {
        frame->setProperty(LoadingSinceProperty, state == TBrowserControl::LoadState::Loading ? now() : QVariant());
        frame->setProperty(QuietSinceProperty, now());
    });
    connect(frame, &QObject::destroyed, this, &TPageLifecycle::schedule);
    schedule();
}

void TPageLifecycle::schedule()
{
    if (!m_timer->isActive()) m_timer->start();
}

void TPageLifecycle::Apply()
{
    struct Candidate {
        int tab;
        QWebEnginePage* page;
        quint64 shown;
    };
    QList<Candidate> candidates;
    int live = 0;
    // While hidden pages of a search are still coming in or settling,
    // nothing is discarded: the order would depend on which answered first.
    qint64 waitForLoads = 0;
    qint64 waitToFreeze = 0;
    for (int i = 1; i < m_pages->count(); ++i) {
        TfmeBrowser* frame = TSideBySide::FrameOf(m_pages, i);
        QWebEnginePage* page = pageOf(frame);
        if (!page) continue;
        auto* web = static_cast<TWebEngineBrowser*>(frame->WebBrowser);
        if (frame->isVisibleTo(m_pages)) {
            frame->setProperty(LastShownProperty, ++m_clock);
            if (page->lifecycleState() != QWebEnginePage::LifecycleState::Active)
                page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
            ++live;
            continue;
        }
        if (page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) continue;
        ++live;
        // A page still loading goes on loading.
        if (m_pages->tabBar()->tabData(i).toInt() == int(TBrowserControl::LoadState::Loading)) {
            const QVariant since = frame->property(LoadingSinceProperty);
            if (since.isValid()) waitForLoads = qMax(waitForLoads, since.toLongLong() + LoadWait - now());
            continue;
        }
        // The engine knows what a freeze would break (sound playing, a
        // capture, tools attached, a page its opener still talks to).
        if (page->lifecycleState() == QWebEnginePage::LifecycleState::Active && !page->isVisible()
            && page->recommendedState() != QWebEnginePage::LifecycleState::Active) {
            qint64 left = frame->property(QuietSinceProperty).toLongLong() + FreezeDelay - now();
            // A frozen page would not answer the read until it shows again.
            const QVariant reading = frame->WebBrowser->property(TAllResults::ReadPendingProperty);
            if (reading.isValid() && now() - reading.toLongLong() < ReadWait) left = qMax(left, ReadPoll);
            if (left > 0) waitToFreeze = waitToFreeze > 0 ? qMin(waitToFreeze, left) : left;
            else page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
        }
        const bool keep = i == m_pages->currentIndex() || frame->parentWidget() != m_pages->widget(i)
            || web->ShowsFormAnswer() || web->AsksUser() || (m_downloads && m_downloads->HasActivity(web));
        // The engine recommends discarding every page that is frozen, unless
        // the user typed into one of its forms: its word is needed, but the
        // limit decides.
        if (keep || page->recommendedState() != QWebEnginePage::LifecycleState::Discarded) continue;
        candidates.push_back({i, page, frame->property(LastShownProperty).toULongLong()});
    }
    if (waitToFreeze > 0 || waitForLoads > 0) {
        // Pages to freeze later; a page that never finishes holds back the
        // discarding only so long.
        const qint64 next = waitToFreeze > 0 && waitForLoads > 0 ? qMin(waitToFreeze, waitForLoads)
                                                                 : qMax(waitToFreeze, waitForLoads);
        if (!m_retry->isActive() || m_retry->remainingTime() > next) m_retry->start(int(qMin(next, LoadWait)) + 1);
    }
    // Pages are discarded once the hidden ones have settled, so the order
    // is the order they were shown in.
    if (waitToFreeze > 0 || waitForLoads > 0) return;
    // Least recently shown first; of pages never shown, the last tab first.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.shown != b.shown ? a.shown < b.shown : a.tab > b.tab;
    });
    const int limit = LivePagesLimit();
    for (const Candidate& c : candidates) {
        if (live <= limit) break;
        c.page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
        --live;
    }
}
