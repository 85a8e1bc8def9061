#include "catalogue/XmlText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QtGlobal>

namespace {

void setError(QString* error, const QString& text)
{
    if (error) *error = text;
}

struct TDetected {
    const char* encoding;  // null: ASCII-compatible, the declaration decides
    qsizetype bomSize;
};

// The encoding the first bytes show, after the usual autodetection of XML:
// a byte order mark, or the pattern "<?" makes in the wide encodings.
TDetected detectEncoding(const QByteArray& b)
{
    auto starts = [&b](std::initializer_list<unsigned char> bytes) {
        if (b.size() < qsizetype(bytes.size())) return false;
        qsizetype i = 0;
        for (unsigned char c : bytes)
            if (static_cast<unsigned char>(b[i++]) != c) return false;
        return true;
    };
    if (starts({0x00, 0x00, 0xFE, 0xFF})) return {"UTF-32BE", 4};
    if (starts({0xFF, 0xFE, 0x00, 0x00})) return {"UTF-32LE", 4};
    if (starts({0xEF, 0xBB, 0xBF})) return {"UTF-8", 3};
    if (starts({0xFE, 0xFF})) return {"UTF-16BE", 2};
    if (starts({0xFF, 0xFE})) return {"UTF-16LE", 2};
    if (starts({0x00, 0x00, 0x00, 0x3C})) return {"UTF-32BE", 0};
    if (starts({0x3C, 0x00, 0x00, 0x00})) return {"UTF-32LE", 0};
    if (starts({0x00, 0x3C, 0x00, 0x3F})) return {"UTF-16BE", 0};
    if (starts({0x3C, 0x00, 0x3F, 0x00})) return {"UTF-16LE", 0};
    return {nullptr, 0};
}

// The encoding named in the XML declaration at the start of ASCII-compatible
// bytes; empty when there is no declaration or it names none.
QString declaredEncoding(const QString& head)
{
    static const QRegularExpression declaration(
        QStringLiteral("^<\\?xml[ \\t\\r\\n][^>]*?[ \\t\\r\\n]encoding[ \\t\\r\\n]*=[ \\t\\r\\n]*([\"'])([^\"'>]*)\\1"));
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    const QRegularExpressionMatch m = declaration.matchView(QStringView(head).left(256));
#else
    const QRegularExpressionMatch m = declaration.match(QStringView(head).left(256));
#endif
    return m.hasMatch() ? m.captured(2) : QString();
}

QString declaredEncoding(const QByteArray& bytes)
{
    return declaredEncoding(QString::fromLatin1(bytes.left(256)));
}

bool isWideEncoding(const QString& name)
{
    for (const char* prefix : {"UTF-16", "UTF-32", "UCS-", "ISO-10646"})
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
    return false;
}

// A declaration that names another encoding than the byte order mark or the
// pattern of the first bytes shows is an error; none at all is fine.
bool declarationAgrees(const QString& detected, const QString& declared, QString* error)
{
    if (declared.isEmpty()) return true;
    const bool agrees = detected == u"UTF-8" ? declared.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0
                                             : isWideEncoding(declared);
    if (!agrees) setError(error, QStringLiteral("the document declares %1 but is written in %2").arg(declared, detected));
    return agrees;
}

bool isEncodingName(const QString& name)
{
    static const QRegularExpression encName(QStringLiteral("^[A-Za-z][A-Za-z0-9._\\-]*$"));
    return encName.match(name).hasMatch();
}

bool isControlOutsideXml(uint c)
{
    return c >= 1 && c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
}

// Replaces each character reference "&#N;" or "&#xN;" to a control character
// outside XML 1.0 by "&#32;". `at(i)` gives the character at i of `text`
// (UTF-16 code unit or byte); the references are plain ASCII either way.
template <class Text, class At>
bool neutraliseControlReferences(Text& text, At at)
{
    bool changed = false;
    qsizetype i = 0;
    while (i + 3 < text.size()) {
        if (at(text, i) != '&' || at(text, i + 1) != '#') {
            ++i;
            continue;
        }
        qsizetype j = i + 2;
        const bool hex = at(text, j) == 'x';
        if (hex) ++j;
        uint value = 0;
        qsizetype digits = 0;
        for (; j < text.size(); ++j, ++digits) {
            const uint c = at(text, j);
            uint d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            value = value > 0xFFFFF ? 0x110000 : value * (hex ? 16 : 10) + d;
        }
        if (digits > 0 && j < text.size() && at(text, j) == ';' && isControlOutsideXml(value)) {
            text.replace(i, j + 1 - i, "&#32;");
            changed = true;
            i += 5;
        } else {
            i += 2;
        }
    }
    return changed;
}

uint charAt(const QString& text, qsizetype i)
{
    return text.at(i).unicode();
}

uint byteAt(const QByteArray& text, qsizetype i)
{
    return static_cast<unsigned char>(text.at(i));
}

// What the program's writer may produce beyond XML 1.0 made neutral, so that
// checking the result judges everything else as a conforming reader would:
// references to control characters become a space reference, U+FFFE and
// U+FFFF the replacement character.
QString neutralised(QString text)
{
    neutraliseControlReferences(text, charAt);
    for (QChar& c : text)
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) c = QChar(QChar::ReplacementCharacter);
    return text;
}

