#include "catalogue/CipherStream.h"

#include <QBuffer>
#include <QTest>

#include <openssl/evp.h>

namespace {

const TCatalogueKey Key = {0x81, 0x77, 0xfb, 0x84, 0x7e, 0x5d, 0xd5, 0xeb, 0x42, 0x97, 0xfb, 0xb2, 0xcb, 0x8f, 0xe9, 0xc9};

std::uint8_t* bytes(QByteArray& b) { return reinterpret_cast<std::uint8_t*>(b.data()); }

QByteArray text(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char('a' + (i * 7) % 26);
    return b;
}

QByteArray run(QByteArray input, bool encrypt)
{
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    QByteArray result;
    QBuffer out(&result);
    out.open(QIODevice::WriteOnly);
    CipherStream(in, out, Key, encrypt);
    return result;
}

// The raw blocks of an encrypted text, decrypted without looking at them.
QByteArray rawDecrypt(QByteArray data)
{
    TTripleDes(Key.data()).DecryptBlocks(bytes(data), std::size_t(data.size()) / 8);
    return data;
}

QByteArray rawEncrypt(QByteArray data)
{
    TTripleDes(Key.data()).EncryptBlocks(bytes(data), std::size_t(data.size()) / 8);
    return data;
}

// A device whose reads fail part way, like a file on a failing disk.
class TFailingDevice : public QIODevice {
public:
    explicit TFailingDevice(qint64 goodBytes) : m_good(goodBytes) { open(QIODevice::ReadOnly); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_good <= 0) return -1;
        const qint64 n = qMin(maxSize, m_good);
        memset(data, 'x', size_t(n));
        m_good -= n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_good;
};

// Triple DES (two keys, ECB) by OpenSSL, without padding.
QByteArray opensslDecrypt(const QByteArray& data, const TCatalogueKey& key)
{
    QByteArray out(data.size() + 8, '\0');
    int n = 0, m = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    bool ok = EVP_CipherInit_ex(ctx, EVP_des_ede_ecb(), nullptr, key.data(), nullptr, 0) == 1;
    ok = ok && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    ok = ok && EVP_CipherUpdate(ctx, bytes(out), &n, reinterpret_cast<const unsigned char*>(data.constData()), int(data.size())) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, bytes(out) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) qFatal("OpenSSL refused the blocks");
    out.truncate(n + m);
    return out;
}

} // namespace

