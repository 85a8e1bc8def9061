#pragma once

#include <QString>
#include <QUrl>

// Result addresses as the engines write them, made comparable.

// The address a result link stands for. A link to the engine's own site
// (the page's host, or another host of the same site, such as
// r.search.yahoo.com beside search.yahoo.com) whose query holds a whole
// http(s) address in a parameter (/url?q=, /l/?uddg=, ...) or whose path
// holds one in a "RU=" part (Yahoo) stands for that address; anything else
// stands for itself. Relative links are resolved against `pageUrl`.
// Invalid when the result is no http(s) address with a host.
QUrl UnwrappedAddress(const QUrl& link, const QUrl& pageUrl);

// The site a host belongs to, for telling an engine's own links from
// others: its last two labels, or three under a country's second level
// (example.co.uk); an IP address is its own site. Lower case.
QString ResultSite(const QString& host);

// Whether a query parameter only tracks the click (utm_*, fbclid, gclid,
// msclkid, ...); names compare without regard to case.
bool IsTrackingParameter(const QString& name);

// `url` without its tracking parameters; everything else kept as it stands.
QUrl WithoutTrackingParameters(const QUrl& url);

// UnwrappedAddress, then WithoutTrackingParameters: the address shown and
// opened for a result.
QUrl ResultAddress(const QUrl& link, const QUrl& pageUrl);

// The key under which two result addresses are the same result: the
// fragment, the scheme, a leading "www.", the scheme's default port, a
// trailing "/" of the path, an empty query and tracking parameters make no
// difference; the host compares without regard to case. Empty for an
// invalid address.
QString ResultMatchKey(const QUrl& url);

// The address as the list shows it: host and path (no scheme, no "www."),
// elided in the middle to at most `maxChars` characters.
QString ShortResultAddress(const QUrl& url, int maxChars = 80);
