#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text of an XML document's bytes, decoded as its byte order mark or, in
// its absence, its XML declaration says; UTF-8 when neither names an
// encoding. Empty, with a reason in *error, for an encoding that is unknown
// here or bytes that are not valid in it.
std::optional<QString> DecodeXmlText(const QByteArray& bytes, QString* error = nullptr);

// True when a conforming XML 1.0 reader accepts `text` as a document. Refused
// besides: document type declarations (and with them every entity but the
// five predefined ones). Accepted besides: references to control characters
// and the two non-characters U+FFFE and U+FFFF, which the program's own
// writer produces for titles and addresses that hold them.
bool CheckXmlWellFormed(const QString& text, QString* error = nullptr);

// The document in UTF-8, for a reader that takes only UTF-8, after the checks
// of DecodeXmlText and CheckXmlWellFormed; empty, with the reason, when
// either refuses it. A byte order mark is dropped; an XML declaration is
// left as it is, so the reader must be told the encoding.
std::optional<QByteArray> CheckedUtf8Document(const QByteArray& bytes, QString* error = nullptr);
