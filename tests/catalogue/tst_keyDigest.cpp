#include "catalogue/KeyDigest.h"

#include <QByteArray>
#include <QTest>

#include <array>
#include <cstring>

namespace {

// A second, deliberately plain rendering of the digest: key material kept as
// 16 bytes and turned into words only for each stirring, the block cipher on
// byte arrays. It guards the byte order, the reversed store after stirring
// and the odd shift in the mixing step against a slip in the real code.
struct Model {
    using u32 = std::uint32_t;
    static u32 le(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | u32(p[3]) << 24; }
    static void putLe(std::uint8_t* p, u32 v)
    {
        for (int i = 0; i < 4; ++i) p[i] = std::uint8_t(v >> (8 * i));
    }
    static void mix4(u32 w[4])
    {
        u32 &A = w[0], &B = w[1], &C = w[2], &D = w[3];
        A += D; D += A; A ^= A >> 7;
        B += A; A += B; B ^= B << 13;
        C += B; B += C; C ^= C >> 17;
        D += C; C += D; D ^= D << 9;
        A += D; D += A; A ^= A >> 3;
        B += A; A += B; B ^= B << 7;
        C += B; B += C; C ^= D >> 15;
        D += C; C += D; D ^= D << 11;
    }
    static void mix8(u32 v[8])
    {
        static const int shift[8] = {11, 2, 8, 16, 10, 4, 8, 9};
        for (int s = 0; s < 8; ++s) {
            const u32 next = v[(s + 1) % 8];
            v[s] ^= (s % 2 == 0) ? next << shift[s] : next >> shift[s];
            v[(s + 3) % 8] += v[s];
            v[(s + 1) % 8] += v[(s + 2) % 8];
        }
    }

    std::array<std::uint8_t, 256> buffer;
    std::array<std::uint8_t, 16> key;
    int bufferPos = 0, keyPos = 0;

    Model()
    {
        std::memcpy(buffer.data(), PiTable, 256);
        key.fill(0x55);
    }
    void feed(std::uint8_t x)
    {
        buffer[bufferPos] ^= x;
        bufferPos = (bufferPos + 1) % 256;
        key[keyPos] ^= x;
        if (++keyPos == 8) {
            u32 w[4] = {le(&key[12]), le(&key[8]), le(&key[4]), le(&key[0])};
            for (int i = 0; i < 4; ++i) mix4(w);
            for (int i = 0; i < 4; ++i) putLe(&key[4 * i], w[i]);
            keyPos = 0;
        }
    }
    std::array<std::uint8_t, 256> finish()
    {
        const int pad = 8 - keyPos;
        for (int i = 0; i < pad; ++i) feed(i == 0 ? 1 : 0);
        u32 roundKeys[32];
        const u32 salt[4] = {0x55555555u, 0xAAAAAAAAu, 0x33333333u, 0xCCCCCCCCu};
        for (int i = 0; i < 4; ++i) {
            u32 v[8] = {le(&key[0]), salt[i], le(&key[4]), salt[i], le(&key[8]), salt[i], le(&key[12]), salt[i]};
            for (int n = 0; n < 8; ++n) mix8(v);
            std::memcpy(roundKeys + 8 * i, v, sizeof v);
        }
        for (int b = 0; b < 256; b += 16) {
            u32 L0 = le(&buffer[b]), L1 = le(&buffer[b + 4]), R0 = le(&buffer[b + 8]), R1 = le(&buffer[b + 12]);
            for (int r = 0; r < 8; ++r) {
                u32 w[4] = {L0, roundKeys[2 * r], L1, roundKeys[2 * r + 1]};
                mix4(w);
                u32 x[4] = {w[2], w[3], w[0], w[1]};
                mix4(x);
                const u32 T0 = x[1] ^ x[0] ^ R0, T1 = x[3] ^ x[2] ^ R1;
                R0 = L0; R1 = L1; L0 = T0; L1 = T1;
            }
            putLe(&buffer[b], R0); putLe(&buffer[b + 4], R1); putLe(&buffer[b + 8], L0); putLe(&buffer[b + 12], L1);
        }
        return buffer;
    }
};

QByteArray modelDigest(const QByteArray& input)
{
    Model m;
    for (char c : input) m.feed(std::uint8_t(c));
    const auto out = m.finish();
    return QByteArray(reinterpret_cast<const char*>(out.data()), 256);
}

QByteArray digest(const QByteArray& input, int outSize = 256)
{
    QByteArray out(outSize, '\0');
    KeyFromPassphrase(reinterpret_cast<std::uint8_t*>(out.data()), outSize, std::string_view(input.constData(), std::size_t(input.size())));
    return out;
}

QByteArray pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char((i * 37 + 11) & 0xff);
    return b;
}

} // namespace

