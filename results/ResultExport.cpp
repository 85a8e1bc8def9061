/*
 * Turns the merged, ranked rows into bytes in one of four formats. ResultListText writes the rows
 * alone, and ResultFileText puts the query and a timestamp in front of them. Each format has its
 * own escaper: textField flattens tabs and breaks, csvField quotes and guards formulas, and
 * markdownText backslash-escapes. Scores and addresses go through the shared scoreText and
 * addressText helpers, so every format writes the same digits and the same encoding.
 */
#include "results/ResultExport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// Six significant digits tell apart any two scores of a list (ranks up to a
// few hundred) and read the same in every format.
QString scoreText(double score)
{
    // 'g' with precision 6 keeps six significant digits, so 0.0123456789 becomes "0.0123457" and
    // trailing zeros are dropped.
    return QString::number(score, 'g', 6);
}

double roundedScore(double score)
{
    // Parsing the text back gives JSON a number with the same digits the other formats print.
    return scoreText(score).toDouble();
}

QString addressText(const QUrl& url)
{
    // Fully encoded means spaces and non-ASCII characters come out percent-encoded;
    // markdownAddress builds on this.
    return url.toString(QUrl::FullyEncoded);
}

bool isLineBreak(QChar c)
{
    // Besides CR and LF, this counts the Unicode next-line, line-separator and paragraph-separator
    // characters, so none of them can split a text line or a Markdown table row.
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == QChar(0x85) || c == QChar::LineSeparator
           || c == QChar::ParagraphSeparator;
}

// ISO 8601 with the offset written out, also for UTC ("+00:00", not "Z").
QString timeText(const QDateTime& time)
{
    // offsetFromUtc is in seconds; -19800 gives 330 minutes, written as "-05:30".
    const int offset = time.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    // The sign is chosen from the offset itself, so a zero offset is written "+00:00".
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+')
           + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString enginesText(const TFusedResult& row, const QString& rankSeparator, const QString& separator)
{
    QStringList parts;
    // Engines come out in the row's own order, each with the rank it gave.
    for (const TEngineRank& r : row.engines) parts << r.engine.title + rankSeparator + QString::number(r.rank);
    return parts.join(separator);
}

// --- Text -----------------------------------------------------------------

QString textField(const QString& text)
{
    QString out = text;
    // Only single UTF-16 units are compared, so surrogate pairs pass through untouched.
    for (QChar& c : out)
        if (c == u'\t' || isLineBreak(c)) c = u' ';
    return out;
}

QString textList(const QList<TFusedResult>& rows)
{
    QString out;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const TFusedResult& row = rows.at(i);
        // The first column is the row's position in this list, starting at 1, not any engine's
        // rank.
        out += QString::number(i + 1) + u'\t' + scoreText(row.score) + u'\t'
               + textField(enginesText(row, QStringLiteral(" "), QStringLiteral(" · "))) + u'\t' + textField(row.title) + u'\t'
               + textField(addressText(row.url)) + u'\n';
    }
    return out;
}

// --- CSV ------------------------------------------------------------------

QString csvField(const QString& text)
{
    QString out = text;
    // A spreadsheet would run these as a formula.
    if (!out.isEmpty() && (out.front() == u'=' || out.front() == u'+' || out.front() == u'-' || out.front() == u'@'))
        out.prepend(u'\'');
    // The formula guard runs first, so its apostrophe ends up inside the quotes: =1,2 becomes
    // "'=1,2", and a"b becomes "a""b".
    if (out.contains(u',') || out.contains(u'"') || out.contains(u'\r') || out.contains(u'\n')) {
        out.replace(u'"', QStringLiteral("\"\""));
        out = u'"' + out + u'"';
    }
    return out;
}

QString csvRow(const QStringList& fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields) quoted << csvField(field);
    // RFC 4180 ends records with CRLF, the header included.
    return quoted.join(u',') + QStringLiteral("\r\n");
}

QStringList csvColumns(const TFusedResult& row)
{
    // The order must match csvHeader, and ResultFileText prepends query and time to both in the
    // same way.
    return {row.title, addressText(row.url), row.snippet, scoreText(row.score), enginesText(row, QStringLiteral(":"), QStringLiteral("; "))};
}

const QStringList& csvHeader()
{
    static const QStringList header = {QStringLiteral("title"), QStringLiteral("url"), QStringLiteral("snippet"),
                                       QStringLiteral("score"), QStringLiteral("engines")};
    return header;
}

// --- JSON -----------------------------------------------------------------

QJsonArray jsonList(const QList<TFusedResult>& rows)
{
    QJsonArray array;
    for (const TFusedResult& row : rows) {
        QJsonArray engines;
        for (const TEngineRank& r : row.engines)
            engines.append(QJsonObject{{QStringLiteral("id"), r.engine.id},
                                       {QStringLiteral("title"), r.engine.title},
                                       {QStringLiteral("rank"), r.rank}});
        // The score goes in as a number (roundedScore) and the rank as an integer, not as text.
        array.append(QJsonObject{{QStringLiteral("title"), row.title},
                                 {QStringLiteral("url"), addressText(row.url)},
                                 {QStringLiteral("snippet"), row.snippet},
                                 {QStringLiteral("score"), roundedScore(row.score)},
                                 {QStringLiteral("engines"), engines}});
    }
    return array;
}

