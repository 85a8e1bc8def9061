#pragma once

#include "results/ResultFusion.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The merged list written out for people and other programs.
enum class TResultFormat { Text, Csv, Json, Markdown };

// The format a file name's extension asks for (".csv", ".json", ".md" or
// ".markdown", without regard to case); nothing for any other name.
std::optional<TResultFormat> ResultFormatForFileName(const QString& fileName);

// The list alone, best first (the command line's output):
// - Text: one line per row, fields separated by tabs: rank (from 1), score,
//   the engines as "title rank" joined by " · ", title, address. Tabs and
//   line breaks inside a field become spaces.
// - Json: one array of {"title", "url", "snippet", "score",
//   "engines": [{"id", "title", "rank"}]}, compact, on one line.
// - Csv: a header line, then the columns title, url, snippet, score,
//   engines (as "title:rank" joined by "; "), quoted as RFC 4180 says;
//   a field starting with =, +, - or @ is prefixed with ' so that a
//   spreadsheet does not run it as a formula.
// - Markdown: a table with the same columns, "|" and line breaks escaped;
//   page text is escaped so that it stays plain text (no links, no HTML).
// Addresses are written fully encoded, scores with 6 significant digits.
// Every line ends in "\n", CSV's in "\r\n".
QByteArray ResultListText(const QList<TFusedResult>& rows, TResultFormat format);

// A file of the list with its search: the query and the time first, then
// the rows (Json: an object {"query", "time", "results": [...]}; Csv: the
// columns query and time before the others on every row; Markdown and
// Text: a heading and a line with the time before the list). The time is
// written in ISO 8601 with its offset.
QByteArray ResultFileText(const QList<TFusedResult>& rows, TResultFormat format, const QString& query,
                          const QDateTime& time);
