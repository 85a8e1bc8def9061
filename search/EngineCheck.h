#pragma once

#include "search/SearchRequest.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QTimer;
class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineProfile;

// What a check found out about one engine.
enum class TEngineVerdict {
    Ok,          // the final page loaded with a status below 400, on the address's host
    Moved,       // the final page is on another host ("www." in front does not count)
    HttpError,   // the server answered with status 400 or above
    Unreachable, // name not found, connection refused, TLS failure, no usable address
    Timeout,     // no answer within the time allowed
};

// "ok", "moved", "http-error", "unreachable", "timeout": the words the tool
// prints and writes into its JSON.
QString VerdictName(TEngineVerdict verdict);

// One engine to check, with the navigation a search for the check's text
// would make (BuildSearchRequest).
struct TEngineToCheck {
    QString Id;
    QString Title;
    SearchRequest Request;
    // A favourite whose details the user may edit: the window offers to
    // when it fails.
    bool Editable = false;
};

struct TEngineCheckResult {
    TEngineVerdict Verdict = TEngineVerdict::Unreachable;
    // The HTTP status of the final page when the web engine reported one;
    // a page can load without the engine telling its status.
    std::optional<int> Status;
    // The address of the page that ended the check; empty when no page did.
    QUrl Final;
    // Status code, final address or reason, for people.
    QString Detail;
    qint64 Ms = 0;
};

// The engine's host with one leading "www." dropped, in lower case: two
// addresses are on the same host when these agree.
QString HostForComparison(const QUrl& url);

// Checks engines by loading each one's search in a hidden page of the web
// engine, at most `jobs` at once, each for at most `timeoutMs`. The pages
// run in a profile of their own that keeps nothing on disk and shares
// nothing with the user's browsing; it goes with the check. Pages cannot
// open windows, ask for permissions, show dialogs or download.
class TEngineCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultJobs = 4;
    static constexpr int DefaultTimeoutSeconds = 20;
    static inline const QString DefaultText = QStringLiteral("test");

    TEngineCheck(QList<TEngineToCheck> engines, int jobs = DefaultJobs, int timeoutMs = DefaultTimeoutSeconds * 1000,
                 QObject* parent = nullptr);
    ~TEngineCheck() override;

    const QList<TEngineToCheck>& Engines() const { return m_engines; }
    // The result of engine `index`, once it is known.
    const std::optional<TEngineCheckResult>& Result(qsizetype index) const { return m_results.at(index); }
    int CheckedCount() const { return m_checked; }
    bool IsRunning() const { return m_running; }

    // Called, when set, for a page that loaded with the verdict ok, before
    // the check lets it go: whoever reads the page calls `finished` once
    // done with it (the verdict is given then). The engine's time allowed
    // goes on running meanwhile; once it is up, or the check is stopped,
    // the page is gone and a late `finished` does nothing.
    std::function<void(int index, QWebEnginePage* page, std::function<void()> finished)> ReadLoadedPage;

    // Starts loading; verdicts arrive through Checked. An empty list
    // finishes at once (still through the event loop).
    void Start();
    // Abandons every load still under way; the engines without a verdict
    // keep none. Finished follows. Nothing happens when not running.
    void Stop();

signals:
    // Engine `index` has its verdict.
    void Checked(int index, const TEngineCheckResult& result);
    // Every engine has its verdict, or the check was stopped.
    void Finished();

private:
    struct TJob;
    void startNext();
    void loadingChanged(TJob* job, const QWebEngineLoadingInfo& info);
    void conclude(TJob* job, TEngineCheckResult result);
    void finishIfDone();
    void retire(QWebEnginePage* page);

    QList<TEngineToCheck> m_engines;
    QList<std::optional<TEngineCheckResult>> m_results;
    int m_jobs;
    int m_timeoutMs;
    QWebEngineProfile* m_profile = nullptr;
    class TPrivacyRules* m_privacyRules = nullptr;
    QList<TJob*> m_active;
    // Pages done with, deleted once their own signals have returned.
    QList<QWebEnginePage*> m_retired;
    qsizetype m_next = 0;
    // Numbers the jobs, so that a late answer finds out whether its job is
    // still under way.
    quint64 m_serial = 0;
    int m_checked = 0;
    bool m_running = false;
};
