#include "search/WebProfile.h"

#include "search/Downloads.h"

#include <QWebEngineDownloadRequest>

#include <QDir>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

TWebProfile::TWebProfile(QObject* parent)
    : QObject(parent)
{
    m_profile = new QWebEngineProfile(QStringLiteral("Sondera"));
    m_profile->setPersistentStoragePath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                        + QStringLiteral("/web"));
    m_profile->setCachePath(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/web"));
    m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    m_downloads = new TDownloads(this);
    connect(m_profile, &QWebEngineProfile::downloadRequested, m_downloads, &TDownloads::Handle);
}

TWebProfile::~TWebProfile()
{
    delete m_profile;
}

void TWebProfile::ClearBrowsingData()
{
    // The engine's own cache clearing leaves every page load started while
    // it runs waiting for good, so a search right after Clear would never
    // load. Instead the profile is moved to a fresh cache: for a moment
    // to one in memory, which lets go of the files on disk, then back to
    // disk in the emptied folder.
    const QString cache = m_profile->cachePath();
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    if (!cache.isEmpty()) QDir(cache).removeRecursively();
    m_profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    m_profile->cookieStore()->deleteAllCookies();
    m_profile->clearAllVisitedLinks();
}

QString TWebProfile::DownloadDirectory() const { return m_downloads->Directory(); }

void TWebProfile::SetDownloadDirectory(const QString& directory) { m_downloads->SetDirectory(directory); }

QString TWebProfile::SafeFileName(const QString& suggested) { return TDownloads::SafeFileName(suggested); }

QString TWebProfile::FreeFilePath(const QString& directory, const QString& name) const
{
    return m_downloads->FreeFilePath(directory, name);
}
