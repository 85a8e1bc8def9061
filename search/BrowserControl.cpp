#include "search/BrowserControl.h"

QUrl AddressToUrl(const QString& address)
{
    if (address.trimmed().isEmpty()) throw EBrowserError(QStringLiteral("Invalid URL"));
    QUrl url(address, QUrl::TolerantMode);
    if (url.isValid() && url.isRelative()) url = QUrl::fromUserInput(address);
    if (!url.isValid()) throw EBrowserError(QStringLiteral("Invalid URL"));
    return url;
}
