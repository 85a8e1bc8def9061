/*
 * Turns Firefox's search-engine store into engine entries. ReadFirefoxSearchFile reads a
 * size-bounded file, DecodeMozLz4 unwraps the container, and ReadFirefoxSearchJson parses the JSON
 * and passes each engine object to readEngine. readEngine picks the text/html and suggestions Urls
 * and rebuilds them as an OpenSearch description through asDescription and appendUrl.
 * ReadOpenSearchDescription then reads that description, so stored engines follow the same rules
 * as imported ones. An engine stored without addresses that a policy added takes its Urls from the
 * TFirefoxPolicies that ReadFirefoxPolicies built, matched by name. Problems with the file refuse
 * the whole read; problems with one engine only mark that engine skipped, with a reason.
 */
#include "exchange/FirefoxSearch.h"

#include "core/Encoding.h"
#include "exchange/BoundedRead.h"

#include <QFileInfo>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <lz4.h>
#include <pugixml.hpp>

#include <cstring>

namespace {

// Builds a refused result that carries only the reason. Only ReadFirefoxSearchJson sets ok, so
// every path through here leaves engines empty.
TBrowserEngineRead refuse(const QString& why)
{
    TBrowserEngineRead r;
    r.refusal = why;
    return r;
}

// Collects pugixml's serialised output in memory. doc.save may call write several times, and each
// call appends in order.
struct TByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
};

// pugixml stores char strings, so the value goes in as UTF-8, which matches the encoding_utf8 that
// asDescription saves with.
void setAttribute(pugi::xml_node element, const char* name, const QString& value)
{
    element.append_attribute(name).set_value(value.toUtf8().constData());
}

// Used only to word the skip reason when an engine has no Urls; it never decides whether the
// engine is read.
bool isShipped(const QJsonObject& engine)
{
    // Older stores mark them _isAppProvided, newer ones _isConfigEngine; both
    // load from "[app]..." when they give a load path at all.
    return engine.value(QLatin1String("_isAppProvided")).toBool() || engine.value(QLatin1String("_isConfigEngine")).toBool()
        || engine.value(QLatin1String("_loadPath")).toString().startsWith(QLatin1String("[app]"));
}

// appendUrl compares its type argument with SuggestionsType, and the result decides between Param
// elements and a joined query.
const QLatin1String HtmlType("text/html");
const QLatin1String SuggestionsType("application/x-suggestions+json");

// The first Url of a type: text/html (a Url without a type is one) or the
// suggestions' type.
QJsonObject urlOfType(const QJsonArray& urls, QLatin1String wanted)
{
    // An untyped Url matches only when text/html is wanted. For example, with urls [{type:""},
    // {type:"text/html"}] the first is returned for HtmlType, and neither is returned for
    // SuggestionsType.
    const bool html = wanted == QLatin1String("text/html");
    for (const QJsonValue& u : urls) {
        const QJsonObject url = u.toObject();
        const QString type = url.value(QLatin1String("type")).toString();
        if ((html && type.isEmpty()) || type.compare(wanted, Qt::CaseInsensitive) == 0) return url;
    }
    // An empty object means none was found: readEngine skips the engine for html, and
    // asDescription leaves out the suggestions Url.
    return {};
}

// A Url element for `url`. Firefox keeps each param as it sends it, already
// form-encoded ("a+b" is the field "a b"); a description holds them plain.
// A description's suggestions Url has no Param elements, so there the
// params join the template's query, form-encoded, as Firefox sends them.
void appendUrl(pugi::xml_node root, const QLatin1String type, const QJsonObject& url)
{
    pugi::xml_node u = root.append_child("Url");
    setAttribute(u, "type", type);
    const QString method = url.value(QLatin1String("method")).toString();
    if (!method.isEmpty()) setAttribute(u, "method", method);
    QString templ = url.value(QLatin1String("template")).toString();
    QStringList query;
    for (const QJsonValue& p : url.value(QLatin1String("params")).toArray()) {
        const QJsonObject param = p.toObject();
        // Both name and value are decoded, because the description's Param elements hold them
        // plain.
        const QString name = FormDecoded(param.value(QLatin1String("name")).toString());
        const QString value = FormDecoded(param.value(QLatin1String("value")).toString());
        if (type == SuggestionsType) {
            // A value that is exactly one {...} placeholder, such as "{searchTerms}", is kept
            // unencoded so the placeholder survives in the template. A value like "{a}{b}" has two
            // opening braces, so it is encoded like any other value.
            const bool placeholder = value.startsWith(u'{') && value.endsWith(u'}') && value.count(u'{') == 1;
            query << QString::fromLatin1(FormEncoded(name)) + u'=' + (placeholder ? value : QString::fromLatin1(FormEncoded(value)));
            continue;
        }
        pugi::xml_node e = u.append_child("Param");
        setAttribute(e, "name", name);
        setAttribute(e, "value", value);
    }
    if (!query.isEmpty()) templ += (templ.contains(u'?') ? u'&' : u'?') + query.join(u'&');
    setAttribute(u, "template", templ);
}

