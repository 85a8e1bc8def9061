#include "search/BrowserControl.h"
#include "search/SearchRequest.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

Q_DECLARE_METATYPE(SearchRequest::Kind)

class TestSearchRequest : public QObject {
    Q_OBJECT
private slots:
    void build_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("postField");
        QTest::addColumn<QString>("otherFields");
        QTest::addColumn<QString>("text");
        QTest::addColumn<SearchRequest::Kind>("kind");
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("body");

        const auto plain = SearchRequest::Plain;
        const auto post = SearchRequest::FormPost;
        const auto none = SearchRequest::None;

        // Plain addresses.
        QTest::newRow("every token, any case, space as %20")
            << "http://e.test/s?q=seekTerm&alt=SEEKTERM" << "" << "" << "a b" << plain
            << "http://e.test/s?q=a%20b&alt=a%20b" << QByteArray();
        QTest::newRow("token in the path") << "http://e.test/find/sEEkteRM/all" << "" << "" << "x" << plain
                                           << "http://e.test/find/x/all" << QByteArray();
        QTest::newRow("adjacent tokens") << "http://e.test/?q=seekTermseekTerm" << "" << "" << "ab" << plain
                                         << "http://e.test/?q=abab" << QByteArray();
        QTest::newRow("text holding the token is not expanded again")
            << "http://e.test/?q=seekTerm&r=seekTerm" << "" << "" << "seekTerm" << plain
            << "http://e.test/?q=seekTerm&r=seekTerm" << QByteArray();
        QTest::newRow("token split by the inserted text stays")
            << "http://e.test/?q=seekseekTermTerm" << "" << "" << "" << plain << "http://e.test/?q=seekTerm"
            << QByteArray();
        QTest::newRow("empty text removes the token") << "http://e.test/?q=seekTerm&n=10" << "" << "" << "" << plain
                                                      << "http://e.test/?q=&n=10" << QByteArray();
        QTest::newRow("no token: address unchanged") << "http://e.test/home" << "" << "" << "a b" << plain
                                                     << "http://e.test/home" << QByteArray();
        QTest::newRow("structure characters cannot change the address")
            << "http://e.test/?q=seekTerm&n=1" << "" << "" << "&=+#%/?" << plain
            << "http://e.test/?q=%26%3D%2B%23%25%2F%3F&n=1" << QByteArray();
        QTest::newRow("unreserved characters stay") << "http://e.test/?q=seekTerm" << "" << "" << "AZaz09-._~" << plain
                                                    << "http://e.test/?q=AZaz09-._~" << QByteArray();
        QTest::newRow("non-ASCII text as UTF-8") << "http://e.test/?q=seekTerm" << "" << "" << QString::fromUtf8("日本 é")
                                                 << plain << "http://e.test/?q=%E6%97%A5%E6%9C%AC%20%C3%A9" << QByteArray();
        QTest::newRow("untrimmed address and text") << " http://e.test/?q=seekTerm\t" << "" << "" << " x " << plain
                                                    << " http://e.test/?q=%20x%20\t" << QByteArray();
        QTest::newRow("blank PostField gives a plain navigation")
            << "http://e.test/?q=seekTerm" << " \t " << "a=1" << "x" << plain << "http://e.test/?q=x" << QByteArray();
        QTest::newRow("stored address used as stored") << "http://e.test/a%20b?q=seekTerm&x=%zz" << "" << "" << "y"
                                                       << plain << "http://e.test/a%20b?q=y&x=%zz" << QByteArray();

        // Form posts.
        QTest::newRow("four-byte body, trailing & always written")
            << "http://e.test/post" << "q" << "" << "x" << post << "http://e.test/post" << QByteArray("q=x&");
        QTest::newRow("OtherFields appended as stored") << "http://e.test/post" << "q" << "a=1&b=%41" << "x" << post
                                                        << "http://e.test/post" << QByteArray("q=x&a=1&b=%41");
        QTest::newRow("empty text gives an empty field") << "http://e.test/post" << "q" << "o=1" << "" << post
                                                         << "http://e.test/post" << QByteArray("q=&o=1");
        QTest::newRow("token in a form-post address is not replaced")
            << "http://e.test/seekTerm?x=seekTerm" << "q" << "" << "x" << post << "http://e.test/seekTerm?x=seekTerm"
            << QByteArray("q=x&");
        QTest::newRow("form encoding: space as +, structure escaped")
            << "http://e.test/post" << "q" << "" << "a b&c=d+e%f#g/h" << post << "http://e.test/post"
            << QByteArray("q=a+b%26c%3Dd%2Be%25f%23g%2Fh&");
        QTest::newRow("non-ASCII text in the body as UTF-8")
            << "http://e.test/post" << "q" << "lang=ü" << QString::fromUtf8("日本") << post << "http://e.test/post"
            << QByteArray("q=%E6%97%A5%E6%9C%AC&lang=\xc3\xbc");
        QTest::newRow("untrimmed fields sent as they stand")
            << " http://e.test/post " << " q " << " o=1 " << " x " << post << " http://e.test/post "
            << QByteArray(" q =+x+& o=1 ");

