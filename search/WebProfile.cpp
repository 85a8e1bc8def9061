#include "search/WebProfile.h"

#include "core/Settings.h"
#include "search/WebEngineBrowser.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {
// The web data of one profile lives in a folder of this name under the
// per-user data folder and another under the cache folder: "web" at first,
// "web-" and twelve hex digits after each clearing.
const QString WebFolderSetting = QStringLiteral("WebDataFolder");

bool isWebFolderName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^web(-[0-9a-f]{12})?$"));
    return pattern.match(name).hasMatch();
}

QString webFolderInUse()
{
    QString name;
    try {
        name = ReadSetting(SettingsKey, WebFolderSetting);
    } catch (const std::exception& e) {
        qWarning("Reading the web data folder setting: %s", e.what());
    }
    return isWebFolderName(name) ? name : QStringLiteral("web");
}

QStringList webDataRoots()
{
    return {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
            QStandardPaths::writableLocation(QStandardPaths::CacheLocation)};
}

// What earlier clearings left: web folders other than the one in use.
void removeClearedWebFolders(const QString& inUse)
{
    for (const QString& root : webDataRoots()) {
        const QDir dir(root);
        for (const QString& name : dir.entryList({QStringLiteral("web*")}, QDir::Dirs | QDir::NoDotAndDotDot))
            if (name != inUse && isWebFolderName(name) && !QDir(dir.filePath(name)).removeRecursively())
                qWarning("Could not remove the cleared web data in %s", qPrintable(dir.filePath(name)));
    }
}
} // namespace

TWebProfile::TWebProfile(QObject* parent)
    : QObject(parent)
{
    const QString folder = webFolderInUse();
    removeClearedWebFolders(folder);
    m_profile = makeProfile(folder);
}

QWebEngineProfile* TWebProfile::makeProfile(const QString& folder)
{
    // Each set of folders has a profile name of its own.
    auto* profile = new QWebEngineProfile(QStringLiteral("Sondera") + folder.mid(3));
    profile->setPersistentStoragePath(webDataRoots().at(0) + u'/' + folder);
    profile->setCachePath(webDataRoots().at(1) + u'/' + folder);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    connect(profile, &QWebEngineProfile::downloadRequested, this, &TWebProfile::downloadRequested);
    return profile;
}

TWebProfile::~TWebProfile()
{
    delete m_profile;
    qDeleteAll(m_retired);
}

void TWebProfile::ClearBrowsingData()
{
    // The old profile keeps what is running on it, but nothing it holds is
    // used again; its cookies go now all the same.
    m_profile->cookieStore()->deleteAllCookies();
    m_profile->clearAllVisitedLinks();
    const QString folder = QStringLiteral("web-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    try {
        WriteSetting(SettingsKey, WebFolderSetting, folder);
    } catch (const std::exception& e) {
        qWarning("Remembering the web data folder: %s", e.what());
    }
    m_retired << m_profile;
    m_profile = makeProfile(folder);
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