// The engine's Urls as an OpenSearch description, so that the template, its
// parameters, the method and the suggestion address are read exactly as an
// imported description is.
QByteArray asDescription(const QString& name, const QJsonObject& url, const QJsonObject& suggestUrl, const QString& charset)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("OpenSearchDescription");
    // The root carries OpenSearchNamespace so that ReadOpenSearchDescription treats the bytes as a
    // real description. The saved text is raw, with no indentation.
    root.append_attribute("xmlns").set_value(OpenSearchNamespace);
    root.append_child("ShortName").text().set(name.toUtf8().constData());
    // queryCharset becomes InputEncoding only when the engine has one, so an empty charset adds no
    // element.
    if (!charset.isEmpty()) root.append_child("InputEncoding").text().set(charset.toUtf8().constData());
    appendUrl(root, HtmlType, url);
    if (!suggestUrl.isEmpty()) appendUrl(root, SuggestionsType, suggestUrl);
    TByteWriter writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.bytes;
}

// Firefox marks engines a policy added "[policy]"; older versions added them
// through addEngineWithDetails with a "set-via-policy" load path.
bool isFromPolicy(const QJsonObject& engine)
{
    // Either marker counts: the newer "[policy]" prefix or the older "set-via-policy" text
    // anywhere in the load path.
    const QString loadPath = engine.value(QLatin1String("_loadPath")).toString();
    return loadPath.startsWith(QLatin1String("[policy]")) || loadPath.contains(QLatin1String("set-via-policy"));
}

// The Urls Firefox builds from a policy's engine, in the store's own terms:
// the template as given and, for a POST, the PostData pairs as its params
// (form-encoded, as Firefox keeps params).
QJsonArray policyUrls(const TFirefoxPolicyEngine& policy)
{
    // The search Url has no type, so urlOfType takes it as text/html.
    QJsonObject search{{QStringLiteral("template"), policy.URLTemplate}};
    // POST is matched without regard to case; any other method, including an empty one, gives a
    // GET Url with no params.
    if (policy.Method.compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0) {
        search.insert(QStringLiteral("method"), QStringLiteral("POST"));
        QJsonArray params;
        // For example, "q={searchTerms}&x" gives [{q, {searchTerms}}, {x, ""}]. appendUrl
        // form-decodes these later, so PostData is treated as form-encoded.
        for (const QString& pair : policy.PostData.split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            params.append(QJsonObject{{QStringLiteral("name"), eq < 0 ? pair : pair.left(eq)},
                                      {QStringLiteral("value"), eq < 0 ? QString() : pair.mid(eq + 1)}});
        }
        search.insert(QStringLiteral("params"), params);
    }
    QJsonArray urls{search};
    if (!policy.SuggestURLTemplate.isEmpty())
        urls.append(QJsonObject{{QStringLiteral("type"), SuggestionsType},
                                {QStringLiteral("template"), policy.SuggestURLTemplate}});
    return urls;
}

