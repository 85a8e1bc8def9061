/*
 * Parses an OpenSearch suggestions answer. ReadSuggestions checks the overall shape, strings
 * checks that a member is an array of strings, and cleaned turns each string into one bounded
 * line.
 */
#include "exchange/Suggestions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSet>

namespace {

// One line of the completion list: no line breaks or other control
// characters, no blanks around it, bounded length.
QString cleaned(const QString& text)
{
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), MaxSuggestionLength));
    for (QChar c : text) {
        // The cap applies before simplified, which can only shorten the text. For example, "a\nb "
        // becomes "a b".
        if (out.size() >= MaxSuggestionLength) break;
        const QChar::Category cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator)
            out += u' ';
        else
            out += c;
    }
    return out.simplified();
}

std::optional<QStringList> strings(const QJsonValue& value)
{
    // A single item that is not a string rejects the whole array.
    if (!value.isArray()) return std::nullopt;
    QStringList out;
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) return std::nullopt;
        out << item.toString();
    }
    return out;
}

} // namespace

std::optional<TSuggestions> ReadSuggestions(const QByteArray& bytes)
{
    if (bytes.size() > MaxSuggestionsAnswerSize) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    const QJsonArray answer = doc.array();
    if (answer.size() < 2 || !answer.at(0).isString()) return std::nullopt;
    const std::optional<QStringList> completions = strings(answer.at(1));
    if (!completions) return std::nullopt;
    std::optional<QStringList> descriptions;
    if (answer.size() > 2) descriptions = strings(answer.at(2));
    // Descriptions of the wrong length are dropped, but the completions are still kept.
    if (descriptions && descriptions->size() != completions->size()) descriptions.reset();

    TSuggestions out;
    out.query = cleaned(answer.at(0).toString());
    QSet<QString> seen;
    // The limit counts completions that were kept, not raw items. Index i pairs each description
    // with its completion even when repeats are skipped.
    for (qsizetype i = 0; i < completions->size() && out.completions.size() < MaxSuggestions; ++i) {
        const QString line = cleaned(completions->at(i));
        if (line.isEmpty() || seen.contains(line)) continue;
        seen.insert(line);
        out.completions << line;
        if (descriptions) out.descriptions << cleaned(descriptions->at(i));
    }
    // Descriptions that say nothing are not kept.
    bool anyDescription = false;
    for (const QString& d : std::as_const(out.descriptions)) anyDescription = anyDescription || !d.isEmpty();
    if (!anyDescription) out.descriptions.clear();
    return out;
}
