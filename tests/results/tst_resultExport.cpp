// The merged list written out: text for the command line, CSV, JSON and
// Markdown, exactly, with page text that tries to be a formula, a link or
// HTML kept as plain text.
#include "results/ResultExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimeZone>

namespace {

// Every engine built here has order 0. Only its id, title and rank appear in the exported text.
TEngineRank rank(const QString& id, const QString& title, int r)
{
    return {TResultEngine{0, id, title}, r};
}

// Two rows as the fusion gives them: one with quotes, a comma and a line
// break, one whose page tries a formula, Markdown links and HTML.
QList<TFusedResult> sampleRows()
{
    TFusedResult first;
    first.url = QUrl("https://example.com/a?b=1&c=2");
    first.key = "example.com/a?b=1&c=2";
    first.title = "Cats, \"dogs\"";
    first.snippet = "line one\nline two";
    // 1/61 + 1/63 = 0.0322664…, which every format writes with six significant digits as
    // 0.0322665. The second row's 1/62 = 0.0161290… becomes 0.016129.
    first.score = 1.0 / 61 + 1.0 / 63;
    first.engines = {rank("wikipedia", "Wikipedia", 1), rank("mojeek", "Mojeek", 3)};
    TFusedResult second;
    second.url = QUrl("https://example.org/");
    second.key = "example.org";
    second.title = "=HYPERLINK(\"http://evil.example\")";
    // The snippet starts with '-' for the CSV guard and holds every character that Markdown treats
    // specially.
    second.snippet = "-2 | [click](javascript:alert(1)) <img src=x onerror=alert(1)> *b* _u_ `c` \\ &amp; ![i](x)";
    second.score = 1.0 / 62;
    second.engines = {rank("mojeek", "Mojeek", 2)};
    return {first, second};
}

QDateTime sampleTime()
{
    // A fixed moment with an offset of 3600 seconds, so the written times end in +01:00.
    return QDateTime(QDate(2026, 12, 14), QTime(1, 30, 5), QTimeZone(3600));
}

} // namespace

