#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

// Formats other programs write are untrusted input: everything under
// exchange/ reads them through these helpers, so a huge or endless source is
// refused before it is held in memory rather than after.

struct TBoundedRead {
    std::optional<QByteArray> data;  // empty when refused
    QString refusal;                 // why, for a one-line message
};

// Reads all of `device` (already open for reading) when it holds at most
// `limit` bytes; otherwise refuses and says how large the limit was.
TBoundedRead ReadAtMost(QIODevice& device, qint64 limit);

// Opens `path` read-only and reads it as ReadAtMost does; a missing or
// unreadable file is refused with the system's reason.
TBoundedRead ReadFileAtMost(const QString& path, qint64 limit);
