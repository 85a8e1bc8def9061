#include "exchange/BoundedRead.h"

#include <QFile>
#include <QIODevice>

namespace {

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

} // namespace

TBoundedRead ReadAtMost(QIODevice& device, qint64 limit)
{
    // Read one byte past the limit: a sequential device (a pipe, a socket)
    // has no size to ask, and a file may grow while it is read.
    QByteArray data = device.read(limit + 1);
    if (data.size() > limit)
        return {std::nullopt, QStringLiteral("larger than the limit of %1").arg(sizeText(limit))};
    return {std::move(data), {}};
}

TBoundedRead ReadFileAtMost(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, file.errorString()};
    if (file.size() > limit)
        return {std::nullopt, QStringLiteral("larger than the limit of %1").arg(sizeText(limit))};
    return ReadAtMost(file, limit);
}
