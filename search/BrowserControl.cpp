/*
 * Turns typed text into a browser address and a URL, and decides which URLs may go to the user's
 * own browser. BrowserAddress trims and prefixes the text, AddressToUrl parses its result and
 * throws EBrowserError on failure, and MayOpenExternally checks a finished URL.
 */
#include "search/BrowserControl.h"

#include <QRegularExpression>

namespace {
// Every code point up to space counts, so NUL and other control characters are trimmed too.
bool isControlOrSpace(QChar c) { return c.unicode() <= 0x20; }
} // namespace

QString BrowserAddress(const QString& address)
{
    qsizetype begin = 0;
    qsizetype end = address.size();
    while (begin < end && isControlOrSpace(address.at(begin))) ++begin;
    while (end > begin && isControlOrSpace(address.at(end - 1))) --end;
    QString text;
    text.reserve(end - begin + 7);
    for (qsizetype i = begin; i < end; ++i) {
        const QChar c = address.at(i);
        if (c == u'\t' || c == u'\r' || c == u'\n') continue;
        text += c;
    }
    if (text.isEmpty()) return text;

    // "name:" followed by "//" is a scheme; followed by a port number
    // ("localhost:8080/x") or with a dot in the name ("www.e.test:8080")
    // it is a host. Other schemes without "//" (about:, data:, mailto:)
    // are kept as typed.
    static const QRegularExpression schemeAt(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):"));
    static const QRegularExpression portAfter(QStringLiteral("^[0-9]+(?:[/?#]|$)"));
    const QRegularExpressionMatch m = schemeAt.match(text);
    if (m.hasMatch()) {
        const QStringView rest = QStringView(text).mid(m.capturedLength());
        if (rest.startsWith(QLatin1String("//"))) return text;
        const bool hostLike = m.capturedView(1).contains(u'.') || portAfter.match(rest.toString()).hasMatch();
        if (!hostLike) return text;
    }
    return QStringLiteral("http://") + text;
}

QUrl AddressToUrl(const QString& address)
{
    const QString text = BrowserAddress(address);
    if (text.isEmpty()) throw EBrowserError(QStringLiteral("Invalid URL"));
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid() || url.isRelative()) throw EBrowserError(QStringLiteral("Invalid URL"));
    return url;
}

bool MayOpenExternally(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // An http address without a host is refused as well.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}
