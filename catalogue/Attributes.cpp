/*
 * Reads and edits attribute strings of semicolon-separated key=value pairs held in plain QStrings.
 * findPair finds a pair by looking only at pair starts. FindAttribute and ReadAttribute read the
 * value from there and unescape it, and RemoveAttribute cuts the pair out together with its
 * separator. WithAttribute uses find and remove, then appends the new pair escaped through
 * AttributeValue. CanonicalAttributes and NewId produce what a new entry is written with.
 */
#include "catalogue/Attributes.h"

#include <QUuid>

QString Trim32(const QString& s)
{
    // Both ends move inward past any character of code 32 or less; b < e keeps them from crossing,
    // so an all-blank string gives an empty result.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 32) ++b;
    while (e > b && s.at(e - 1).unicode() <= 32) --e;
    return s.mid(b, e - b);
}

QString AttributeValue(const QString& value)
{
    if (!value.contains(u';') && !value.contains(u'%')) return value;
    QString out;
    out.reserve(value.size() + 8);
    for (QChar c : value) {
        if (c == u'%') out += QStringLiteral("%25");
        else if (c == u';') out += QStringLiteral("%3B");
        else out += c;
    }
    return out;
}

static QString unescapeValue(const QString& value)
{
    if (!value.contains(u'%')) return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Only the two escapes AttributeValue writes are decoded, in either letter case; any other
        // '%' sequence, or a '%' with fewer than two characters after it, is copied unchanged.
        if (value.at(i) == u'%' && i + 2 < value.size()) {
            const QString code = value.mid(i + 1, 2).toUpper();
            if (code == u"3B") { out += u';'; i += 2; continue; }
            if (code == u"25") { out += u'%'; i += 2; continue; }
        }
        out += value.at(i);
    }
    return out;
}

// Position of the first pair whose key is `key` (case-insensitive), or -1.
// Only pair starts are looked at, so this is one pass over the string.
static qsizetype findPair(const QString& attributes, const QString& key)
{
    const qsizetype n = attributes.size(), k = key.size();
    // The condition p + k < n keeps the '=' position inside the string. Example: for
    // "id=1;title=x" and key "title", p=0 fails, the ';' at 4 moves p to 5, and position 10 holds
    // '=', so 5 is returned.
    for (qsizetype p = 0; p + k < n; ) {
        if (attributes.at(p + k) == u'='
            && QStringView(attributes).mid(p, k).compare(key, Qt::CaseInsensitive) == 0)
            return p;
        const qsizetype sep = attributes.indexOf(u';', p);
        if (sep < 0) break;
        p = sep + 1;
    }
    return -1;
}

std::optional<QString> FindAttribute(const QString& attributes, const QString& key)
{
    if (attributes.isEmpty()) return std::nullopt;
    const qsizetype p = findPair(attributes, key);
    if (p < 0) return std::nullopt;
    const qsizetype start = p + key.size() + 1;
    qsizetype end = attributes.indexOf(u';', start);
    if (end < 0) end = attributes.size();
    return unescapeValue(attributes.mid(start, end - start));
}

QString ReadAttribute(const QString& attributes, const QString& key, const QString& defaultValue)
{
    return FindAttribute(attributes, key).value_or(defaultValue);
}

QString RemoveAttribute(const QString& attributes, const QString& key)
{
    const qsizetype p = findPair(attributes, key);
    if (p < 0) return attributes;
    const QString before = attributes.left(p);
    const qsizetype sep = attributes.indexOf(u';', p);
    const QString after = sep < 0 ? QString() : attributes.mid(sep + 1);
    if (!before.isEmpty() && !after.isEmpty()) return before + u';' + after;
    return before + after;
}

QString WithAttribute(const QString& attributes, const QString& key, const QString& value)
{
    const std::optional<QString> old = FindAttribute(attributes, key);
    // An absent key counts as an empty value, so setting an empty value on an absent key returns
    // the input unchanged.
    if ((old ? *old : QString()) == value) return attributes;
    QString without = old ? RemoveAttribute(attributes, key) : attributes;
    // Taking the last pair away leaves its separator behind; readers skip
    // it, but it need not be kept.
    if (old && without.endsWith(u';') && !attributes.endsWith(u';')) without.chop(1);
    if (value.isEmpty()) return without;
    // When nothing else is left, the result begins with a separator, as in ";key=v"; findPair
    // steps over that empty first pair.
    return without + u';' + key + u'=' + AttributeValue(value);
}

QString CanonicalAttributes(const QString& id, const QString& title, const QString& autoselect)
{
    return QStringLiteral("id=") + AttributeValue(id) + QStringLiteral(";title=") + AttributeValue(title)
        + QStringLiteral(";autoselect=") + AttributeValue(autoselect);
}

QString NewId()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}
