#include "core/FileLocations.h"

#include "core/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

namespace {

QString withSeparator(QString dir)
{
    if (!dir.endsWith(u'/')) dir += u'/';
    return dir;
}

const char* const ShippedCatalogueFiles[] = {"favourites.dat", "sites.dat"};

} // namespace

TFileLocations::TFileLocations(const QString& executablePath, const QString& catalogueFolder)
    : m_exePath(executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : executablePath)
{
    const QFileInfo exe(m_exePath);
    m_exeDir = withSeparator(exe.absolutePath());
    const bool installed = QFileInfo(SharedDataDirectory()).isDir();
    const bool writable = QFileInfo(m_exeDir).isWritable();
    m_perUser = installed || !writable;
    m_dir = m_perUser ? withSeparator(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) : m_exeDir;
    m_catalogueDir = catalogueFolder.isEmpty() ? m_dir : withSeparator(QDir::cleanPath(QDir(catalogueFolder).absolutePath()));
}

QString TFileLocations::SharedDataDirectory() const
{
    return withSeparator(QDir::cleanPath(m_exeDir + QStringLiteral("../share/sondera")));
}

QString TFileLocations::HistoryFilePath() const
{
    return m_dir + QFileInfo(m_exePath).completeBaseName() + QStringLiteral(".dat");
}

QStringList TFileLocations::SeedFromSharedData() const
{
    QStringList copied;
    if (!m_perUser && !HasCatalogueFolder()) return copied;
    if (!QDir().mkpath(m_catalogueDir)) {
        qWarning("Cannot create the data directory %s", qPrintable(m_catalogueDir));
        return copied;
    }
    const QString sourceDir = m_perUser ? SharedDataDirectory() : m_exeDir;
    for (const char* name : ShippedCatalogueFiles) {
        const QString target = m_catalogueDir + QLatin1String(name);
        const QString source = sourceDir + QLatin1String(name);
        // The user's own file, even an unreadable one, is never replaced.
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink() || !QFileInfo::exists(source)) continue;
        QFile::remove(target + QStringLiteral(".seeding"));
        // Copied under a temporary name first: a half-copied file must not
        // pass for the user's catalogue on the next start.
        if (QFile::copy(source, target + QStringLiteral(".seeding"))
            && QFile::rename(target + QStringLiteral(".seeding"), target)) {
            // Installed files are read-only; the user's copy is theirs to change.
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
            copied << target;
        } else {
            QFile::remove(target + QStringLiteral(".seeding"));
            qWarning("Cannot copy %s to %s", qPrintable(source), qPrintable(target));
        }
    }
    return copied;
}

QString ChosenCatalogueFolder(const QString& commandLineFolder)
{
    if (!commandLineFolder.isEmpty()) return QDir::cleanPath(QDir(commandLineFolder).absolutePath());
    const QString setting = SettingOrDefault(CatalogueFolderSetting, QString());
    return setting.isEmpty() ? QString() : QDir::cleanPath(QDir(setting).absolutePath());
}

QString CatalogueFilePath(const QString& name)
{
    return TFileLocations(QString(), ChosenCatalogueFolder()).CatalogueFilePath(name);
}

QString HistoryFilePath()
{
    return TFileLocations().HistoryFilePath();
}
