#pragma once

#include "exchange/BrowserEngine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Firefox's search-engine store: search.json.mozlz4 in a profile folder, a
// "mozLz40" container (the 8-byte magic, the decompressed size as 4 bytes
// little-endian, then one LZ4 block) around the JSON of the search
// settings. Qt Core and liblz4 only, so tools and the fuzzer can use it.

inline constexpr char FirefoxSearchFileName[] = "search.json.mozlz4";
// The container's first bytes.
inline constexpr char MozLz4Magic[] = "mozLz40";  // and the NUL that ends it: 8 bytes
constexpr qsizetype MozLz4MagicSize = 8;

// The store is outside input: a larger file, or one that claims to hold more
// than this once decompressed, is refused unread. Real stores are tens of
// kilobytes.
constexpr qsizetype MaxFirefoxSearchFileSize = 4 * 1024 * 1024;
constexpr qsizetype MaxFirefoxSearchJsonSize = 16 * 1024 * 1024;

// The bytes inside a mozLz40 container; nothing, with the reason in
// `refusal`, for another file, a declared size over the limit, or a block
// that does not decompress to exactly the declared size.
std::optional<QByteArray> DecodeMozLz4(const QByteArray& container, QString* refusal);

// An engine that an administrator's policy adds (policies.json,
// "SearchEngines": {"Add": [...]}): Firefox stores such engines without
// their addresses and builds them from the policy at every start.
struct TFirefoxPolicyEngine {
    QString Name;
    QString URLTemplate;
    QString Method;              // "GET" or "POST"; empty is GET
    QString PostData;            // name=value pairs joined by "&"
    QString SuggestURLTemplate;
    QString Alias;
};

// The policy file Firefox reads, as far as search engines go.
struct TFirefoxPolicies {
    // The file that was read; empty when none of the candidates exists.
    QString Path;
    // Why that file could not be used; empty when it could.
    QString Refusal;
    QList<TFirefoxPolicyEngine> Engines;
};

// Policy files are outside input too; real ones are a few kilobytes.
constexpr qsizetype MaxFirefoxPolicyFileSize = 1024 * 1024;

// Where Firefox on this machine looks for its policy file, in the order it
// looks: the system-wide /etc/firefox/policies/policies.json, then
// distribution/policies.json beside the installations Linux distributions
// and Mozilla's own archive use.
QStringList FirefoxPolicyFiles();

// Reads the first of `candidates` that exists (Firefox reads only one).
TFirefoxPolicies ReadFirefoxPolicies(const QStringList& candidates);

// Reads the engines of a search settings document (the JSON). Engines that
// carry their own addresses (added by the user, from an OpenSearch
// description, by an add-on) become engines: the first text/html Url (a Url
// without a type is one) read by the rules of the OpenSearch import, with
// its GET params joined to the address as the query and its POST params as
// the post field and other fields. Firefox keeps those params form-encoded
// (name and value as it sends them), so they are decoded first. The first
// application/x-suggestions+json Url gives the suggestion address, checked
// as the import checks it. The user's alias, else the first defined alias,
// is the keyword. Engines a policy added are built from `policies` (the
// engine of the same name), else skipped, saying why; engines Firefox
// ships itself are stored without Urls and come back skipped, saying so.
// Refuses text that is not JSON or has no engine list.
TBrowserEngineRead ReadFirefoxSearchJson(const QByteArray& json, const TFirefoxPolicies& policies = {});

// The container, decoded and read.
TBrowserEngineRead ReadFirefoxSearchSettings(const QByteArray& container, const TFirefoxPolicies& policies = {});

// Reads the file at `path` (at most MaxFirefoxSearchFileSize bytes), with
// the policy file Firefox reads among `policyFiles`.
TBrowserEngineRead ReadFirefoxSearchFile(const QString& path, const QStringList& policyFiles = FirefoxPolicyFiles());
