#include "catalogue/OpenSearch.h"

#include <QTest>
#include <QXmlStreamReader>

namespace {

const QByteArray Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<OpenSearchDescription xmlns=\"" + QByteArray(OpenSearchNamespace) + "\" "
                        "xmlns:moz=\"http://www.mozilla.org/2006/browser/search/\" "
                        "xmlns:parameters=\"urn:example:parameters\">\n"; // prefixes may name any namespace
const QByteArray Tail = "</OpenSearchDescription>\n";

QByteArray description(const QByteArray& body)
{
    return Head + body + Tail;
}

// A byte order mark and the text in UTF-16LE.
QByteArray utf16le(const QString& text)
{
    QByteArray bytes("\xff\xfe");
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xff);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}


// What a strict, namespace-aware reader (Qt's stream reader, not the
// program's) finds in a description: only elements and attributes in the
// namespaces named here, written out in full, count.
const QString OpenSearchNs = QStringLiteral("http://a9.com/-/spec/opensearch/1.1/");
const QString ParametersNs = QStringLiteral("http://a9.com/-/spec/opensearch/extensions/parameters/1.0/");

struct TStrictReading {
    QString error;
    QString shortName;
    QString htmlTemplate;           // of the first text/html Url
    QString method;                 // its unprefixed method
    QString extensionMethod;        // its parameters:method
    QList<QPair<QString, QString>> params;     // its Param children (name, value)
    QList<QPair<QString, QString>> parameters; // its parameters:Parameter children
};

TStrictReading readStrictly(const QByteArray& bytes)
{
    TStrictReading r;
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(true);
    int depth = 0;
    bool inHtmlUrl = false;
    bool sawHtmlUrl = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            --depth;
            if (depth == 1) inHtmlUrl = false;
            continue;
        }
        if (!xml.isStartElement()) continue;
        ++depth;
        const QStringView ns = xml.namespaceUri();
        const QStringView name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (depth == 1) {
            if (ns != OpenSearchNs || name != u"OpenSearchDescription")
                r.error = QStringLiteral("root element {%1}%2").arg(ns.toString(), name.toString());
        } else if (depth == 2 && ns == OpenSearchNs && name == u"ShortName") {
            r.shortName = xml.readElementText();
            --depth;
        } else if (depth == 2 && ns == OpenSearchNs && name == u"Url" && !sawHtmlUrl
                   && attributes.value(QString(), QStringLiteral("type")) == u"text/html") {
            sawHtmlUrl = inHtmlUrl = true;
            r.htmlTemplate = attributes.value(QString(), QStringLiteral("template")).toString();
            r.method = attributes.value(QString(), QStringLiteral("method")).toString();
            r.extensionMethod = attributes.value(ParametersNs, QStringLiteral("method")).toString();
        } else if (depth == 3 && inHtmlUrl) {
            const QPair<QString, QString> field{attributes.value(QString(), QStringLiteral("name")).toString(),
                                                attributes.value(QString(), QStringLiteral("value")).toString()};
            if (ns == OpenSearchNs && name == u"Param") r.params << field;
            if (ns == ParametersNs && name == u"Parameter") r.parameters << field;
        }
    }
    if (xml.hasError()) r.error = xml.errorString();
    return r;
}

} // namespace

class TestOpenSearch : public QObject {
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("postField");
        QTest::addColumn<QString>("otherFields");
        // A piece of the refusal, or of the one warning expected; empty: none.
        QTest::addColumn<QString>("message");

