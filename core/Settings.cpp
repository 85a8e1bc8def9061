#include "core/Settings.h"

#include <QSettings>

namespace {

// Marks a key that exists; QSettings has no notion of a key without values.
const QString KeyMarker = QStringLiteral(".key");

// Registry path -> QSettings group. The program's own key is the root of its
// settings file; anything else lives under a group of its own.
QString groupOf(const QString& keyPath)
{
    QString path = keyPath;
    path.replace(u'\\', u'/');
    while (path.endsWith(u'/')) path.chop(1);
    while (path.startsWith(u'/')) path.remove(0, 1);
    const QString root = QStringLiteral("SOFTWARE/Veltrana/Sondera");
    if (path.compare(root, Qt::CaseInsensitive) == 0) return QString();
    if (path.startsWith(root + u'/', Qt::CaseInsensitive)) return path.mid(root.size() + 1);
    return QStringLiteral("HKCU/") + path;
}

QString join(const QString& group, const QString& name)
{
    return group.isEmpty() ? name : group + u'/' + name;
}

bool groupExists(QSettings& s, const QString& group)
{
    if (group.isEmpty()) return !s.allKeys().isEmpty();
    s.beginGroup(group);
    const bool exists = !s.childKeys().isEmpty() || !s.childGroups().isEmpty();
    s.endGroup();
    return exists;
}

void checkStatus(QSettings& s, const QString& name)
{
    s.sync();
    if (s.status() != QSettings::NoError)
        throw ESettingsError(QStringLiteral("Failed to set data for '%1'").arg(name));
}

// Creates the key and every key above it that does not exist yet.
void createKey(QSettings& s, const QString& group)
{
    QString path;
    const QStringList parts = group.split(u'/', Qt::SkipEmptyParts);
    bool created = false;
    for (const QString& part : parts) {
        path = join(path, part);
        if (!groupExists(s, path)) {
            s.setValue(join(path, KeyMarker), QString());
            created = true;
        }
    }
    if (group.isEmpty() && !groupExists(s, group)) {
        s.setValue(KeyMarker, QString());
        created = true;
    }
    if (created) s.sync();
}

} // namespace

QString ReadSetting(const QString& keyPath, const QString& name)
{
    QSettings s;
    const QString group = groupOf(keyPath);
    createKey(s, group);
    const QVariant v = s.value(join(group, name));
    if (!v.isValid()) return QString();
    if (v.typeId() != QMetaType::QString)
        throw ESettingsError(QStringLiteral("Invalid data type for '%1'").arg(name));
    QString text = v.toString();
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    return text;
}

bool WriteSetting(const QString& keyPath, const QString& name, const QString& value)
{
    QSettings s;
    const QString group = groupOf(keyPath);
    createKey(s, group);
    s.setValue(join(group, name), value);
    checkStatus(s, name);
    return true;
}

bool SettingsKeyExists(const QString& keyPath)
{
    QSettings s;
    return groupExists(s, groupOf(keyPath));
}

QStringList SettingsSubKeys(const QString& keyPath)
{
    QSettings s;
    const QString group = groupOf(keyPath);
    if (!group.isEmpty()) s.beginGroup(group);
    return s.childGroups();
}

bool DeleteSettingsKey(const QString& keyPath)
{
    QSettings s;
    const QString group = groupOf(keyPath);
    if (group.isEmpty() || !groupExists(s, group)) return false;
    s.remove(group);
    // The parent key stays, even when this was its last subkey.
    const qsizetype slash = group.lastIndexOf(u'/');
    createKey(s, slash < 0 ? QString() : group.left(slash));
    checkStatus(s, group);
    return true;
}

QString SettingOrDefault(const QString& name, const QString& defaultValue)
{
    QSettings s;
    const QVariant v = s.value(name);
    const QString text = v.typeId() == QMetaType::QString ? v.toString() : QString();
    return text.isEmpty() ? defaultValue : text;
}
