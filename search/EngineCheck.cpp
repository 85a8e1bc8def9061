/*
 * Loads each engine's address in a hidden, off-the-record page and sorts the outcome into ok,
 * moved to another host, HTTP error, unreachable or timeout. Start creates the profile once and
 * schedules startNext, which keeps at most m_jobs TJob entries in m_active, each owning a page and
 * a single-shot timer. loadingChanged or the timer produce a result, and conclude removes the job,
 * stores the result by engine index, emits Checked and starts the next one. Pages are retired and
 * freed in a queued batch, and Finished comes when no job is active and every engine has been
 * taken, or from Stop.
 */
#include "search/EngineCheck.h"

#include "search/BrowserControl.h"
#include "search/PrivacyRules.h"

#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <utility>

namespace {

// A page nobody sees: whatever it wants to say or ask goes unanswered, and
// its console stays out of the tool's output.
class TCheckPage : public QWebEnginePage {
public:
    TCheckPage(QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile, parent)
    {
        setAudioMuted(true);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Every permission request is denied at once, through whichever signal the Qt version
        // offers.
        connect(this, &QWebEnginePage::permissionRequested, this, [](QWebEnginePermission permission) { permission.deny(); });
#else
        connect(this, &QWebEnginePage::featurePermissionRequested, this, [this](const QUrl& origin, Feature feature) {
            setFeaturePermission(origin, feature, PermissionDeniedByUser);
        });
#endif
    }

protected:
    // Alerts vanish and confirms and prompts answer no, so a script waiting on a user cannot hold
    // up the load.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}
};

// The reason in words for the failures people meet most, with the web
// engine's own name for it; any other failure as the engine names it.
QString failureReason(const QString& engineText)
{
    static const struct {
        const char* code;
        const char* words;
    } known[] = {
        {"ERR_NAME_NOT_RESOLVED", "name not found"},
        {"ERR_NAME_RESOLUTION_FAILED", "name not found"},
        {"ERR_CONNECTION_REFUSED", "connection refused"},
        {"ERR_CONNECTION_RESET", "connection reset"},
        {"ERR_CONNECTION_CLOSED", "connection closed"},
        {"ERR_CONNECTION_TIMED_OUT", "connection timed out"},
        {"ERR_ADDRESS_UNREACHABLE", "address unreachable"},
        {"ERR_INTERNET_DISCONNECTED", "no network"},
        {"ERR_EMPTY_RESPONSE", "empty answer"},
        {"ERR_UNSAFE_PORT", "port refused by the web engine"},
        {"ERR_SSL_PROTOCOL_ERROR", "TLS failure"},
        {"ERR_SSL_VERSION_OR_CIPHER_MISMATCH", "TLS failure"},
        {"ERR_CERT_", "TLS failure: certificate not accepted"},
        {"ERR_TOO_MANY_REDIRECTS", "too many redirects"},
    };
    // Matching is by substring, so "ERR_CERT_" covers every certificate error, and the first entry
    // that matches wins. Example: "net::ERR_CONNECTION_REFUSED" becomes "connection refused
    // (net::ERR_CONNECTION_REFUSED)".
    for (const auto& k : known)
        if (engineText.contains(QLatin1String(k.code)))
            return QStringLiteral("%1 (%2)").arg(QLatin1String(k.words), engineText);
    return engineText;
}

QString seconds(int ms)
{
    // Whole seconds print without decimals, others with one: 5000 gives "5", 2500 gives "2.5".
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(ms / 1000.0, 'f', 1);
}

} // namespace

QString VerdictName(TEngineVerdict verdict)
{
    switch (verdict) {
    case TEngineVerdict::Ok: return QStringLiteral("ok");
    case TEngineVerdict::Moved: return QStringLiteral("moved");
    case TEngineVerdict::HttpError: return QStringLiteral("http-error");
    case TEngineVerdict::Unreachable: return QStringLiteral("unreachable");
    case TEngineVerdict::Timeout: return QStringLiteral("timeout");
    }
    return {};
}

QString HostForComparison(const QUrl& url)
{
    QString host = url.host(QUrl::FullyDecoded).toLower();
    if (host.endsWith(u'.')) host.chop(1);
    if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
    return host;
}

struct TEngineCheck::TJob {
    int index = 0;
    TCheckPage* page = nullptr;
    QTimer* timer = nullptr;
    QElapsedTimer clock;
    QUrl requested;
    bool download = false;
    // Serials start at 1 and never repeat, so a reader's callback can find its job even if a new
    // job reuses a freed pointer.
    quint64 serial = 0;
    // The page loaded and is being read (ReadLoadedPage).
    bool reading = false;
};

