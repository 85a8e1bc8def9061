#include "results/ResultAddress.h"

#include "results/ResultAddressDetail.h"

#include <QByteArray>
#include <QSet>
#include <QStringView>

#include <algorithm>
#include <array>

namespace {

bool isWebScheme(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == u"https" || scheme == u"http";
}

bool isWebAddress(const QUrl& url)
{
    return url.isValid() && isWebScheme(url) && !url.host().isEmpty();
}

// A host written as an IP address: its labels say nothing about sites.
bool isIpHost(QStringView host)
{
    if (host.contains(u':')) return true;
    return std::all_of(host.begin(), host.end(), [](QChar c) { return c == u'.' || (c >= u'0' && c <= u'9'); });
}

// Second-level labels under which country domains hand out names
// (example.co.uk, example.com.au, example.ne.jp ...).
bool isCountrySecondLevel(QStringView label)
{
    static constexpr std::array<const char16_t*, 17> labels = {u"ac", u"co", u"com", u"edu", u"gen", u"go", u"gob", u"gov",
                                                               u"ltd", u"mil", u"ne", u"net", u"nom", u"or", u"org", u"plc",
                                                               u"sch"};
    return std::any_of(labels.begin(), labels.end(), [&](const char16_t* l) { return label == QStringView(l); });
}

// A whole http(s) address written out in `text`.
QUrl embeddedAddress(const QString& text)
{
    if (!text.startsWith(u"http://", Qt::CaseInsensitive) && !text.startsWith(u"https://", Qt::CaseInsensitive))
        return {};
    const QUrl url(text, QUrl::TolerantMode);
    return isWebAddress(url) ? url : QUrl();
}

// Bing writes the address as "a1" and the address in base64url.
QUrl base64Address(QStringView value)
{
    if (value.size() < 10 || !value.startsWith(u"a1")) return {};
    QByteArray bytes = value.mid(2).toLatin1();
    while (bytes.size() % 4) bytes += '=';
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(bytes, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    return embeddedAddress(QString::fromUtf8(decoded.decoded));
}

// The address a link of the engine's own site carries: Yahoo's "/RU=<address>/RK=..."
// path part, or the first query parameter whose value is a whole address.
QUrl wrappedAddress(const QUrl& link)
{
    const QString path = link.path(QUrl::FullyEncoded);
    const qsizetype ru = path.indexOf(u"/RU=");
    if (ru >= 0) {
        const qsizetype start = ru + 4;
        qsizetype end = path.size();
        for (QStringView next : {QStringView(u"/RK="), QStringView(u"/RS=")}) {
            const qsizetype at = path.indexOf(next, start);
            if (at >= 0) end = std::min(end, at);
        }
        const QUrl url = embeddedAddress(QUrl::fromPercentEncoding(path.mid(start, end - start).toLatin1()));
        if (!url.isEmpty()) return url;
    }
    if (!link.hasQuery()) return {};
    const QString query = link.query(QUrl::FullyEncoded);
    for (QStringView item : QStringView(query).split(u'&')) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq < 0) continue;
        const QStringView value = item.mid(eq + 1);
        if (value.isEmpty()) continue;
        QUrl url = embeddedAddress(QUrl::fromPercentEncoding(value.toLatin1()));
        if (url.isEmpty()) url = base64Address(value);
        if (!url.isEmpty()) return url;
    }
    return {};
}

} // namespace

namespace ResultAddressDetail {

// Whether `host` belongs to `site`; most result links go elsewhere, and a
// host that does not even end in the site's name needs no closer look.
static bool isOnSite(const QString& host, const QString& site)
{
    if (site.isEmpty() || host.size() < site.size()) return false;
    if (!host.endsWith(site, Qt::CaseInsensitive) && !host.endsWith(site + u'.', Qt::CaseInsensitive)) return false;
    return SiteOf(host) == site;
}

QString SiteOf(const QString& host)
{
    QString h = host.toLower();
    while (h.endsWith(u'.')) h.chop(1);
    if (isIpHost(h)) return h;
    const QList<QStringView> labels = QStringView(h).split(u'.');
    qsizetype keep = 2;
    if (labels.size() >= 3 && labels.last().size() == 2 && isCountrySecondLevel(labels.at(labels.size() - 2)))
        keep = 3;
    if (labels.size() <= keep) return h;
    qsizetype from = 0;
    for (qsizetype i = 0; i < labels.size() - keep; ++i) from += labels.at(i).size() + 1;
    return h.mid(from);
}

QUrl Unwrapped(const QUrl& link, const QUrl& pageUrl, const QString& pageSite)
{
    if (link.isEmpty()) return {};
    QUrl url = link;
    if (url.isRelative() || url.scheme().isEmpty()) {
        if (!isWebAddress(pageUrl)) return {};
        url = pageUrl.resolved(link);
    }
    if (!isWebAddress(url)) return {};
    // Engines do not wrap twice, but a wrapped address may itself be a
    // redirect of the same engine; a few rounds settle it.
    for (int round = 0; round < 4 && isOnSite(url.host(), pageSite); ++round) {
        const QUrl inner = wrappedAddress(url);
        if (inner.isEmpty()) break;
        url = inner;
    }
    return url;
}

} // namespace ResultAddressDetail

