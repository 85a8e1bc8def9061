#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// What a result page hands over when it is read: its result links, in the
// page's own order. The page is outside input: whatever the reader script
// returned is taken apart here, and only plain strings within these limits
// come out.
inline constexpr int MaxResultsPerPage = 100;
// UTF-8 bytes; longer texts are cut at a character boundary.
inline constexpr int MaxResultTitleBytes = 2 * 1024;
inline constexpr int MaxResultSnippetBytes = 4 * 1024;
// An address longer than this is dropped, not cut (a cut address is another
// address).
inline constexpr int MaxResultAddressBytes = 8 * 1024;

struct TPageResult {
    // Plain text, white space collapsed, never blank.
    QString title;
    // The link as the page has it (absolute, http or https), before any
    // unwrapping; marks in the page find the link again by it.
    QString href;
    // Plain text, white space collapsed; may be empty.
    QString snippet;
};

// The reader script's answer: a list of maps with the keys "t" (title),
// "u" (address) and "s" (snippet). Entries that are not maps, lack a title
// or an http(s) address, or have an address over the limit are dropped;
// the rest are cut to the limits, and at most MaxResultsPerPage are kept.
// Anything else (not a list, wrong types) gives an empty list.
QList<TPageResult> PageResultsFromVariant(const QVariant& value);
// The same answer as JSON text (the fuzzer's and the tools' way in).
QList<TPageResult> PageResultsFromJson(const QByteArray& json);
