// The suggestion-answer reader: what it takes from an engine's answer, and
// that anything not in the expected shape is no answer at all.
#include "exchange/Suggestions.h"

#include <QTest>

// Each row of answers_data is run through answers, which checks whether ReadSuggestions accepts
// the bytes and, only when it does, the completions and descriptions it kept.
class TestSuggestions : public QObject {
    Q_OBJECT
private slots:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QStringList>("completions");
        QTest::addColumn<QStringList>("descriptions");
        const QStringList none;
        QTest::newRow("query and completions") << QByteArray("[\"dark m\",[\"dark matter\",\"dark mode\"]]") << true
                                               << QStringList{"dark matter", "dark mode"} << none;
        // Descriptions are kept because there is one per completion; the fourth array is not among
        // the compared fields.
        QTest::newRow("with descriptions and addresses")
            << QByteArray("[\"w\",[\"Wiki\",\"Wolf\"],[\"A site\",\"An animal\"],[\"https://a/\",\"https://b/\"]]") << true
            << QStringList{"Wiki", "Wolf"} << QStringList{"A site", "An animal"};
        // Empty description arrays and a trailing object do not spoil the answer: completions are
        // still read and descriptions stay empty.
        QTest::newRow("extra fields of another shape")
            << QByteArray("[\"q\",[\"q1\",\"q2\"],[],[],{\"google:suggesttype\":[\"QUERY\",\"QUERY\"]}]") << true
            << QStringList{"q1", "q2"} << none;
        // One description for two completions cannot be paired, so descriptions come back empty
        // while the answer is still taken.
        QTest::newRow("descriptions of the wrong length are left out")
            << QByteArray("[\"q\",[\"q1\",\"q2\"],[\"only one\"]]") << true << QStringList{"q1", "q2"} << none;
        QTest::newRow("no completions") << QByteArray("[\"q\",[]]") << true << none << none;
        QTest::newRow("control characters, blanks and repeats")
            << QByteArray("[\"q\",[\"a\\nb\",\"  \",\" c \",\"c\",\"\\u2028\"]]") << true << QStringList{"a b", "c"} << none;
        QTest::newRow("UTF-8") << QByteArray("[\"caf\",[\"café\",\"caf\\u00e9 au lait\"]]") << true
                               << QStringList{QString::fromUtf8("café"), QString::fromUtf8("café au lait")} << none;
        // A single non-string entry rejects the whole answer instead of being skipped.
        QTest::newRow("non-string completion") << QByteArray("[\"q\",[\"a\",1]]") << false << none << none;
        QTest::newRow("completions not an array") << QByteArray("[\"q\",\"a\"]") << false << none << none;
        QTest::newRow("query not a string") << QByteArray("[1,[\"a\"]]") << false << none << none;
        QTest::newRow("query alone") << QByteArray("[\"q\"]") << false << none << none;
        QTest::newRow("an object") << QByteArray("{\"q\":[\"a\"]}") << false << none << none;
        QTest::newRow("a string") << QByteArray("\"q\"") << false << none << none;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << false << none << none;
        QTest::newRow("cut off") << QByteArray("[\"q\",[\"a\",\"b") << false << none << none;
        QTest::newRow("empty") << QByteArray() << false << none << none;
        // The filler alone is MaxSuggestionsAnswerSize bytes, so with its brackets the answer
        // exceeds the limit; justUnderTheLimitIsRead checks the other side.
        QByteArray large = "[\"q\",[\"" + QByteArray(MaxSuggestionsAnswerSize, 'x') + "\"]]";
        QTest::newRow("too large") << large << false << none << none;
    }
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, taken);
        QFETCH(QStringList, completions);
        QFETCH(QStringList, descriptions);
        const std::optional<TSuggestions> read = ReadSuggestions(answer);
        QCOMPARE(read.has_value(), taken);
        if (!read) return;
        QCOMPARE(read->completions, completions);
        QCOMPARE(read->descriptions, descriptions);
    }

    void queryIsKept()
    {
        // The query comes back exactly as sent, trailing letter and inner blank included.
        QCOMPARE(ReadSuggestions("[\"dark m\",[\"dark matter\"]]")->query, "dark m");
    }

    void countAndLengthAreBounded()
    {
        QByteArray many = "[\"q\",[";
        // Builds MaxSuggestions + 10 entries "s0", "s1", ...; only the first lacks a leading
        // comma.
        for (int i = 0; i < MaxSuggestions + 10; ++i) many += (i ? ",\"s" : "\"s") + QByteArray::number(i) + '"';
        many += "]]";
        const std::optional<TSuggestions> read = ReadSuggestions(many);
        QVERIFY(read);
        QCOMPARE(read->completions.size(), MaxSuggestions);
        // Surplus entries are cut from the end, so order is kept and s0 stays first.
        QCOMPARE(read->completions.first(), "s0");

        const QByteArray longOne = "[\"q\",[\"" + QByteArray(MaxSuggestionLength * 2, 'y') + "\"]]";
        // Too long a completion is shortened to MaxSuggestionLength rather than rejected; value(0)
        // gives an empty string if nothing was kept, so the compare fails instead of crashing.
        QCOMPARE(ReadSuggestions(longOne)->completions.value(0).size(), MaxSuggestionLength);
    }

    void justUnderTheLimitIsRead()
    {
        const QByteArray head = "[\"q\",[\"", tail = "\"]]";
        // head is 7 bytes and tail 3, so the filler is MaxSuggestionsAnswerSize − 10 and the whole
        // answer is exactly at the limit, which must still be read.
        const QByteArray fits = head + QByteArray(MaxSuggestionsAnswerSize - head.size() - tail.size(), 'z') + tail;
        QCOMPARE(fits.size(), MaxSuggestionsAnswerSize);
        QVERIFY(ReadSuggestions(fits));
    }
};

QTEST_GUILESS_MAIN(TestSuggestions)
#include "tst_suggestions.moc"
