#include "core/Version.h"

#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <cstring>

// The stamp: a marker followed by the four numbers as little-endian 16-bit
// words. `used` keeps it in the executable although nothing reads it in memory.
extern "C" {
[[gnu::used]] const unsigned char SonderaVersionStamp[] = {
    0x7f, 'S', 'o', 'n', 'd', 'e', 'r', 'a', '-', 'V', 'e', 'r', 's', 'i', 'o', 'n',
    SONDERA_VERSION_MAJOR & 0xff, SONDERA_VERSION_MAJOR >> 8,
    SONDERA_VERSION_MINOR & 0xff, SONDERA_VERSION_MINOR >> 8,
    SONDERA_VERSION_RELEASE & 0xff, SONDERA_VERSION_RELEASE >> 8,
    SONDERA_VERSION_BUILD & 0xff, SONDERA_VERSION_BUILD >> 8,
};
}

TFileVersion ReadFileVersion(const QString& path)
{
    TFileVersion v;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return v;
    const qint64 size = file.size();
    const uchar* data = size > 0 ? file.map(0, size) : nullptr;
    if (!data) return v;
    // The marker is assembled here rather than written out, so that this code
    // does not carry a second copy of it into the file.
    char marker[16];
    std::memcpy(marker, SonderaVersionStamp, sizeof marker);
    const QByteArrayView hay(reinterpret_cast<const char*>(data), size);
    const qsizetype at = hay.indexOf(QByteArrayView(marker, sizeof marker));
    if (at >= 0 && at + 24 <= size) {
        const uchar* p = data + at + 16;
        auto word = [p](int i) { return std::uint16_t(p[2 * i] | (p[2 * i + 1] << 8)); };
        v = {true, word(0), word(1), word(2), word(3)};
    }
    file.unmap(const_cast<uchar*>(data));
    return v;
}

QString GetVersionString(const QString& path)
{
    const TFileVersion v = ReadFileVersion(path);
    if (!v.ok) return QStringLiteral("0.0.0");
    return QStringLiteral("%1.%2.%3.%4").arg(v.major).arg(v.minor).arg(v.release).arg(v.build);
}