        QTest::newRow("GET template, suggestions Url first")
            << description("<ShortName>Wikipedia (en)</ShortName>\n<Description>Wikipedia</Description>\n"
                           "<InputEncoding>UTF-8</InputEncoding>\n"
                           "<Image width=\"16\" height=\"16\" type=\"image/x-icon\">https://en.wikipedia.org/favicon.ico</Image>\n"
                           "<Url type=\"application/x-suggestions+json\" method=\"get\" "
                           "template=\"https://en.wikipedia.org/w/api.php?action=opensearch&amp;search={searchTerms}\"/>\n"
                           "<Url type=\"text/html\" method=\"get\" "
                           "template=\"https://en.wikipedia.org/w/index.php?title=Special:Search&amp;search={searchTerms}\"/>\n"
                           "<moz:SearchForm>https://en.wikipedia.org/wiki/Special:Search</moz:SearchForm>\n")
            << true << "Wikipedia (en)" << "https://en.wikipedia.org/w/index.php?title=Special:Search&search=seekTerm"
            << "" << "" << "";
        QTest::newRow("text/html with another rel is passed over")
            << description("<ShortName>Example</ShortName>\n"
                           "<Url type=\"text/html\" rel=\"self\" template=\"https://example.org/opensearch.xml?x={searchTerms}\"/>\n"
                           "<Url type=\"application/rss+xml\" template=\"https://example.org/rss?q={searchTerms}\"/>\n"
                           "<Url type=\"text/html\" rel=\"results\" template=\"https://example.org/find?q={searchTerms}\"/>\n")
            << true << "Example" << "https://example.org/find?q=seekTerm" << "" << "" << "";
        QTest::newRow("optional parameters go with their pair")
            << description("<ShortName>Opt</ShortName>\n"
                           "<Url type=\"text/html\" template=\"https://example.org/s?lang={language?}&amp;q={searchTerms}"
                           "&amp;p={startPage?}&amp;n={count?}#top\"/>\n")
            << true << "Opt" << "https://example.org/s?q=seekTerm#top" << "" << "" << "";
        QTest::newRow("only an optional parameter after the search text")
            << description("<ShortName>Opt2</ShortName>\n"
                           "<Url type=\"text/html\" template=\"https://example.org/search/{searchTerms}?from={startIndex?}\"/>\n")
            << true << "Opt2" << "https://example.org/search/seekTerm" << "" << "" << "";
        QTest::newRow("required parameters get their defaults")
            << description("<ShortName>Req</ShortName>\n"
                           "<Url type=\"text/html\" indexOffset=\"0\" template=\"https://example.org/s?q={searchTerms}"
                           "&amp;ie={inputEncoding}&amp;start={startIndex}&amp;page={startPage}&amp;n={count}&amp;hl={language}\"/>\n")
            << true << "Req" << "https://example.org/s?q=seekTerm&ie=UTF-8&start=0&page=1&n=20&hl=*" << "" << "" << "";
        QTest::newRow("unknown required parameter left empty, with a warning")
            << description("<ShortName>Moz</ShortName>\n"
                           "<Url type=\"text/html\" template=\"https://example.org/s?q={searchTerms}&amp;loc={moz:locale}\"/>\n")
            << true << "Moz" << "https://example.org/s?q=seekTerm&loc=" << "" << "" << "{moz:locale}";
        QTest::newRow("POST with Param")
            << description("<ShortName>Poster</ShortName>\n"
                           "<Url type=\"text/html\" method=\"POST\" template=\"https://example.org/search\">\n"
                           "  <Param name=\"cat\" value=\"web &amp; news\"/>\n"
                           "  <Param name=\"query\" value=\"{searchTerms}\"/>\n"
                           "  <Param name=\"hl\" value=\"{language}\"/>\n"
                           "  <Param name=\"p\" value=\"{startPage?}\"/>\n"
                           "  <Param name=\"x=y\" value=\"50%+1\"/>\n"
                           "</Url>\n")
            << true << "Poster" << "https://example.org/search" << "query" << "cat=web+%26+news&hl=*&x%3Dy=50%25%2B1" << "";
        QTest::newRow("parameters extension")
            << description("<ShortName>Ext</ShortName>\n"
                           "<Url type=\"text/html\" parameters:method=\"post\" template=\"https://example.org/find\">\n"
                           "  <parameters:Parameter name=\"src\" value=\"os\"/>\n"
                           "  <parameters:Parameter name=\"terms\" value=\"{searchTerms}\"/>\n"
                           "  <parameters:Parameter name=\"page\" value=\"{startPage?}\" minimum=\"0\"/>\n"
                           "</Url>\n")
            << true << "Ext" << "https://example.org/find" << "terms" << "src=os" << "";
        QTest::newRow("GET with Param elements goes into the query")
            << description("<ShortName>Firefox style</ShortName>\n"
                           "<Url type=\"text/html\" method=\"GET\" template=\"https://www.example.com/search\">\n"
                           "  <Param name=\"client\" value=\"firefox\"/>\n"
                           "  <Param name=\"q\" value=\"{searchTerms}\"/>\n"
                           "</Url>\n")
            << true << "Firefox style" << "https://www.example.com/search?client=firefox&q=seekTerm" << "" << "" << "";
        QTest::newRow("prefixed OpenSearch elements")
            << QByteArray("<os:OpenSearchDescription xmlns:os=\"" + QByteArray(OpenSearchNamespace) + "\">"
                          "<os:ShortName>  Prefixed\n Engine </os:ShortName>"
                          "<os:Url type=\"text/html; charset=UTF-8\" template=\"http://127.0.0.1:8080/?q={searchTerms}\"/>"
                          "</os:OpenSearchDescription>")
            << true << "Prefixed Engine" << "http://127.0.0.1:8080/?q=seekTerm" << "" << "" << "";
        QTest::newRow("another input encoding is accepted with a warning")
            << description("<ShortName>Latin</ShortName><InputEncoding>ISO-8859-1</InputEncoding>"
                           "<Url type=\"text/html\" template=\"https://example.de/suche?q={searchTerms}\"/>")
            << true << "Latin" << "https://example.de/suche?q=seekTerm" << "" << "" << "ISO-8859-1";

