#include "search/AllResults.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "results/ResultAddress.h"
#include "search/PrivacyRules.h"
#include "search/ResultReader.h"
#include "search/SideBySide.h"
#include "search/untBrowser.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTabWidget>
#include <QTimer>

namespace {
qint64 now() { return QDateTime::currentMSecsSinceEpoch(); }

QUrl urlOf(const QString& address)
{
    try {
        return AddressToUrl(address);
    } catch (const std::exception&) {
        return {};
    }
}

// A path as the engine's pages are told apart by it: "/search/" is "/search".
QString pagePath(const QUrl& url)
{
    QString path = url.path();
    while (path.endsWith(u'/')) path.chop(1);
    return path;
}
} // namespace

QString ScrollToLinkScript(const QString& href)
{
    // The link goes in as a JSON string, never as script text.
    const QByteArray array = QJsonDocument(QJsonArray{href}).toJson(QJsonDocument::Compact);
    const QString literal = QString::fromUtf8(array.mid(1, array.size() - 2));
    return QStringLiteral("(function (href) {"
                          " for (const a of document.querySelectorAll('a[href]')) {"
                          "  if (a.href === href || a.getAttribute('href') === href) {"
                          "   a.scrollIntoView({block: 'center'});"
                          "   return true;"
                          "  }"
                          " }"
                          " return false;"
                          "})(%1)")
        .arg(literal);
}

QString TAllResults::SiteOf(const QString& host)
{
    return ResultSite(host);
}

TAllResults::TAllResults(QTabWidget* pages, QObject* parent)
    : QObject(parent)
    , m_pages(pages)
{
    setObjectName(QStringLiteral("AllResults"));
    m_changeTimer = new QTimer(this);
    m_changeTimer->setSingleShot(true);
    m_changeTimer->setInterval(ChangeDelay);
    connect(m_changeTimer, &QTimer::timeout, this, &TAllResults::publish);
    // A page frozen while it was given its outlines gets them again when it
    // shows.
    connect(pages, &QTabWidget::currentChanged, this, [this](int index) {
        for (int i = 0; i < m_tabs.size(); ++i)
            if (EngineTab(i) == index) applyMarks(i, true);
    });
}

void TAllResults::BeginRun(const QString& query)
{
    m_started = true;
    m_query = query;
    Clear();
}

void TAllResults::Clear()
{
    ++m_generation;
    for (const TEngineTab& tab : std::as_const(m_tabs))
        if (tab.browser) tab.browser->setProperty(ReadPendingProperty, QVariant());
    m_tabs.clear();
    m_fusion.Clear();
    // An empty list shows at once, not a moment later.
    m_changeTimer->stop();
    publish();
}

void TAllResults::AddEngine(TfmeBrowser* frame, const TCatalogueNode* node)
{
    if (!frame || !node) return;
    TEngineTab tab;
    tab.engine.order = int(m_tabs.size());
    tab.engine.id = ReadAttribute(NodeAttributes(node), QStringLiteral("id"), QString());
    tab.engine.title = node->caption();
    tab.selectors = NodeResultSelectors(node);
    tab.frame = frame;
    tab.browser = frame->WebBrowser;
    const QUrl address = urlOf(NodeAddress(node));
    tab.site = SiteOf(address.host());
    if (address.isValid()) tab.paths << pagePath(address);
    m_tabs.append(tab);

    const int engine = tab.engine.order;
    const quint64 generation = m_generation;
    TBrowserControl* browser = frame->WebBrowser;
    connect(browser, &TBrowserControl::urlChanged, this, [this, engine, generation](const QUrl& url) {
        if (generation != m_generation || engine >= m_tabs.size()) return;
        if (!url.isEmpty()) m_tabs[engine].pageUrl = url;
    });
    connect(browser, &TBrowserControl::loadStateChanged, this, [this, engine, generation](TBrowserControl::LoadState state) {
        if (generation != m_generation || engine >= m_tabs.size()) return;
        loadStateChanged(engine, int(state));
    });
}

QList<TResultEngine> TAllResults::Engines() const
{
    QList<TResultEngine> engines;
    for (const TEngineTab& tab : m_tabs) engines << tab.engine;
    return engines;
}

int TAllResults::PendingEngines() const
{
    int pending = 0;
    for (const TEngineTab& tab : m_tabs)
        if (tab.browser && (tab.reading || (tab.loading && !m_fusion.IsKnown(tab.engine.order)))) ++pending;
    return pending;
}

