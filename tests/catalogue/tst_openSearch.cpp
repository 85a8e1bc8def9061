#include "catalogue/OpenSearch.h"

#include <QTest>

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
        QTest::newRow("GET") << "DuckDuckGo" << "https://duckduckgo.com/html/?q=seekTerm&kp=-1" << "" << "";
        QTest::newRow("GET, search text in the path") << "Debian packages"
                                                      << "https://packages.debian.org/search?keywords=seekTerm&searchon=names"
                                                      << "" << "";
        QTest::newRow("title with markup characters") << "R&D <Search> \"Quotes\"" << "http://127.0.0.1:8000/s?x=seekTerm" << "" << "";
        QTest::newRow("POST") << "Poster" << "https://example.org/search" << "query" << "cat=web+%26+news&hl=en&empty=";
        QTest::newRow("POST, field names needing encoding") << "Ünïcode" << "https://example.org/p" << "q%5B%5D"
                                                            << "a%3Db=50%25%2B1";
        QTest::newRow("POST without other fields") << "Lone" << "https://example.org/p" << "terms" << "";
    }
    void roundTrip()
    {
        QFETCH(QString, title);
        QFETCH(QString, address);
        QFETCH(QString, postField);
        QFETCH(QString, otherFields);
        const TOpenSearchEngine engine{title, address, postField, otherFields};
        const QByteArray written = WriteOpenSearchDescription(engine);
        QVERIFY(written.contains(postField.isEmpty() ? "template=\"" : "<Param name="));
        const TOpenSearchReadResult r = ReadOpenSearchDescription(written);
        QVERIFY2(r.ok, qPrintable(r.refusal));
        QCOMPARE(r.engine, engine);
        QCOMPARE(r.warnings, QStringList());
    }

    // Braces in a stored address are not parameters and must not come back
    // as ones.
    void writerKeepsBracesLiteral()
    {
        const TOpenSearchEngine engine{QStringLiteral("B"), QStringLiteral("https://example.org/{x}?q=seekTerm"), {}, {}};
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
