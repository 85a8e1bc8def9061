// Finding browser profiles under a home folder built the way Firefox (plain,
// Snap, Flatpak) and the Chromium family (plain and Flatpak) lay them out,
// and reading a source given as a profile folder or as the store itself.
#include "exchange/BrowserProfiles.h"
#include "exchange/ChromiumKeywords.h"
#include "exchange/FirefoxSearch.h"

#include "support/BrowserStores.h"

#include <QTemporaryDir>
#include <QTest>

class TestBrowserProfiles : public QObject {
    Q_OBJECT
private slots:
    void findsProfiles();
    void nothingWhereNoBrowserIs();
    void sources_data();
    void sources();
};

void TestBrowserProfiles::findsProfiles()
{
    // The second folder holds a profile outside the Firefox folder, so the absolute Path of
    // Profile2 (IsRelative=0) can be followed.
    QTemporaryDir home, elsewhere;
    const QString config = home.filePath(QStringLiteral(".config"));
    // One compressed store is reused for every Firefox profile. Only where a store lies matters
    // here, not which engines it holds.
    const QByteArray store = MozLz4(BrowserFixture(QStringLiteral("firefox-search-v12.json")));
    const QString ff = home.filePath(QStringLiteral(".mozilla/firefox"));
    // The ini mixes an install section, a profile with an empty folder (Profile1), a relative
    // default profile, an absolute one and a general section. The expected list shows Profile1
    // left out for having no store.
    WriteBrowserFile(ff + QStringLiteral("/profiles.ini"),
                     "[Install4F96D1932A9F858E]\nDefault=x1.default-release\nLocked=1\n\n"
                     "[Profile1]\nName=no store yet\nIsRelative=1\nPath=y2.empty\n\n"
                     "[Profile0]\nName=default-release\nIsRelative=1\nPath=x1.default-release\nDefault=1\n\n"
                     "[Profile2]\nName=moved\nIsRelative=0\nPath=" + elsewhere.path().toUtf8() + "/moved\n\n"
                     "[General]\nStartWithLastProfile=1\nVersion=2\n");
    WriteBrowserFile(ff + QStringLiteral("/x1.default-release/search.json.mozlz4"), store);
    // Profile1's folder exists but has no search.json.mozlz4, so a folder alone is not enough to
    // list a profile.
    QDir().mkpath(ff + QStringLiteral("/y2.empty"));
    WriteBrowserFile(elsewhere.filePath(QStringLiteral("moved/search.json.mozlz4")), store);
    // The Snap and Flatpak installs keep their own profiles.ini under the home folder, and each is
    // listed under its own browser label.
    const QString snap = home.filePath(QStringLiteral("snap/firefox/common/.mozilla/firefox"));
    WriteBrowserFile(snap + QStringLiteral("/profiles.ini"), "[Profile0]\nName=snappy\nIsRelative=1\nPath=s.default\n");
    WriteBrowserFile(snap + QStringLiteral("/s.default/search.json.mozlz4"), store);
    const QString flat = home.filePath(QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox"));
    WriteBrowserFile(flat + QStringLiteral("/profiles.ini"), "[Profile0]\nName=flat\nIsRelative=1\nPath=f.default\n");
    WriteBrowserFile(flat + QStringLiteral("/f.default/search.json.mozlz4"), store);

    // A Web Data file marks each Chromium-family profile. Its content "x" is no database, yet the
    // profiles are expected to be listed, so only the file's presence is looked at. "System
    // Profile" is expected to be left out.
    for (const char* p : {"chromium/Default", "chromium/Profile 10", "chromium/Profile 2", "chromium/System Profile",
                          "BraveSoftware/Brave-Browser/Default", "vivaldi/Profile 1"})
        WriteBrowserFile(config + u'/' + QLatin1String(p) + QStringLiteral("/Web Data"), "x");
    // Chromium names its profiles in "Local State"; one it does not name
    // keeps its folder's name.
    WriteBrowserFile(config + QStringLiteral("/chromium/Local State"),
                     R"({"profile": {"info_cache": {"Default": {"name": "Person 1", "is_using_default_name": true},
                         "Profile 2": {"name": "  Work  "}}, "last_used": "Default"}})");
    QDir().mkpath(config + QStringLiteral("/microsoft-edge/Default")); // no Web Data: not listed
    // This Flatpak profile lives under the home's .var/app folder and not under the config folder
    // passed in, so that tree is searched on its own.
    WriteBrowserFile(home.filePath(QStringLiteral(".var/app/com.google.Chrome/config/google-chrome/Profile 1/Web Data")), "x");

    QStringList found;
    // Each profile is flattened to browser|name|store, with the store relative to home, so the
    // expected list does not depend on where the temporary folder is.
    for (const TBrowserProfile& p : FindBrowserProfiles(home.path(), config))
        found << p.Browser + u'|' + p.Name + u'|' + QDir(home.path()).relativeFilePath(p.Store);
    // The moved profile lies outside home, so its relative path climbs out with ".." segments. It
    // is worked out the same way and not written out.
    const QString moved = QDir(home.path()).relativeFilePath(elsewhere.filePath(QStringLiteral("moved/search.json.mozlz4")));
    // Firefox comes first: plain, Snap, then Flatpak. Chromium's Default follows, named "Person 1"
    // even though is_using_default_name is true. "  Work  " is trimmed for Profile 2, and Profile
    // 10 keeps its folder name. Profile 2 comes before Profile 10, so numbers are ordered by
    // value, not as text. The other browsers come last. System Profile and the Edge folder without
    // Web Data are absent.
    QCOMPARE(found, (QStringList{
                        QStringLiteral("Firefox|default-release|.mozilla/firefox/x1.default-release/search.json.mozlz4"),
                        QStringLiteral("Firefox|moved|") + moved,
                        QStringLiteral("Firefox (Snap)|snappy|snap/firefox/common/.mozilla/firefox/s.default/search.json.mozlz4"),
                        QStringLiteral("Firefox (Flatpak)|flat|.var/app/org.mozilla.firefox/.mozilla/firefox/f.default/search.json.mozlz4"),
                        QStringLiteral("Chromium|Person 1|.config/chromium/Default/Web Data"),
                        QStringLiteral("Chromium|Work|.config/chromium/Profile 2/Web Data"),
                        QStringLiteral("Chromium|Profile 10|.config/chromium/Profile 10/Web Data"),
                        QStringLiteral("Google Chrome (Flatpak)|Profile 1|.var/app/com.google.Chrome/config/google-chrome/Profile 1/Web Data"),
                        QStringLiteral("Brave|Default|.config/BraveSoftware/Brave-Browser/Default/Web Data"),
                        QStringLiteral("Vivaldi|Profile 1|.config/vivaldi/Profile 1/Web Data"),
                    }));
}