// Job count and timeout are raised to at least 1.
TEngineCheck::TEngineCheck(QList<TEngineToCheck> engines, int jobs, int timeoutMs, QObject* parent)
    : QObject(parent)
    , m_engines(std::move(engines))
    , m_results(m_engines.size())
    , m_jobs(qMax(1, jobs))
    , m_timeoutMs(qMax(1, timeoutMs))
{
}

TEngineCheck::~TEngineCheck()
{
    // Pages go before the profile they run in. The list is emptied first:
    // a page being deleted may still answer a reader, who must find no job.
    m_running = false;
    const QList<TJob*> active = std::exchange(m_active, {});
    for (TJob* job : active) {
        delete job->page;
        delete job->timer;
        delete job;
    }
    // Retired pages still waiting for their queued deletion go here too, before the profile.
    qDeleteAll(std::exchange(m_retired, {}));
    delete m_profile;
}

void TEngineCheck::Start()
{
    // A second Start while running does nothing.
    if (m_running) return;
    m_running = true;
    if (!m_profile) {
        // No storage name: off the record, nothing is written to disk.
        m_profile = new QWebEngineProfile();
        m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        QWebEngineSettings* s = m_profile->settings();
        // The verdict rests on the page itself; its pictures only cost time
        // and the engine's bandwidth.
        s->setAttribute(QWebEngineSettings::AutoLoadImages, false);
        s->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
        s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
        s->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
        s->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
        s->setAttribute(QWebEngineSettings::NavigateOnDropEnabled, false);
        // A check is as discreet as the pages the user searches: no
        // third-party cookies, Global Privacy Control sent.
        if (!m_privacyRules) m_privacyRules = new TPrivacyRules(TPrivacyOptions{}, this);
        m_privacyRules->Apply(m_profile);
        // A download is never accepted; the check only notes it.
        connect(m_profile, &QWebEngineProfile::downloadRequested, this, [this](QWebEngineDownloadRequest* request) {
            // The job whose page asked is marked, so its failure is then explained as a file
            // rather than a page.
            for (TJob* job : std::as_const(m_active))
                if (job->page && job->page == request->page()) job->download = true;
            request->cancel();
        });
    }
    // Jobs start from the event loop, not inside Start; finishIfDone then ends the check at once
    // when there is no engine.
    QTimer::singleShot(0, this, [this] {
        startNext();
        finishIfDone();
    });
}

void TEngineCheck::Stop()
{
    if (!m_running) return;
    // Moving m_next to the end keeps startNext from taking more engines.
    m_next = m_engines.size();
    const QList<TJob*> active = std::exchange(m_active, {});
    for (TJob* job : active) {
        retire(job->page);
        delete job->timer;
        delete job;
    }
    m_running = false;
    // Stop emits Finished itself; jobs cut short get no Checked.
    emit Finished();
}

void TEngineCheck::startNext()
{
    while (m_running && m_active.size() < m_jobs && m_next < m_engines.size()) {
        const int index = int(m_next++);
        const TEngineToCheck& engine = m_engines.at(index);
        auto* job = new TJob;
        job->index = index;
        job->serial = ++m_serial;
        job->clock.start();

        QUrl url;
        QString refusal;
        // A refused address, a scheme other than http or https, or a request of kind None is
        // concluded as Unreachable without a page; the job joins m_active first because conclude
        // ignores jobs not there.
        try {
            url = AddressToUrl(engine.Request.Url);
        } catch (const EBrowserError&) {
            refusal = QStringLiteral("not a usable address");
        }
        const QString scheme = url.scheme().toLower();
        if (refusal.isEmpty() && scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            refusal = QStringLiteral("not an http or https address");
        if (refusal.isEmpty() && engine.Request.kind == SearchRequest::None) refusal = QStringLiteral("no address");
        if (!refusal.isEmpty()) {
            m_active << job;
            TEngineCheckResult result;
            result.Verdict = TEngineVerdict::Unreachable;
            result.Detail = refusal;
            conclude(job, result);
            continue;
        }

        job->requested = url;
        // The page has no Qt parent; retire and the destructor delete it.
        job->page = new TCheckPage(m_profile, nullptr);
        job->timer = new QTimer(this);
        job->timer->setSingleShot(true);
        // A coarse timer may fire up to 5 % early.
        job->timer->setTimerType(Qt::PreciseTimer);
        connect(job->timer, &QTimer::timeout, this, [this, job] {
            TEngineCheckResult result;
            result.Verdict = TEngineVerdict::Timeout;
            result.Detail = QStringLiteral("no answer within %1 s").arg(seconds(m_timeoutMs));
            conclude(job, result);
        });
        connect(job->page, &QWebEnginePage::loadingChanged, this,
                [this, job](const QWebEngineLoadingInfo& info) { loadingChanged(job, info); });
        m_active << job;
        job->timer->start(m_timeoutMs);
        // A form post sends the body with each "Name: value" line of the headers, split on CRLF; a
        // line with nothing before its colon is skipped.
        if (engine.Request.kind == SearchRequest::FormPost) {
            QWebEngineHttpRequest request(url, QWebEngineHttpRequest::Post);
            request.setPostData(engine.Request.Body);
            for (const QString& line : engine.Request.Headers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
                const qsizetype colon = line.indexOf(u':');
                if (colon <= 0) continue;
                request.setHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8());
            }
            job->page->load(request);
        } else {
            job->page->load(url);
        }
    }
}

