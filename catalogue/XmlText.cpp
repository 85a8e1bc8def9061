#include "catalogue/XmlText.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>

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
QString declaredEncoding(const QByteArray& bytes)
{
    static const QRegularExpression declaration(
        QStringLiteral("^<\\?xml[ \\t\\r\\n][^>]*?[ \\t\\r\\n]encoding[ \\t\\r\\n]*=[ \\t\\r\\n]*([\"'])([^\"'>]*)\\1"));
    const QByteArray head = bytes.left(256);
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(head));
    return m.hasMatch() ? m.captured(2) : QString();
}

bool isEncodingName(const QString& name)
{
    static const QRegularExpression encName(QStringLiteral("^[A-Za-z][A-Za-z0-9._\\-]*$"));
    return encName.match(name).hasMatch();
}

// References to the control characters XML 1.0 leaves out of its character
// set, as the program's writer puts them into a document.
const QRegularExpression& controlReference()
{
    static const QRegularExpression re(QStringLiteral("&#(?:0*([0-9]+)|x0*([0-9A-Fa-f]+));"));
    return re;
}

bool isControlOutsideXml(uint c)
{
    return c >= 1 && c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D;
}

// The text with what the program's writer may produce beyond XML 1.0 made
// neutral: control-character references become a space reference, U+FFFE and
// U+FFFF the replacement character. Nothing else changes, so the check of the
// result judges everything else as a conforming reader would.
QString neutralised(const QString& text)
{
    QString out;
    qsizetype copied = 0;
    bool changed = false;
    QRegularExpressionMatchIterator it = controlReference().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const uint c = m.capturedLength(1) > 0 ? m.captured(1).toUInt(&ok, 10) : m.captured(2).toUInt(&ok, 16);
        if (!ok || !isControlOutsideXml(c)) continue;
        out += QStringView(text).mid(copied, m.capturedStart() - copied);
        out += QStringLiteral("&#32;");
        copied = m.capturedEnd();
        changed = true;
    }
    if (changed) out += QStringView(text).mid(copied);
    else out = text;
    for (QChar& c : out)
        if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF) c = QChar(QChar::ReplacementCharacter);
    return out;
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
        } else if (name.startsWith(QLatin1String("UTF-16"), Qt::CaseInsensitive)
                   || name.startsWith(QLatin1String("UTF-32"), Qt::CaseInsensitive)
                   || name.startsWith(QLatin1String("UCS-"), Qt::CaseInsensitive)) {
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
    return text;
}

bool CheckXmlWellFormed(const QString& text, QString* error)
{
    QXmlStreamReader reader(neutralised(text));
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.tokenType() == QXmlStreamReader::DTD) {
            setError(error, QStringLiteral("document type declarations are not allowed (line %1, column %2)")
                                .arg(reader.lineNumber())
                                .arg(reader.columnNumber()));
            return false;
        }
    }
    if (reader.hasError()) {
        QString what = reader.errorString();
        if (what.endsWith(u'.')) what.chop(1);
        setError(error, QStringLiteral("%1 (line %2, column %3)").arg(what).arg(reader.lineNumber()).arg(reader.columnNumber()));
        return false;
    }
    return true;
}