void TestBrowserProfiles::nothingWhereNoBrowserIs()
{
    QTemporaryDir home;
    // A home with no browser folders and a config path that does not exist gives an empty list,
    // not an error.
    QVERIFY(FindBrowserProfiles(home.path(), home.filePath(QStringLiteral(".config"))).isEmpty());
}

void TestBrowserProfiles::sources_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("engines"); // -1: refused
    // Holds a part the refusal must contain; a %1 is filled with the profile folder's path in
    // sources().
    QTest::addColumn<QString>("refusal");
    QTest::newRow("Firefox profile folder") << "firefox folder" << 2 << "";
    QTest::newRow("Firefox store file") << "firefox file" << 2 << "";
    // A Chromium source gives one entry per fixture keyword row, skipped rows included, so the
    // count equals the fixture's row count.
    QTest::newRow("Chromium profile folder") << "chromium folder" << int(std::size(FixtureKeywordRows)) << "";
    QTest::newRow("Web Data file") << "chromium file" << int(std::size(FixtureKeywordRows)) << "";
    QTest::newRow("missing") << "missing" << -1 << "no such file or folder";
    QTest::newRow("folder without a store") << "empty folder" << -1 << "not a browser profile folder";
    // PNG bytes under the Firefox store's name are expected to be refused as neither of the stores
    // the reader knows.
    QTest::newRow("PNG") << "png" << -1 << "neither a Firefox search-engine store nor";
    QTest::newRow("Firefox store renamed, damaged") << "damaged" << -1 << "damaged or cut short";
    // Pointing at the user-data folder is refused, and the profiles that hold a Web Data are
    // listed. Default is named from Local State. Profile 1 has no entry there and keeps its folder
    // name.
    QTest::newRow("Chromium's user-data folder")
        << "root of chromium" << -1 << "holds a browser's profiles; give one of them instead: %1/Default (\"Person 1\"), "
                                    "%1/Profile 1 (\"Profile 1\")";
    QTest::newRow("Firefox's profiles folder")
        << "root of firefox" << -1 << "holds a browser's profiles; give one of them instead: %1/x1.default-release (\"default-release\")";
    // A Local State with no profiles in it gives its own refusal, distinct from a folder holding
    // no store at all.
    QTest::newRow("Chromium's user-data folder without profiles") << "root of chromium, empty" << -1
                                                                  << "holds a browser's profiles, but none of them";
}

