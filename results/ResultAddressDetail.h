#pragma once

#include <QString>
#include <QUrl>

// Inside the results library: the parts of ResultAddress that a caller
// resolving many links of one page computes once.
namespace ResultAddressDetail {

// The site a host belongs to: its last two labels, or three under a
// country's second level (example.co.uk); an IP address is its own site.
QString SiteOf(const QString& host);

// UnwrappedAddress with the page's site already known (empty when the
// page is no http(s) address).
QUrl Unwrapped(const QUrl& link, const QUrl& pageUrl, const QString& pageSite);

// ResultMatchKey of a web address that has no tracking parameters left.
QString MatchKeyOfClean(const QUrl& url);

} // namespace ResultAddressDetail
