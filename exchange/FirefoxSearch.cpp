#include "exchange/FirefoxSearch.h"

#include "exchange/BoundedRead.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <lz4.h>
#include <pugixml.hpp>

#include <cstring>

namespace {

TBrowserEngineRead refuse(const QString& why)
{
    TBrowserEngineRead r;
    r.refusal = why;
    return r;
}

struct TByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
};

void setAttribute(pugi::xml_node element, const char* name, const QString& value)
{
    element.append_attribute(name).set_value(value.toUtf8().constData());
}

bool isShipped(const QJsonObject& engine)
{
    // Older stores mark them _isAppProvided, newer ones _isConfigEngine; both
    // load from "[app]..." when they give a load path at all.
    return engine.value(QLatin1String("_isAppProvided")).toBool() || engine.value(QLatin1String("_isConfigEngine")).toBool()
        || engine.value(QLatin1String("_loadPath")).toString().startsWith(QLatin1String("[app]"));
}

// The first search Url: type text/html, or no type at all.
QJsonObject searchUrl(const QJsonArray& urls)
{
    for (const QJsonValue& u : urls) {
        const QJsonObject url = u.toObject();
        const QString type = url.value(QLatin1String("type")).toString();
        if (type.isEmpty() || type.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0) return url;
    }
    return {};
}

// The engine's Url as an OpenSearch description, so that the template, its
// parameters and the method are read exactly as an imported description is.
QByteArray asDescription(const QString& name, const QJsonObject& url, const QString& charset)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("OpenSearchDescription");
    root.append_attribute("xmlns").set_value(OpenSearchNamespace);
    root.append_child("ShortName").text().set(name.toUtf8().constData());
    if (!charset.isEmpty()) root.append_child("InputEncoding").text().set(charset.toUtf8().constData());
    pugi::xml_node u = root.append_child("Url");
    setAttribute(u, "type", QStringLiteral("text/html"));
    const QString method = url.value(QLatin1String("method")).toString();
    if (!method.isEmpty()) setAttribute(u, "method", method);
    setAttribute(u, "template", url.value(QLatin1String("template")).toString());
    for (const QJsonValue& p : url.value(QLatin1String("params")).toArray()) {
        const QJsonObject param = p.toObject();
        pugi::xml_node e = u.append_child("Param");
        setAttribute(e, "name", param.value(QLatin1String("name")).toString());
        setAttribute(e, "value", param.value(QLatin1String("value")).toString());
    }
    TByteWriter writer;
    doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.bytes;
}

TBrowserEngine readEngine(const QJsonObject& engine)
{
    TBrowserEngine e;
    e.Name = engine.value(QLatin1String("_name")).toString();
    const QJsonObject meta = engine.value(QLatin1String("_metaData")).toObject();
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
    const QJsonArray urls = engine.value(QLatin1String("_urls")).toArray();
    if (urls.isEmpty()) {
        e.Skipped = isShipped(engine) ? QStringLiteral("Firefox ships this engine and keeps no address for it")
                                      : QStringLiteral("it has no search address");
        return e;
    }
    const QJsonObject url = searchUrl(urls);
    if (url.isEmpty()) {
        e.Skipped = QStringLiteral("it has no text/html search address");
        return e;
    }
    const TOpenSearchReadResult read =
        ReadOpenSearchDescription(asDescription(e.Name, url, engine.value(QLatin1String("queryCharset")).toString()));
    if (!read.ok) {
        e.Skipped = read.refusal;
        return e;
    }
    e.Engine = read.engine;
    e.Warnings = read.warnings;
    return e;
}

} // namespace

std::optional<QByteArray> DecodeMozLz4(const QByteArray& container, QString* refusal)
{
    const auto fail = [refusal](const QString& why) -> std::optional<QByteArray> {
        if (refusal) *refusal = why;
        return std::nullopt;
    };
    if (container.size() < MozLz4MagicSize + 4 || std::memcmp(container.constData(), MozLz4Magic, MozLz4MagicSize) != 0)
        return fail(QStringLiteral("not a Firefox mozLz4 file"));
    const auto* p = reinterpret_cast<const unsigned char*>(container.constData()) + MozLz4MagicSize;
    const quint32 declared = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    if (declared > quint32(MaxFirefoxSearchJsonSize))
        return fail(QStringLiteral("the file says it holds %1 bytes, more than the limit of %2 MB")
                        .arg(declared).arg(MaxFirefoxSearchJsonSize / (1024 * 1024)));
    const qsizetype headerSize = MozLz4MagicSize + 4;
    QByteArray out(qsizetype(declared), Qt::Uninitialized);
    const int got = LZ4_decompress_safe(container.constData() + headerSize, out.data(), int(container.size() - headerSize),
                                        int(declared));
    if (got < 0 || quint32(got) != declared)
        return fail(QStringLiteral("the compressed data is damaged or cut short"));
    return out;
}

TBrowserEngineRead ReadFirefoxSearchJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return refuse(QStringLiteral("not JSON (%1 at byte %2)").arg(error.errorString()).arg(error.offset));
    const QJsonObject root = doc.object();
    if (!doc.isObject() || !root.value(QLatin1String("engines")).isArray())
        return refuse(QStringLiteral("not a Firefox search-engine store (no engine list)"));
    TBrowserEngineRead r;
    r.ok = true;
    for (const QJsonValue& v : root.value(QLatin1String("engines")).toArray())
        if (v.isObject()) r.engines << readEngine(v.toObject());
    return r;
}

TBrowserEngineRead ReadFirefoxSearchSettings(const QByteArray& container)
{
    QString why;
    const std::optional<QByteArray> json = DecodeMozLz4(container, &why);
    if (!json) return refuse(why);
    return ReadFirefoxSearchJson(*json);
}

TBrowserEngineRead ReadFirefoxSearchFile(const QString& path)
{
    const TBoundedRead read = ReadFileAtMost(path, MaxFirefoxSearchFileSize);
    if (!read.data) return refuse(read.refusal);
    return ReadFirefoxSearchSettings(*read.data);
}
