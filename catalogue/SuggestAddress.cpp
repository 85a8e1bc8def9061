/*
 * Checks, reads and stores an engine's suggestion address, kept under the key suggest in the
 * record's attribute string. IsSuggestAddress is the lenient test for stored and imported
 * addresses. SuggestAddressRefusal is a stricter test for typed input that also says why it
 * refuses. NodeSuggest reads a site's address through the lenient test, so an address that test
 * refuses reads as none.
 */
#include "catalogue/SuggestAddress.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"

#include <QUrl>

namespace {
const QString SuggestKey = QStringLiteral("suggest");
}

bool IsSuggestAddress(const QString& address)
{
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return false;
    if (!address.contains(QLatin1String("seekTerm"), Qt::CaseInsensitive)) return false;
    const QUrl url(address);
    // The scheme and token tests above are plain text matches, so QUrl still has to parse the
    // address and find a host.
    return url.isValid() && !url.host().isEmpty();
}

QString InvalidSuggestAddressMessage(const QString& address)
{
    return QStringLiteral("\"%1\" cannot be a suggestion address. It must be an http or https address that holds "
                          "seekTerm where the search text goes.")
        .arg(address.left(200));
}

QString SuggestAddressRefusal(const QString& address)
{
    const QString shown = address.left(200);
    // Parsed in QUrl's strict mode, where IsSuggestAddress uses the tolerant default, so typed
    // input is held to the stricter parse.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty())
        return QStringLiteral("\"%1\" cannot be a suggestion address. It must be a valid http or https address, "
                              "such as https://example.org/suggest?q=seekTerm.")
            .arg(shown);
    // The count ignores case, so "q=seekTerm&x=SEEKTERM" holds two tokens and is refused.
    const qsizetype tokens = address.count(QStringLiteral("seekTerm"), Qt::CaseInsensitive);
    if (tokens == 0)
        return QStringLiteral("\"%1\" cannot be a suggestion address. It must hold seekTerm where the search text goes.")
            .arg(shown);
    if (tokens > 1)
        return QStringLiteral("\"%1\" cannot be a suggestion address. It must hold seekTerm only once, where the search "
                              "text goes.")
            .arg(shown);
    return {};
}

QString SuggestOf(const QString& attributes)
{
    return ReadAttribute(attributes, SuggestKey, QString());
}

QString WithSuggest(const QString& attributes, const QString& address)
{
    return WithAttribute(attributes, SuggestKey, address);
}

QString NodeSuggest(const TCatalogueNode* node)
{
    if (!node || !node->isSite() || !node->record()) return {};
    const QString address = SuggestOf(node->record()->Attributes);
    return IsSuggestAddress(address) ? address : QString();
}
