/*
 * Turns typing into at most one GET at a time to a suggest address, and emits SuggestionsArrived
 * for a good answer. Request() stores the text and restarts m_delay. send() aborts any older
 * reply, builds the address from the text and starts m_deadline. finished() acts only on the reply
 * still held in m_reply. Cancel() and send() clear m_reply before they abort, so the finished
 * signal that the abort raises is ignored as stale.
 */
#include "search/SuggestionFetcher.h"

#include "catalogue/Attributes.h"
#include "catalogue/SuggestAddress.h"
#include "exchange/Suggestions.h"
#include "search/SearchRequest.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

// The system's proxies for the engines; none for the machine itself.
class TSuggestionProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override
    {
        const QString host = query.peerHostName();
        const QHostAddress address(host);
        if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0 || (!address.isNull() && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

} // namespace

TSuggestionFetcher::TSuggestionFetcher(QObject* parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
{
    // The network manager takes ownership of the factory.
    m_network->setProxyFactory(new TSuggestionProxies);
    m_delay.setSingleShot(true);
    m_delay.setInterval(DelayMs);
    connect(&m_delay, &QTimer::timeout, this, &TSuggestionFetcher::send);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(TimeoutMs);
    // The reply is still in m_reply here, so finished() runs for it, sees the abort error and
    // emits nothing.
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (m_reply) m_reply->abort();
    });
}

TSuggestionFetcher::~TSuggestionFetcher()
{
    Cancel();
}

void TSuggestionFetcher::SetAddress(const QString& suggestAddress)
{
    // An address that is not a valid suggest address turns suggestions off. Setting the same
    // address again keeps the request already under way.
    const QString address = IsSuggestAddress(suggestAddress) ? suggestAddress : QString();
    if (address == m_address) return;
    Cancel();
    m_address = address;
}

void TSuggestionFetcher::Request(const QString& text)
{
    if (m_address.isEmpty() || IsBlank(text)) {
        Cancel();
        return;
    }
    // Each change restarts the timer, so text typed in a burst of keys less than DelayMs apart is
    // sent once, after the last key.
    m_pending = text;
    m_delay.start();
}

void TSuggestionFetcher::Cancel()
{
    m_delay.stop();
    m_deadline.stop();
    m_pending.clear();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->abort();
    }
}

void TSuggestionFetcher::send()
{
    // The older request is no longer wanted, answered or not.
    if (QNetworkReply* old = m_reply) {
        m_reply = nullptr;
        old->abort();
    }
    // After a Cancel(), the pending text is empty and nothing goes out.
    if (m_address.isEmpty() || m_pending.isEmpty()) return;
    TMyRec rec;
    rec.Address = m_address;
    const QUrl url(BuildSearchRequest(rec, m_pending).Url);
    // The text is taken even when the address turns out invalid, in which case it is dropped
    // unsent.
    m_asked = m_pending;
    m_pending.clear();
    if (!url.isValid()) return;

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/x-suggestions+json, application/json;q=0.9, */*;q=0.1");
    // Cookies are neither sent nor stored, and no cached answer is reused.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    // An answer larger than any real one is given up as it arrives, not
    // after it was held in memory.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        // An unknown total arrives as -1, so then only the received count can exceed the cap.
        if (received > MaxSuggestionsAnswerSize || total > MaxSuggestionsAnswerSize) reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
    m_deadline.start();
}

void TSuggestionFetcher::finished(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply) return;  // superseded or cancelled
    m_reply = nullptr;
    m_deadline.stop();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) return;
    // At most one byte past the cap is read; judging the answer is left to ReadSuggestions.
    const QByteArray bytes = reply->read(MaxSuggestionsAnswerSize + 1);
    const std::optional<TSuggestions> answer = ReadSuggestions(bytes);
    if (!answer) return;
    // The text the request was made for is sent with the answer, so a receiver can tell it apart
    // from text typed since then.
    emit SuggestionsArrived(m_asked, answer->completions);
}
