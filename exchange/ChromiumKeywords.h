#pragma once

#include "exchange/BrowserEngine.h"

#include <QString>

// The search engines of Chromium and the browsers built on it (Chrome,
// Brave, Edge, Vivaldi): the `keywords` table of the SQLite database
// "Web Data" in a profile folder, read through Qt SQL's SQLite driver.

inline constexpr char ChromiumWebDataFileName[] = "Web Data";
// The first bytes of every SQLite database file.
inline constexpr char SqliteMagic[] = "SQLite format 3";  // and its NUL: 16 bytes

// "Web Data" also holds autofill data and can grow; a larger file is refused
// uncopied.
constexpr qint64 MaxWebDataFileSize = 256LL * 1024 * 1024;

// Reads the engines from the database at `path`. The browser may hold the
// file open and write to it, so a temporary copy is read, read-only; the
// browser's file is never opened for writing.
// Per row: {searchTerms} becomes seekTerm, {google:baseURL}
// https://www.google.com/, {inputEncoding} UTF-8; any other {google:...}
// placeholder (or optional one, written with "?") is removed where it
// stands alone and dropped with its name where it is a parameter's value.
// A POST engine's fields come from search_url_post_params (comma-separated
// name=value). Rows without {searchTerms}, inactive rows, rows with other
// placeholders only the browser can fill in, and addresses that are not
// http or https come back skipped, saying why.
// The suggestion address (suggest_url) is filled in the same way and kept
// when it is a usable suggestion address; otherwise it is left out with a
// warning saying why.
// Refuses a missing or unreadable file, one that is not SQLite, and a
// database without a keywords table.
TBrowserEngineRead ReadChromiumKeywords(const QString& path);

// The engine one row describes (for the reader and its tests): `url`,
// `postParams`, `suggestUrl` and `suggestPostParams` as stored.
TBrowserEngine ChromiumEngine(const QString& name, const QString& keyword, const QString& url, const QString& postParams,
                              const QString& suggestUrl = {}, const QString& suggestPostParams = {});
