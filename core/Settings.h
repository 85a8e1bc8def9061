#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// The program's settings store. Keys and values behave like the per-user
// registry key the program has always used: a key path exists on its own,
// even with no values in it, and opening one for reading or writing creates
// it. Values are strings. Every call reads the store afresh; nothing caches.
//
// Key paths are written as in the registry ("SOFTWARE\Veltrana\Sondera\Dates")
// and are relative to the current user.

inline const QString SettingsKey = QStringLiteral("SOFTWARE\\Veltrana\\Sondera");
inline const QString DatesKey = QStringLiteral("SOFTWARE\\Veltrana\\Sondera\\Dates");

class ESettingsError : public std::runtime_error {
public:
    explicit ESettingsError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The value's text, or empty when missing. Creates the key when it does not
// exist. Raises ESettingsError for a value that is not a string.
QString ReadSetting(const QString& keyPath, const QString& name);
// Stores `value` as a string, creating the key. Raises ESettingsError when
// the store cannot be written.
bool WriteSetting(const QString& keyPath, const QString& name, const QString& value);

// Key operations that do not create anything.
bool SettingsKeyExists(const QString& keyPath);
QStringList SettingsSubKeys(const QString& keyPath);
// Removes a key with everything under it; false when it did not exist.
bool DeleteSettingsKey(const QString& keyPath);

// A setting of the program's own key whose default lives in the code: an
// empty or missing value gives `defaultValue`, and the default is never
// written into the store.
QString SettingOrDefault(const QString& name, const QString& defaultValue);