        // No navigation.
        QTest::newRow("blank Address, whatever else") << " \t\r\n" << "q" << "o=1" << "x" << none << "" << QByteArray();
        QTest::newRow("empty Address") << "" << "" << "" << "x" << none << "" << QByteArray();
    }

    void build()
    {
        QFETCH(QString, address);
        QFETCH(QString, postField);
        QFETCH(QString, otherFields);
        QFETCH(QString, text);
        QFETCH(SearchRequest::Kind, kind);
        QFETCH(QString, url);
        QFETCH(QByteArray, body);

        TMyRec rec;
        rec.Attributes = QStringLiteral("id={X};title=T;autoselect=F");
        rec.Address = address;
        rec.PostField = postField;
        rec.OtherFields = otherFields;
        const SearchRequest r = BuildSearchRequest(rec, text);
        QCOMPARE(r.kind, kind);
        QCOMPARE(r.Url, url);
        QCOMPARE(r.Body, body);
        QCOMPARE(r.Headers, kind == SearchRequest::FormPost
                                ? QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n")
                                : QString());
    }

    // Whatever the text, a server decoding the address or the body the
    // standard way gets the text back exactly.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("mixed") << QString::fromUtf8("a&b c+d%e/日本");
        QTest::newRow("delimiters") << "?#&=;,+%25%%";
        QTest::newRow("blanks") << "  two  spaces \t";
        QTest::newRow("emoji") << QString::fromUtf8("x 😀 y");
    }
    void roundTrip()
    {
        QFETCH(QString, text);
        TMyRec rec;
        rec.Address = QStringLiteral("http://e.test/s?q=seekTerm&n=1");
        const QUrl url(BuildSearchRequest(rec, text).Url);
        QVERIFY(url.isValid());
        const QUrlQuery query(url);
        QCOMPARE(query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), text);
        QCOMPARE(query.queryItemValue(QStringLiteral("n")), QStringLiteral("1"));

        rec.PostField = QStringLiteral("q");
        rec.OtherFields = QStringLiteral("n=1");
        QByteArray body = BuildSearchRequest(rec, text).Body;
        const QList<QByteArray> pairs = body.split('&');
        QCOMPARE(pairs.size(), 2);
        QVERIFY(pairs.at(0).startsWith("q="));
        QByteArray value = pairs.at(0).mid(2);
        value.replace('+', ' ');
        QCOMPARE(QString::fromUtf8(QByteArray::fromPercentEncoding(value)), text);
        QCOMPARE(pairs.at(1), QByteArray("n=1"));
    }

    // The address as a browser's address bar takes it; "" marks an address
    // no browser can load.
    void browserAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("taken");
        QTest::newRow("as stored") << "http://e.test/s?q=a" << "http://e.test/s?q=a";
        QTest::newRow("leading blank and line break") << " \r\nhttp://e.test/s" << "http://e.test/s";
        QTest::newRow("trailing line break") << "http://e.test/s?q=x\r\n" << "http://e.test/s?q=x";
        QTest::newRow("other controls at the ends") << QString::fromUtf8("\x01\x1f http://e.test/\x7f") << QString::fromUtf8("http://e.test/\x7f");
        QTest::newRow("tab and line breaks inside dropped") << "http://e.te\tst/a\r\nb?q=1\n2" << "http://e.test/ab?q=12";
        QTest::newRow("inner blank kept") << "http://e.test/a b" << "http://e.test/a b";
        QTest::newRow("address and port") << "127.0.0.1:8080/x" << "http://127.0.0.1:8080/x";
        QTest::newRow("host and port") << "www.e.test:8080/find" << "http://www.e.test:8080/find";
        QTest::newRow("host name and port") << "localhost:8080" << "http://localhost:8080";
        QTest::newRow("bare host") << "www.e.test/find?q=1" << "http://www.e.test/find?q=1";
        QTest::newRow("https kept") << "https://e.test/" << "https://e.test/";
        QTest::newRow("other scheme kept") << "ftp://e.test/f" << "ftp://e.test/f";
        QTest::newRow("scheme without slashes kept") << "about:blank" << "about:blank";
        QTest::newRow("stray percent kept") << "http://e.test/%zz?q=%zz%41" << "http://e.test/%zz?q=%zz%41";
        QTest::newRow("blanks only") << " \t\r\n " << "";
        QTest::newRow("empty") << "" << "";
    }
    void browserAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, taken);
        QCOMPARE(BrowserAddress(address), taken);
        bool refused = false;
        try {
            const QUrl url = AddressToUrl(address);
            QVERIFY(!url.isRelative());
            if (taken.startsWith("http")) QCOMPARE(url.scheme(), taken.section(u':', 0, 0));
        } catch (const EBrowserError&) {
            refused = true;
        }
        QCOMPARE(refused, taken.isEmpty());
    }

    void addressesNoBrowserCanLoad_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("blank in the host") << "http://exa mple.test/?q=1";
        QTest::newRow("broken bracket") << "http://[broken/post";
    }
    void addressesNoBrowserCanLoad()
    {
        QFETCH(QString, address);
        QVERIFY_THROWS_EXCEPTION(EBrowserError, AddressToUrl(address));
    }
};

QTEST_MAIN(TestSearchRequest)
#include "tst_searchRequest.moc"