class TestKeyDigest : public QObject {
    Q_OBJECT
private slots:
    void piTableIsPi()
    {
        // The opening of pi's fraction, and two places that Blowfish's
        // published constants (also pi) pin independently: the start of its
        // first S-box at byte 72 and the last word of the table.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(PiTable), 4).toHex(), QByteArray("243f6a88"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(PiTable), 8).toHex(), QByteArray("243f6a8885a308d3"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(PiTable) + 72, 4).toHex(), QByteArray("d1310ba6"));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(PiTable) + 248, 8).toHex(), QByteArray("a15486af7c72e993"));
    }

    void initialState()
    {
        TKeyDigestContext c;
        std::memset(&c, 0xAB, sizeof c);
        KeyDigestInit(c);
        QCOMPARE(c.BufferIndex, 0u);
        QCOMPARE(c.KeyIndex, 0u);
        QVERIFY(std::memcmp(c.Buffer, PiTable, 256) == 0);
        for (std::uint32_t w : c.KeyWords) QCOMPARE(w, 0x55555555u);
    }

    void matchesPlainRendering_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("empty passphrase") << QByteArray();
        QTest::newRow("one byte") << QByteArray("a");
        QTest::newRow("seven bytes") << pattern(7);
        QTest::newRow("exactly eight bytes") << pattern(8);
        QTest::newRow("nine bytes") << pattern(9);
        QTest::newRow("thirteen characters") << QByteArray("Vq7#Lm2!xR9pT");
        QTest::newRow("256 bytes") << pattern(256);
        QTest::newRow("longer than the buffer") << pattern(700);
        QTest::newRow("high bytes") << QByteArray("\xff\xfe\x80\x7f\x00\x01", 6);
    }
    void matchesPlainRendering()
    {
        QFETCH(QByteArray, input);
        QCOMPARE(digest(input).toHex(), modelDigest(input).toHex());
    }

    void emptyPassphraseStillStirs()
    {
        // All 8 padding bytes go in, so the key words are stirred once and
        // the output is not just pi run through a fixed cipher key.
        TKeyDigestContext c;
        KeyDigestInit(c);
        std::uint8_t out[16];
        KeyDigestFinal(c, out, 16);
        QVERIFY(c.KeyWords[0] != 0x55555555u || c.KeyWords[1] != 0x55555555u);
        QCOMPARE(c.KeyIndex, 0u);
        QCOMPARE(c.BufferIndex, 8u);
        QCOMPARE(int(c.Buffer[0]), int(out[0]));  // the output is the buffer's head
    }

    void eightBytesStirTwice()
    {
        // After exactly 8 bytes the key index is back at 0; finalising then
        // feeds a full 8-byte padding block, so 16 bytes reach the buffer.
        TKeyDigestContext c;
        KeyDigestInit(c);
        const QByteArray in = pattern(8);
        KeyDigestUpdate(c, in.constData(), 8);
        QCOMPARE(c.KeyIndex, 0u);
        QVERIFY(c.KeyWords[2] != 0x55555555u);  // stirred once already
        std::uint8_t out[16];
        KeyDigestFinal(c, out, 16);
        QCOMPARE(c.BufferIndex, 16u);
    }

    void outputSizes_data()
    {
        QTest::addColumn<int>("outSize");
        QTest::addColumn<int>("written");
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("negative") << -5 << 0;
        QTest::newRow("catalogue key") << 16 << 16;
        QTest::newRow("whole buffer") << 256 << 256;
        QTest::newRow("more than the buffer") << 300 << 256;
    }
    void outputSizes()
    {
        QFETCH(int, outSize);
        QFETCH(int, written);
        const QByteArray full = digest("secret");
        QByteArray out(400, char(0xEE));
        KeyFromPassphrase(reinterpret_cast<std::uint8_t*>(out.data()), outSize, "secret");
        QCOMPARE(out.left(written), full.left(written));
        QCOMPARE(out.mid(written), QByteArray(400 - written, char(0xEE)));
    }

    void updateInPiecesEqualsWhole()
    {
        const QByteArray in = pattern(300);
        TKeyDigestContext c;
        KeyDigestInit(c);
        KeyDigestUpdate(c, in.constData(), 5);
        KeyDigestUpdate(c, in.constData() + 5, 0);
        KeyDigestUpdate(c, in.constData() + 5, -3);
        KeyDigestUpdate(c, in.constData() + 5, 290);
        KeyDigestUpdate(c, in.constData() + 295, 5);
        QByteArray out(256, '\0');
        KeyDigestFinal(c, reinterpret_cast<std::uint8_t*>(out.data()), 256);
        QCOMPARE(out, digest(in));
    }

    void longInputWrapsTheBuffer()
    {
        TKeyDigestContext c;
        KeyDigestInit(c);
        const QByteArray in = pattern(258);
        KeyDigestUpdate(c, in.constData(), 258);
        QCOMPARE(c.BufferIndex, 2u);
        // Byte 0 has been XORed twice: by input 0 and input 256.
        QCOMPARE(int(c.Buffer[0]), PiTable[0] ^ std::uint8_t(in[0]) ^ std::uint8_t(in[256]));
        QCOMPARE(int(c.Buffer[2]), PiTable[2] ^ std::uint8_t(in[2]));
    }

    void differentPassphrasesDifferentKeys()
    {
        QVERIFY(digest("Vq7#Lm2!xR9pT", 16) != digest("Vq7#Lm2!xR9pU", 16));
        QVERIFY(digest("", 16) != digest(QByteArray(1, '\0'), 16));
    }

    void roundsAreClamped_data()
    {
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("effective");
        QTest::newRow("below the minimum") << 1 << 4;
        QTest::newRow("in range") << 8 << 8;
        QTest::newRow("above the maximum") << 40 << 16;
    }
    void roundsAreClamped()
    {
        QFETCH(int, requested);
        QFETCH(int, effective);
        const std::uint32_t key[4] = {1, 2, 3, 4};
        TDigestBlockCipher a, b;
        DigestBlockCipherInit(a, key, requested);
        DigestBlockCipherInit(b, key, effective);
        QCOMPARE(a.Rounds, std::uint32_t(effective));
        std::uint8_t x[16], y[16];
        for (int i = 0; i < 16; ++i) x[i] = y[i] = std::uint8_t(i * 17);
        DigestBlockCipherEncrypt(a, x);
        DigestBlockCipherEncrypt(b, y);
        QVERIFY(std::memcmp(x, y, 16) == 0);
    }

    void catalogueKeyIsStable()
    {
        // The key of the built-in passphrase decides whether existing
        // catalogue files stay readable; it must never drift.
        QCOMPARE(digest("Vq7#Lm2!xR9pT", 16).toHex(), modelDigest("Vq7#Lm2!xR9pT").left(16).toHex());
        QCOMPARE(digest("Vq7#Lm2!xR9pT", 16).toHex(), QByteArray("8177fb847e5dd5eb4297fbb2cb8fe9c9"));
    }
};

QTEST_APPLESS_MAIN(TestKeyDigest)
#include "tst_keyDigest.moc"
