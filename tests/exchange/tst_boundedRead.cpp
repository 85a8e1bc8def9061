// Reading untrusted files with a size limit: at the limit is read whole, one
// byte more is refused before it is kept, and an unreadable source says why.
#include "exchange/BoundedRead.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestBoundedRead : public QObject {
    Q_OBJECT
private slots:
    void limits_data();
    void limits();
    void missingFile();
    void sequentialDevice();
};

void TestBoundedRead::limits_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << 0 << true;
    QTest::newRow("below") << 99 << true;
    QTest::newRow("at the limit") << 100 << true;
    QTest::newRow("one byte over") << 101 << false;
}

void TestBoundedRead::limits()
{
    QFETCH(int, size);
    QFETCH(bool, accepted);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    f.close();

    const TBoundedRead read = ReadFileAtMost(path, 100);
    QCOMPARE(read.data.has_value(), accepted);
    if (accepted) QCOMPARE(read.data->size(), size);
    else QVERIFY2(read.refusal.contains(QLatin1String("100 bytes")), qPrintable(read.refusal));
}

void TestBoundedRead::missingFile()
{
    QTemporaryDir dir;
    const TBoundedRead read = ReadFileAtMost(dir.filePath(QStringLiteral("absent")), 100);
    QVERIFY(!read.data);
    QVERIFY(!read.refusal.isEmpty());
}

// A pipe has no size to check first; the limit must still hold.
void TestBoundedRead::sequentialDevice()
{
    QProcess producer;
    producer.start(QStringLiteral("head"), {QStringLiteral("-c"), QStringLiteral("5000"), QStringLiteral("/dev/zero")});
    QVERIFY(producer.waitForFinished());
    const TBoundedRead over = ReadAtMost(producer, 4096);
    QVERIFY(!over.data);
    QVERIFY2(over.refusal.contains(QLatin1String("4 KB")), qPrintable(over.refusal));
}

QTEST_GUILESS_MAIN(TestBoundedRead)
#include "tst_boundedRead.moc"