class TestCipherStream : public QObject {
    Q_OBJECT
private slots:
    void encryptedLayout_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("encryptedSize");
        QTest::newRow("empty") << 0 << 8;
        QTest::newRow("short") << 5 << 8;
        QTest::newRow("one block") << 8 << 16;
        QTest::newRow("16 bytes") << 16 << 24;
        QTest::newRow("17 bytes") << 17 << 24;
        QTest::newRow("one chunk") << 65536 << 65544;
        QTest::newRow("a chunk and a bit") << 65541 << 65544;
    }
    void encryptedLayout()
    {
        QFETCH(int, size);
        QFETCH(int, encryptedSize);
        const QByteArray plain = text(size);
        const QByteArray encrypted = run(plain, true);
        QCOMPARE(encrypted.size(), encryptedSize);
        // Every block is encrypted on its own (ECB): the whole blocks hold
        // the text, the last one the rest, zeros, and the count.
        const QByteArray raw = rawDecrypt(encrypted);
        const int whole = size / 8 * 8;
        QCOMPARE(raw.left(whole), plain.left(whole));
        QByteArray last = plain.mid(whole);
        last += QByteArray(7 - last.size(), '\0');
        last += char(size % 8);
        QCOMPARE(raw.right(8).toHex(), last.toHex());
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("size");
        for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 1000, 65535, 65536, 65537, 131072 + 3})
            QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void roundTrip()
    {
        QFETCH(int, size);
        const QByteArray plain = text(size);
        QCOMPARE(run(run(plain, true), false), plain);
    }

    void tooShortIsRejected_data()
    {
        QTest::addColumn<int>("size");
        for (int n = 0; n < 8; ++n) QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void tooShortIsRejected()
    {
        QFETCH(int, size);
        try {
            run(QByteArray(size, 'x'), false);
            QFAIL("no exception");
        } catch (const ECipherException& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Invalid file format"));
        }
    }

    void bytesAfterTheLastBlockAreIgnored()
    {
        const QByteArray plain = text(10);  // 16 bytes encrypted
        QByteArray encrypted = run(plain, true);
        QCOMPARE(encrypted.size(), 16);
        encrypted += "JUNK";
        QCOMPARE(run(encrypted, false), plain);
    }

    void countAboveSevenIsRejected_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("8") << 8;
        QTest::newRow("255") << 255;
    }
    void countAboveSevenIsRejected()
    {
        QFETCH(int, count);
        QByteArray blocks = text(8) + QByteArray(7, '\0') + char(count);
        QVERIFY_THROWS_EXCEPTION(ECipherException, run(rawEncrypt(blocks), false));
    }

    void countSevenIsAccepted()
    {
        QByteArray blocks = QByteArray("abcdefg") + char(7);
        QCOMPARE(run(rawEncrypt(blocks), false), QByteArray("abcdefg"));
    }

    void writesAtTheOutputPosition()
    {
        QByteArray plain = text(12);
        QBuffer in(&plain);
        in.open(QIODevice::ReadOnly);
        QByteArray result("HEAD");
        QBuffer out(&result);
        out.open(QIODevice::ReadWrite);
        out.seek(4);
        CipherStream(in, out, Key, true);
        QCOMPARE(result.left(4), QByteArray("HEAD"));
        QCOMPARE(result.mid(4), run(plain, true));
    }

    void readFailureIsInvalidFormat()
    {
        TFailingDevice in(20);
        QByteArray result;
        QBuffer out(&result);
        out.open(QIODevice::WriteOnly);
        QVERIFY_THROWS_EXCEPTION(ECipherException, CipherStream(in, out, Key, false));
        QVERIFY(result.size() <= 16);  // never a complete result
    }

    void writeFailureIsReported()
    {
        QByteArray plain = text(40);
        QBuffer in(&plain);
        in.open(QIODevice::ReadOnly);
        TFailingDevice out(0);
        try {
            CipherStream(in, out, Key, true);
            QFAIL("no exception");
        } catch (const ECipherException&) {
            QFAIL("a write failure is not a format error");
        } catch (const std::runtime_error&) {
        }
    }

    void wrongKeyIsNeverTakenForTheRightOne_data()
    {
        // Every key that differs from the right one in a bit the cipher uses
        // (the lowest bit of each key byte is parity and ignored).
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("bit");
        for (int byte = 0; byte < 16; ++byte)
            for (int bit = 1; bit < 8; ++bit) QTest::addRow("key byte %d, bit %d", byte, bit) << byte << bit;
    }
    void wrongKeyIsNeverTakenForTheRightOne()
    {
        QFETCH(int, byte);
        QFETCH(int, bit);
        const QByteArray plain = text(100);
        const QByteArray encrypted = run(plain, true);
        TCatalogueKey other = Key;
        other[std::size_t(byte)] ^= std::uint8_t(1u << bit);

        // What those blocks decrypt to under the wrong key, by an independent
        // implementation: the stream must give exactly that, or refuse it.
        const QByteArray blocks = opensslDecrypt(encrypted, other);
        QCOMPARE(blocks.size(), encrypted.size());
        const int count = static_cast<unsigned char>(blocks.back());
        QByteArray copy = encrypted;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        QByteArray result;
        QBuffer out(&result);
        out.open(QIODevice::WriteOnly);
        bool refused = false;
        try {
            CipherStream(in, out, other, false);
        } catch (const ECipherException&) {
            refused = true;
        }
        QCOMPARE(refused, count > 7);
        if (!refused) QCOMPARE(result, blocks.left(blocks.size() - 8 + count));
        QVERIFY(result != plain);
        // Not one block of the text comes through.
        for (qsizetype i = 0; i + 8 <= qMin(result.size(), plain.size()); i += 8)
            QVERIFY2(result.mid(i, 8) != plain.mid(i, 8), qPrintable(QString("block at %1").arg(i)));
    }

    void inMemoryFormsMatchTheStream()
    {
        const QByteArray plain = text(77);
        const TTripleDes cipher(Key.data());
        QCOMPARE(EncryptCatalogueBytes(plain, cipher), run(plain, true));
        QCOMPARE(DecryptCatalogueBytes(run(plain, true), cipher), plain);
    }
};

QTEST_APPLESS_MAIN(TestCipherStream)
#include "tst_cipherStream.moc"