QUrl UnwrappedAddress(const QUrl& link, const QUrl& pageUrl)
{
    const QString pageSite = isWebAddress(pageUrl) ? ResultAddressDetail::SiteOf(pageUrl.host()) : QString();
    return ResultAddressDetail::Unwrapped(link, pageUrl, pageSite);
}

bool IsTrackingParameter(const QString& name)
{
    // Click identifiers and campaign tags of ad networks, mail and
    // marketing tools, as browsers' query stripping and the common
    // link-cleaning rules list them. None of them changes what a page shows.
    static const QStringList names = {
        QStringLiteral("__hsfp"),      QStringLiteral("__hssc"),      QStringLiteral("__hstc"),
        QStringLiteral("__s"),         QStringLiteral("_ga"),
        QStringLiteral("_hsenc"),      QStringLiteral("_hsmi"),       QStringLiteral("_openstat"),
        QStringLiteral("dclid"),       QStringLiteral("fbclid"),      QStringLiteral("gbraid"),
        QStringLiteral("gclid"),       QStringLiteral("gclsrc"),      QStringLiteral("hsctatracking"),
        QStringLiteral("igshid"),      QStringLiteral("li_fat_id"),   QStringLiteral("mc_cid"),
        QStringLiteral("mc_eid"),      QStringLiteral("mkt_tok"),     QStringLiteral("ml_subscriber"),
        QStringLiteral("ml_subscriber_hash"), QStringLiteral("msclkid"), QStringLiteral("oly_anon_id"),
        QStringLiteral("oly_enc_id"),  QStringLiteral("rb_clickid"),  QStringLiteral("s_cid"),
        QStringLiteral("srsltid"),     QStringLiteral("ttclid"),      QStringLiteral("twclid"),
        QStringLiteral("vero_conv"),   QStringLiteral("vero_id"),     QStringLiteral("wbraid"),
        QStringLiteral("wickedid"),    QStringLiteral("yclid"),
    };
    if (name.startsWith(u"utm_", Qt::CaseInsensitive)) return true;
    static const QSet<QString> set(names.begin(), names.end());
    return set.contains(name.toLower());
}

QUrl WithoutTrackingParameters(const QUrl& url)
{
    if (!url.hasQuery()) return url;
    const QString query = url.query(QUrl::FullyEncoded);
    const QList<QStringView> items = QStringView(query).split(u'&');
    QStringList kept;
    kept.reserve(items.size());
    bool dropped = false;
    for (QStringView item : items) {
        const QStringView encodedName = item.left(item.indexOf(u'='));
        const QString name = QUrl::fromPercentEncoding(encodedName.toLatin1());
        if (IsTrackingParameter(name)) {
            dropped = true;
            continue;
        }
        kept << item.toString();
    }
    if (!dropped) return url;
    QUrl cleaned = url;
    // An empty query is no query: "page?utm_source=x" becomes "page".
    cleaned.setQuery(kept.isEmpty() ? QString() : kept.join(u'&'), QUrl::StrictMode);
    if (!cleaned.isValid()) return url;
    return cleaned;
}

QUrl ResultAddress(const QUrl& link, const QUrl& pageUrl)
{
    const QUrl url = UnwrappedAddress(link, pageUrl);
    return url.isEmpty() ? url : WithoutTrackingParameters(url);
}

QString ResultMatchKey(const QUrl& address)
{
    if (!isWebAddress(address)) return {};
    return ResultAddressDetail::MatchKeyOfClean(WithoutTrackingParameters(address));
}

QString ResultAddressDetail::MatchKeyOfClean(const QUrl& url)
{
    QString key = url.host(QUrl::FullyEncoded).toLower();
    if (key.startsWith(u"www.") && key.size() > 4) key.remove(0, 4);
    const int port = url.port();
    const int defaultPort = url.scheme() == u"https" ? 443 : 80;
    if (port >= 0 && port != defaultPort) key += u':' + QString::number(port);
    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/')) path.chop(1);
    key += path;
    // "page?" is "page".
    const QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty()) key += u'?' + query;
    return key;
}

QString ShortResultAddress(const QUrl& url, int maxChars)
{
    if (!url.isValid() || url.host().isEmpty()) return {};
    QString host = url.host(QUrl::PrettyDecoded);
    if (host.startsWith(u"www.", Qt::CaseInsensitive)) host.remove(0, 4);
    QString path = url.path(QUrl::PrettyDecoded);
    // What is readable is shown decoded; anything that would hide or turn
    // around text (controls, direction marks) keeps its percent form.
    const bool plain = std::none_of(path.begin(), path.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || c.isSpace();
    });
    if (!plain) path = url.path(QUrl::FullyEncoded);
    if (path == u"/") path.clear();
    const QString text = host + path;
    if (maxChars <= 0) return {};
    if (text.size() <= maxChars) return text;
    if (maxChars == 1) return QStringLiteral("…");
    const qsizetype keep = maxChars - 1;
    qsizetype head = (keep + 1) / 2;
    qsizetype tail = keep - head;
    // Never cut between the halves of a surrogate pair.
    if (head > 0 && text.at(head - 1).isHighSurrogate()) --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate()) --tail;
    return text.left(head) + u'…' + text.right(tail);
}

QString ResultSite(const QString& host)
{
    return ResultAddressDetail::SiteOf(host);
}
