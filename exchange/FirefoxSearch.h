#pragma once

#include "exchange/BrowserEngine.h"

#include <QByteArray>
#include <QString>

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

// Reads the engines of a search settings document (the JSON). Engines that
// carry their own addresses (added by the user, from an OpenSearch
// description, by an add-on or a policy) become engines: the first text/html
// Url (a Url without a type is one) read by the rules of the OpenSearch
// import, with its GET params joined to the address as the query and its
// POST params as the post field and other fields; the user's alias, else the
// first defined alias, is the keyword. Engines Firefox ships itself are
// stored without Urls and come back skipped, saying so.
// Refuses text that is not JSON or has no engine list.
TBrowserEngineRead ReadFirefoxSearchJson(const QByteArray& json);

// The container, decoded and read.
TBrowserEngineRead ReadFirefoxSearchSettings(const QByteArray& container);

// Reads the file at `path` (at most MaxFirefoxSearchFileSize bytes).
TBrowserEngineRead ReadFirefoxSearchFile(const QString& path);
