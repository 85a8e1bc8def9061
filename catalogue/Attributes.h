#pragma once

#include <QString>
#include <optional>

// Attribute strings: "key=value" pairs separated by ";". Keys match without
// regard to case, values keep theirs.
//
// A raw ";" would end a value early, so values are written through
// AttributeValue(), which escapes ";" as %3B (and "%" as %25 so the escape
// stays unambiguous); ReadAttribute() undoes it. Strings without either
// character read exactly as before.

// Characters of code 32 or less removed at both ends.
QString Trim32(const QString& s);
inline bool IsBlank(const QString& s) { return Trim32(s).isEmpty(); }

// Escapes a value for use inside an attribute string.
QString AttributeValue(const QString& value);

// The (unescaped) value of the first pair of `key`, or nothing when absent.
std::optional<QString> FindAttribute(const QString& attributes, const QString& key);

// The (unescaped) value of the first pair of `key`, or `defaultValue` when the
// key is absent. An empty value is returned as empty.
QString ReadAttribute(const QString& attributes, const QString& key, const QString& defaultValue);

// `attributes` without the first pair whose key is `key`. Only the start of a
// pair counts, so a value that happens to contain "key=" is left alone.
QString RemoveAttribute(const QString& attributes, const QString& key);

// `attributes` with the pair of `key` set to `value` by the update pattern of
// attribute strings: the old pair removed, the new one appended (escaped);
// an empty `value` removes the pair. Unchanged when nothing would change.
QString WithAttribute(const QString& attributes, const QString& key, const QString& value);

// The canonical form written whenever an entry is created or fully re-created.
QString CanonicalAttributes(const QString& id, const QString& title, const QString& autoselect);

// A fresh identifier: a GUID, braced, upper-case.
QString NewId();
