#include "search/WebProfile.h"

#include "search/WebEngineBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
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
    connect(m_profile, &QWebEngineProfile::downloadRequested, this, &TWebProfile::downloadRequested);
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

QString TWebProfile::DownloadDirectory() const
{
    if (!m_downloadDirectory.isEmpty()) return m_downloadDirectory;
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

QString TWebProfile::SafeFileName(const QString& suggested)
{
    // Only the last part of a path counts, whichever separator it uses.
    QString name = suggested;
    const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0) name = name.mid(cut + 1);
    QString safe;
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) continue;
        if (c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') safe += u'_';
        else safe += c;
    }
    safe = safe.trimmed();
    while (safe.startsWith(u'.')) safe.remove(0, 1);
    safe = safe.trimmed();
    if (safe.size() > 200) safe = safe.left(100) + safe.right(100);
    return safe.isEmpty() ? QStringLiteral("download") : safe;
}

QString TWebProfile::FreeFilePath(const QString& directory, const QString& name) const
{
    const QDir dir(directory);
    // The number goes before the whole ending: "archive (1).tar.gz".
    const qsizetype dot = name.indexOf(u'.', 1);
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString ending = dot > 0 ? name.mid(dot) : QString();
    QString candidate = dir.filePath(name);
    for (int n = 1; QFileInfo::exists(candidate) || m_pendingPaths.contains(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(ending));
    return candidate;
}

void TWebProfile::downloadRequested(QWebEngineDownloadRequest* download)
{
    TWebEngineBrowser* owner = TWebEngineBrowser::OwnerOf(download->page());
    const QString directory = DownloadDirectory();
    QDir().mkpath(directory);
    const QString path = FreeFilePath(directory, SafeFileName(download->suggestedFileName()));
    m_pendingPaths.insert(path);
    download->setDownloadDirectory(QFileInfo(path).absolutePath());
    download->setDownloadFileName(QFileInfo(path).fileName());

    // The frame's status bar follows the download; a frame that goes away
    // stops hearing about it.
    QPointer<TWebEngineBrowser> frame(owner);
    const QString name = QFileInfo(path).fileName();
    const auto report = [frame](const QString& text) {
        if (frame) frame->ReportStatus(text);
    };
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, [download, name, report] {
        const qint64 total = download->totalBytes();
        const QLocale locale;
        report(total > 0 ? QStringLiteral("Downloading %1: %2 of %3").arg(name, locale.formattedDataSize(download->receivedBytes()), locale.formattedDataSize(total))
                         : QStringLiteral("Downloading %1: %2").arg(name, locale.formattedDataSize(download->receivedBytes())));
    });
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, download, path, report] {
        if (!download->isFinished()) return;
        m_pendingPaths.remove(path);
        switch (download->state()) {
        case QWebEngineDownloadRequest::DownloadCompleted:
            report(QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)));
            break;
        case QWebEngineDownloadRequest::DownloadCancelled:
            report(QStringLiteral("Download of %1 cancelled").arg(QFileInfo(path).fileName()));
            break;
        default:
            report(QStringLiteral("Download of %1 failed: %2").arg(QFileInfo(path).fileName(), download->interruptReasonString()));
            break;
        }
    });
    report(QStringLiteral("Downloading %1").arg(name));
    download->accept();
}