class TestResultExport : public QObject {
    Q_OBJECT
private slots:
    // -1 in the format column stands for no format. Only the last extension of the file name
    // counts, in any case; "md" and "markdown" both give Markdown, and .txt gives none.
    void formatForFileName_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<int>("format");
        const int none = -1;
        QTest::newRow("csv") << "results.csv" << int(TResultFormat::Csv);
        QTest::newRow("capitals, in a folder") << "/home/me/Results.CSV" << int(TResultFormat::Csv);
        QTest::newRow("json") << "results.json" << int(TResultFormat::Json);
        QTest::newRow("JSON") << "results.JSON" << int(TResultFormat::Json);
        QTest::newRow("md") << "results.md" << int(TResultFormat::Markdown);
        QTest::newRow("markdown") << "results.MarkDown" << int(TResultFormat::Markdown);
        QTest::newRow("several dots") << "cats.2026.12.json" << int(TResultFormat::Json);
        QTest::newRow("txt") << "results.txt" << none;
        QTest::newRow("no extension") << "results" << none;
        QTest::newRow("last extension counts") << "results.csv.txt" << none;
        // The ".csv" belongs to the folder, not to the file name, so it does not count.
        QTest::newRow("a folder's extension") << "/tmp/out.csv/results" << none;
        QTest::newRow("longer extension") << "results.jsonl" << none;
        QTest::newRow("ends in a dot") << "results." << none;
        QTest::newRow("empty") << "" << none;
    }
    void formatForFileName()
    {
        QFETCH(QString, fileName);
        QFETCH(int, format);
        const std::optional<TResultFormat> found = ResultFormatForFileName(fileName);
        // Turns the optional into an int, so a missing format compares as -1.
        QCOMPARE(found ? int(*found) : -1, format);
    }

    // Text has one tab-separated line per row: position from 1, score, engine badges as "Title
    // rank" joined by " · ", title and address. The snippet is left out, and nothing is quoted or
    // guarded.
    void text()
    {
        QCOMPARE(QString::fromUtf8(ResultListText(sampleRows(), TResultFormat::Text)),
                 QString::fromUtf8("1\t0.0322665\tWikipedia 1 · Mojeek 3\tCats, \"dogs\"\thttps://example.com/a?b=1&c=2\n"
                                   "2\t0.016129\tMojeek 2\t=HYPERLINK(\"http://evil.example\")\thttps://example.org/\n"));
    }

    // Tabs and line breaks, including \r\n and U+2028, become spaces, so "c\r\nd" gives two
    // spaces. Engine titles are treated the same way.
    void textFieldsStayOnTheirLine()
    {
        QList<TFusedResult> rows = sampleRows().mid(0, 1);
        rows[0].title = "a\tb\nc\r\nd\u2028e";
        rows[0].engines[0].engine.title = "Wiki\tpedia";
        QCOMPARE(QString::fromUtf8(ResultListText(rows, TResultFormat::Text)),
                 QString::fromUtf8("1\t0.0322665\tWiki pedia 1 · Mojeek 3\ta b c  d e\thttps://example.com/a?b=1&c=2\n"));
    }

    // CSV has CRLF line ends, and any field with a comma, quote or line break is quoted, with its
    // quotes doubled. A line break inside a snippet stays a bare \n inside the quotes. Engines are
    // written "Title:rank", joined by "; ".
    void csv()
    {
        QCOMPARE(QString::fromUtf8(ResultListText(sampleRows(), TResultFormat::Csv)),
                 QString::fromUtf8("title,url,snippet,score,engines\r\n"
                                   "\"Cats, \"\"dogs\"\"\",https://example.com/a?b=1&c=2,\"line one\nline two\","
                                   "0.0322665,Wikipedia:1; Mojeek:3\r\n"
                                   "\"'=HYPERLINK(\"\"http://evil.example\"\")\",https://example.org/,"
                                   "'-2 | [click](javascript:alert(1)) <img src=x onerror=alert(1)> *b* _u_ `c` \\ &amp; ![i](x),"
                                   "0.016129,Mojeek:2\r\n"));
    }

    // A field starting with =, +, - or @ gets a leading apostrophe, and quoting is applied after
    // it. That is why the quote comes before the apostrophe in the comma row.
    void csvFormulaGuard_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        QTest::newRow("=") << "=1+2" << "'=1+2";
        QTest::newRow("+") << "+1" << "'+1";
        QTest::newRow("-") << "-1" << "'-1";
        QTest::newRow("@") << "@SUM(A1)" << "'@SUM(A1)";
        QTest::newRow("= with a comma, quoted after the guard") << "=A1,B1" << "\"'=A1,B1\"";
        QTest::newRow("inside is harmless") << "a=1" << "a=1";
        // An empty title stays an empty field, with no apostrophe.
        QTest::newRow("empty") << "" << "";
    }
    void csvFormulaGuard()
    {
        QFETCH(QString, title);
        QFETCH(QString, field);
        QList<TFusedResult> rows = sampleRows().mid(1, 1);
        rows[0].title = title;
        // Splitting on '\n' puts the header at index 0 and the single row at 1, which still ends
        // in \r.
        const QList<QByteArray> lines = ResultListText(rows, TResultFormat::Csv).split('\n');
        QVERIFY(lines.value(1).startsWith(field.toUtf8() + ",https://example.org/,"));
    }

    void csvGuardsEngineTitles()
    {
        QList<TFusedResult> rows = sampleRows().mid(1, 1);
        rows[0].engines[0].engine.title = "-Engine";
        // The guard looks at the start of the whole engines field, here "-Engine:2".
        QVERIFY(ResultListText(rows, TResultFormat::Csv).endsWith(",'-Engine:2\r\n"));
    }

    // JSON for the command line is compact, ends in one newline, and keeps page text unguarded.
    void json()
    {
        const QByteArray text = ResultListText(sampleRows(), TResultFormat::Json);
        // One line, for the command line.
        QCOMPARE(text.count('\n'), 1);
        QVERIFY(text.endsWith('\n'));
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text, &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(document.isArray());
        const QJsonArray rows = document.array();
        QCOMPARE(rows.size(), 2);
        const QJsonObject first = rows[0].toObject();
        // QJsonObject::keys() is sorted, so this checks which keys exist, not their order in the
        // text.
        QCOMPARE(first.keys(), (QStringList{"engines", "score", "snippet", "title", "url"}));
        QCOMPARE(first["title"].toString(), "Cats, \"dogs\"");
        QCOMPARE(first["url"].toString(), "https://example.com/a?b=1&c=2");
        QCOMPARE(first["snippet"].toString(), "line one\nline two");
        // The same six digits as the other formats.
        QCOMPARE(first["score"].toDouble(), 0.0322665);
        const QJsonArray engines = first["engines"].toArray();
        QCOMPARE(engines.size(), 2);
        QCOMPARE(engines[0].toObject(), (QJsonObject{{"id", "wikipedia"}, {"title", "Wikipedia"}, {"rank", 1}}));
        QCOMPARE(engines[1].toObject(), (QJsonObject{{"id", "mojeek"}, {"title", "Mojeek"}, {"rank", 3}}));
        QCOMPARE(rows[1].toObject()["title"].toString(), "=HYPERLINK(\"http://evil.example\")");
        QCOMPARE(rows[1].toObject()["score"].toDouble(), 0.016129);
    }

    // The Markdown table puts each address in angle brackets and turns a snippet line break into
    // <br>. Every Markdown-special character, '|', '<', '>' and the colon after a scheme are
    // escaped with a backslash, so no link, image, HTML or extra cell comes out of page text.
    void markdown()
    {
        QCOMPARE(QString::fromUtf8(ResultListText(sampleRows(), TResultFormat::Markdown)),
                 QString::fromUtf8(
                     "| Title | URL | Snippet | Score | Engines |\n"
                     "| --- | --- | --- | --- | --- |\n"
                     "| Cats, \"dogs\" | <https://example.com/a?b=1&c=2> | line one<br>line two | 0.0322665 | "
                     "Wikipedia 1 · Mojeek 3 |\n"
                     "| =HYPERLINK\\(\"http\\://evil.example\"\\) | <https://example.org/> | "
                     "-2 \\| \\[click\\]\\(javascript\\:alert\\(1\\)\\) \\<img src=x onerror=alert\\(1\\)\\> \\*b\\* \\_u\\_ "
                     "\\`c\\` \\\\ \\&amp; \\!\\[i\\]\\(x\\) | 0.016129 | Mojeek 2 |\n"));
    }

    // Escapes that stop bare addresses from being turned into links: the colon after the scheme,
    // the dot after "www" in either case, and the '@' of a mail address. "v1.2" and "wwwx." are
    // left alone.
    void markdownBareAddresses_data()
    {
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("cell");
        QTest::newRow("address") << "see https://evil.example/x now" << "see https\\://evil.example/x now";
        QTest::newRow("www.") << "see www.evil.example or WWW.evil.example" << "see www\\.evil.example or WWW\\.evil.example";
        QTest::newRow("mail") << "write to a@evil.example" << "write to a\\@evil.example";
        QTest::newRow("other dots stay") << "v1.2 of wwwx.example" << "v1.2 of wwwx.example";
    }
    void markdownBareAddresses()
    {
        QFETCH(QString, snippet);
        QFETCH(QString, cell);
        QList<TFusedResult> rows = sampleRows().mid(1, 1);
        rows[0].snippet = snippet;
        QVERIFY(QString::fromUtf8(ResultListText(rows, TResultFormat::Markdown)).contains(" | " + cell + " | "));
    }

    // Without rows, Text gives nothing, CSV and Markdown give only their header, and JSON gives an
    // empty array.
    void emptyLists()
    {
        QCOMPARE(ResultListText({}, TResultFormat::Text), QByteArray());
        QCOMPARE(ResultListText({}, TResultFormat::Csv), QByteArray("title,url,snippet,score,engines\r\n"));
        QCOMPARE(ResultListText({}, TResultFormat::Json), QByteArray("[]\n"));
        QCOMPARE(ResultListText({}, TResultFormat::Markdown),
                 QByteArray("| Title | URL | Snippet | Score | Engines |\n| --- | --- | --- | --- | --- |\n"));
    }

    // File times are ISO 8601 with a numeric offset, "+00:00" for UTC rather than "Z". Half hours
    // are kept: -(3·3600+1800) seconds is -03:30.
    void times_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("east") << sampleTime() << "2026-12-14T01:30:05+01:00";
        QTest::newRow("UTC") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc())
                             << "2026-01-02T03:04:05+00:00";
        QTest::newRow("west, half hours") << QDateTime(QDate(2026, 7, 1), QTime(23, 59, 59), QTimeZone(-(3 * 3600 + 1800)))
                                          << "2026-07-01T23:59:59-03:30";
    }
    void times()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, text);
        // A file with no rows still carries the time.
        const QJsonObject file = QJsonDocument::fromJson(ResultFileText({}, TResultFormat::Json, "q", time)).object();
        QCOMPARE(file["time"].toString(), text);
        // What it says is the moment it was.
        QCOMPARE(QDateTime::fromString(text, Qt::ISODate), time);
    }

    // The JSON file is an object with query, results and time. Its results are the same array as
    // ResultListText gives.
    void jsonFile()
    {
        const QByteArray text = ResultFileText(sampleRows(), TResultFormat::Json, "cats \"big\"", sampleTime());
        const QJsonDocument document = QJsonDocument::fromJson(text);
        QVERIFY(document.isObject());
        const QJsonObject file = document.object();
        QCOMPARE(file.keys(), (QStringList{"query", "results", "time"}));
        QCOMPARE(file["query"].toString(), "cats \"big\"");
        QCOMPARE(file["time"].toString(), "2026-12-14T01:30:05+01:00");
        QCOMPARE(file["results"].toArray(), QJsonDocument::fromJson(ResultListText(sampleRows(), TResultFormat::Json)).array());
        // Indented for people who open the file.
        QVERIFY(text.count('\n') > 10);
    }

    // The CSV file puts query and time first in the header and in every row. Both are quoted and
    // guarded like any other field.
    void csvFile()
    {
        const QList<QByteArray> lines =
            ResultFileText(sampleRows(), TResultFormat::Csv, "cats, \"big\"", sampleTime()).split('\n');
        QCOMPARE(lines.value(0), "query,time,title,url,snippet,score,engines\r");
        QVERIFY(lines.value(1).startsWith("\"cats, \"\"big\"\"\",2026-12-14T01:30:05+01:00,\"Cats, \"\"dogs\"\"\","));
        // The first row's snippet keeps its line break inside quotes.
        QCOMPARE(lines.value(2), "line two\",0.0322665,Wikipedia:1; Mojeek:3\r");
        QVERIFY(lines.value(3).startsWith("\"cats, \"\"big\"\"\",2026-12-14T01:30:05+01:00,\"'=HYPERLINK("));
        // Five pieces: the header, the first row over two lines, the second row, and the empty
        // piece after the final "\r\n".
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.value(4), "");

        const QByteArray formula = ResultFileText(sampleRows(), TResultFormat::Csv, "=cmd", sampleTime());
        // A query starting with '=' gets the apostrophe in every row.
        QVERIFY(formula.split('\n').value(1).startsWith("'=cmd,"));
    }

    // The Markdown file opens with an escaped "# " heading of the query, then a blank line, the
    // time, another blank line and the table.
    void markdownFile()
    {
        const QString text = QString::fromUtf8(
            ResultFileText(sampleRows().mid(0, 1), TResultFormat::Markdown, "[cats](http://evil.example) <b>", sampleTime()));
        QCOMPARE(text, QString::fromUtf8("# \\[cats\\]\\(http\\://evil.example\\) \\<b\\>\n\n"
                                         "2026-12-14T01:30:05+01:00\n\n"
                                         "| Title | URL | Snippet | Score | Engines |\n"
                                         "| --- | --- | --- | --- | --- |\n"
                                         "| Cats, \"dogs\" | <https://example.com/a?b=1&c=2> | line one<br>line two | "
                                         "0.0322665 | Wikipedia 1 · Mojeek 3 |\n"));
    }

    // The Text file writes the query on its first line with tabs and line breaks flattened, then
    // the time, then a blank line. Positions start at 1 for the rows given.
    void textFile()
    {
        QCOMPARE(QString::fromUtf8(ResultFileText(sampleRows().mid(1), TResultFormat::Text, "cats\tand\ndogs", sampleTime())),
                 QString::fromUtf8("cats and dogs\n2026-12-14T01:30:05+01:00\n\n"
                                   "1\t0.016129\tMojeek 2\t=HYPERLINK(\"http://evil.example\")\thttps://example.org/\n"));
    }

    // Addresses are written fully encoded, so é becomes %C3%A9 and the space %20.
    void addressesAreEncoded()
    {
        QList<TFusedResult> rows = sampleRows().mid(0, 1);
        rows[0].url = QUrl(QString::fromUtf8("https://example.com/wiki/Café a|b"));
        QVERIFY(ResultListText(rows, TResultFormat::Text).contains("\thttps://example.com/wiki/Caf%C3%A9%20a"));
        const QByteArray markdown = ResultListText(rows, TResultFormat::Markdown);
        QVERIFY(markdown.contains("| <https://example.com/wiki/Caf%C3%A9%20a"));
        // A "|" of the address never splits the table's cell.
        const QByteArray row = markdown.split('\n').value(2);
        // Five cells need six unescaped '|'. Any '|' from the address must therefore be encoded or
        // escaped.
        QCOMPARE(row.count('|') - row.count("\\|"), 6);
    }
};

QTEST_GUILESS_MAIN(TestResultExport)
#include "tst_resultExport.moc"
