#include "results/PageResults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>
#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace {

// Larger than any honest answer of 100 entries at the limits (about 1.4 MB),
// small enough to refuse a flood before parsing it.
constexpr qsizetype MaxPageResultsJsonBytes = 4 * 1024 * 1024;

int utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// `text` as one line of plain text: every run of white space, line breaks
// and control characters becomes one space, the ends are trimmed, a lone
// surrogate becomes U+FFFD, and the result is cut at a character boundary
// to at most `maxBytes` bytes of UTF-8. Stops reading once the limit is
// reached, so a huge text costs no more than a short one.
QString plainText(const QString& text, int maxBytes)
{
    QString out;
    out.reserve(std::min<qsizetype>(text.size(), maxBytes));
    qsizetype bytes = 0;
    bool space = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        char32_t code = c.unicode();
        int units = 1;
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(c, text.at(i + 1));
            units = 2;
        } else if (c.isSurrogate()) {
            code = QChar::ReplacementCharacter;
        }
        const bool blank = code < 0x80 ? code <= 0x20 || code == 0x7f
                                       : units == 1 && (c.isSpace() || c.category() == QChar::Other_Control);
        if (blank) {
            space = true;
            continue;
        }
        const int needed = utf8Length(code) + (space && !out.isEmpty() ? 1 : 0);
        if (bytes + needed > maxBytes) break;
        if (space && !out.isEmpty()) out += u' ';
        space = false;
        if (units == 2) {
            out += c;
            out += text.at(i + 1);
            ++i;
        } else {
            out += QChar(char16_t(code));
        }
        bytes += needed;
    }
    return out;
}

// An absolute http(s) address within the limit, as the page wrote it.
bool isResultHref(const QString& href)
{
    // UTF-8 never takes fewer bytes than UTF-16 code units, so a longer
    // string is over the limit without converting it.
    if (href.isEmpty() || href.size() > MaxResultAddressBytes) return false;
    if (!href.startsWith(u"http://", Qt::CaseInsensitive) && !href.startsWith(u"https://", Qt::CaseInsensitive))
        return false;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < href.size(); ++i) {
        const char16_t c = href.at(i).unicode();
        if (c <= 0x20 || c == 0x7f) return false;
        if (QChar::isHighSurrogate(c) && i + 1 < href.size() && href.at(i + 1).isLowSurrogate()) {
            bytes += 4;
            ++i;
        } else {
            // A lone surrogate is written as U+FFFD.
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
    }
    if (bytes > MaxResultAddressBytes) return false;
    const QUrl url(href, QUrl::TolerantMode);
    return url.isValid() && !url.host().isEmpty();
}

std::optional<TPageResult> pageResult(const QString& title, const QString& href, const QString& snippet)
{
    if (!isResultHref(href)) return std::nullopt;
    TPageResult result;
    result.title = plainText(title, MaxResultTitleBytes);
    if (result.title.isEmpty()) return std::nullopt;
    result.href = href;
    result.snippet = plainText(snippet, MaxResultSnippetBytes);
    return result;
}

QString variantString(const QVariant& value)
{
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString jsonString(const QJsonValue& value)
{
    return value.isString() ? value.toString() : QString();
}

} // namespace

QList<TPageResult> PageResultsFromVariant(const QVariant& value)
{
    QList<TPageResult> results;
    if (value.typeId() != QMetaType::QVariantList) return results;
    const QVariantList entries = value.toList();
    for (const QVariant& entry : entries) {
        std::optional<TPageResult> result;
        if (entry.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = entry.toMap();
            result = pageResult(variantString(map.value(QStringLiteral("t"))), variantString(map.value(QStringLiteral("u"))),
                                variantString(map.value(QStringLiteral("s"))));
        } else if (entry.typeId() == QMetaType::QVariantHash) {
            const QVariantHash hash = entry.toHash();
            result = pageResult(variantString(hash.value(QStringLiteral("t"))),
                                variantString(hash.value(QStringLiteral("u"))),
                                variantString(hash.value(QStringLiteral("s"))));
        }
        if (!result) continue;
        results << *result;
        if (results.size() == MaxResultsPerPage) break;
    }
    return results;
}

QList<TPageResult> PageResultsFromJson(const QByteArray& json)
{
    QList<TPageResult> results;
    if (json.size() > MaxPageResultsJsonBytes) return results;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return results;
    const QJsonArray entries = document.array();
    for (const QJsonValue& entry : entries) {
        if (!entry.isObject()) continue;
        const QJsonObject object = entry.toObject();
        const std::optional<TPageResult> result = pageResult(
            jsonString(object.value(QLatin1String("t"))), jsonString(object.value(QLatin1String("u"))),
            jsonString(object.value(QLatin1String("s"))));
        if (!result) continue;
        results << *result;
        if (results.size() == MaxResultsPerPage) break;
    }
    return results;
}
