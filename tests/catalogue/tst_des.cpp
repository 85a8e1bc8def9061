#include "catalogue/Des.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QTest>

#include <openssl/evp.h>

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
const std::uint8_t* bytes(const QByteArray& b) { return reinterpret_cast<const std::uint8_t*>(b.constData()); }
std::uint8_t* bytes(QByteArray& b) { return reinterpret_cast<std::uint8_t*>(b.data()); }

QByteArray des(const QByteArray& key, QByteArray block, bool encrypt)
{
    TDesKeySchedule ks;
    DesKeySetup(ks, bytes(key), encrypt);
    DesCryptBlocks(ks, bytes(block), std::size_t(block.size()) / 8);
    return block;
}

QByteArray openSsl(const QByteArray& key, const QByteArray& data, bool encrypt)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    QByteArray out(data.size() + 16, '\0');
    int n = 0, m = 0;
    bool ok = EVP_CipherInit_ex(ctx, EVP_des_ede_ecb(), nullptr, bytes(key), nullptr, encrypt ? 1 : 0) == 1;
    ok = ok && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
    ok = ok && EVP_CipherUpdate(ctx, bytes(out), &n, bytes(data), int(data.size())) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, bytes(out) + n, &m) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) qFatal("OpenSSL des-ede-ecb is not available");
    out.truncate(n + m);
    return out;
}

QByteArray randomBytes(QRandomGenerator& rng, int n)
{
    QByteArray b(n, '\0');
    for (char& c : b) c = char(rng.bounded(256));
    return b;
}

} // namespace

class TestDes : public QObject {
    Q_OBJECT
private slots:
    void knownAnswers_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("plain");
        QTest::addColumn<QByteArray>("cipher");
        // FIPS 81 / NBS worked example ("Now is t").
        QTest::newRow("Now is t") << hex("0123456789ABCDEF") << hex("4E6F772069732074") << hex("3FA40E8A984D4815");
        // The widely published step-by-step DES example.
        QTest::newRow("illustrated") << hex("133457799BBCDFF1") << hex("0123456789ABCDEF") << hex("85E813540F0AB405");
        QTest::newRow("illustrated zero") << hex("0E329232EA6D0D73") << hex("8787878787878787") << hex("0000000000000000");
        // NIST SP 800-17 variable plaintext and variable key tests.
        QTest::newRow("variable plaintext 1") << hex("0101010101010101") << hex("8000000000000000") << hex("95F8A5E5DD31D900");
        QTest::newRow("variable plaintext 2") << hex("0101010101010101") << hex("4000000000000000") << hex("DD7F121CA5015619");
        QTest::newRow("variable key 1") << hex("8001010101010101") << hex("0000000000000000") << hex("95A8D72813DAA94D");
        // Sample data set used by many DES implementations.
        QTest::newRow("sample 1") << hex("7CA110454A1A6E57") << hex("01A1D6D039776742") << hex("690F5B0D9A26939B");
        QTest::newRow("sample 2") << hex("0131D9619DC1376E") << hex("5CD54CA83DEF57DA") << hex("7A389D10354BD271");
    }
    void knownAnswers()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, plain);
        QFETCH(QByteArray, cipher);
        QCOMPARE(des(key, plain, true).toHex(), cipher.toHex());
        QCOMPARE(des(key, cipher, false).toHex(), plain.toHex());
    }

    void rivestIterativeTest()
    {
        // x(i+1) = E(key = x(i), x(i)) for even i, D(...) for odd i.
        QByteArray x = hex("9474B8E8C73BCA7D");
        for (int i = 0; i < 16; ++i) x = des(x, x, i % 2 == 0);
        QCOMPARE(x.toHex(), hex("1B1A2DDB4C642438").toHex());
    }

    void parityBitsAreIgnored()
    {
        const QByteArray key = hex("0123456789ABCDEF");
        QByteArray flipped = key;
        for (char& c : flipped) c = char(c ^ 1);
        const QByteArray block = hex("4E6F772069732074");
        QCOMPARE(des(flipped, block, true), des(key, block, true));
    }

    void tripleDesWithEqualHalvesIsSingleDes()
    {
        const QByteArray k = hex("0123456789ABCDEF");
        QByteArray block = hex("4E6F772069732074");
        TTripleDes(bytes(k + k)).EncryptBlocks(bytes(block), 1);
        QCOMPARE(block.toHex(), hex("3FA40E8A984D4815").toHex());
    }

    void tripleDesMatchesOpenSsl_data()
    {
        QTest::addColumn<int>("blocks");
        QTest::newRow("one block") << 1;
        QTest::newRow("a few blocks") << 7;
        QTest::newRow("many blocks") << 513;
    }
    void tripleDesMatchesOpenSsl()
    {
        QFETCH(int, blocks);
        QRandomGenerator rng(0x00C0FFEEu + quint32(blocks));
        for (int round = 0; round < 50; ++round) {
            const QByteArray key = randomBytes(rng, 16);
            const QByteArray plain = randomBytes(rng, 8 * blocks);
            const TTripleDes cipher(bytes(key));

            QByteArray mine = plain;
            cipher.EncryptBlocks(bytes(mine), std::size_t(blocks));
            QCOMPARE(mine.toHex(), openSsl(key, plain, true).toHex());

            // And back: what OpenSSL encrypted, this code decrypts.
            const QByteArray theirs = openSsl(key, plain, true);
            QByteArray back = theirs;
            cipher.DecryptBlocks(bytes(back), std::size_t(blocks));
            QCOMPARE(back.toHex(), plain.toHex());
            // And OpenSSL decrypts a random text the same way.
            const QByteArray noise = randomBytes(rng, 8 * blocks);
            QByteArray mineDecrypted = noise;
            cipher.DecryptBlocks(bytes(mineDecrypted), std::size_t(blocks));
            QCOMPARE(mineDecrypted.toHex(), openSsl(key, noise, false).toHex());
        }
    }
};

QTEST_APPLESS_MAIN(TestDes)
#include "tst_des.moc"