QByteArray neutralised(QByteArray text)
{
    neutraliseControlReferences(text, byteAt);
    // U+FFFE and U+FFFF are EF BF BE and EF BF BF in UTF-8; U+FFFD is EF BF BD.
    for (qsizetype i = text.indexOf("\xEF\xBF"); i >= 0 && i + 2 < text.size(); i = text.indexOf("\xEF\xBF", i + 2))
        if (text.at(i + 2) == '\xBE' || text.at(i + 2) == '\xBF') text[i + 2] = '\xBD';
    return text;
}

// Reads the whole document; false, with the reason, at the first error.
bool readThrough(QXmlStreamReader& reader, QString* error)
{
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD) {
            setError(error, QStringLiteral("document type declarations are not allowed, at line %1, column %2")
                                .arg(reader.lineNumber())
                                .arg(reader.columnNumber()));
            return false;
        }
    }
    if (reader.hasError()) {
        QString what = reader.errorString();
        if (what.endsWith(u'.')) what.chop(1);
        setError(error, QStringLiteral("%1, at line %2, column %3").arg(what).arg(reader.lineNumber()).arg(reader.columnNumber()));
        return false;
    }
    return true;
}

} // namespace

std::optional<QString> DecodeXmlText(const QByteArray& bytes, QString* error)
{
    const TDetected detected = detectEncoding(bytes);
    QString name;
    if (detected.encoding) {
        name = QString::fromLatin1(detected.encoding);
    } else {
        name = declaredEncoding(bytes);
        if (name.isEmpty()) {
            name = QStringLiteral("UTF-8");
        } else if (!isEncodingName(name)) {
            setError(error, QStringLiteral("invalid encoding name \"%1\"").arg(name));
            return std::nullopt;
        } else if (isWideEncoding(name)) {
            // Such a document would start with a byte order mark or wide "<?".
            setError(error, QStringLiteral("the document declares %1 but is not written in it").arg(name));
            return std::nullopt;
        }
    }
    QStringDecoder decoder(name.toLatin1().constData());
    if (!decoder.isValid()) {
        setError(error, QStringLiteral("unsupported encoding \"%1\"").arg(name));
        return std::nullopt;
    }
    QString text = decoder.decode(QByteArrayView(bytes).sliced(detected.bomSize));
    if (decoder.hasError()) {
        setError(error, QStringLiteral("the text is not valid %1").arg(name));
        return std::nullopt;
    }
    if (detected.encoding && !declarationAgrees(name, declaredEncoding(text), error)) return std::nullopt;
    return text;
}

bool CheckXmlWellFormed(const QString& text, QString* error)
{
    // Read from a string, the reader takes the text as decoded already and
    // leaves the declared encoding alone.
    QXmlStreamReader reader(neutralised(text));
    return readThrough(reader, error);
}

std::optional<QByteArray> CheckedUtf8Document(const QByteArray& bytes, QString* error)
{
    const TDetected detected = detectEncoding(bytes);
    const QString declared = declaredEncoding(bytes.sliced(detected.bomSize));
    const bool utf8 = detected.encoding ? qstrcmp(detected.encoding, "UTF-8") == 0
                                        : declared.isEmpty() || declared.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0;
    if (utf8) {
        if (!declarationAgrees(QStringLiteral("UTF-8"), declared, error)) return std::nullopt;
        // The common case, and the program's own files: the reader checks
        // the bytes as they are, encoding included, which saves decoding.
        QXmlStreamReader reader(neutralised(bytes));
        if (!readThrough(reader, error)) return std::nullopt;
        return bytes.sliced(detected.bomSize);
    }
    const std::optional<QString> text = DecodeXmlText(bytes, error);
    if (!text || !CheckXmlWellFormed(*text, error)) return std::nullopt;
    return text->toUtf8();
}