// Every early return leaves e.Engine at its default, so a skipped engine never carries an engine.
// Name, keyword and hidden are filled in even for skipped engines.
TBrowserEngine readEngine(const QJsonObject& engine, const TFirefoxPolicies& policies)
{
    TBrowserEngine e;
    e.Name = engine.value(QLatin1String("_name")).toString();
    const QJsonObject meta = engine.value(QLatin1String("_metaData")).toObject();
    // The keyword order is the user's alias, then the first defined alias, then (further down) the
    // policy's alias.
    e.Keyword = meta.value(QLatin1String("alias")).toString().trimmed();
    if (e.Keyword.isEmpty()) {
        const QJsonArray defined = engine.value(QLatin1String("_definedAliases")).toArray();
        if (!defined.isEmpty()) e.Keyword = defined.first().toString().trimmed();
    }
    e.Hidden = meta.value(QLatin1String("hidden")).toBool();
    if (e.Name.trimmed().isEmpty()) {
        e.Skipped = QStringLiteral("it has no name");
        return e;
    }
    QJsonArray urls = engine.value(QLatin1String("_urls")).toArray();
    // The policy is consulted only when the store has no Urls. The name must match exactly, with
    // case, and the first policy engine of that name wins.
    if (urls.isEmpty() && isFromPolicy(engine)) {
        const TFirefoxPolicyEngine* policy = nullptr;
        for (const TFirefoxPolicyEngine& p : policies.Engines)
            if (p.Name == e.Name) {
                policy = &p;
                break;
            }
        if (!policy) {
            e.Skipped = QStringLiteral("added by a policy of this computer; Firefox keeps no address for it");
            // The reason tells the three cases apart: no policy file, a policy file that cannot be
            // used, or a file that does not add this engine.
            if (policies.Path.isEmpty())
                e.Skipped += QStringLiteral(", and no policy file was found");
            else if (!policies.Refusal.isEmpty())
                e.Skipped += QStringLiteral(", and the policy file %1 cannot be read: %2").arg(policies.Path, policies.Refusal);
            else
                e.Skipped += QStringLiteral(", and the policy file %1 does not add it").arg(policies.Path);
            return e;
        }
        urls = policyUrls(*policy);
        if (e.Keyword.isEmpty()) e.Keyword = policy->Alias.trimmed();
    }
    // This is reached both by an engine that is not from a policy and had no Urls, and by a policy
    // whose Urls are still empty.
    if (urls.isEmpty()) {
        e.Skipped = isShipped(engine) ? QStringLiteral("Firefox ships this engine and keeps no address for it")
                                      : QStringLiteral("it has no search address");
        return e;
    }
    const QJsonObject url = urlOfType(urls, HtmlType);
    if (url.isEmpty()) {
        e.Skipped = QStringLiteral("it has no text/html search address");
        return e;
    }
    const TOpenSearchReadResult read = ReadOpenSearchDescription(asDescription(
        e.Name, url, urlOfType(urls, SuggestionsType), engine.value(QLatin1String("queryCharset")).toString()));
    // The description reader's refusal becomes the skip reason. On success its warnings are passed
    // on with the engine.
    if (!read.ok) {
        e.Skipped = read.refusal;
        return e;
    }
    e.Engine = read.engine;
    e.Warnings = read.warnings;
    return e;
}

// A string member of a policy entry; anything else counts as absent.
QString policyString(const QJsonObject& entry, const char* name)
{
    // A value that is missing or not a string converts to an empty string.
    return entry.value(QLatin1String(name)).toString();
}

} // namespace

std::optional<QByteArray> DecodeMozLz4(const QByteArray& container, QString* refusal)
{
    const auto fail = [refusal](const QString& why) -> std::optional<QByteArray> {
        if (refusal) *refusal = why;
        return std::nullopt;
    };
    // The header is the 8-byte magic, including its NUL, followed by 4 size bytes, so anything
    // shorter than 12 bytes is refused before any read.
    if (container.size() < MozLz4MagicSize + 4 || std::memcmp(container.constData(), MozLz4Magic, MozLz4MagicSize) != 0)
        return fail(QStringLiteral("not a Firefox mozLz4 file"));
    const auto* p = reinterpret_cast<const unsigned char*>(container.constData()) + MozLz4MagicSize;
    // The size is little-endian. For example, the bytes 00 10 00 00 give 4096.
    const quint32 declared = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    // The limit is checked before the output buffer is allocated, so a claim of several gigabytes
    // costs nothing.
    if (declared > quint32(MaxFirefoxSearchJsonSize))
        return fail(QStringLiteral("the file says it holds %1 bytes, more than the limit of %2 MB")
                        .arg(declared).arg(MaxFirefoxSearchJsonSize / (1024 * 1024)));
    const qsizetype headerSize = MozLz4MagicSize + 4;
    QByteArray out(qsizetype(declared), Qt::Uninitialized);
    const int got = LZ4_decompress_safe(container.constData() + headerSize, out.data(), int(container.size() - headerSize),
                                        int(declared));
    // LZ4_decompress_safe returns a negative value for a malformed block. A block that
    // decompresses to fewer bytes than declared is refused too.
    if (got < 0 || quint32(got) != declared)
        return fail(QStringLiteral("the compressed data is damaged or cut short"));
    return out;
}

