#include "search/WebProfile.h"

#include "core/Settings.h"
#include "search/Downloads.h"
#include "search/PrivacyRules.h"

#include <QDir>
#include <QRegularExpression>
#include <QUuid>
#include <QWebEngineDownloadRequest>
#include <QStandardPaths>
#include <QWebEngineCookieStore>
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
    m_downloads = new TDownloads(this);
    m_privacyRules = new TPrivacyRules(ReadPrivacyOptions(), this);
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
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // A site's permission is the user's answer of this run (the browser
    // asks and remembers it until the program closes); the engine keeps
    // none on disk, where clearing the browsing data would miss it.
    profile->setPersistentPermissionsPolicy(QWebEngineProfile::PersistentPermissionsPolicy::AskEveryTime);
#endif
    // Downloads on a profile retired by a clearing still end where they should.
    connect(profile, &QWebEngineProfile::downloadRequested, m_downloads, &TDownloads::Handle);
    m_privacyRules->Apply(profile);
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

QString TWebProfile::DownloadDirectory() const { return m_downloads->Directory(); }

void TWebProfile::SetDownloadDirectory(const QString& directory) { m_downloads->SetDirectory(directory); }

QString TWebProfile::SafeFileName(const QString& suggested) { return TDownloads::SafeFileName(suggested); }

QString TWebProfile::FreeFilePath(const QString& directory, const QString& name) const
{
    return m_downloads->FreeFilePath(directory, name);
}