        QTest::newRow("POST template whose query carries the search text posts its pairs")
            << description("<ShortName>Query post</ShortName>\n"
                           "<Url type=\"text/html\" method=\"POST\" "
                           "template=\"https://example.org/search/?cat=web%20news&amp;q={searchTerms}&amp;p={startPage?}\"/>\n")
            << true << "Query post" << "https://example.org/search/" << "q" << "cat=web+news" << "";
        QTest::newRow("POST with Param keeps a query without the search text in its address")
            << description("<ShortName>Kept</ShortName>\n"
                           "<Url type=\"text/html\" method=\"post\" template=\"https://example.org/find?lang=en&amp;p={startPage?}\">\n"
                           "  <Param name=\"q\" value=\"{searchTerms}\"/>\n"
                           "</Url>\n")
            << true << "Kept" << "https://example.org/find?lang=en" << "q" << "" << "";
        QTest::newRow("GET Param with text around the search text stays in the query, encoded")
            << description("<ShortName>Segment</ShortName>\n"
                           "<Url type=\"text/html\" template=\"https://example.org/s\">\n"
                           "  <Param name=\"q\" value=\"{searchTerms}&amp;segment=books\"/>\n"
                           "</Url>\n")
            << true << "Segment" << "https://example.org/s?q=seekTerm%26segment%3Dbooks" << "" << "" << "";
        QTest::newRow("prefix bound to the OpenSearch namespace")
            << description("<ShortName>Prefixed parameters</ShortName>\n"
                           "<Url xmlns:o=\"http://a9.com/-/spec/opensearch/1.1/\" type=\"text/html\" "
                           "template=\"https://example.org/s?q={o:searchTerms}&amp;n={o:count}&amp;p={o:startPage?}\"/>\n")
            << true << "Prefixed parameters" << "https://example.org/s?q=seekTerm&n=20" << "" << "" << "";
        QTest::newRow("prefix declared on the root, in a POST Param")
            << QByteArray("<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\" "
                          "xmlns:os=\"http://a9.com/-/spec/opensearch/1.1/\"><ShortName>Os</ShortName>"
                          "<Url type=\"text/html\" method=\"POST\" template=\"https://example.org/p\">"
                          "<Param name=\"terms\" value=\"{os:searchTerms}\"/></Url></OpenSearchDescription>")
            << true << "Os" << "https://example.org/p" << "terms" << "" << "";
        QTest::newRow("extension Parameters that describe the template are not appended again")
            << description("<ShortName>Described</ShortName>\n"
                           "<Url type=\"text/html\" template=\"https://example.org/s?q={searchTerms}&amp;start={startIndex}"
                           "&amp;count={count}&amp;src=os\">\n"
                           "  <parameters:Parameter name=\"q\" value=\"{searchTerms}\"/>\n"
                           "  <parameters:Parameter name=\"start\" value=\"{startIndex}\" minimum=\"0\"/>\n"
                           "  <parameters:Parameter name=\"count\" value=\"{count}\" minimum=\"0\"/>\n"
                           "  <parameters:Parameter name=\"src\" value=\"os\"/>\n"
                           "</Url>\n")
            << true << "Described" << "https://example.org/s?q=seekTerm&src=os" << "" << "" << "";
        QTest::newRow("extension POST with optional Parameters")
            << description("<ShortName>Optional fields</ShortName>\n"
                           "<Url type=\"text/html\" parameters:method=\"POST\" template=\"https://example.org/search\">\n"
                           "  <parameters:Parameter name=\"q\" value=\"{searchTerms}\"/>\n"
                           "  <parameters:Parameter name=\"count\" value=\"{itemsPerPage}\" minimum=\"0\"/>\n"
                           "  <parameters:Parameter name=\"start\" value=\"{startIndex}\" minimum=\"0\"/>\n"
                           "</Url>\n")
            << true << "Optional fields" << "https://example.org/search" << "q" << "" << "";
        QTest::newRow("windows-1251 description")
            << QByteArray("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n"
                          "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">"
                          "<ShortName>\xcf\xee\xe8\xf1\xea \xcf\xf0\xe0\xe2\xee</ShortName>"
                          "<Url type=\"text/html\" template=\"https://example.ru/?q={searchTerms}&amp;r=\xea\xee\xe4\"/>"
                          "</OpenSearchDescription>")
            << true << QStringLiteral(u"Поиск Право") << QStringLiteral(u"https://example.ru/?q=seekTerm&r=код") << "" << ""
            << "";
        QTest::newRow("UTF-16 description with a byte order mark")
            << utf16le(QStringLiteral(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>"
                                      "<OpenSearchDescription><ShortName>Ωmega</ShortName>"
                                      "<Url type=\"text/html\" template=\"https://example.gr/?q={searchTerms}\"/>"
                                      "</OpenSearchDescription>"))
            << true << QStringLiteral(u"Ωmega") << "https://example.gr/?q=seekTerm" << "" << "" << "";
        QTest::newRow("javascript: template")
            << description("<ShortName>Evil</ShortName><Url type=\"text/html\" template=\"javascript:alert({searchTerms})\"/>")
            << false << "" << "" << "" << "" << "not an http or https address";
        QTest::newRow("file: template")
            << description("<ShortName>Local</ShortName><Url type=\"text/html\" template=\"file:///etc/passwd?{searchTerms}\"/>")
            << false << "" << "" << "" << "" << "not an http or https address";
        QTest::newRow("template without a host")
            << description("<ShortName>NoHost</ShortName><Url type=\"text/html\" template=\"http:///s?q={searchTerms}\"/>")
            << false << "" << "" << "" << "" << "not a valid http or https address";
        QTest::newRow("missing ShortName")
            << description("<Description>x</Description><Url type=\"text/html\" template=\"https://example.org/?q={searchTerms}\"/>")
            << false << "" << "" << "" << "" << "no ShortName";
        QTest::newRow("blank ShortName")
            << description("<ShortName>  </ShortName><Url type=\"text/html\" template=\"https://example.org/?q={searchTerms}\"/>")
            << false << "" << "" << "" << "" << "no ShortName";
        QTest::newRow("no text/html Url")
            << description("<ShortName>Json</ShortName><Url type=\"application/json\" template=\"https://example.org/?q={searchTerms}\"/>")
            << false << "" << "" << "" << "" << "no Url of type text/html";
        QTest::newRow("template without searchTerms")
            << description("<ShortName>Blind</ShortName><Url type=\"text/html\" template=\"https://example.org/?q={count}\"/>")
            << false << "" << "" << "" << "" << "no {searchTerms}";
        QTest::newRow("POST without a search field")
            << description("<ShortName>Blind</ShortName><Url type=\"text/html\" method=\"POST\" template=\"https://example.org/\">"
                           "<Param name=\"a\" value=\"b\"/></Url>")
            << false << "" << "" << "" << "" << "no {searchTerms}";
        QTest::newRow("POST with the search text in its path")
            << description("<ShortName>Path post</ShortName>"
                           "<Url type=\"text/html\" method=\"POST\" template=\"https://example.org/search/{searchTerms}\"/>")
            << false << "" << "" << "" << "" << "puts the search text into its address";
        QTest::newRow("POST Param with text around the search text")
            << description("<ShortName>Segment post</ShortName>"
                           "<Url type=\"text/html\" method=\"POST\" template=\"https://example.org/s\">"
                           "<Param name=\"q\" value=\"{searchTerms}&amp;segment=books\"/></Url>")
            << false << "" << "" << "" << "" << "field \"q\" holds other text around the search text";
        QTest::newRow("POST query pair with text around the search text")
            << description("<ShortName>Site post</ShortName>"
                           "<Url type=\"text/html\" method=\"POST\" template=\"https://example.org/s?q=site%3Aa+{searchTerms}\"/>")
            << false << "" << "" << "" << "" << "field \"q\" holds other text around the search text";
        QTest::newRow("prefix bound to another namespace is not the search text")
            << description("<ShortName>Moz terms</ShortName>"
                           "<Url type=\"text/html\" template=\"https://example.org/s?q={moz:searchTerms}\"/>")
            << false << "" << "" << "" << "" << "no {searchTerms}";
        QTest::newRow("Param without a name")
            << description("<ShortName>Nameless</ShortName>"
                           "<Url type=\"text/html\" method=\"POST\" template=\"https://example.org/s\">"
                           "<Param name=\"\" value=\"{searchTerms}\"/></Url>")
            << false << "" << "" << "" << "" << "a Param without a name";
        QTest::newRow("unknown encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"x-no-such-encoding\"?>\n<OpenSearchDescription><ShortName>X</ShortName>"
                          "<Url type=\"text/html\" template=\"https://example.org/?q={searchTerms}\"/></OpenSearchDescription>")
            << false << "" << "" << "" << "" << "cannot be decoded: unsupported encoding \"x-no-such-encoding\"";
        QTest::newRow("bytes that are not UTF-8")
            << description("<ShortName>Caf\xe9</ShortName><Url type=\"text/html\" template=\"https://example.org/?q={searchTerms}\"/>")
            << false << "" << "" << "" << "" << "cannot be decoded: the text is not valid UTF-8";
        QTest::newRow("document type with an external entity")
            << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE OpenSearchDescription [\n"
                          "<!ENTITY ext SYSTEM \"file:///etc/passwd\">\n]>\n"
                          "<OpenSearchDescription><ShortName>&ext;</ShortName>"
                          "<Url type=\"text/html\" template=\"https://example.org/?q={searchTerms}\"/></OpenSearchDescription>")
            << false << "" << "" << "" << "" << "document type declaration";
        QTest::newRow("not XML") << QByteArray("<OpenSearchDescription><ShortName>x</Short")
                                 << false << "" << "" << "" << "" << "not XML";
        QTest::newRow("an HTML page") << QByteArray("<html><head><title>x</title></head></html>")
                                      << false << "" << "" << "" << "" << "not an OpenSearch description";
    }
    void read()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, ok);
        QFETCH(QString, title);
        QFETCH(QString, address);
        QFETCH(QString, postField);
        QFETCH(QString, otherFields);
        QFETCH(QString, message);

        const TOpenSearchReadResult r = ReadOpenSearchDescription(xml);
        QCOMPARE(r.ok, ok);
        if (!ok) {
            QVERIFY2(r.refusal.contains(message), qPrintable(r.refusal));
            QCOMPARE(r.engine, TOpenSearchEngine{});
            return;
        }
        QVERIFY2(r.refusal.isEmpty(), qPrintable(r.refusal));
        QCOMPARE(r.engine.Title, title);
        QCOMPARE(r.engine.Address, address);
        QCOMPARE(r.engine.PostField, postField);
        QCOMPARE(r.engine.OtherFields, otherFields);
        if (message.isEmpty()) {
            QCOMPARE(r.warnings, QStringList());
        } else {
            QCOMPARE(r.warnings.size(), 1);
            QVERIFY2(r.warnings.first().contains(message), qPrintable(r.warnings.first()));
        }
    }

    void refusesOversizedDescription()
    {
        const QByteArray body = "<ShortName>Big</ShortName><Url type=\"text/html\" template=\"https://example.org/?q={searchTerms}\"/>";
        const QByteArray padding = "<!--" + QByteArray(MaxOpenSearchDescriptionSize, 'x') + "-->";
        QVERIFY(ReadOpenSearchDescription(description(body)).ok);
        const TOpenSearchReadResult r = ReadOpenSearchDescription(description(body + padding));
        QVERIFY(!r.ok);
        QVERIFY2(r.refusal.contains(QLatin1String("1 MiB")), qPrintable(r.refusal));
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("postField");
        QTest::addColumn<QString>("otherFields");
        QTest::addColumn<QString>("suggest");
        QTest::newRow("GET") << "DuckDuckGo" << "https://duckduckgo.com/html/?q=seekTerm&kp=-1" << "" << "" << "";
        QTest::newRow("GET, search text in the path") << "Debian packages"
                                                      << "https://packages.debian.org/search?keywords=seekTerm&searchon=names"
                                                      << "" << "" << "";
        QTest::newRow("title with markup characters") << "R&D <Search> \"Quotes\"" << "http://127.0.0.1:8000/s?x=seekTerm" << "" << "" << "";
        QTest::newRow("POST") << "Poster" << "https://example.org/search" << "query" << "cat=web+%26+news&hl=en&empty=" << "";
        QTest::newRow("POST, field names needing encoding") << "Ünïcode" << "https://example.org/p" << "q%5B%5D"
                                                            << "a%3Db=50%25%2B1" << "";
        QTest::newRow("GET with suggestions") << "Wiki" << "https://w.example/?search=seekTerm" << "" << ""
                                              << "https://w.example/api.php?action=opensearch&search=seekTerm&ns=0";
        QTest::newRow("POST with suggestions") << "Poster" << "https://example.org/p" << "q" << "a=1"
                                               << "https://example.org/ac?q=seekTerm";
        QTest::newRow("POST without other fields") << "Lone" << "https://example.org/p" << "terms" << "" << "";
    }
    void roundTrip()
    {
        QFETCH(QString, title);
        QFETCH(QString, address);
        QFETCH(QString, postField);
        QFETCH(QString, otherFields);
        QFETCH(QString, suggest);
        const TOpenSearchEngine engine{title, address, postField, otherFields, suggest};
        const QByteArray written = WriteOpenSearchDescription(engine);
        QVERIFY(written.contains(postField.isEmpty() ? "template=\"" : "<Param name="));
        const TOpenSearchReadResult r = ReadOpenSearchDescription(written);
        QVERIFY2(r.ok, qPrintable(r.refusal));
        QCOMPARE(r.engine, engine);
        QCOMPARE(r.warnings, QStringList());
        QCOMPARE(written.contains("application/x-suggestions+json"), !suggest.isEmpty());
    }

    void suggestionsUrl_data()
    {
        QTest::addColumn<QByteArray>("url");
        QTest::addColumn<QString>("suggest");
        QTest::addColumn<bool>("warned");
        QTest::newRow("GET template") << QByteArray("<Url type=\"application/x-suggestions+json\" "
                                                    "template=\"https://s.example/ac?q={searchTerms}&amp;type=list\"/>")
                                      << "https://s.example/ac?q=seekTerm&type=list" << false;
        QTest::newRow("method GET, prefixed and optional parameters")
            << QByteArray("<Url type=\"application/x-suggestions+json\" method=\"GET\" "
                          "template=\"http://s.example/s?q={os:searchTerms}&amp;n={count?}&amp;lang={language}\" "
                          "xmlns:os=\"http://a9.com/-/spec/opensearch/1.1/\"/>")
            << "http://s.example/s?q=seekTerm&lang=*" << false;
        QTest::newRow("none") << QByteArray() << "" << false;
        QTest::newRow("not a web address") << QByteArray("<Url type=\"application/x-suggestions+json\" "
                                                         "template=\"file:///s?q={searchTerms}\"/>")
                                           << "" << true;
        QTest::newRow("no search terms") << QByteArray("<Url type=\"application/x-suggestions+json\" "
                                                       "template=\"https://s.example/ac\"/>")
                                         << "" << true;
        QTest::newRow("POST") << QByteArray("<Url type=\"application/x-suggestions+json\" method=\"POST\" "
                                            "template=\"https://s.example/ac?q={searchTerms}\"/>")
                              << "" << true;
        QTest::newRow("other suggestion formats are not this one")
            << QByteArray("<Url type=\"application/x-suggestions+xml\" template=\"https://s.example/x?q={searchTerms}\"/>")
            << "" << false;
    }
    void suggestionsUrl()
    {
        QFETCH(QByteArray, url);
        QFETCH(QString, suggest);
        QFETCH(bool, warned);
        // Before and after the search Url: the order does not matter.
        for (bool first : {true, false}) {
            const QByteArray html = "<Url type=\"text/html\" template=\"https://s.example/?q={searchTerms}\"/>";
            const TOpenSearchReadResult r =
                ReadOpenSearchDescription(description("<ShortName>S</ShortName>" + (first ? url + html : html + url)));
            QVERIFY2(r.ok, qPrintable(r.refusal));
            QCOMPARE(r.engine.Address, "https://s.example/?q=seekTerm");
            QCOMPARE(r.engine.Suggest, suggest);
            QCOMPARE(r.warnings.size(), warned ? 1 : 0);
            if (warned) QVERIFY2(r.warnings.first().contains("suggestions address"), qPrintable(r.warnings.first()));
        }
    }

    // The written description as a strict reader sees it: the OpenSearch
    // namespace on the root and its elements, a ShortName, a text/html Url
    // with {searchTerms}, and a POST in the parameters extension's form as
    // well as the browsers'.
    void writtenDescriptionForStrictReaders_data()
    {
        using TFields = QList<QPair<QString, QString>>;
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("postField");
        QTest::addColumn<QString>("otherFields");
        QTest::addColumn<QString>("htmlTemplate");
        QTest::addColumn<TFields>("fields"); // empty: a GET
        QTest::newRow("GET") << "Debian packages" << "https://packages.debian.org/search?keywords=seekTerm&searchon=names" << ""
                             << "" << "https://packages.debian.org/search?keywords={searchTerms}&searchon=names" << TFields{};
        QTest::newRow("POST") << "R&D <Poster>" << "https://example.org/search" << "q%5B%5D" << "cat=web+%26+news&hl=en&empty="
                              << "https://example.org/search"
                              << TFields{{"q[]", "{searchTerms}"}, {"cat", "web & news"}, {"hl", "en"}, {"empty", ""}};
    }
    void writtenDescriptionForStrictReaders()
    {
        using TFields = QList<QPair<QString, QString>>;
        QFETCH(QString, title);
        QFETCH(QString, address);
        QFETCH(QString, postField);
        QFETCH(QString, otherFields);
        QFETCH(QString, htmlTemplate);
        QFETCH(TFields, fields);
        const TStrictReading r = readStrictly(WriteOpenSearchDescription({title, address, postField, otherFields, {}}));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.shortName, title);
        QCOMPARE(r.htmlTemplate, htmlTemplate);
        if (fields.isEmpty()) {
            QVERIFY(r.htmlTemplate.contains(QLatin1String("{searchTerms}")));
            QCOMPARE(r.method.toUpper(), QStringLiteral("GET"));
            QCOMPARE(r.extensionMethod, QString());
            QCOMPARE(r.params, TFields{});
            QCOMPARE(r.parameters, TFields{});
        } else {
            QCOMPARE(r.method, QStringLiteral("POST"));
            QCOMPARE(r.extensionMethod, QStringLiteral("POST"));
            QCOMPARE(r.parameters, fields);
            QCOMPARE(r.params, fields);
        }
    }

    // The strict reading above is itself strict: a description without
    // the namespace, or with the extension's elements under another one,
    // is not taken.
    void strictReadingRefusesWrongNamespaces()
    {
        QVERIFY(!readStrictly("<OpenSearchDescription><ShortName>N</ShortName></OpenSearchDescription>").error.isEmpty());
        const TStrictReading r = readStrictly(
            "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\" xmlns:parameters=\"urn:other\">"
            "<ShortName>N</ShortName><Url type=\"text/html\" parameters:method=\"POST\" template=\"https://x.example/\">"
            "<parameters:Parameter name=\"q\" value=\"{searchTerms}\"/></Url></OpenSearchDescription>");
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.shortName, QStringLiteral("N"));
        QCOMPARE(r.extensionMethod, QString());
        QCOMPARE(r.parameters.size(), 0);
    }

    // Braces in a stored address are not parameters and must not come back
    // as ones.
    void writerKeepsBracesLiteral()
    {
        const TOpenSearchEngine engine{QStringLiteral("B"), QStringLiteral("https://example.org/{x}?q=seekTerm"), {}, {}, {}};
        const TOpenSearchReadResult r = ReadOpenSearchDescription(WriteOpenSearchDescription(engine));
        QVERIFY(r.ok);
        QCOMPARE(r.engine.Address, QStringLiteral("https://example.org/%7Bx%7D?q=seekTerm"));
        QCOMPARE(r.warnings, QStringList());
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "Wikipedia (en)" << "Wikipedia (en).xml";
        QTest::newRow("separators and reserved") << "a/b\\c:d*e?f\"g<h>i|j" << "a_b_c_d_e_f_g_h_i_j.xml";
        QTest::newRow("parent directory") << "../../etc/passwd" << "_.._etc_passwd.xml";
        QTest::newRow("hidden") << "..hidden" << "hidden.xml";
        QTest::newRow("control characters") << QStringLiteral("a\tb\x01" "c") << "a b_c.xml";
        QTest::newRow("empty") << "" << "engine.xml";
        QTest::newRow("only dots") << "..." << "engine.xml";
        QTest::newRow("long") << QString(300, u'x') << QString(100, u'x') + ".xml";
    }
    void fileName()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(OpenSearchFileName(title), expected);
    }
};

QTEST_GUILESS_MAIN(TestOpenSearch)
#include "tst_openSearch.moc"
