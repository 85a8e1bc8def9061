#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

// Answers in the OpenSearch suggestions format
// (application/x-suggestions+json), which engines send while the user types:
// a JSON array of the query, an array of completions, and optionally arrays
// of descriptions and of addresses. They come from the network, so they are
// read as untrusted input: bounded in size, and anything not of that shape
// is no answer at all.

// Answers longer than this are refused unread.
constexpr qsizetype MaxSuggestionsAnswerSize = 64 * 1024;
// At most this many completions are taken, each at most this long.
constexpr int MaxSuggestions = 20;
constexpr int MaxSuggestionLength = 512;

struct TSuggestions {
    QString query;            // the text the engine answered for
    QStringList completions;  // in the engine's order, each once, never blank
    QStringList descriptions; // one per completion when the engine sent them
    bool operator==(const TSuggestions&) const = default;
};

// Reads an answer. Nothing when it is larger than MaxSuggestionsAnswerSize,
// not JSON, not an array, its first item not a string, its second not an
// array of strings. Further items are taken only in the expected shape
// (descriptions: an array of strings as long as the completions) and
// ignored otherwise. Completions are stripped of control characters and
// surrounding blanks; blank ones and repeats are dropped, long ones cut.
std::optional<TSuggestions> ReadSuggestions(const QByteArray& bytes);
