#include "search/WebProfile.h"

#include "core/Settings.h"
#include "search/Downloads.h"
#include "search/PrivacyRules.h"
#include "search/WebEngineBrowser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTimer>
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
// The engines' own profiles live in this folder inside the web folder.
const QString EnginesFolder = QStringLiteral("engines");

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
    m_folder = webFolderInUse();
    removeClearedWebFolders(m_folder);
    m_profile = makeProfile(m_folder);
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
    for (const TPrivateProfile& p : m_private) delete p.profile;
    qDeleteAll(m_engines);
    delete m_profile;
    qDeleteAll(m_retired);
}

void TWebProfile::ClearBrowsingData()
{
    // The old profiles keep what is running on them, but nothing they hold
    // is used again; their cookies go now all the same.
    QList<QWebEngineProfile*> old = m_engines.values();
    old.prepend(m_profile);
    for (QWebEngineProfile* profile : std::as_const(old)) {
        profile->cookieStore()->deleteAllCookies();
        profile->clearAllVisitedLinks();
    }
    // The folders of engines no profile holds now can go at once; the rest
    // go with the old web folder at the next start.
    for (const QString& root : webDataRoots()) {
        const QDir engines(root + u'/' + m_folder + u'/' + EnginesFolder);
        for (const QString& name : engines.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (!m_engines.contains(name) && !QDir(engines.filePath(name)).removeRecursively())
                qWarning("Could not remove the web data in %s", qPrintable(engines.filePath(name)));
    }
    m_folder = QStringLiteral("web-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    try {
        WriteSetting(SettingsKey, WebFolderSetting, m_folder);
    } catch (const std::exception& e) {
        qWarning("Remembering the web data folder: %s", e.what());
    }
    m_retired << old;
    m_engines.clear();
    m_profile = makeProfile(m_folder);
}

bool TWebProfile::KeepEnginesApart()
{
    try {
        return SettingOrDefault(QString::fromLatin1(KeepEnginesApartSetting), QStringLiteral("0")) == u"1";
    } catch (const std::exception& e) {
        qWarning("Reading the setting %s: %s", KeepEnginesApartSetting, e.what());
    }
    return false;
}

void TWebProfile::SetKeepEnginesApart(bool on)
{
    WriteSetting(SettingsKey, QString::fromLatin1(KeepEnginesApartSetting), on ? QStringLiteral("1") : QStringLiteral("0"));
}

QString TWebProfile::EngineStorageName(const QString& engineId)
{
    const QByteArray digest = QCryptographicHash::hash(engineId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QStringLiteral("engine-") + QString::fromLatin1(digest.left(32));
}

QWebEngineProfile* TWebProfile::EngineProfile(const QString& engineId)
{
    const QString name = EngineStorageName(engineId);
    QWebEngineProfile*& profile = m_engines[name];
    if (!profile) profile = makeEngineProfile(name);
    return profile;
}

QWebEngineProfile* TWebProfile::makeEngineProfile(const QString& name)
{
    // The storage name is unique to the web folder too: a profile retired
    // by a clearing may still be alive under the engine's old name.
    auto* profile = new QWebEngineProfile(QStringLiteral("Sondera") + m_folder.mid(3) + u'-' + name);
    const QString inFolder = u'/' + m_folder + u'/' + EnginesFolder + u'/' + name;
    profile->setPersistentStoragePath(webDataRoots().at(0) + inFolder);
    profile->setCachePath(webDataRoots().at(1) + inFolder);
    profile->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    connect(profile, &QWebEngineProfile::downloadRequested, m_downloads, &TDownloads::Handle);
    m_privacyRules->Apply(profile);
    return profile;
}

QWebEngineProfile* TWebProfile::NewPrivateProfile()
{
    // A profile without a storage name is off the record: cookies, cache,
    // local storage and service workers stay in memory.
    auto* profile = new QWebEngineProfile;
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    connect(profile, &QWebEngineProfile::downloadRequested, this, [this, profile](QWebEngineDownloadRequest* download) {
        // The profile waits for its downloads before it goes.
        if (TPrivateProfile* record = privateRecord(profile)) {
            record->downloads << download;
            connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, &TWebProfile::scheduleRelease);
            connect(download, &QObject::destroyed, this, &TWebProfile::scheduleRelease);
        }
        m_downloads->Handle(download);
    });
    m_privacyRules->Apply(profile);
    TPrivateProfile record;
    record.profile = profile;
    m_private.push_back(record);
    return profile;
}

TWebProfile::TPrivateProfile* TWebProfile::privateRecord(const QWebEngineProfile* profile)
{
    for (TPrivateProfile& p : m_private)
        if (p.profile == profile) return &p;
    return nullptr;
}

TBrowserFactory TWebProfile::BrowserFactory(QWebEngineProfile* profile)
{
    if (!privateRecord(profile)) return WebEngineBrowserFactory(profile);
    QPointer<TWebProfile> owner(this);
    return [owner, profile](QWidget* parent) -> TBrowserControl* {
        TPrivateProfile* record = owner ? owner->privateRecord(profile) : nullptr;
        // A factory that outlives its profile makes no more browsers.
        if (!record || record->discarded) throw EBrowserError(QStringLiteral("The private web profile is gone."));
        auto* browser = new TWebEngineBrowser(profile, parent);
        ++record->pages;
        // The page is still there when the browser says it goes: the count
        // drops now, the profile goes later.
        connect(browser, &QObject::destroyed, owner.data(), [owner, profile] {
            if (TPrivateProfile* r = owner->privateRecord(profile)) --r->pages;
            owner->scheduleRelease();
        });
        return browser;
    };
}

void TWebProfile::DiscardPrivateProfile(QWebEngineProfile* profile)
{
    if (TPrivateProfile* record = privateRecord(profile)) {
        record->discarded = true;
        scheduleRelease();
    }
}

void TWebProfile::scheduleRelease()
{
    if (m_releaseScheduled) return;
    m_releaseScheduled = true;
    QTimer::singleShot(0, this, &TWebProfile::releaseDiscarded);
}

void TWebProfile::releaseDiscarded()
{
    m_releaseScheduled = false;
    for (auto it = m_private.begin(); it != m_private.end();) {
        const bool downloading = std::any_of(it->downloads.cbegin(), it->downloads.cend(),
                                             [](const QPointer<QWebEngineDownloadRequest>& d) { return d && !d->isFinished(); });
        if (!it->discarded || it->pages > 0 || downloading) {
            ++it;
            continue;
        }
        QWebEngineProfile* profile = it->profile;
        it = m_private.erase(it);
        delete profile;
    }
}

QString TWebProfile::DownloadDirectory() const { return m_downloads->Directory(); }

void TWebProfile::SetDownloadDirectory(const QString& directory) { m_downloads->SetDirectory(directory); }

QString TWebProfile::SafeFileName(const QString& suggested) { return TDownloads::SafeFileName(suggested); }

QString TWebProfile::FreeFilePath(const QString& directory, const QString& name) const
{
    return m_downloads->FreeFilePath(directory, name);
}