// --- Markdown -------------------------------------------------------------

// Page text as literal Markdown: every character that could start a link,
// an image, an HTML tag, an entity, emphasis or code is escaped, "|" keeps
// to its cell, and a line break stays a break inside the cell. Renderers
// that turn bare addresses into links (GitHub's "http://...", "www.",
// "name@host") find none once ":", "@" and the dot after "www" are escaped.
QString markdownText(const QString& text)
{
    static const QString specials = QStringLiteral("\\`*_[]<>()!#&|~:@");
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isLineBreak(c)) {
            // A CR directly followed by LF is consumed as one break, so it yields one "<br>", not
            // two.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
            out += QStringLiteral("<br>");
        } else if (specials.contains(c)
                   || (c == u'.' && i >= 3 && QStringView(text).mid(i - 3, 3).compare(u"www", Qt::CaseInsensitive) == 0)) {
            out += u'\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out;
}

// The address as an autolink: inside "<...>" nothing is Markdown, and an
// encoded address holds no "<", ">" or blank; "|" is still the table's.
QString markdownAddress(const QUrl& url)
{
    QString address = addressText(url);
    // Each of these would end the autolink early or split the table cell, so each is replaced by
    // its percent form.
    address.replace(u'|', QStringLiteral("%7C"));
    address.replace(u'<', QStringLiteral("%3C"));
    address.replace(u'>', QStringLiteral("%3E"));
    address.replace(u' ', QStringLiteral("%20"));
    // An empty address leaves the cell empty rather than writing "<>".
    return address.isEmpty() ? QString() : u'<' + address + u'>';
}

QString markdownList(const QList<TFusedResult>& rows)
{
    // The header uses the same five columns, in the same order, as csvHeader.
    QString out = QStringLiteral("| Title | URL | Snippet | Score | Engines |\n| --- | --- | --- | --- | --- |\n");
    for (const TFusedResult& row : rows) {
        out += QStringLiteral("| ") + markdownText(row.title) + QStringLiteral(" | ") + markdownAddress(row.url)
               + QStringLiteral(" | ") + markdownText(row.snippet) + QStringLiteral(" | ") + scoreText(row.score)
               + QStringLiteral(" | ") + markdownText(enginesText(row, QStringLiteral(" "), QStringLiteral(" · "))) + QStringLiteral(" |\n");
    }
    return out;
}

} // namespace

std::optional<TResultFormat> ResultFormatForFileName(const QString& fileName)
{
    // Only the part after the last '/' is examined, so a dot in a directory name is not taken as
    // an extension; "Results.CSV" gives Csv.
    const QString name = fileName.mid(fileName.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0) return std::nullopt;
    const QString extension = name.mid(dot + 1).toLower();
    if (extension == u"csv") return TResultFormat::Csv;
    if (extension == u"json") return TResultFormat::Json;
    if (extension == u"md" || extension == u"markdown") return TResultFormat::Markdown;
    return std::nullopt;
}

QByteArray ResultListText(const QList<TFusedResult>& rows, TResultFormat format)
{
    switch (format) {
    case TResultFormat::Text:
        return textList(rows).toUtf8();
    case TResultFormat::Csv: {
        QString out = csvRow(csvHeader());
        for (const TFusedResult& row : rows) out += csvRow(csvColumns(row));
        return out.toUtf8();
    }
    case TResultFormat::Json:
        // Compact JSON is a single line, and the appended '\n' ends it like the other formats.
        return QJsonDocument(jsonList(rows)).toJson(QJsonDocument::Compact) + '\n';
    case TResultFormat::Markdown:
        return markdownList(rows).toUtf8();
    }
    // Only reached for a value outside the enum's four cases.
    return {};
}

QByteArray ResultFileText(const QList<TFusedResult>& rows, TResultFormat format, const QString& query,
                          const QDateTime& time)
{
    const QString when = timeText(time);
    switch (format) {
    case TResultFormat::Text:
        // The query goes through textField, so it stays on the first line however it was typed.
        return (textField(query) + u'\n' + when + QStringLiteral("\n\n") + textList(rows)).toUtf8();
    case TResultFormat::Csv: {
        QString out = csvRow(QStringList{QStringLiteral("query"), QStringLiteral("time")} + csvHeader());
        // Query and time are repeated on every row, so each row stands alone in a spreadsheet.
        for (const TFusedResult& row : rows) out += csvRow(QStringList{query, when} + csvColumns(row));
        return out.toUtf8();
    }
    case TResultFormat::Json:
        return QJsonDocument(QJsonObject{{QStringLiteral("query"), query},
                                         {QStringLiteral("time"), when},
                                         {QStringLiteral("results"), jsonList(rows)}})
            .toJson(QJsonDocument::Indented);
    case TResultFormat::Markdown:
        // textField runs before markdownText, so a break in the query becomes a space rather than
        // a "<br>", keeping the heading on one line.
        return (QStringLiteral("# ") + markdownText(textField(query)) + QStringLiteral("\n\n") + when
                + QStringLiteral("\n\n") + markdownList(rows))
            .toUtf8();
    }
    return {};
}
