#pragma once

// Browsers' search-engine stores built as the browsers write them: Firefox's
// mozLz4 container (compressed with liblz4) around the search settings JSON
// of tests/exchange/fixtures, and Chromium's "Web Data" SQLite database with
// the keywords table of a recent Chromium. Tests that include this link
// liblz4 and Qt SQL and define SONDERA_BROWSER_FIXTURES.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTest>

#include <lz4.h>

inline QByteArray BrowserFixture(const QString& name)
{
    QFile f(QStringLiteral(SONDERA_BROWSER_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

inline QByteArray LittleEndian32(quint32 size)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) b[i] = char((size >> (8 * i)) & 0xFF);
    return b;
}

// A mozLz4 container as Firefox writes it.
inline QByteArray MozLz4(const QByteArray& json)
{
    QByteArray block(LZ4_compressBound(int(json.size())), '\0');
    const int n = LZ4_compress_default(json.constData(), block.data(), int(json.size()), int(block.size()));
    block.truncate(n);
    return QByteArray("mozLz40\0", 8) + LittleEndian32(quint32(json.size())) + block;
}

// The keywords table of a recent Chromium (meta version 154).
inline const char* const KeywordsSchema =
    "CREATE TABLE keywords (id INTEGER PRIMARY KEY,short_name VARCHAR NOT NULL,keyword VARCHAR NOT NULL,"
    "favicon_url VARCHAR NOT NULL,url VARCHAR NOT NULL,safe_for_autoreplace INTEGER,originating_url VARCHAR,"
    "date_created INTEGER DEFAULT 0,usage_count INTEGER DEFAULT 0,input_encodings VARCHAR,suggest_url VARCHAR,"
    "prepopulate_id INTEGER DEFAULT 0,created_by_policy INTEGER DEFAULT 0,last_modified INTEGER DEFAULT 0,"
    "sync_guid VARCHAR,alternate_urls VARCHAR,image_url VARCHAR,search_url_post_params VARCHAR,"
    "suggest_url_post_params VARCHAR,image_url_post_params VARCHAR,new_tab_url VARCHAR,"
    "last_visited INTEGER DEFAULT 0, created_from_play_api INTEGER DEFAULT 0, is_active INTEGER DEFAULT 0, "
    "starter_pack_id INTEGER DEFAULT 0, enforced_by_policy INTEGER DEFAULT 0, featured_by_policy INTEGER DEFAULT 0, "
    "url_hash BLOB)";

struct TKeywordRow {
    const char* name;
    const char* keyword;
    const char* url;
    const char* postParams;
    int prepopulateId;
    int active;
};

inline const TKeywordRow FixtureKeywordRows[] = {
    {"Google", "google.com",
     "{google:baseURL}search?q={searchTerms}&{google:RLZ}{google:additionalQueryParams}{google:assistedQueryStats}"
     "{google:iOSSearchLanguage}{google:prefetchSource}{google:searchClient}{google:sourceId}"
     "{google:contextualSearchVersion}ie={inputEncoding}",
     "", 1, 1},
    {"Arch Wiki", "aw", "https://wiki.archlinux.org/index.php?search={searchTerms}&title=Wiki%3ASearch", "", 0, 1},
    {"Example Client", "ex", "https://example.com/s?q={searchTerms}&client={google:searchClient}&x=1", "", 0, 0},
    {"Post Search", "ps", "https://post.example.org/search", "q={searchTerms},source=chromium,thumb={google:imageThumbnail}", 0, 1},
    {"Yandex Encoded", "ye", "https://yandex.example/search/?text={searchTerms}&ie={inputEncoding}", "", 0, 1},
    {"History", "@history", "chrome://history/", "", 0, 1},
    {"Bookmarks", "@bookmarks", "chrome://bookmarks/?q={searchTerms}", "", 0, 1},
    {"Old Shop", "shop", "https://shop.example.net/find?w={searchTerms}", "", 0, 2},
    {"Bing", "bing.com", "{bing:baseURL}search?q={searchTerms}&form={bing:form}", "", 3, 1},
    {"Ünïcode Suche", "uni", "https://suche.example.de/?q={searchTerms}", "", 0, 1},
};

// Makes a "Web Data" at `path` with the rows above (or none), and closes it.
inline void MakeWebData(const QString& path, bool withKeywords = true)
{
    const QString connection = QStringLiteral("fixture-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO meta VALUES('version','154'),('last_compatible_version','154')")));
        if (withKeywords) {
            QVERIFY(q.exec(QString::fromLatin1(KeywordsSchema)));
            int id = 1;
            for (const TKeywordRow& r : FixtureKeywordRows) {
                QVERIFY(q.prepare(QStringLiteral(
                    "INSERT INTO keywords (id,short_name,keyword,favicon_url,url,safe_for_autoreplace,input_encodings,"
                    "prepopulate_id,sync_guid,alternate_urls,search_url_post_params,is_active) "
                    "VALUES (?,?,?,'',?,?,'UTF-8',?,?,'[]',?,?)")));
                q.addBindValue(id);
                q.addBindValue(QString::fromUtf8(r.name));
                q.addBindValue(QString::fromUtf8(r.keyword));
                q.addBindValue(QString::fromUtf8(r.url));
                q.addBindValue(r.prepopulateId ? 1 : 0);
                q.addBindValue(r.prepopulateId);
                q.addBindValue(QStringLiteral("485bf7d3-0215-45af-87dc-5388680000%1").arg(id, 2, 10, QLatin1Char('0')));
                q.addBindValue(QString::fromUtf8(r.postParams));
                q.addBindValue(r.active);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
                ++id;
            }
        } else {
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE autofill (name VARCHAR, value VARCHAR)")));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
}


// Writes `bytes` to `path`, making its folder.
inline void WriteBrowserFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}