QString TAllResults::EngineHref(int engine, const QString& key) const
{
    if (engine < 0 || engine >= m_tabs.size()) return {};
    return m_tabs.at(engine).hrefs.value(key);
}

int TAllResults::EngineTab(int engine) const
{
    if (engine < 0 || engine >= m_tabs.size() || !m_tabs.at(engine).frame) return -1;
    const TfmeBrowser* frame = m_tabs.at(engine).frame;
    // In its tab, or in a side-by-side pane while its tab waits empty.
    for (int i = 1; i < m_pages->count(); ++i)
        if (TSideBySide::FrameOf(m_pages, i) == frame) return i;
    return -1;
}

bool TAllResults::isResultPage(const TEngineTab& tab, const QUrl& url) const
{
    if (!tab.site.isEmpty() && SiteOf(url.host()) != tab.site) return false;
    // Results on the engine's own site (an article of an encyclopedia, a
    // project of a code forge) are no result pages.
    return tab.paths.isEmpty() || tab.paths.contains(pagePath(url));
}

void TAllResults::loadStateChanged(int engine, int state)
{
    TEngineTab& tab = m_tabs[engine];
    switch (TBrowserControl::LoadState(state)) {
    case TBrowserControl::LoadState::Loading:
        tab.loading = true;
        // The new page has none of the old one's outlines.
        tab.marked.clear();
        scheduleChanged();
        return;
    case TBrowserControl::LoadState::Loaded:
        tab.loading = false;
        if (tab.site.isEmpty()) tab.site = SiteOf(tab.pageUrl.host());
        // The page the search address led to is the engine's, wherever a
        // redirect took it.
        if (!tab.answered && SiteOf(tab.pageUrl.host()) == tab.site) {
            tab.answered = true;
            if (!tab.paths.contains(pagePath(tab.pageUrl))) tab.paths << pagePath(tab.pageUrl);
        }
        if (!isResultPage(tab, tab.pageUrl)) {
            scheduleChanged();
            return;
        }
        read(engine, false);
        if (!tab.pendingScroll.isEmpty()) scroll(engine, std::exchange(tab.pendingScroll, QString()), false);
        return;
    case TBrowserControl::LoadState::Failed:
        tab.loading = false;
        // A result the user opened in the tab may fail; the engine's answer
        // stays.
        if (tab.answered && !tab.pageUrl.isEmpty() && !isResultPage(tab, tab.pageUrl)) {
            scheduleChanged();
            return;
        }
        tab.answered = true;
        ++tab.readSerial;
        tab.reading = false;
        if (tab.browser) tab.browser->setProperty(ReadPendingProperty, QVariant());
        tab.hrefs.clear();
        m_fusion.SetFailed(tab.engine);
        answerArrived();
        return;
    case TBrowserControl::LoadState::Idle:
        tab.loading = false;
        scheduleChanged();
        return;
    }
}

void TAllResults::read(int engine, bool again)
{
    TEngineTab& tab = m_tabs[engine];
    if (!tab.browser) return;
    const int serial = ++tab.readSerial;
    const quint64 generation = m_generation;
    const QUrl pageUrl = tab.pageUrl;
    tab.reading = true;
    tab.browser->setProperty(ReadPendingProperty, now());
    QPointer<TAllResults> self(this);
    QPointer<TBrowserControl> browser(tab.browser);
    ReadPageResults(tab.browser, tab.selectors,
                    [self, browser, engine, serial, generation, pageUrl, again](const QList<TPageResult>& results) {
                        if (!self || generation != self->m_generation || engine >= self->m_tabs.size()) return;
                        TEngineTab& t = self->m_tabs[engine];
                        // A later page's read is on its way: this answer is old.
                        if (t.readSerial != serial) return;
                        t.reading = false;
                        if (browser) browser->setProperty(ReadPendingProperty, QVariant());
                        self->contributionRead(engine, pageUrl, results);
                        if (!results.isEmpty() || again) return;
                        QTimer::singleShot(RereadDelay, self, [self, engine, serial, generation] {
                            if (!self || generation != self->m_generation || engine >= self->m_tabs.size()) return;
                            const TEngineTab& t = self->m_tabs.at(engine);
                            if (t.readSerial != serial || t.loading || !self->isResultPage(t, t.pageUrl)) return;
                            self->read(engine, true);
                        });
                    });
}