void TestBrowserProfiles::sources()
{
    QFETCH(QString, kind);
    QFETCH(int, engines);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    // Every case starts from one folder named profile. The kind decides what goes into it and
    // whether source is that folder, a file inside it, or a path beside it.
    const QString profile = dir.filePath(QStringLiteral("profile"));
    QDir().mkpath(profile);
    const QByteArray firefox = MozLz4(BrowserFixture(QStringLiteral("firefox-search-v12.json")));
    QString source = profile;
    // Both Firefox kinds write the same store; only "firefox file" passes the file instead of its
    // folder.
    if (kind.startsWith(QLatin1String("firefox"))) {
        WriteBrowserFile(profile + QStringLiteral("/search.json.mozlz4"), firefox);
        if (kind == u"firefox file") source = profile + QStringLiteral("/search.json.mozlz4");
    } else if (kind.startsWith(QLatin1String("chromium"))) {
        MakeWebData(profile + QStringLiteral("/Web Data"));
        if (kind == u"chromium file") source = profile + QStringLiteral("/Web Data");
    } else if (kind == u"missing") {
        source = dir.filePath(QStringLiteral("absent"));
    } else if (kind == u"png") {
        // The PNG is written under the Firefox store's file name and passed as the file itself, so
        // the name alone cannot make it acceptable.
        source = dir.filePath(QStringLiteral("search.json.mozlz4"));
        WriteBrowserFile(source, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    } else if (kind == u"root of chromium") {
        WriteBrowserFile(profile + QStringLiteral("/Local State"), R"({"profile":{"info_cache":{"Default":{"name":"Person 1"}}}})");
        // Both profiles get a real Web Data, but only Default is named in Local State.
        for (const char* folder : {"/Default", "/Profile 1"}) {
            QDir().mkpath(profile + QLatin1String(folder));
            MakeWebData(profile + QLatin1String(folder) + QStringLiteral("/Web Data"));
        }
        // Profile 3 has no Web Data, and the expected list of profiles above leaves it out.
        QDir().mkpath(profile + QStringLiteral("/Profile 3")); // no store: not named
        // The expected refusal holds absolute profile paths, which are known only once the
        // temporary folder exists.
        refusal = refusal.arg(profile);
    } else if (kind == u"root of firefox") {
        WriteBrowserFile(profile + QStringLiteral("/profiles.ini"), "[Profile0]\nName=default-release\nIsRelative=1\nPath=x1.default-release\n");
        WriteBrowserFile(profile + QStringLiteral("/x1.default-release/search.json.mozlz4"), firefox);
        refusal = refusal.arg(profile);
    } else if (kind == u"root of chromium, empty") {
        WriteBrowserFile(profile + QStringLiteral("/Local State"), "{}");
    } else if (kind == u"damaged") {
        // The damaged store has a neutral name, so it must be recognised by its content. Its last
        // 20 bytes are cut off, which is expected to be reported as damaged or cut short.
        source = dir.filePath(QStringLiteral("engines"));
        WriteBrowserFile(source, firefox.left(firefox.size() - 20));
    }
    const TBrowserEngineRead read = ReadBrowserEngines(source);
    // A count below zero marks a refused source; for an accepted one only the number of entries is
    // checked.
    if (engines < 0) {
        QVERIFY(!read.ok);
        QVERIFY2(read.refusal.contains(refusal), qPrintable(read.refusal));
    } else {
        QVERIFY2(read.ok, qPrintable(read.refusal));
        QCOMPARE(read.engines.size(), engines);
    }
}

QTEST_GUILESS_MAIN(TestBrowserProfiles)
#include "tst_browserProfiles.moc"
