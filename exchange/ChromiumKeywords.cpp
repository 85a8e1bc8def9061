/*
 * Converts the keywords table of Chromium's Web Data database into browser engines.
 * ReadChromiumKeywords checks the file's size and SQLite header, then copies it into a temporary
 * folder. It opens the copy read-only under a connection name of its own and passes each row to
 * ChromiumEngine. ChromiumEngine fills the template placeholders with fixed values or drops them,
 * and splits any post parameters into the one search field and the other form pairs. When an
 * engine cannot be used, it records a skip reason or warnings on that engine instead of failing
 * the whole read. In every address it produces, the search text appears as the seekTerm token.
 */
#include "exchange/ChromiumKeywords.h"

#include "catalogue/SuggestAddress.h"
#include "catalogue/TemplateFill.h"
#include "core/Encoding.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>

#include <cstring>

namespace {

// The token that stands for the search text in produced addresses, and that the suggestion check
// counts exactly once.
const QString SeekToken = QStringLiteral("seekTerm");
const QString SearchTerms = QStringLiteral("{searchTerms}");

// Chromium's ActiveStatus: 0 not yet decided, 1 active, 2 made inactive.
constexpr int InactiveStatus = 2;

// A failed read carrying only its reason: ok stays false and there are no engines.
TBrowserEngineRead refuse(const QString& why)
{
    TBrowserEngineRead r;
    r.refusal = why;
    return r;
}

// A placeholder Chromium fills with something that depends on the moment
// (RLZ, suggestion state, ...) or may leave empty: Sondera leaves it out.
bool isDroppable(const QString& name)
{
    // For example, {google:RLZ} and {startIndex?} are dropped, while {searchTerms} is not.
    return name.startsWith(QLatin1String("google:")) || name.endsWith(u'?');
}

// Fills the placeholders of `in`. In an address (`inQuery`), a droppable
// placeholder that is the whole value of a "name=" pair goes with the pair.
// The name of a placeholder nobody but the browser can fill goes to
// `unknown`.
QString fill(const QString& in, bool inQuery, QString* unknown)
{
    // Each placeholder is resolved by name through this callback: search text, base addresses and
    // encodings get fixed values, droppable names get Drop.
    return FillTemplate(in, inQuery, [unknown](const QString& name) -> TPlaceholder {
        if (name == u"searchTerms") return {TPlaceholder::Value, SeekToken};
        if (name == u"google:baseURL") return {TPlaceholder::Value, QStringLiteral("https://www.google.com/")};
        if (name == u"google:baseSuggestURL") return {TPlaceholder::Value, QStringLiteral("https://www.google.com/complete/")};
        if (name == u"inputEncoding" || name == u"outputEncoding") return {TPlaceholder::Value, QStringLiteral("UTF-8")};
        if (isDroppable(name)) return {TPlaceholder::Drop, QString()};
        // Only the first unknown name is kept, so the skip reason names one; it is filled with
        // empty text so filling can go on.
        if (unknown && unknown->isEmpty()) *unknown = name;
        return {TPlaceholder::Value, QString()};
    });
}

// Empty pairs (left where placeholders were removed) taken out of the query.
QString tidyQuery(const QString& address)
{
    const qsizetype question = address.indexOf(u'?');
    if (question < 0) return address;
    const qsizetype hash = address.indexOf(u'#', question);
    // The query runs from after the '?' to just before the first '#' that follows it, or to the
    // end.
    const QString query = address.mid(question + 1, hash < 0 ? -1 : hash - question - 1);
    const QStringList pairs = query.split(u'&', Qt::SkipEmptyParts);
    QString out = address.left(question);
    if (!pairs.isEmpty()) out += u'?' + pairs.join(u'&');
    if (hash >= 0) out += address.mid(hash);
    return out;
}

bool isWebAddress(const QString& address)
{
    // In StrictMode, an address with characters that tolerant parsing would repair is invalid, so
    // isValid refuses it.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString formPair(const QString& name, const QString& value)
{
    // Both halves are form-encoded before they are joined, so the pair can go into OtherFields as
    // it will be posted.
    return QString::fromLatin1(FormEncoded(name) + '=' + FormEncoded(value));
}

// A value that is one droppable placeholder and nothing else.
bool isDroppableOnly(const QString& value)
{
    const QString v = value.trimmed();
    // Exactly one '{', at the start, and a '}' at the end: "{google:x}" counts, while
    // "a{google:x}" and "{a}{b?}" do not.
    return v.startsWith(u'{') && v.endsWith(u'}') && v.count(u'{') == 1 && isDroppable(v.mid(1, v.size() - 2));
}

} // namespace

TBrowserEngine ChromiumEngine(const QString& name, const QString& keyword, const QString& url, const QString& postParams,
                              const QString& suggestUrl, const QString& suggestPostParams)
{
    TBrowserEngine e;
    e.Name = name;
    // The keyword is trimmed and kept even when the engine is skipped.
    e.Keyword = keyword.trimmed();
    if (name.trimmed().isEmpty()) {
        e.Skipped = QStringLiteral("it has no name");
        return e;
    }
    const bool post = !postParams.trimmed().isEmpty();
    // The search text may sit in the address or, for a post, in the parameters; with neither,
    // there is nothing to search with.
    if (!url.contains(SearchTerms) && !(post && postParams.contains(SearchTerms))) {
        e.Skipped = QStringLiteral("its address has no {searchTerms}, so it is not a search");
        return e;
    }
    QString unknown;
    const QString address = tidyQuery(fill(url, true, &unknown));
    QString postField;
    QStringList others;
    if (post) {
        // Post parameters are comma-separated name=value items:
        // "q={searchTerms},ie={inputEncoding}" gives the search field q and the pair ie=UTF-8.
        for (const QString& item : postParams.split(u',', Qt::SkipEmptyParts)) {
            const qsizetype eq = item.indexOf(u'=');
            const QString field = (eq < 0 ? item : item.left(eq)).trimmed();
            const QString value = eq < 0 ? QString() : item.mid(eq + 1);
            if (value.trimmed() == SearchTerms) {
                // The first field that holds only the search text wins; later ones are left out
                // with a warning.
                if (postField.isEmpty()) postField = field;
                else e.Warnings << QStringLiteral("The search text goes into one field only; the field \"%1\" is left out.").arg(field);
            } else if (value.contains(SearchTerms)) {
                e.Skipped = QStringLiteral("its form field \"%1\" holds other text around the search text, which Sondera "
                                           "cannot post").arg(field);
                return e;
            } else if (!isDroppableOnly(value)) {
                others << formPair(field, fill(value, false, &unknown));
            }
        }
        if (postField.isEmpty()) {
            e.Skipped = QStringLiteral("it takes a form post without a field for the search text");
            return e;
        }
        // A post engine takes the search text through its form only, so a token left in its filled
        // address skips it.
        if (address.contains(SeekToken)) {
            e.Skipped = QStringLiteral("it takes a form post but also puts the search text into its address");
            return e;
        }
    }
    // Checked after the post fields, so an unknown name in either the address or a field value
    // skips the engine.
    if (!unknown.isEmpty()) {
        e.Skipped = QStringLiteral("it uses the placeholder {%1}, which only the browser can fill in").arg(unknown);
        return e;
    }
    if (!isWebAddress(address)) {
        // The raw url, cut to 200 characters, is shown rather than the filled address.
        e.Skipped = QStringLiteral("its address is not an http or https address: %1").arg(url.left(200));
        return e;
    }
    e.Engine.Title = name;
    e.Engine.Address = address;
    if (post) {
        // The field name is stored form-encoded, like the pairs in OtherFields.
        e.Engine.PostField = QString::fromLatin1(FormEncoded(postField));
        e.Engine.OtherFields = others.join(u'&');
    }
    // The suggestion address is optional: one that cannot be used costs the
    // engine nothing but its suggestions.
    if (!suggestUrl.trimmed().isEmpty()) {
        QString unknownInSuggest;
        // Filled with a separate unknown-name slot, so a placeholder that only the browser can
        // fill drops the suggestions, not the engine.
        const QString suggest = tidyQuery(fill(suggestUrl.trimmed(), true, &unknownInSuggest));
        if (!suggestPostParams.trimmed().isEmpty())
            e.Warnings << QStringLiteral("The engine's suggestions address takes a form post, which Sondera does not send; "
                                         "it is left out: %1").arg(suggestUrl.left(200));
        else if (!unknownInSuggest.isEmpty())
            e.Warnings << QStringLiteral("The engine's suggestions address uses the placeholder {%1}, which only the browser "
                                         "can fill in; it is left out: %2").arg(unknownInSuggest, suggestUrl.left(200));
        else if (suggest.count(SeekToken) != 1 || !IsSuggestAddress(suggest))
            e.Warnings << QStringLiteral("The engine's suggestions address cannot be used and is left out: %1")
                              .arg(suggestUrl.left(200));
        else
            e.Engine.Suggest = suggest;
    }
    return e;
}

TBrowserEngineRead ReadChromiumKeywords(const QString& path)
{
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly)) return refuse(source.errorString());
    // The size is checked before any bytes are read; the copy loop checks it again because the
    // file may grow while it is read.
    if (source.size() > MaxWebDataFileSize)
        return refuse(QStringLiteral("larger than the limit of %1 MB").arg(MaxWebDataFileSize / (1024 * 1024)));
    const QByteArray head = source.read(16);
    if (head.size() < 16 || std::memcmp(head.constData(), SqliteMagic, 16) != 0)
        return refuse(QStringLiteral("not a Chromium \"Web Data\" database (not an SQLite file)"));
    // Checked before copying, so a missing driver costs no temporary copy.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return refuse(QStringLiteral("Qt's SQLite driver is not installed"));

    // The copy: the browser may be writing the file while it is read.
    QTemporaryDir dir;
    // The temporary folder is removed together with the copy when dir goes out of scope, on every
    // return.
    if (!dir.isValid()) return refuse(QStringLiteral("cannot make a temporary folder: %1").arg(dir.errorString()));
    const QString copy = dir.filePath(QStringLiteral("Web Data"));
    {
        // Back to the start, since the header check has already read 16 bytes.
        source.seek(0);
        QFile target(copy);
        if (!target.open(QIODevice::WriteOnly)) return refuse(target.errorString());
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1024 * 1024);
            // A read that fails is refused rather than leaving a short copy.
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError) return refuse(source.errorString());
            if (target.write(chunk) != chunk.size()) return refuse(target.errorString());
            // Counted on the copy, so a source that has grown past the limit since size() was
            // checked is refused partway through.
            if (target.size() > MaxWebDataFileSize)
                return refuse(QStringLiteral("larger than the limit of %1 MB").arg(MaxWebDataFileSize / (1024 * 1024)));
        }
        // Flushed before the database opens the copy by name, so SQLite sees every byte written.
        if (!target.flush()) return refuse(target.errorString());
    }
    source.close();

    TBrowserEngineRead result;
    // A fresh name for each read, so this connection never collides with another registered under
    // the same name.
    const QString connection = QStringLiteral("sondera-webdata-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        // The database and the query live inside this block so that they are destroyed before
        // removeDatabase, which needs the connection to be out of use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(copy);
        // Opened read-only, so reading leaves the copy unchanged.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            result.refusal = QStringLiteral("cannot open the database: %1").arg(db.lastError().text());
        } else {
            QSqlQuery query(db);
            // Columns are found by name, so a table with extra or missing optional columns still
            // reads; ORDER BY id keeps the browser's order.
            if (!query.exec(QStringLiteral("SELECT * FROM keywords ORDER BY id"))) {
                const QString error = query.lastError().text();
                result.refusal = error.contains(QLatin1String("no such table"))
                    ? QStringLiteral("not a Chromium \"Web Data\" database (it has no keywords table)")
                    : QStringLiteral("cannot read the keywords: %1").arg(error);
            } else {
                const QSqlRecord columns = query.record();
                const int name = columns.indexOf(QStringLiteral("short_name"));
                const int keyword = columns.indexOf(QStringLiteral("keyword"));
                const int url = columns.indexOf(QStringLiteral("url"));
                const int postParams = columns.indexOf(QStringLiteral("search_url_post_params"));
                const int active = columns.indexOf(QStringLiteral("is_active"));
                const int suggestUrl = columns.indexOf(QStringLiteral("suggest_url"));
                const int suggestPostParams = columns.indexOf(QStringLiteral("suggest_url_post_params"));
                // Only short_name and url are required; other missing columns read as empty text,
                // and a missing is_active counts as active.
                if (name < 0 || url < 0) {
                    result.refusal = QStringLiteral("not a Chromium \"Web Data\" database (its keywords table has no "
                                                    "short_name or url)");
                } else {
                    result.ok = true;
                    while (query.next()) {
                        TBrowserEngine e = ChromiumEngine(query.value(name).toString(),
                                                          keyword < 0 ? QString() : query.value(keyword).toString(),
                                                          query.value(url).toString(),
                                                          postParams < 0 ? QString() : query.value(postParams).toString(),
                                                          suggestUrl < 0 ? QString() : query.value(suggestUrl).toString(),
                                                          suggestPostParams < 0 ? QString()
                                                                                : query.value(suggestPostParams).toString());
                        // An inactive engine is still listed with its reason, but its engine is
                        // cleared so nothing of it can be imported.
                        if (active >= 0 && query.value(active).toInt() == InactiveStatus) {
                            e.Skipped = QStringLiteral("it is inactive in the browser");
                            e.Engine = {};
                        }
                        result.engines << e;
                    }
                    // An error while stepping through the rows discards those already read, and
                    // resetting result also sets ok back to false.
                    if (query.lastError().isValid()) {
                        result = {};
                        result.refusal = QStringLiteral("cannot read the keywords: %1").arg(query.lastError().text());
                    }
                }
            }
            // Releases the statement before the connection is closed.
            query.finish();
        }
        db.close();
    }
    // Called only after the block has closed, once db and query no longer exist.
    QSqlDatabase::removeDatabase(connection);
    return result;
}