void TEngineCheck::loadingChanged(TJob* job, const QWebEngineLoadingInfo& info)
{
    // Only the end of a load carries a verdict.
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) return;
    // The page already counts as loaded; what it does while it is read
    // changes nothing.
    if (job->reading) return;

    TEngineCheckResult result;
    // The engine puts an HTTP status in errorCode only in the HTTP status domain; 0 means none was
    // reported.
    const bool statusKnown = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain && info.errorCode() > 0;
    if (statusKnown) result.Status = info.errorCode();
    // The page's own address is preferred since it follows redirects; the load info's address is
    // the fallback.
    const QUrl final = job->page->url().isValid() && !job->page->url().isEmpty() ? job->page->url() : info.url();

    // A status of 400 or more is an HTTP error even when a page rendered.
    if (statusKnown && info.errorCode() >= 400) {
        result.Verdict = TEngineVerdict::HttpError;
        result.Final = final;
        result.Detail = QStringLiteral("HTTP %1").arg(info.errorCode());
    } else if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus && !info.isErrorPage()) {
        result.Final = final;
        if (HostForComparison(final) != HostForComparison(job->requested)) {
            result.Verdict = TEngineVerdict::Moved;
            result.Detail = QStringLiteral("moved to %1").arg(final.toString());
        } else {
            result.Verdict = TEngineVerdict::Ok;
            result.Detail = statusKnown ? QStringLiteral("HTTP %1").arg(info.errorCode())
                                        : QStringLiteral("loaded (no status reported)");
        }
    } else {
        result.Verdict = TEngineVerdict::Unreachable;
        QString reason = failureReason(info.errorString());
        // A download seen for this page replaces whatever the engine said.
        if (job->download)
            reason = QStringLiteral("the answer is a file to download, not a page");
        else if (reason.isEmpty())
            reason = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus ? QStringLiteral("the load was stopped")
                                                                               : QStringLiteral("the page did not load");
        // When the failure happened at another host, that address is added to the reason.
        if (info.url().isValid() && HostForComparison(info.url()) != HostForComparison(job->requested))
            reason += QStringLiteral(" at %1").arg(info.url().toString());
        result.Detail = reason;
    }
    // An ok result waits while ReadLoadedPage reads the page; the callback finds the job by serial
    // and concludes with the result as it was, so a job already ended by the timeout or Stop is
    // not concluded twice.
    if (result.Verdict == TEngineVerdict::Ok && ReadLoadedPage) {
        job->reading = true;
        const quint64 serial = job->serial;
        ReadLoadedPage(job->index, job->page, [this, serial, result] {
            for (TJob* active : std::as_const(m_active))
                if (active->serial == serial) {
                    conclude(active, result);
                    return;
                }
        });
        return;
    }
    conclude(job, result);
}

void TEngineCheck::conclude(TJob* job, TEngineCheckResult result)
{
    // A job not in m_active was already concluded or stopped; this guard lets timer, load and
    // reader each try while the job ends only once.
    if (!m_active.removeOne(job)) return;
    result.Ms = job->clock.elapsed();
    if (job->page) retire(job->page);
    delete job->timer;
    const int index = job->index;
    delete job;
    // Results are stored by engine index, keeping input order whatever order jobs end in.
    m_results[index] = result;
    ++m_checked;
    emit Checked(index, result);
    // A slot connected to Checked may have stopped the check.
    if (!m_running) return;
    startNext();
    finishIfDone();
}

void TEngineCheck::retire(QWebEnginePage* page)
{
    if (!page) return;
    // Disconnecting first keeps a stopped page from reporting into a job that no longer exists.
    page->disconnect(this);
    page->triggerAction(QWebEnginePage::Stop);
    // Not from inside the page's own signal; and before the profile goes
    // (the destructor), which a deleteLater could not promise.
    if (m_retired.isEmpty())
        QTimer::singleShot(0, this, [this] { qDeleteAll(std::exchange(m_retired, {})); });
    // The first page retired schedules one batch deletion; pages retired before it runs join that
    // same batch.
    m_retired << page;
}

void TEngineCheck::finishIfDone()
{
    // All three must hold: still running, no job active and no engine left to take.
    if (m_running && m_active.isEmpty() && m_next >= m_engines.size()) {
        m_running = false;
        emit Finished();
    }
}
