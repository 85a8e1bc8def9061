#include "catalogue/CipherStream.h"

#include <QBuffer>
#include <QIODevice>

#include <cstring>
#include <memory>

namespace {

// Work in large pieces: a call per 8-byte block would cost more than the
// cipher itself. A multiple of the block size.
constexpr qint64 ChunkSize = 64 * 1024;

// Reads until `size` bytes are in or the input ends.
qint64 readUpTo(QIODevice& input, char* data, qint64 size)
{
    qint64 got = 0;
    while (got < size) {
        const qint64 n = input.read(data + got, size - got);
        if (n < 0) throw ECipherException();
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Left uninitialised: only what was read is used, and a small file should
// not pay for clearing the whole chunk.
std::unique_ptr<char[]> chunkBuffer()
{
    return std::make_unique_for_overwrite<char[]>(std::size_t(ChunkSize));
}

void writeAll(QIODevice& output, const char* data, qint64 size)
{
    if (size > 0 && output.write(data, size) != size)
        throw std::runtime_error("Cannot write the catalogue data: " + output.errorString().toStdString());
}

void encryptStream(QIODevice& input, QIODevice& output, const TTripleDes& cipher)
{
    const auto buffer = chunkBuffer();
    for (;;) {
        const qint64 got = readUpTo(input, buffer.get(), ChunkSize);
        const qint64 whole = got / qint64(DesBlockSize);
        cipher.EncryptBlocks(reinterpret_cast<std::uint8_t*>(buffer.get()), std::size_t(whole));
        writeAll(output, buffer.get(), whole * qint64(DesBlockSize));
        if (got == ChunkSize) continue;
        // The final block: the remaining bytes, zeros, and their count.
        const qint64 rest = got - whole * qint64(DesBlockSize);
        std::uint8_t last[DesBlockSize] = {};
        std::memcpy(last, buffer.get() + whole * qint64(DesBlockSize), std::size_t(rest));
        last[DesBlockSize - 1] = std::uint8_t(rest);
        cipher.EncryptBlocks(last, 1);
        writeAll(output, reinterpret_cast<const char*>(last), DesBlockSize);
        return;
    }
}

void decryptStream(QIODevice& input, QIODevice& output, const TTripleDes& cipher)
{
    const auto buffer = chunkBuffer();
    // The last whole block seen so far, already decrypted; it is written only
    // once it is known not to be the final block.
    std::uint8_t last[DesBlockSize];
    bool haveLast = false;
    for (;;) {
        const qint64 got = readUpTo(input, buffer.get(), ChunkSize);
        const qint64 whole = got / qint64(DesBlockSize);
        if (whole > 0) {
            if (haveLast) writeAll(output, reinterpret_cast<const char*>(last), DesBlockSize);
            auto* data = reinterpret_cast<std::uint8_t*>(buffer.get());
            cipher.DecryptBlocks(data, std::size_t(whole));
            writeAll(output, buffer.get(), (whole - 1) * qint64(DesBlockSize));
            std::memcpy(last, data + (whole - 1) * qint64(DesBlockSize), DesBlockSize);
            haveLast = true;
        }
        if (got < ChunkSize) break;
    }
    if (!haveLast) throw ECipherException();
    // A count above 7 cannot come from a catalogue file: a wrong key or a
    // damaged file.
    const std::uint8_t count = last[DesBlockSize - 1];
    if (count >= DesBlockSize) throw ECipherException();
    writeAll(output, reinterpret_cast<const char*>(last), count);
}

} // namespace

void CipherStream(QIODevice& input, QIODevice& output, const TTripleDes& cipher, bool encrypt)
{
    if (encrypt) encryptStream(input, output, cipher);
    else decryptStream(input, output, cipher);
}

void CipherStream(QIODevice& input, QIODevice& output, const TCatalogueKey& key, bool encrypt)
{
    CipherStream(input, output, TTripleDes(key.data()), encrypt);
}

namespace {

QByteArray transform(const QByteArray& data, const TTripleDes& cipher, bool encrypt)
{
    QByteArray source = data;  // shared, not copied
    QBuffer in(&source);
    in.open(QIODevice::ReadOnly);
    QByteArray result;
    result.reserve(data.size() + qsizetype(DesBlockSize));
    QBuffer out(&result);
    out.open(QIODevice::WriteOnly);
    CipherStream(in, out, cipher, encrypt);
    out.close();
    return result;
}

} // namespace

QByteArray EncryptCatalogueBytes(const QByteArray& plain, const TTripleDes& cipher)
{
    return transform(plain, cipher, true);
}

QByteArray DecryptCatalogueBytes(const QByteArray& encrypted, const TTripleDes& cipher)
{
    return transform(encrypted, cipher, false);
}
