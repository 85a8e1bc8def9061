#include "catalogue/OpenSearch.h"

#include "core/Encoding.h"

#include <QSet>
#include <QUrl>

#include <pugixml.hpp>

#include <string>

namespace {

const QString SeekToken = QStringLiteral("seekTerm");

// Element and attribute names without their namespace prefix: descriptions
// come with the OpenSearch namespace as default or under a prefix ("os:").
QString localName(const char* name)
{
    const QString n = QString::fromUtf8(name);
    const qsizetype colon = n.lastIndexOf(u':');
    return colon < 0 ? n : n.mid(colon + 1);
}

QString text(const pugi::xml_node& element)
{
    return QString::fromUtf8(element.child_value()).trimmed();
}

QString attribute(const pugi::xml_node& element, const char* name)
{
    return QString::fromUtf8(element.attribute(name).value());
}

pugi::xml_node firstChild(const pugi::xml_node& parent, QStringView name)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
    return {};
}

bool isHtmlResultsUrl(const pugi::xml_node& url)
{
    const QString type = attribute(url, "type").section(u';', 0, 0).trimmed();
    if (type.compare(QLatin1String("text/html"), Qt::CaseInsensitive) != 0) return false;
    const QString rel = attribute(url, "rel").trimmed();
    if (rel.isEmpty()) return true;
    for (const QString& r : rel.split(u' ', Qt::SkipEmptyParts))
        if (r.compare(QLatin1String("results"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// method="POST", or the parameters extension's method attribute under
// whatever prefix the description gave it.
bool isPost(const pugi::xml_node& url)
{
    for (pugi::xml_attribute a = url.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == u"method")
            return QString::fromUtf8(a.value()).trimmed().compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0;
    return false;
}

// Fills the parameters of one template or parameter value.
class TTemplateFiller {
public:
    explicit TTemplateFiller(const pugi::xml_node& url)
        : m_indexOffset(attribute(url, "indexOffset").trimmed())
        , m_pageOffset(attribute(url, "pageOffset").trimmed())
    {
        if (m_indexOffset.isEmpty()) m_indexOffset = QStringLiteral("1");
        if (m_pageOffset.isEmpty()) m_pageOffset = QStringLiteral("1");
    }

    QStringList warnings;
    bool sawSearchTerms = false;

    // `inQuery`: an optional parameter that is the whole value of a
    // "name=" pair of an address goes together with that pair.
    QString fill(const QString& in, bool inQuery)
    {
        QString out;
        out.reserve(in.size());
        qsizetype i = 0;
        while (i < in.size()) {
            const qsizetype open = in.indexOf(u'{', i);
            const qsizetype close = open < 0 ? -1 : in.indexOf(u'}', open + 1);
            if (open < 0 || close < 0) {
                out += QStringView(in).mid(i);
                break;
            }
            out += QStringView(in).mid(i, open - i);
            i = close + 1;
            QString name = in.mid(open + 1, close - open - 1).trimmed();
            const bool optional = name.endsWith(u'?');
            if (optional) name.chop(1);
            if (name == u"searchTerms") {
                sawSearchTerms = true;
                out += SeekToken;
            } else if (optional) {
                if (inQuery) i = dropPair(out, in, i);
            } else {
                out += requiredValue(name);
            }
        }
        return out;
    }

    // The whole value is an optional parameter, so its field is left out.
    static bool isOptionalOnly(const QString& value)
    {
        const QString v = value.trimmed();
        return v.startsWith(u'{') && v.endsWith(QLatin1String("?}")) && v.count(u'{') == 1;
    }

private:
    // Removes the "name=" that `out` ends with when the parameter was the
    // whole value of its pair; returns where reading goes on.
    static qsizetype dropPair(QString& out, const QString& in, qsizetype next)
    {
        if (!out.endsWith(u'=')) return next;
        if (next < in.size() && in[next] != u'&' && in[next] != u'#') return next;
        const qsizetype start = qMax(out.lastIndexOf(u'&'), out.lastIndexOf(u'?'));
        if (start < 0 || out.indexOf(u'=', start) != out.size() - 1) return next;
        if (out[start] == u'&') {
            out.truncate(start);
        } else {
            out.truncate(start + 1);
            if (next < in.size() && in[next] == u'&') ++next;
            else if (next >= in.size() || in[next] == u'#') out.chop(1);
        }
        return next;
    }

    QString requiredValue(const QString& name)
    {
        if (name == u"inputEncoding" || name == u"outputEncoding") return QStringLiteral("UTF-8");
        if (name == u"startIndex") return m_indexOffset;
        if (name == u"startPage") return m_pageOffset;
        if (name == u"count") return QStringLiteral("20");
        if (name == u"language") return QStringLiteral("*");
        warnings << QStringLiteral("The parameter {%1} is not one Sondera knows; it is left empty.").arg(name);
        return QString();
    }

    QString m_indexOffset;
    QString m_pageOffset;
};

QString formPair(const QString& name, const QString& value)
{
    return QString::fromLatin1(FormEncoded(name) + '=' + FormEncoded(value));
}

bool isWebAddress(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

TOpenSearchReadResult refuse(const QString& why)
{
    TOpenSearchReadResult r;
    r.refusal = why;
    return r;
}

// Undoes one form-urlencoded name or value.
QString formDecoded(QStringView text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

struct TByteWriter : pugi::xml_writer {
    QByteArray bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
};

void setAttribute(pugi::xml_node element, const char* name, const QString& value)
{
    element.append_attribute(name).set_value(value.toUtf8().constData());
}

} // namespace

TOpenSearchReadResult ReadOpenSearchDescription(const QByteArray& bytes)
{
    if (bytes.size() > MaxOpenSearchDescriptionSize)
        return refuse(QStringLiteral("The description is larger than 1 MiB."));

    pugi::xml_document doc;
    // The document type is parsed only to be refused; pugixml never expands
    // entities other than XML's own.
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.constData(), std::size_t(bytes.size()),
                                                          pugi::parse_default | pugi::parse_doctype, pugi::encoding_auto);
    if (!parsed)
        return refuse(QStringLiteral("The description is not XML: %1 (at byte %2).")
                          .arg(QString::fromUtf8(parsed.description()))
                          .arg(parsed.offset));
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            return refuse(QStringLiteral("The description contains a document type declaration, which is not accepted."));

    const pugi::xml_node root = doc.document_element();
    if (localName(root.name()) != u"OpenSearchDescription")
        return refuse(QStringLiteral("The file is not an OpenSearch description (its root element is <%1>).")
                          .arg(QString::fromUtf8(root.name())));

    const QString title = text(firstChild(root, u"ShortName")).simplified();
    if (title.isEmpty()) return refuse(QStringLiteral("The description has no ShortName."));

    pugi::xml_node url;
    for (pugi::xml_node c = root.first_child(); c && !url; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == u"Url" && isHtmlResultsUrl(c)) url = c;
    if (!url) return refuse(QStringLiteral("The description has no Url of type text/html."));

    const QString templ = attribute(url, "template").trimmed();
    if (!templ.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !templ.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return refuse(QStringLiteral("The search address is not an http or https address: %1").arg(templ.left(200)));

    TOpenSearchReadResult result;
    TTemplateFiller filler(url);
    QString address = filler.fill(templ, true);

    // Param (as browsers write them) and the parameters extension's
    // Parameter, in document order.
    QString postField;
    QStringList others;      // the fields besides the search text
    QStringList queryFields; // all of them, for a GET Url
    for (pugi::xml_node p = url.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element) continue;
        const QString kind = localName(p.name());
        if (kind != u"Param" && kind != u"Parameter") continue;
        const QString name = attribute(p, "name");
        const QString value = attribute(p, "value");
        if (name.isEmpty()) continue;
        const QString v = value.trimmed();
        if (v == u"{searchTerms}" || v == u"{searchTerms?}") {
            if (postField.isEmpty()) {
                postField = name;
                filler.sawSearchTerms = true;
                queryFields << QString::fromLatin1(FormEncoded(name)) + u'=' + SeekToken;
            } else {
                result.warnings << QStringLiteral("The search text goes into one field only; the field \"%1\" is left out.").arg(name);
            }
            continue;
        }
        if (TTemplateFiller::isOptionalOnly(value)) continue;
        others << formPair(name, filler.fill(value, false));
        queryFields << others.last();
    }

    if (isPost(url) && !postField.isEmpty()) {
        result.engine.PostField = QString::fromLatin1(FormEncoded(postField));
        result.engine.OtherFields = others.join(u'&');
    } else if (!queryFields.isEmpty()) {
        // A GET Url with Param elements: the fields go into the query.
        if (!address.contains(u'?')) address += u'?';
        else if (!address.endsWith(u'?') && !address.endsWith(u'&')) address += u'&';
        address += queryFields.join(u'&');
    }
    if (!filler.sawSearchTerms) return refuse(QStringLiteral("The search address has no {searchTerms} parameter."));
    if (!isWebAddress(address))
        return refuse(QStringLiteral("The search address is not a valid http or https address: %1").arg(templ.left(200)));

    const QString encoding = text(firstChild(root, u"InputEncoding"));
    if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0
        && encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0)
        result.warnings << QStringLiteral("The engine expects search text in %1; Sondera sends it as UTF-8, so "
                                          "letters outside plain ASCII may not be found.").arg(encoding.left(40));
    result.warnings += filler.warnings;

    result.ok = true;
    result.engine.Title = title;
    result.engine.Address = address;
    return result;
}

QByteArray WriteOpenSearchDescription(const TOpenSearchEngine& engine)
{
    // Braces would read back as parameters.
    QString address = engine.Address.trimmed();
    address.replace(u'{', QLatin1String("%7B")).replace(u'}', QLatin1String("%7D"));
    // The catalogue takes addresses without a scheme as web addresses; a
    // description needs the scheme written out.
    if (!QUrl(address).isValid() || QUrl(address).scheme().isEmpty()) address.prepend(QLatin1String("http://"));

    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("OpenSearchDescription");
    root.append_attribute("xmlns") = OpenSearchNamespace;
    root.append_child("ShortName").text().set(engine.Title.toUtf8().constData());
    root.append_child("Description").text().set(engine.Title.toUtf8().constData());
    root.append_child("InputEncoding").text().set("UTF-8");
    pugi::xml_node url = root.append_child("Url");
    setAttribute(url, "type", QStringLiteral("text/html"));

    const bool post = !engine.PostField.trimmed().isEmpty();
    if (!post) {
        setAttribute(url, "method", QStringLiteral("GET"));
        address.replace(SeekToken, QLatin1String("{searchTerms}"), Qt::CaseInsensitive);
        setAttribute(url, "template", address);
    } else {
        setAttribute(url, "method", QStringLiteral("POST"));
        setAttribute(url, "template", address);
        pugi::xml_node field = url.append_child("Param");
        setAttribute(field, "name", formDecoded(engine.PostField));
        setAttribute(field, "value", QStringLiteral("{searchTerms}"));
        for (QStringView pair : QStringView(engine.OtherFields).split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            pugi::xml_node p = url.append_child("Param");
            setAttribute(p, "name", formDecoded(eq < 0 ? pair : pair.left(eq)));
            setAttribute(p, "value", eq < 0 ? QString() : formDecoded(pair.mid(eq + 1)));
        }
    }
    TByteWriter out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.bytes;
}

QString OpenSearchFileName(const QString& title)
{
    QString name;
    for (const QChar c : title.simplified()) {
        if (c.unicode() < 32 || QStringView(u"\\/:*?\"<>|").contains(c)) name += u'_';
        else name += c;
    }
    while (name.startsWith(u'.') || name.startsWith(u' ')) name.remove(0, 1);
    name = name.left(100).trimmed();
    while (name.endsWith(u'.')) name.chop(1);
    if (name.isEmpty()) name = QStringLiteral("engine");
    return name + QStringLiteral(".xml");
}

QStringList OpenSearchFileNames(const QStringList& titles)
{
    QStringList names;
    QSet<QString> used;
    for (const QString& title : titles) {
        const QString base = OpenSearchFileName(title);
        QString name = base;
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = base.chopped(4) + QStringLiteral(" (%1).xml").arg(n);
        used.insert(name.toLower());
        names << name;
    }
    return names;
}