TBrowserEngineRead ReadFirefoxSearchJson(const QByteArray& json, const TFirefoxPolicies& policies)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = doc.object();
    // doc.object() is empty for a non-object document, so the isObject check is what tells an
    // array apart from an object without engines.
    if (!doc.isObject() || !root.value(QLatin1String("engines")).isArray())
        return refuse(QStringLiteral("not a Firefox search-engine store (no engine list)"));
    TBrowserEngineRead r;
    r.ok = true;
    // Entries of the list that are not objects are dropped without a trace. An empty list still
    // gives ok with no engines.
    for (const QJsonValue& v : root.value(QLatin1String("engines")).toArray())
        if (v.isObject()) r.engines << readEngine(v.toObject(), policies);
    return r;
}

TBrowserEngineRead ReadFirefoxSearchSettings(const QByteArray& container, const TFirefoxPolicies& policies)
{
    QString why;
    const std::optional<QByteArray> json = DecodeMozLz4(container, &why);
    if (!json) return refuse(why);
    return ReadFirefoxSearchJson(*json, policies);
}

TBrowserEngineRead ReadFirefoxSearchFile(const QString& path, const QStringList& policyFiles)
{
    const TBoundedRead read = ReadFileAtMost(path, MaxFirefoxSearchFileSize);
    if (!read.data) return refuse(read.refusal);
    // The policy file is read again on every call, and only after the store itself has been read.
    return ReadFirefoxSearchSettings(*read.data, ReadFirefoxPolicies(policyFiles));
}

QStringList FirefoxPolicyFiles()
{
    // The order matters because ReadFirefoxPolicies uses only the first candidate that exists.
    return {QStringLiteral("/etc/firefox/policies/policies.json"),
            QStringLiteral("/usr/lib/firefox-esr/distribution/policies.json"),
            QStringLiteral("/usr/lib/firefox/distribution/policies.json"),
            QStringLiteral("/usr/lib64/firefox/distribution/policies.json"),
            QStringLiteral("/opt/firefox/distribution/policies.json")};
}

TFirefoxPolicies ReadFirefoxPolicies(const QStringList& candidates)
{
    TFirefoxPolicies out;
    // The first existing path is kept even when it then proves unreadable or malformed. In that
    // case Refusal is set and no later candidate is tried.
    for (const QString& path : candidates)
        if (QFileInfo::exists(path)) {
            out.Path = path;
            break;
        }
    if (out.Path.isEmpty()) return out;
    const TBoundedRead read = ReadFileAtMost(out.Path, MaxFirefoxPolicyFileSize);
    if (!read.data) {
        out.Refusal = read.refusal;
        return out;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*read.data, &error);
    if (error.error != QJsonParseError::NoError) {
        out.Refusal = QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset);
        return out;
    }
    // A missing policies, SearchEngines or Add member gives no engines and no Refusal.
    const QJsonValue add = doc.object()
                               .value(QLatin1String("policies")).toObject()
                               .value(QLatin1String("SearchEngines")).toObject()
                               .value(QLatin1String("Add"));
    for (const QJsonValue& v : add.toArray()) {
        const QJsonObject entry = v.toObject();
        TFirefoxPolicyEngine p{policyString(entry, "Name"),     policyString(entry, "URLTemplate"),
                               policyString(entry, "Method"),   policyString(entry, "PostData"),
                               policyString(entry, "SuggestURLTemplate"), policyString(entry, "Alias")};
        // readEngine matches by name, so an entry without a name could never be used; a non-object
        // entry reads as nameless and is dropped too.
        if (!p.Name.isEmpty()) out.Engines << p;
    }
    return out;
}
