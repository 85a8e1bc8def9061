// The remembered searches file and what the completion list offers.
#include "search/SearchHistory.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

// One line per completion: "k:keyword=title", "r:search" or "o:old line".
QStringList describe(const std::vector<TCompletion>& lines)
{
    QStringList out;
    for (const TCompletion& c : lines) {
        if (c.kind == TCompletion::Keyword) out << "k:" + c.text + "=" + c.detail;
        else out << (c.kind == TCompletion::Remembered ? "r:" : "o:") + c.text;
    }
    return out;
}
} // namespace

class TestSearchHistory : public QObject {
    Q_OBJECT
private slots:
    void rememberedNewestFirstWithoutRepeats()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sub/history.txt");
        TSearchHistory history(path, {});
        history.Load();
        QVERIFY(history.Entries().isEmpty());
        for (const char* s : {"one", "two", "one", "   ", "", "three"}) history.Remember(QString::fromUtf8(s));
        QCOMPARE(history.Entries(), QStringList({"three", "one", "two"}));
        QCOMPARE(readAll(path), QByteArray("three\none\ntwo\n"));

        // Read back by the next run.
        TSearchHistory again(path, {});
        again.Load();
        QCOMPARE(again.Entries(), QStringList({"three", "one", "two"}));
    }

    void textKeptAsTypedOnOneLine()
    {
        QTemporaryDir dir;
        TSearchHistory history(dir.filePath("h.txt"), {});
        const QString text = QString::fromUtf8("!w  a&b; c=d %25 \xE6\x97\xA5\xE6\x9C\xAC ");
        history.Remember(text);
        history.Remember("two\nlines");
        TSearchHistory again(dir.filePath("h.txt"), {});
        again.Load();
        QCOMPARE(again.Entries(), QStringList({"two lines", text}));
    }

    void atMostAThousand()
    {
        QTemporaryDir dir;
        TSearchHistory history(dir.filePath("h.txt"), {});
        for (int i = 0; i < TSearchHistory::MaxEntries + 5; ++i) history.Remember(QString::number(i));
        QCOMPARE(history.Entries().size(), TSearchHistory::MaxEntries);
        QCOMPARE(history.Entries().first(), QString::number(TSearchHistory::MaxEntries + 4));
        QCOMPARE(history.Entries().last(), QString::number(5));
        // A longer file, written by hand, is read up to the limit.
        QByteArray many;
        for (int i = 0; i < 1200; ++i) many += QByteArray::number(i) + "\r\n";
        writeRaw(dir.filePath("big.txt"), many);
        TSearchHistory big(dir.filePath("big.txt"), {});
        big.Load();
        QCOMPARE(big.Entries().size(), TSearchHistory::MaxEntries);
        QCOMPARE(big.Entries().first(), QStringLiteral("0"));
    }

    void removeAndClear()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("h.txt");
        TSearchHistory history(path, {"old one", "old two"});
        history.Remember("a");
        history.Remember("b");
        QVERIFY(history.Remove("a"));
        QVERIFY(!history.Remove("old one"));
        QCOMPARE(readAll(path), QByteArray("b\n"));
        QCOMPARE(history.OlderEntries(), QStringList({"old one", "old two"}));
        history.Clear();
        QVERIFY(history.Entries().isEmpty());
        QVERIFY(!QFile::exists(path));
        // The old file's lines are still offered: that file is only read.
        QCOMPARE(history.OlderEntries(), QStringList({"old one", "old two"}));
    }

    void olderLinesAfterOwnWithoutRepeats()
    {
        QTemporaryDir dir;
        TSearchHistory history(dir.filePath("h.txt"), {"x", "shared", "", "x", "y"});
        history.Remember("shared");
        QCOMPARE(history.OlderEntries(), QStringList({"x", "y"}));
    }

    void unwritableFileKeepsSearching()
    {
        QTemporaryDir dir;
        // The file's place is taken by a directory: nothing can be saved.
        QVERIFY(QDir(dir.path()).mkdir("h.txt"));
        TSearchHistory history(dir.filePath("h.txt"), {});
        history.Load();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Cannot write the search history"));
        history.Remember("a");
        QCOMPARE(history.Entries(), QStringList({"a"}));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("keywords while the first word is typed, then searches")
            << "w" << QStringList{"k:w=Wikipedia", "k:wt=Wiktionary", "r:w dark matter", "r:wave", "r:new window",
                                  "o:world cup"};
        QTest::newRow("letter case ignored") << "WT" << QStringList{"k:wt=Wiktionary"};
        QTest::newRow("a later word start counts") << "wi" << QStringList{"r:new window"};
        QTest::newRow("bang set aside for keywords") << "!w" << QStringList{"k:w=Wikipedia", "k:wt=Wiktionary"};
        QTest::newRow("no keywords after the first word")
            << "w d" << QStringList{"r:w dark matter"};
        QTest::newRow("word starts before the rest") << "at" << QStringList{"r:atlas", "r:w dark matter", "o:cat"};
        QTest::newRow("nothing matches") << "zz" << QStringList{};
        QTest::newRow("empty offers the newest")
            << "" << QStringList{"r:w dark matter", "r:wave", "r:atlas", "r:new window", "o:world cup", "o:cat"};
    }
    void filter()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, expected);
        const std::vector<TKeywordTitle> keywords = {{"w", "Wikipedia"}, {"wt", "Wiktionary"}, {"g", "Google"}};
        const QStringList remembered = {"w dark matter", "wave", "atlas", "new window"};
        const QStringList older = {"world cup", "cat"};
        QCOMPARE(describe(FilterCompletions(typed, keywords, remembered, older, 50)), expected);
    }

    void filterStopsAtTheLimit()
    {
        QStringList remembered;
        for (int i = 0; i < 100; ++i) remembered << QStringLiteral("x%1").arg(i);
        const std::vector<TCompletion> lines = FilterCompletions("x", {{"x1", "X"}}, remembered, {}, 10);
        QCOMPARE(int(lines.size()), 10);
        QCOMPARE(lines.front().kind, TCompletion::Keyword);
        QCOMPARE(lines.back().text, QStringLiteral("x8"));
    }
};

QTEST_MAIN(TestSearchHistory)
#include "tst_searchHistory.moc"
