/*
 * Converts an OpenSearch description into an engine entry, and an engine back into a description.
 * Reading checks the size, the decoding, the absence of a document type and the root element. It
 * then takes the first text/html results Url and fills its template through TTemplateFiller:
 * {searchTerms} becomes the seekTerm token, known parameters get fixed values, and optional ones
 * are dropped. The result is either a GET address, or a POST address with a search field and other
 * form fields. A suggestions Url is kept when usable. Fatal problems end in a refusal, and lesser
 * ones are collected as warnings.
 */
#include "catalogue/OpenSearch.h"

#include "catalogue/TemplateFill.h"
#include "catalogue/XmlText.h"
#include "core/Encoding.h"

#include <QSet>
#include <QUrl>

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <utility>

namespace {

const QString SeekToken = QStringLiteral("seekTerm");

// Element and attribute names without their namespace prefix: descriptions
// come with the OpenSearch namespace as default or under a prefix ("os:").
QString localName(const char* name)
{
    const QString n = QString::fromUtf8(name);
    // Uses the last colon, so "a:b:c" gives "c". A name without a colon is returned whole.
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
    // Only element nodes are compared, by local name, so "os:ShortName" and "ShortName" both
    // match. Returns a null node when none does, which text() reads as an empty string.
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
    return {};
}

bool isHtmlResultsUrl(const pugi::xml_node& url)
{
    // Media-type parameters after ";" are ignored, so "text/html; charset=UTF-8" counts.
    const QString type = attribute(url, "type").section(u';', 0, 0).trimmed();
    if (type.compare(QLatin1String("text/html"), Qt::CaseInsensitive) != 0) return false;
    const QString rel = attribute(url, "rel").trimmed();
    // A missing rel means results. Otherwise any space-separated token equal to "results" is
    // enough.
    if (rel.isEmpty()) return true;
    for (const QString& r : rel.split(u' ', Qt::SkipEmptyParts))
        if (r.compare(QLatin1String("results"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool isSuggestionsUrl(const pugi::xml_node& url)
{
    const QString type = attribute(url, "type").section(u';', 0, 0).trimmed();
    return type.compare(QLatin1String("application/x-suggestions+json"), Qt::CaseInsensitive) == 0;
}

// method="POST", or the parameters extension's method attribute under
// whatever prefix the description gave it.
bool isPost(const pugi::xml_node& url)
{
    // The first attribute whose local name is "method" decides, whether it is unprefixed or
    // prefixed.
    for (pugi::xml_attribute a = url.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == u"method")
            return QString::fromUtf8(a.value()).trimmed().compare(QLatin1String("POST"), Qt::CaseInsensitive) == 0;
    return false;
}

// The namespace a prefix stands for at `element`, from the declarations on
// it and its ancestors; empty when the prefix is not declared.
QString namespaceOfPrefix(pugi::xml_node element, const QString& prefix)
{
    const std::string attributeName = "xmlns:" + prefix.toStdString();
    // Walks outward through element nodes only, and the nearest declaration wins.
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
        if (const pugi::xml_attribute a = n.attribute(attributeName.c_str())) return QString::fromUtf8(a.value());
    return {};
}

// Fills the parameters of one template or parameter value.
class TTemplateFiller {
public:
    // Offsets are trimmed and then parsed: "0" stays "0", " 5 " becomes "5", and "x" or a missing
    // attribute becomes "1".
    explicit TTemplateFiller(const pugi::xml_node& url)
        : m_url(url)
        , m_indexOffset(attribute(url, "indexOffset").trimmed())
        , m_pageOffset(attribute(url, "pageOffset").trimmed())
    {
        // Whole numbers; anything else gets the default.
        for (QString* offset : {&m_indexOffset, &m_pageOffset}) {
            bool isNumber = false;
            const int n = offset->toInt(&isNumber);
            *offset = isNumber ? QString::number(n) : QStringLiteral("1");
        }
    }

    // Gathers one message per unknown required parameter filled, across every fill call, repeats
    // included.
    QStringList warnings;
    // How many times {searchTerms} was filled in.
    int searchTermsFilled = 0;

    // Parameters (by the names `parameterName` gives) that are optional
    // although written without "?".
    QSet<QString> optionalNames;

    // The name of a template parameter as written between the braces
    // (without "?"): the plain local name for a parameter of the OpenSearch
    // namespace (unprefixed, or under a prefix bound to it), else as written.
    QString parameterName(const QString& written) const
    {
        const qsizetype colon = written.indexOf(u':');
        if (colon < 0) return written;
        // With xmlns:os bound to the OpenSearch namespace, "os:searchTerms" becomes "searchTerms".
        // A prefix bound elsewhere, or not declared, is kept.
        if (namespaceOfPrefix(m_url, written.left(colon)) == QLatin1String(OpenSearchNamespace)) return written.mid(colon + 1);
        return written;
    }

    // The parameter a value consists of, alone but for spaces around it:
    // its name, and whether it is optional; nothing when the value is not
    // one parameter alone.
    std::optional<std::pair<QString, bool>> soleParameter(const QString& value) const
    {
        const QString v = value.trimmed();
        // Exactly one brace of each kind, at the two ends: " {count?} " qualifies, while "a{b}"
        // and "{a}{b}" do not.
        if (!v.startsWith(u'{') || !v.endsWith(u'}') || v.count(u'{') != 1 || v.count(u'}') != 1) return std::nullopt;
        QString name = v.mid(1, v.size() - 2).trimmed();
        bool optional = name.endsWith(u'?');
        if (optional) name.chop(1);
        name = parameterName(name);
        // A name recorded from a minimum="0" field is optional here even without "?".
        optional = optional || optionalNames.contains(name);
        return std::make_pair(name, optional);
    }

    bool isSearchTerms(const QString& value) const
    {
        const auto p = soleParameter(value);
        return p && p->first == u"searchTerms";
    }
    // Leaves the field out: one optional parameter alone.
    bool isOptionalOnly(const QString& value) const
    {
        const auto p = soleParameter(value);
        // {searchTerms} is never treated as optional, even with "?", since it must carry the
        // search text.
        return p && p->second && p->first != u"searchTerms";
    }
    // {searchTerms} anywhere in `text`.
    bool carriesSearchTerms(const QString& text) const
    {
        // Fills on a copy, so this filler's count and warnings stay untouched while the counts are
        // compared.
        TTemplateFiller probe(*this);
        probe.fill(text, false);
        return probe.searchTermsFilled > searchTermsFilled;
    }
    // {searchTerms} with other text around it.
    bool hasSearchTermsWithin(const QString& value) const
    {
        return !isSearchTerms(value) && carriesSearchTerms(value);
    }

    // `inQuery`: an optional parameter that is the whole value of a
    // "name=" pair of an address goes together with that pair.
    QString fill(const QString& in, bool inQuery)
    {
        // FillTemplate calls back for each parameter. Names are handled as in soleParameter. Each
        // {searchTerms} is counted and becomes the token, optional parameters are dropped, and
        // required ones get a value.
        return FillTemplate(in, inQuery, [this](const QString& written) -> TPlaceholder {
            QString name = written.trimmed();
            bool optional = name.endsWith(u'?');
            if (optional) name.chop(1);
            name = parameterName(name);
            optional = optional || optionalNames.contains(name);
            if (name == u"searchTerms") {
                ++searchTermsFilled;
                return {TPlaceholder::Value, SeekToken};
            }
            if (optional) return {TPlaceholder::Drop, QString()};
            return {TPlaceholder::Value, requiredValue(name)};
        });
    }

private:
    QString requiredValue(const QString& name)
    {
        // Fixed answers for the standard parameters. For example, startPage takes the page offset,
        // which is "1" unless the Url gave another whole number.
        if (name == u"inputEncoding" || name == u"outputEncoding") return QStringLiteral("UTF-8");
        if (name == u"startIndex") return m_indexOffset;
        if (name == u"startPage") return m_pageOffset;
        if (name == u"count") return QStringLiteral("20");
        if (name == u"language") return QStringLiteral("*");
        warnings << QStringLiteral("The parameter {%1} is not one Sondera knows; it is left empty.").arg(name);
        return QString();
    }

    pugi::xml_node m_url;
    QString m_indexOffset;
    QString m_pageOffset;
};

QString formPair(const QString& name, const QString& value)
{
    // Both sides are form-encoded into ASCII, so the Latin-1 conversion loses nothing.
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

struct TByteWriter : pugi::xml_writer {
    QByteArray bytes;
    // Gathers pugixml's output chunks into one byte array.
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), qsizetype(size)); }
};

void setAttribute(pugi::xml_node element, const char* name, const QString& value)
{
    element.append_attribute(name).set_value(value.toUtf8().constData());
}

} // namespace

TOpenSearchReadResult ReadOpenSearchDescription(const QByteArray& bytes)
{
    // The size is checked before any decoding work.
    if (bytes.size() > MaxOpenSearchDescriptionSize)
        return refuse(QStringLiteral("The description is larger than 1 MiB."));

    // Decoded as the catalogue files are, and handed on as UTF-8.
    QString decodeError;
    const std::optional<QString> decoded = DecodeXmlText(bytes, &decodeError);
    if (!decoded) return refuse(QStringLiteral("The description cannot be decoded: %1.").arg(decodeError));
    // Re-encoded so that pugixml always parses UTF-8, whatever the original encoding was.
    const QByteArray utf8 = decoded->toUtf8();

    pugi::xml_document doc;
    // The document type is parsed only to be refused; pugixml never expands
    // entities other than XML's own.
    const pugi::xml_parse_result parsed = doc.load_buffer(utf8.constData(), std::size_t(utf8.size()),
                                                          pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed)
        return refuse(QStringLiteral("The description is not XML: %1 (at byte %2).")
                          .arg(QString::fromUtf8(parsed.description()))
                          .arg(parsed.offset));
    // Only top-level nodes are checked, since a document type declaration can appear only there.
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            return refuse(QStringLiteral("The description contains a document type declaration, which is not accepted."));

    const pugi::xml_node root = doc.document_element();
    if (localName(root.name()) != u"OpenSearchDescription")
        return refuse(QStringLiteral("The file is not an OpenSearch description (its root element is <%1>).")
                          .arg(QString::fromUtf8(root.name())));

    // simplified() also collapses inner runs of whitespace to single spaces.
    const QString title = text(firstChild(root, u"ShortName")).simplified();
    if (title.isEmpty()) return refuse(QStringLiteral("The description has no ShortName."));

    pugi::xml_node url;
    // The first qualifying Url in document order wins, and later ones are ignored.
    for (pugi::xml_node c = root.first_child(); c && !url; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == u"Url" && isHtmlResultsUrl(c)) url = c;
    if (!url) return refuse(QStringLiteral("The description has no Url of type text/html."));

    const QString templ = attribute(url, "template").trimmed();
    // Checks the raw template. The filled address is checked again by isWebAddress further down.
    if (!templ.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !templ.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return refuse(QStringLiteral("The search address is not an http or https address: %1").arg(templ.left(200)));

    TOpenSearchReadResult result;
    TTemplateFiller filler(url);
    const bool post = isPost(url);

    // Param (as browsers write them) and the parameters extension's
    // Parameter, in document order.
    struct TField {
        QString name;
        QString value;
        bool extension;
    };
    QList<TField> fields;
    // Only direct children of the chosen Url are read.
    for (pugi::xml_node p = url.first_child(); p; p = p.next_sibling()) {
        if (p.type() != pugi::node_element) continue;
        const QString kind = localName(p.name());
        if (kind != u"Param" && kind != u"Parameter") continue;
        const QString name = attribute(p, "name");
        const QString value = attribute(p, "value");
        if (name.isEmpty())
            return refuse(QStringLiteral("The description has a %1 without a name (its value is \"%2\"), so it is not clear "
                                         "which field to send.").arg(kind, value.left(100)));
        // minimum="0": the parameter may be left out, and is.
        if (attribute(p, "minimum").trimmed() == u"0" && !filler.isSearchTerms(value)) {
            if (const auto sole = filler.soleParameter(value)) filler.optionalNames.insert(sole->first);
            continue;
        }
        fields << TField{name, value, kind == u"Parameter"};
    }

    // The names of the template's own query pairs: a Parameter of the
    // extension that names one of them describes it rather than adds it.
    const qsizetype questionMark = templ.indexOf(u'?');
    const qsizetype hash = templ.indexOf(u'#', questionMark < 0 ? 0 : questionMark);
    const QString templQuery = questionMark < 0 ? QString()
                                                : templ.mid(questionMark + 1, hash < 0 ? -1 : hash - questionMark - 1);
    QSet<QString> given;
    for (QStringView pair : QStringView(templQuery).split(u'&', Qt::SkipEmptyParts))
        given.insert(FormDecoded(pair.left(pair.indexOf(u'=') < 0 ? pair.size() : pair.indexOf(u'='))));
    QList<TField> sent;
    for (const TField& f : std::as_const(fields))
        if (!f.extension) given.insert(f.name);
    for (const TField& f : std::as_const(fields))
        if (!f.extension || !given.contains(f.name)) sent << f;

    QString address;
    QString postField;
    QStringList others; // the fields besides the search text, form-encoded
    // Sorts one field. The first sole {searchTerms} becomes the post field, and later ones are
    // warned about and dropped. A sole optional parameter is dropped. {searchTerms} mixed with
    // other text yields a refusal message. Anything else is filled and added to the others. An
    // empty return means the field was accepted.
    const auto takeField = [&](const QString& name, const QString& value) -> QString {
        if (filler.isSearchTerms(value)) {
            if (postField.isEmpty()) {
                postField = name;
                // Counted by hand, because this value never passes through fill.
                ++filler.searchTermsFilled;
            } else {
                result.warnings << QStringLiteral("The search text goes into one field only; the field \"%1\" is left out.").arg(name);
            }
        } else if (filler.isOptionalOnly(value)) {
            // left out
        } else if (filler.hasSearchTermsWithin(value)) {
            return QStringLiteral("The search engine takes a form post whose field \"%1\" holds other text around the search "
                                  "text (%2); Sondera posts the search text alone in its field, so it cannot send what "
                                  "the description asks for.").arg(name, value.left(200));
        } else {
            others << formPair(name, filler.fill(value, false));
        }
        return {};
    };

    if (post) {
        // A form post is sent exactly as described or not at all: the
        // search text must be a field of its own.
        const QString base = templ.left(questionMark < 0 ? (hash < 0 ? templ.size() : hash) : questionMark);
        const QString fragment = hash < 0 ? QString() : templ.mid(hash);
        // No fill has counted anything before this point, so the counts after these two fills come
        // from the base and the fragment alone. The fragment is filled only for its count.
        address = filler.fill(base, false);
        const int inBase = filler.searchTermsFilled;
        filler.fill(fragment, false);
        if (inBase > 0 || filler.searchTermsFilled > 0)
            return refuse(QStringLiteral("The search engine takes a form post but puts the search text into its address "
                                         "(%1); Sondera posts the search text only as a form field.").arg(templ.left(200)));
        // Fields are taken first, so a Param's {searchTerms} wins the post field over one in the
        // query.
        for (const TField& f : std::as_const(sent))
            if (const QString why = takeField(f.name, f.value); !why.isEmpty()) return refuse(why);
        // When the query holds {searchTerms}, each of its pairs becomes a form field and the
        // address keeps only the base. Otherwise the query stays in the address, filled in query
        // mode.
        if (filler.carriesSearchTerms(templQuery)) {
            // The query carries the search text: its pairs become the
            // fields of the post.
            for (QStringView pair : QStringView(templQuery).split(u'&', Qt::SkipEmptyParts)) {
                const qsizetype eq = pair.indexOf(u'=');
                const QString name = FormDecoded(eq < 0 ? pair : pair.left(eq));
                const QString value = eq < 0 ? QString() : pair.mid(eq + 1).toString();
                // A pair without a name, or a bare "{searchTerms}" without "=", cannot be posted.
                if (name.isEmpty() || (eq < 0 && filler.carriesSearchTerms(name)))
                    return refuse(QStringLiteral("The search engine takes a form post but its search address has a query part "
                                                 "without a field name (%1), which cannot be posted.").arg(pair.toString()));
                if (filler.isSearchTerms(value) || filler.isOptionalOnly(value) || filler.hasSearchTermsWithin(value)) {
                    if (const QString why = takeField(name, value); !why.isEmpty()) return refuse(why);
                } else {
                    // Decoded after filling because formPair encodes again, so a value already
                    // encoded in the template is not encoded twice.
                    others << formPair(name, FormDecoded(filler.fill(value, false)));
                }
            }
        } else {
            address = filler.fill(questionMark < 0 ? base : templ.left(hash < 0 ? templ.size() : hash), true);
        }
        if (postField.isEmpty()) return refuse(QStringLiteral("The search address has no {searchTerms} parameter."));
        // Stored form-encoded, like the pairs of OtherFields.
        result.engine.PostField = QString::fromLatin1(FormEncoded(postField));
        result.engine.OtherFields = others.join(u'&');
    } else {
        // Query mode: a pair whose whole value is an optional parameter is left out along with it.
        address = filler.fill(templ, true);
        // A GET Url with Param elements: the fields go into the query.
        QStringList queryFields;
        for (const TField& f : std::as_const(sent)) {
            if (filler.isSearchTerms(f.value)) {
                if (postField.isEmpty()) {
                    postField = f.name;
                    ++filler.searchTermsFilled;
                    // The search field's value is the bare token, not encoded, so the token can
                    // still be found in the address.
                    queryFields << QString::fromLatin1(FormEncoded(f.name)) + u'=' + SeekToken;
                } else {
                    result.warnings << QStringLiteral("The search text goes into one field only; the field \"%1\" is left out.").arg(f.name);
                }
                continue;
            }
            if (filler.isOptionalOnly(f.value)) continue;
            queryFields << formPair(f.name, filler.fill(f.value, false));
        }
        // Adds "?" or "&" as needed: "x/s" becomes "x/s?a=1", and "x/s?q=t" becomes "x/s?q=t&a=1".
        // An address already ending in "?" or "&" takes the fields directly.
        if (!queryFields.isEmpty()) {
            if (!address.contains(u'?')) address += u'?';
            else if (!address.endsWith(u'?') && !address.endsWith(u'&')) address += u'&';
            address += queryFields.join(u'&');
        }
        // The count covers {searchTerms} in the template as well as a Param holding it.
        if (filler.searchTermsFilled == 0) return refuse(QStringLiteral("The search address has no {searchTerms} parameter."));
    }
    if (!isWebAddress(address))
        return refuse(QStringLiteral("The search address is not a valid http or https address: %1").arg(templ.left(200)));

    const QString encoding = text(firstChild(root, u"InputEncoding"));
    // No warning when the encoding is absent, or is UTF-8 or UTF8 in any letter case.
    if (!encoding.isEmpty() && encoding.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) != 0
        && encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) != 0)
        result.warnings << QStringLiteral("The engine expects search text in %1; Sondera sends it as UTF-8, so "
                                          "letters outside plain ASCII may not be found.").arg(encoding.left(40));
    // The filler's warnings follow the encoding warning.
    result.warnings += filler.warnings;

    // The suggestions Url: optional, so one that cannot be used costs the
    // engine nothing but its suggestions.
    pugi::xml_node suggestUrl;
    for (pugi::xml_node c = root.first_child(); c && !suggestUrl; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == u"Url" && isSuggestionsUrl(c)) suggestUrl = c;
    if (suggestUrl) {
        TTemplateFiller suggestFiller(suggestUrl);
        const QString suggestTempl = attribute(suggestUrl, "template").trimmed();
        const QString suggest = suggestFiller.fill(suggestTempl, true);
        // Suggestions must use GET, hold exactly one {searchTerms} and form a valid web address.
        // Otherwise the engine loses only its suggestions and gets a warning.
        if (isPost(suggestUrl) || suggestFiller.searchTermsFilled != 1 || !isWebAddress(suggest))
            result.warnings << QStringLiteral("The engine's suggestions address cannot be used and is left out: %1")
                                   .arg(suggestTempl.left(200));
        else
            result.engine.Suggest = suggest;
    }

    // ok is set only here, after every check has passed.
    result.ok = true;
    result.engine.Title = title;
    result.engine.Address = address;
    return result;
}

QByteArray WriteOpenSearchDescription(const TOpenSearchEngine& engine)
{
    // Braces would read back as parameters.
    QString address = engine.Address.trimmed();
    // Escaping happens before the token becomes {searchTerms}, so the only braces left are that
    // parameter's.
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
    // The description repeats the title.
    root.append_child("Description").text().set(engine.Title.toUtf8().constData());
    root.append_child("InputEncoding").text().set("UTF-8");
    pugi::xml_node url = root.append_child("Url");
    setAttribute(url, "type", QStringLiteral("text/html"));

    const bool post = !engine.PostField.trimmed().isEmpty();
    if (!post) {
        setAttribute(url, "method", QStringLiteral("GET"));
        // Case-insensitive, so "SEEKTERM" is replaced too. Only GET templates are rewritten this
        // way; a POST template is written as stored.
        address.replace(SeekToken, QLatin1String("{searchTerms}"), Qt::CaseInsensitive);
        setAttribute(url, "template", address);
    } else {
        // The browsers' form (method, Param) and the parameters
        // extension's (parameters:method, parameters:Parameter), so that
        // readers of either find the search field.
        root.append_attribute("xmlns:parameters") = OpenSearchParametersNamespace;
        setAttribute(url, "method", QStringLiteral("POST"));
        setAttribute(url, "parameters:method", QStringLiteral("POST"));
        setAttribute(url, "template", address);
        // The search field comes first, then the OtherFields pairs, decoded. A pair without "="
        // gets an empty value.
        QList<std::pair<QString, QString>> fields{{FormDecoded(engine.PostField), QStringLiteral("{searchTerms}")}};
        for (QStringView pair : QStringView(engine.OtherFields).split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            fields.append({FormDecoded(eq < 0 ? pair : pair.left(eq)), eq < 0 ? QString() : FormDecoded(pair.mid(eq + 1))});
        }
        // Each field is written twice, once per element kind. On reading, the Parameter copies are
        // skipped because a Param names them.
        for (const char* element : {"Param", "parameters:Parameter"}) {
            for (const auto& [name, value] : std::as_const(fields)) {
                pugi::xml_node p = url.append_child(element);
                setAttribute(p, "name", name);
                setAttribute(p, "value", value);
            }
        }
    }
    if (!engine.Suggest.isEmpty()) {
        QString suggest = engine.Suggest.trimmed();
        suggest.replace(u'{', QLatin1String("%7B")).replace(u'}', QLatin1String("%7D"));
        suggest.replace(SeekToken, QLatin1String("{searchTerms}"), Qt::CaseInsensitive);
        pugi::xml_node s = root.append_child("Url");
        setAttribute(s, "type", QStringLiteral("application/x-suggestions+json"));
        setAttribute(s, "method", QStringLiteral("GET"));
        setAttribute(s, "template", suggest);
    }
    TByteWriter out;
    // Indented with two spaces, in UTF-8.
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.bytes;
}

QString OpenSearchFileName(const QString& title)
{
    QString name;
    for (const QChar c : title.simplified()) {
        // Control characters and the characters Windows refuses in file names become "_". For
        // example, "a/b: c." ends as "a_b_ c.xml".
        if (c.unicode() < 32 || QStringView(u"\\/:*?\"<>|").contains(c)) name += u'_';
        else name += c;
    }
    while (name.startsWith(u'.') || name.startsWith(u' ')) name.remove(0, 1);
    // Cut to 100 characters first, then trimmed, so a space left at the cut is removed.
    name = name.left(100).trimmed();
    while (name.endsWith(u'.')) name.chop(1);
    // A title that leaves nothing gets a fixed name.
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
        // Uniqueness ignores letter case: "Web" and "web" give "Web.xml" and "web (2).xml". Each
        // taken name moves n up by one until a free name is found.
        for (int n = 2; used.contains(name.toLower()); ++n)
            name = base.chopped(4) + QStringLiteral(" (%1).xml").arg(n);
        used.insert(name.toLower());
        names << name;
    }
    return names;
}