void TAllResults::contributionRead(int engine, const QUrl& pageUrl, const QList<TPageResult>& results)
{
    TEngineTab& tab = m_tabs[engine];
    m_fusion.SetContribution(tab.engine, pageUrl, results);
    // The first link of a result on the page is the one the fusion counts.
    tab.hrefs.clear();
    for (const TPageResult& result : results) {
        const QString key = ResultMatchKey(ResultAddress(QUrl(result.href), pageUrl));
        if (!key.isEmpty() && !tab.hrefs.contains(key)) tab.hrefs.insert(key, result.href);
    }
    answerArrived();
}

void TAllResults::scheduleChanged()
{
    if (!m_changeTimer->isActive()) m_changeTimer->start();
}

void TAllResults::answerArrived()
{
    // The last answer shows at once: there is nothing left to gather.
    if (PendingEngines() > 0) {
        scheduleChanged();
        return;
    }
    m_changeTimer->stop();
    publish();
}

void TAllResults::publish()
{
    m_rows = m_fusion.Rows();
    m_without = m_fusion.EnginesWithoutResults();
    m_shared = m_fusion.SharedHrefs();
    applyAllMarks();
    emit changed();
}

void TAllResults::applyMarks(int engine, bool force)
{
    TEngineTab& tab = m_tabs[engine];
    if (!tab.browser || tab.loading) return;
    // Only the engine's own pages are outlined.
    const QStringList wanted = m_markShared && isResultPage(tab, tab.pageUrl) ? m_shared : QStringList();
    if (tab.marked == wanted && (!force || wanted.isEmpty())) return;
    MarkSharedResults(tab.browser, wanted);
    tab.marked = wanted;
}

void TAllResults::applyAllMarks()
{
    for (int i = 0; i < m_tabs.size(); ++i) applyMarks(i, false);
}

void TAllResults::SetMarkShared(bool on)
{
    if (m_markShared == on) return;
    m_markShared = on;
    applyAllMarks();
}

QUrl TAllResults::OpenedAddress(const TFusedResult& row)
{
    // The list shows every result cleaned; what is opened follows the
    // setting.
    return LinkToOpen(row.linked.isValid() ? row.linked : row.url);
}

bool TAllResults::OpenResult(const TFusedResult& row, bool current)
{
    if (!row.url.isValid()) return false;
    // The engine that ranked it best; the earlier engine on a tie.
    int best = -1;
    int bestRank = 0;
    for (const TEngineRank& r : row.engines) {
        if (EngineTab(r.engine.order) < 0) continue;
        if (best < 0 || r.rank < bestRank) {
            best = r.engine.order;
            bestRank = r.rank;
        }
    }
    if (best < 0) return false;
    TBrowserControl* engineBrowser = m_tabs.at(best).browser;
    if (!engineBrowser || !engineBrowser->OnNewWindow) return false;
    // The engine's page opens it, as it would a link of its own: the tab
    // goes after the engine's tab and the tabs it opened before.
    TBrowserControl* opened = engineBrowser->OnNewWindow();
    if (!opened) return false;
    try {
        opened->Navigate(OpenedAddress(row).toString(QUrl::FullyEncoded));
    } catch (const std::exception& e) {
        qWarning("Opening a result: %s", e.what());
    }
    if (current)
        for (int i = 1; i < m_pages->count(); ++i)
            if (TfmeBrowser* frame = TSideBySide::FrameOf(m_pages, i); frame && frame->WebBrowser == opened) {
                m_pages->setCurrentIndex(i);
                break;
            }
    return true;
}

void TAllResults::ShowInEngine(const TFusedResult& row, int engine)
{
    const int at = EngineTab(engine);
    if (at < 0) return;
    m_pages->setCurrentIndex(at);
    QString href = EngineHref(engine, row.key);
    if (href.isEmpty()) href = row.url.toString(QUrl::FullyEncoded);
    scroll(engine, href, true);
}

void TAllResults::scroll(int engine, const QString& href, bool retryOnLoad)
{
    TEngineTab& tab = m_tabs[engine];
    if (!tab.browser) return;
    // A page discarded in the background loads again as it shows: the link
    // is looked for once it is there.
    if (tab.loading && retryOnLoad) {
        tab.pendingScroll = href;
        return;
    }
    const quint64 generation = m_generation;
    QPointer<TAllResults> self(this);
    tab.browser->RunIsolatedScript(ScrollToLinkScript(href), [self, engine, generation, href, retryOnLoad](const QVariant& found) {
        if (!self || generation != self->m_generation || engine >= self->m_tabs.size()) return;
        if (!found.toBool() && retryOnLoad && self->m_tabs.at(engine).loading) self->m_tabs[engine].pendingScroll = href;
    });
}
