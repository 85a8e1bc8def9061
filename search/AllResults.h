#pragma once

#include "catalogue/ResultSelectors.h"
#include "results/ResultFusion.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QTabWidget;
class QTimer;
class TBrowserControl;
class TCatalogueNode;
class TfmeBrowser;

// The answers of a search run's engines as one list. Each engine's result
// page is read when it finishes loading, and read again whenever its tab
// loads another result page of the engine (a reload, Back or Forward, the
// engine's next page: a page of the engine's own site at the path of its
// search address, or of the page that address led to). Any other page (a
// result the user clicked in the tab, even one on the engine's own site)
// leaves the engine's last answer in place, and so does a page that is
// frozen or discarded in the background.
class TAllResults : public QObject {
    Q_OBJECT
public:
    // Settings values (program key): the list beside the tree ("1", the
    // default) and the outlines of shared results in the pages ("0", the
    // default).
    static inline const char* const AllResultsSetting = "AllResults";
    static inline const char* const MarkSharedSetting = "MarkSharedResults";
    // Set on a browser while its page is being read, to the time (ms since
    // the epoch) the read started: the page lifecycle does not freeze a page
    // before it has answered.
    static inline const char* const ReadPendingProperty = "resultsReadPending";
    // A page that gave nothing is read once more this late: scripts that
    // fill a result page in after its load get to finish. Well within the
    // lifecycle's wait before it freezes a hidden page.
    static constexpr int RereadDelay = 1000; // ms
    // changed() is sent this long after the first change, once for all the
    // changes meanwhile; at once when the last engine's answer comes in.
    static constexpr int ChangeDelay = 30; // ms

    // The result tabs live in `pages` (page 0 is the Search tab).
    explicit TAllResults(QTabWidget* pages, QObject* parent = nullptr);

    // A new search run for `query`: everything of the previous one is
    // forgotten, and callbacks still on their way from its pages are
    // ignored.
    void BeginRun(const QString& query);
    // Forgets the engines and their answers (their tabs went), but not that
    // a run was made.
    void Clear();
    // An engine's result tab of the current run, made by the search run
    // before its page is asked for; engines are numbered in the order they
    // are added.
    void AddEngine(TfmeBrowser* frame, const TCatalogueNode* node);

    // Whether a run has begun since the program started.
    bool Started() const { return m_started; }
    QString Query() const { return m_query; }
    // The merged list, best first, as of the last changed().
    const QList<TFusedResult>& Rows() const { return m_rows; }
    // Engines whose page failed or gave no results, as of the last changed().
    const QList<TResultEngine>& EnginesWithoutResults() const { return m_without; }
    // The engines of the run, in their order.
    QList<TResultEngine> Engines() const;
    // Engines whose pages are still loading or being read.
    int PendingEngines() const;

    // The link as `engine`'s page has it for the result `key`; empty when
    // that engine did not return it.
    QString EngineHref(int engine, const QString& key) const;
    // The tab index of an engine's result tab; -1 once it is gone.
    int EngineTab(int engine) const;

    // The address Open, Open in Default Browser and Copy Link use for a
    // row: without tracking parameters unless the user keeps them.
    static QUrl OpenedAddress(const TFusedResult& row);
    // Opens the row's address in a new tab placed after the tab of the
    // engine that ranked it best, as a link that engine's page opened would
    // be; shown at once when `current`, else left in the background.
    // False when no tab could be made.
    bool OpenResult(const TFusedResult& row, bool current);
    // Shows `engine`'s tab and scrolls the row's link there into view.
    void ShowInEngine(const TFusedResult& row, int engine);

    // Outlines the links of results two or more engines returned in every
    // engine's page; off removes the outlines.
    void SetMarkShared(bool on);
    bool MarkShared() const { return m_markShared; }

    // The site an address belongs to, for telling an engine's own pages from
    // others: the registrable part of the host (the last two labels, three
    // under a two-letter country domain with a short second level such as
    // "co.uk"); an IP address or a one-label host stands for itself.
    static QString SiteOf(const QString& host);

signals:
    // The list, the engines without results or the shared links changed.
    // Sent a moment after a change, once for the changes meanwhile.
    void changed();

private:
    struct TEngineTab {
        TResultEngine engine;
        TResultSelectors selectors;
        QPointer<TfmeBrowser> frame;
        QPointer<TBrowserControl> browser;
        // The engine's own site; empty until known.
        QString site;
        // The paths of its result pages.
        QStringList paths;
        // A page of the run has finished loading (or failed) in the tab.
        bool answered = false;
        QUrl pageUrl;
        bool loading = true;
        int readSerial = 0;
        bool reading = false;
        // Result key -> the link as the page has it.
        QHash<QString, QString> hrefs;
        // The links the page now shows outlined.
        QStringList marked;
        // A link to bring into view once the page has loaded again.
        QString pendingScroll;
    };

    void loadStateChanged(int engine, int state);
    void read(int engine, bool again);
    void contributionRead(int engine, const QUrl& pageUrl, const QList<TPageResult>& results);
    bool isResultPage(const TEngineTab& tab, const QUrl& url) const;
    void scheduleChanged();
    // An engine's answer came in (or its page failed).
    void answerArrived();
    void publish();
    void applyMarks(int engine, bool force);
    void applyAllMarks();
    void scroll(int engine, const QString& href, bool retryOnLoad);

    QTabWidget* m_pages;
    QTimer* m_changeTimer = nullptr;
    TResultFusion m_fusion;
    QList<TEngineTab> m_tabs;
    QList<TFusedResult> m_rows;
    QList<TResultEngine> m_without;
    QStringList m_shared;
    QString m_query;
    // Callbacks carry the run they belong to.
    quint64 m_generation = 0;
    bool m_started = false;
    bool m_markShared = false;
};

// The script that brings the link `href` (as the page has it) into the
// middle of the view; evaluates to true when it found the link.
QString ScrollToLinkScript(const QString& href);
