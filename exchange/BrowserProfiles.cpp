/*
 * Finds the browser profiles on this machine that hold a search-engine store, and reads the
 * engines of a given source by handing it to the Firefox or Chromium reader. FindBrowserProfiles
 * probes fixed places under the home and configuration folders and appends to one list. Firefox's
 * three installs come first, then each Chromium-based browser in its usual place and as a Flatpak.
 * ReadBrowserEngines takes a profile folder or a store file, which it tells apart by its first
 * bytes. Given a folder of profiles instead, it lists them through the same helpers and refuses
 * with their names.
 */
#include "exchange/BrowserProfiles.h"

#include "exchange/BoundedRead.h"
#include "exchange/ChromiumKeywords.h"
#include "exchange/FirefoxSearch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <algorithm>
#include <cstring>

namespace {

// Appends the profiles that profiles.ini under `root` lists, keeping only those whose folder holds
// the Firefox store; without a profiles.ini it adds nothing.
void addFirefoxProfiles(const QString& root, const QString& browser, QList<TBrowserProfile>& out)
{
    const QString ini = QDir(root).filePath(QStringLiteral("profiles.ini"));
    if (!QFileInfo(ini).isFile()) return;
    QSettings profiles(ini, QSettings::IniFormat);
    QStringList groups = profiles.childGroups();
    // Profile0, Profile1, ... in their own order (Profile10 after Profile9).
    std::sort(groups.begin(), groups.end(), [](const QString& a, const QString& b) {
        // Shorter names come first, then text order: "Profile2" (8 characters) before "Profile10"
        // (9), where plain text order would put "Profile10" first.
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    for (const QString& group : std::as_const(groups)) {
        // Groups whose names do not start with "Profile" are passed over.
        if (!group.startsWith(QLatin1String("Profile"))) continue;
        profiles.beginGroup(group);
        const QString path = profiles.value(QStringLiteral("Path")).toString();
        // IsRelative counts as true when absent, so Path is joined to `root`; only a value of 0
        // makes Path be used as it stands.
        const bool relative = profiles.value(QStringLiteral("IsRelative"), 1).toInt() != 0;
        // A profile without a Name is shown by its Path.
        const QString name = profiles.value(QStringLiteral("Name"), path).toString();
        profiles.endGroup();
        if (path.isEmpty()) continue;
        // cleanPath removes "." and ".." parts and doubled separators, so Folder holds a tidy
        // path.
        const QString folder = QDir::cleanPath(relative ? QDir(root).filePath(path) : path);
        const QString store = QDir(folder).filePath(QString::fromLatin1(FirefoxSearchFileName));
        if (QFileInfo(store).isFile()) out << TBrowserProfile{TBrowserKind::Firefox, browser, name, folder, store};
    }
}

// "Local State" in Chromium's user-data folder names each profile as the
// browser shows it ("Person 1", "Work"), by folder: profile.info_cache.
QHash<QString, QString> chromiumDisplayNames(const QString& root)
{
    QHash<QString, QString> names;
    // Read under the size cap; if the file is missing, unreadable or too large, no names come back
    // and each profile shows its folder name.
    const TBoundedRead read = ReadFileAtMost(QDir(root).filePath(QString::fromLatin1(ChromiumLocalStateFileName)),
                                             MaxChromiumLocalStateSize);
    if (!read.data) return names;
    // Malformed JSON or a missing key gives an empty object here rather than an error, so the loop
    // then finds nothing.
    const QJsonObject cache = QJsonDocument::fromJson(*read.data)
                                  .object()
                                  .value(QLatin1String("profile")).toObject()
                                  .value(QLatin1String("info_cache")).toObject();
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        // Runs of whitespace collapse and the name is cut at 100 characters; a blank name is
        // skipped so the folder name stands in.
        const QString name = it.value().toObject().value(QLatin1String("name")).toString().simplified();
        if (!name.isEmpty()) names.insert(it.key(), name.left(100));
    }
    return names;
}

// Appends Chromium profiles under `root`: "Default" first, then the "Profile N" folders by number,
// each only when it holds the Web Data store.
void addChromiumProfiles(const QString& root, const QString& browser, QList<TBrowserProfile>& out)
{
    const QDir dir(root);
    if (!dir.exists()) return;
    const QHash<QString, QString> displayNames = chromiumDisplayNames(root);
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList profiles;
    if (names.contains(QStringLiteral("Default"))) profiles << QStringLiteral("Default");
    QStringList numbered;
    for (const QString& n : std::as_const(names))
        if (n.startsWith(QLatin1String("Profile "))) numbered << n;
    std::sort(numbered.begin(), numbered.end(), [](const QString& a, const QString& b) {
        // mid(8) drops "Profile " (8 characters), so "Profile 10" sorts after "Profile 9" as 10 >
        // 9; a tail that is not a number reads as 0.
        return a.mid(8).toInt() < b.mid(8).toInt();
    });
    profiles += numbered;
    for (const QString& p : std::as_const(profiles)) {
        const QString folder = dir.filePath(p);
        const QString store = QDir(folder).filePath(QString::fromLatin1(ChromiumWebDataFileName));
        // The name comes from Local State when it names the folder, otherwise the folder name,
        // such as "Profile 2".
        if (QFileInfo(store).isFile())
            out << TBrowserProfile{TBrowserKind::Chromium, browser, displayNames.value(p, p), folder, store};
    }
}

// A failed read carrying only its reason: ok stays false and there are no engines.
TBrowserEngineRead refuse(const QString& why)
{
    TBrowserEngineRead r;
    r.refusal = why;
    return r;
}

} // namespace

QList<TBrowserProfile> FindBrowserProfiles(const QString& home, const QString& configHome)
{
    QList<TBrowserProfile> out;
    const QDir h(home);
    // Firefox's places are probed first, so its profiles lead the list; a place without
    // profiles.ini adds nothing.
    addFirefoxProfiles(h.filePath(QStringLiteral(".mozilla/firefox")), QStringLiteral("Firefox"), out);
    addFirefoxProfiles(h.filePath(QStringLiteral("snap/firefox/common/.mozilla/firefox")), QStringLiteral("Firefox (Snap)"), out);
    addFirefoxProfiles(h.filePath(QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox")),
                       QStringLiteral("Firefox (Flatpak)"), out);

    struct TChromium {
        const char* browser;
        const char* config;   // under the configuration folder
        const char* flatpak;  // the Flatpak's application id
    };
    // Each browser is looked for twice: under the configuration folder, and in the same folder
    // inside its Flatpak's per-application configuration.
    static const TChromium Chromiums[] = {
        {"Chromium", "chromium", "org.chromium.Chromium"},
        {"Google Chrome", "google-chrome", "com.google.Chrome"},
        {"Brave", "BraveSoftware/Brave-Browser", "com.brave.Browser"},
        {"Microsoft Edge", "microsoft-edge", "com.microsoft.Edge"},
        {"Vivaldi", "vivaldi", "com.vivaldi.Vivaldi"},
    };
    const QDir config(configHome);
    for (const TChromium& c : Chromiums) {
        const QString browser = QString::fromLatin1(c.browser);
        addChromiumProfiles(config.filePath(QString::fromLatin1(c.config)), browser, out);
        // For example, the first entry gives ~/.var/app/org.chromium.Chromium/config/chromium.
        addChromiumProfiles(h.filePath(QStringLiteral(".var/app/%1/config/%2").arg(QString::fromLatin1(c.flatpak),
                                                                                      QString::fromLatin1(c.config))),
                            browser + QStringLiteral(" (Flatpak)"), out);
    }
    return out;
}

QList<TBrowserProfile> FindBrowserProfiles()
{
    // An unset or empty XDG_CONFIG_HOME falls back to ~/.config.
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty()) configHome = QDir::home().filePath(QStringLiteral(".config"));
    return FindBrowserProfiles(QDir::homePath(), configHome);
}

TBrowserEngineRead ReadBrowserEngines(const QString& source)
{
    const QFileInfo info(source);
    if (!info.exists()) return refuse(QStringLiteral("no such file or folder"));
    if (info.isDir()) {
        const QDir dir(source);
        const QString firefox = dir.filePath(QString::fromLatin1(FirefoxSearchFileName));
        const QString chromium = dir.filePath(QString::fromLatin1(ChromiumWebDataFileName));
        // A folder holding both stores is read as Firefox, because that store is tried first.
        if (QFileInfo(firefox).isFile()) return ReadFirefoxSearchFile(firefox);
        if (QFileInfo(chromium).isFile()) return ReadChromiumKeywords(chromium);
        // The folder that holds a browser's profiles rather than a profile:
        // say which profiles to take instead.
        QList<TBrowserProfile> inside;
        const bool chromiumRoot = QFileInfo(dir.filePath(QString::fromLatin1(ChromiumLocalStateFileName))).isFile();
        const bool firefoxRoot = QFileInfo(dir.filePath(QStringLiteral("profiles.ini"))).isFile();
        if (firefoxRoot) addFirefoxProfiles(source, QString(), inside);
        // Without profiles.ini the folder is still searched for Chromium profiles, so a user-data
        // folder that lacks Local State is found too; the browser name stays empty because only
        // Folder and Name are shown.
        if (chromiumRoot || !firefoxRoot) addChromiumProfiles(source, QString(), inside);
        if (!inside.isEmpty()) {
            QStringList names;
            for (const TBrowserProfile& p : std::as_const(inside))
                names << QStringLiteral("%1 (\"%2\")").arg(QDir::toNativeSeparators(p.Folder), p.Name);
            return refuse(QStringLiteral("this folder holds a browser's profiles; give one of them instead: %1")
                              .arg(names.join(QStringLiteral(", "))));
        }
        // A recognised folder of profiles where no profile holds a store.
        if (chromiumRoot || firefoxRoot)
            return refuse(QStringLiteral("this folder holds a browser's profiles, but none of them has search engines"));
        return refuse(QStringLiteral("not a browser profile folder (it holds neither %1 nor \"%2\")")
                          .arg(QString::fromLatin1(FirefoxSearchFileName), QString::fromLatin1(ChromiumWebDataFileName)));
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString());
    // The first 16 bytes are enough to tell the stores apart; the chosen reader is then given the
    // path.
    const QByteArray head = file.read(16);
    file.close();
    if (head.startsWith(QByteArray(MozLz4Magic, MozLz4MagicSize))) return ReadFirefoxSearchFile(source);
    // The SQLite header must match in full, so a file shorter than 16 bytes is never taken as
    // Chromium's store.
    if (head.size() == 16 && std::memcmp(head.constData(), SqliteMagic, 16) == 0) return ReadChromiumKeywords(source);
    return refuse(QStringLiteral("neither a Firefox search-engine store nor a Chromium \"Web Data\" database"));
}
