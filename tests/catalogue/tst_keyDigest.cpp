#include "catalogue/KeyDigest.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/Des.h"

#include <QByteArray>
#include <QTest>

#include <array>
#include <cstring>

namespace {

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

    // Pinned outputs (the first 32 and the last 16 of the 256 bytes): they
    // guard the byte order, the padding after a whole 8-byte block, the
    // reversed store after stirring and the odd shift in the mixing step.
    void goldenDigests_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("empty passphrase still stirs") << QByteArray()
            << QByteArray("0bd132aa831c56ac1f92e61084a342d27e4f9a70b731ca1d0b76a3b9da8ece2c")
            << QByteArray("a8b34ee987a83998930bb607c9ee4e3e");
        QTest::newRow("one byte") << QByteArray("a")
            << QByteArray("845eb2948758dc943b8a2f887491032e9163f8eaa0d4657fd17aace963efb42b")
            << QByteArray("79e2f379026fef117d4b9157a52ed52a");
        QTest::newRow("one zero byte") << QByteArray(1, '\0')
            << QByteArray("ad9de1b6da5b2e618bbe77fb583b033d065feca58535da12e04ad382353817fa")
            << QByteArray("8131c96ac0e83abd29f1679e211a1974");
        QTest::newRow("seven bytes") << pattern(7)
            << QByteArray("7dadd16c2b127a62050cc447242286f0862f056a8d01c7b0c3147c615b4923b9")
            << QByteArray("7dc396e6f31557207f4ee0f22b6c8ab6");
        QTest::newRow("exactly eight bytes: a whole padding block follows") << pattern(8)
            << QByteArray("f240a09263a56bc9214938407f30ce04f0ccb98e5259b56b23c65d375a6dbc3e")
            << QByteArray("314b218994b32c913807cbedbe68b5f9");
        QTest::newRow("nine bytes") << pattern(9)
            << QByteArray("51911f4515f799037361dc77b6cea8faad3c7e57057059f297490fdb1ece1d78")
            << QByteArray("3edf5097a168ed8f6dd3ec65a84597c8");
        QTest::newRow("thirteen characters") << QByteArray("Vq7#Lm2!xR9pT")
            << QByteArray("8177fb847e5dd5eb4297fbb2cb8fe9c99e8b5070ff0570705a69e894bf2e4109")
            << QByteArray("b569f775cd002523ecf02294202cef7f");
        QTest::newRow("256 bytes") << pattern(256)
            << QByteArray("593490bb53f4f94611b593839b537542bf4e3c9d74ffb3bb7afa92cc878fd6ef")
            << QByteArray("8bc69af82ca26502e2e2966c7d2bfa2c");
        QTest::newRow("258 bytes wrap the buffer") << pattern(258)
            << QByteArray("89b82d8dad9eab0f8bed73ae0b7f239e42ae61905f250d339fcc4b6bff39de09")
            << QByteArray("564c6ccc03daf81823eca4f459011917");
        QTest::newRow("longer than the buffer") << pattern(700)
            << QByteArray("0064d17eb38214368f0678f5d1977180986c8bd0b18b7b008c539f9409729830")
            << QByteArray("3e16ad97af12a17a57432cbca93f0275");
        QTest::newRow("high bytes") << QByteArray("\xff\xfe\x80\x7f\x00\x01", 6)
            << QByteArray("b6a82fc4e45d8c8b2f1ed7c8afbcc61f47a798045da17b15c5bad110608a13bd")
            << QByteArray("1d5e21b8b61d5e612bcc550485d43565");
    }
    void goldenDigests()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        const QByteArray out = digest(input);
        QCOMPARE(out.left(32).toHex(), head);
        QCOMPARE(out.mid(240).toHex(), tail);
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
        QCOMPARE(digest("Vq7#Lm2!xR9pT", 16).toHex(), QByteArray("8177fb847e5dd5eb4297fbb2cb8fe9c9"));
    }

    // A catalogue file encrypted once and kept as it was: whatever the digest
    // and the cipher become, the files users already have must still open.
    void frozenCatalogueFileStillOpens()
    {
        const QString path = QFINDTESTDATA("fixtures/frozen-catalogue.dat");
        QVERIFY(!path.isEmpty());
        const TTripleDes cipher(CatalogueKey(QString::fromLatin1(DefaultCataloguePassphrase)).data());
        pugi::xml_document doc;
        QCOMPARE(LoadCatalogueDocument(path, cipher, "<sites/>", doc), TCatalogueFileState::Loaded);
        const pugi::xml_node section = doc.child("sites").child("section");
        QCOMPARE(QString::fromUtf8(section.attribute("title").value()), QString("Frozen"));
        const pugi::xml_node site = section.child("site");
        QCOMPARE(QString::fromUtf8(site.attribute("title").value()), QString::fromUtf8("Kept – ünchanged"));
        QCOMPARE(QString::fromUtf8(site.attribute("post").value()), QString("q"));
        QCOMPARE(QString::fromUtf8(site.child_value()), QString("https://frozen.example/find?x=1&y=seekTerm"));
        QVERIFY(!site.next_sibling("site").empty());
        QCOMPARE(QString::fromUtf8(site.next_sibling("site").attribute("title").value()), QString("Second"));
    }
};

QTEST_APPLESS_MAIN(TestKeyDigest)
#include "tst_keyDigest.moc"
