// Result addresses: the engines' redirect links unwrapped, tracking
// parameters removed, and the key under which two addresses are one result.
#include "results/ResultAddress.h"

#include <QTest>

class TestResultAddress : public QObject {
    Q_OBJECT
private slots:
    // Rows carry a link, the results page it was found on, and the expected address. An empty
    // expected value means the link must give an empty QUrl. Rows run in three groups: engine
    // redirects that are unwrapped, links that are kept, and links that are refused.
    void unwrapped_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("expected");
        const QString google = QStringLiteral("https://www.google.com/search?q=cat");
        // A null QString, so unwrapped() expects an empty QUrl for these rows.
        const QString none;

        // The target sits in q=, and the redirect's own sa, ved and usg parameters go away with
        // the wrapper.
        QTest::newRow("Google /url?q=, relative")
            << "/url?q=https://en.wikipedia.org/wiki/Cat&sa=U&ved=2ahUKEwj&usg=AOvVaw1" << google
            << "https://en.wikipedia.org/wiki/Cat";
        // The whole target is one percent-encoded value. Decoding it once must give the inner
        // query b=1&c=2, not extra parameters of the outer link.
        QTest::newRow("Google /url?q= with an encoded query")
            << "https://www.google.com/url?q=https%3A%2F%2Fexample.com%2Fa%3Fb%3D1%26c%3D2&sa=U" << google
            << "https://example.com/a?b=1&c=2";
        // url= is accepted as well as q=, and it need not be the first parameter.
        QTest::newRow("Google /url?url= after other parameters")
            << "/url?sa=t&rct=j&esrc=s&url=https%3A%2F%2Fexample.org%2Fpage&ved=0" << google << "https://example.org/page";
        // The link and the page share a site under a two-label country suffix, so it is unwrapped.
        // The row at 55 is the counterpart: two different sites under one such suffix.
        QTest::newRow("Google of a country, two-label suffix")
            << "https://www.google.co.uk/url?q=https://www.bbc.co.uk/news&sa=U"
            << "https://www.google.co.uk/search?q=news" << "https://www.bbc.co.uk/news";
        // The protocol-relative link takes https from the page. The link's host duckduckgo.com and
        // the page's html.duckduckgo.com count as one site, and uddg= carries the target.
        QTest::newRow("DuckDuckGo html, protocol-relative")
            << "//duckduckgo.com/l/?uddg=https%3A%2F%2Fen.wikipedia.org%2Fwiki%2FCat&rut=6f1e"
            << "https://html.duckduckgo.com/html/?q=cat" << "https://en.wikipedia.org/wiki/Cat";
        // The u= value starts with "a1", and the remainder is decoded as base64 to give the
        // expected address.
        QTest::newRow("Bing /ck/a, base64 after a1")
            << "https://www.bing.com/ck/a?!&&p=6a3b9c&ptn=3&ver=2&hsh=3&fclid=1e2&u=a1aHR0cHM6Ly9lbi53aWtpcGVkaWEub3JnL3dpa2kvQ2F0&ntb=1"
            << "https://www.bing.com/search?q=cat" << "https://en.wikipedia.org/wiki/Cat";
        // The encoded part uses the URL-safe base64 alphabet and has no padding. The expected
        // address shows that '?' and '~' come out of it.
        QTest::newRow("Bing base64url alphabet without padding")
            << "/ck/a?!&&p=ab&u=a1aHR0cHM6Ly9leGFtcGxlLmNvbS9zZWFyY2g_cT1hfmI&ntb=1"
            << "https://www.bing.com/search?q=a" << "https://example.com/search?q=a~b";
        // When the decoded u= value is no address, the link is returned unchanged.
        QTest::newRow("Bing u= that is no base64 address stays")
            << "https://www.bing.com/ck/a?u=a1bm90IGFuIGFkZHJlc3M&ntb=1" << "https://www.bing.com/search?q=a"
            << "https://www.bing.com/ck/a?u=a1bm90IGFuIGFkZHJlc3M&ntb=1";
        // Yahoo puts the target in a path segment, RU=, up to the next "/R..." segment. Its
        // escapes are in lower case, and r.search.yahoo.com belongs to the same site as the page.
        QTest::newRow("Yahoo RU= path part, other host of the same site")
            << "https://r.search.yahoo.com/_ylt=AwrFQ;_ylu=Y29sbwNiZjE-/RV=2/RE=1765000000/RO=10/RU=https%3a%2f%2fen.wikipedia.org%2fwiki%2fCat/RK=2/RS=Hq8z-"
            << "https://search.yahoo.com/search?p=cat" << "https://en.wikipedia.org/wiki/Cat";
        // Here RU= is followed by /RS= instead of /RK=.
        QTest::newRow("Yahoo RU= ending in RS=")
            << "https://r.search.yahoo.com/_ylt=A;_ylu=B/RU=https%3a%2f%2fexample.com%2fa%3fx%3d1/RS=q"
            << "https://search.yahoo.com/search?p=a" << "https://example.com/a?x=1";
        // On a loopback page the link's host equals the page's host, so it is unwrapped. The
        // target keeps its own loopback address and port.
        QTest::newRow("loopback engine, wrapped")
            << "http://127.0.0.1:8080/l/?uddg=http%3A%2F%2F127.0.0.2%3A9000%2Fa" << "http://127.0.0.1:8080/html/?q=a"
            << "http://127.0.0.2:9000/a";

        // These rows are kept: a redirect-looking parameter on a site other than the page's is
        // part of that result.
        QTest::newRow("a result of another site with ?url= is that result")
            << "https://example.com/redirect?url=https://other.org/" << google
            << "https://example.com/redirect?url=https://other.org/";
        QTest::newRow("another site under the same country suffix")
            << "https://shop.co.uk/go?url=https://other.org/" << "https://search.engine.co.uk/?q=a"
            << "https://shop.co.uk/go?url=https://other.org/";
        QTest::newRow("another loopback address is another site")
            << "http://127.0.0.2/out?u=http://example.com/" << "http://127.0.0.1/search?q=a"
            << "http://127.0.0.2/out?u=http://example.com/";
        QTest::newRow("a direct result stays as it is") << "https://example.com/a?b=1#top" << google
                                                        << "https://example.com/a?b=1#top";
        // The engine's own link with no address parameter is only resolved to an absolute address.
        QTest::newRow("the engine's own link without an address") << "/search?q=cat&start=10" << google
                                                                  << "https://www.google.com/search?q=cat&start=10";
        // A wrapped value that is relative is not taken, and the wrapper itself stays.
        QTest::newRow("a wrapped address that is not a whole address")
            << "/url?q=/relative/path&sa=U" << google << "https://www.google.com/url?q=/relative/path&sa=U";
        // Only web addresses are taken out of a wrapper. The wrapper remains, with its encoding as
        // given.
        QTest::newRow("a wrapped javascript: address is not taken")
            << "/url?q=javascript:alert(1)" << google << "https://www.google.com/url?q=javascript:alert(1)";
        QTest::newRow("a wrapped ftp: address is not taken")
            << "/url?q=ftp%3A%2F%2Fexample.com%2Ff" << google << "https://www.google.com/url?q=ftp%3A%2F%2Fexample.com%2Ff";
        // The scheme and host are lower-cased, and the path keeps its case.
        QTest::newRow("scheme in capitals") << "HTTPS://Example.com/A" << google << "https://example.com/A";

        // These rows are refused: schemes other than http and https, no host, or nothing to
        // resolve against.
        QTest::newRow("javascript:") << "javascript:alert(document.cookie)" << google << none;
        QTest::newRow("data:") << "data:text/html,<script>alert(1)</script>" << google << none;
        QTest::newRow("ftp:") << "ftp://example.com/file" << google << none;
        QTest::newRow("file:") << "file:///etc/passwd" << google << none;
        QTest::newRow("no host") << "http:///path" << google << none;
        // about:blank is no web page, so the relative link cannot be resolved.
        QTest::newRow("relative on a page that is no web page") << "/url?q=https://a.example/" << "about:blank" << none;
        QTest::newRow("protocol-relative without a page") << "//example.com/a" << "" << none;
        QTest::newRow("empty") << "" << google << none;
    }
    // Runs once per row of unwrapped_data.
    void unwrapped()
    {
        QFETCH(QString, link);
        QFETCH(QString, page);
        QFETCH(QString, expected);
        const QUrl url = UnwrappedAddress(QUrl(link), QUrl(page));
        // Both sides go through QUrl and FullyEncoded, so only the address itself is compared, not
        // how the expected string was spelled.
        QCOMPARE(url.toString(QUrl::FullyEncoded), QUrl(expected).toString(QUrl::FullyEncoded));
        // Requires an empty QUrl, not just an empty string, where a link is refused.
        QCOMPARE(url.isEmpty(), expected.isEmpty());
    }

    void absoluteLinksWithoutAPage()
    {
        // The fuzzer's and the tools' case: nothing to resolve against, so
        // nothing is unwrapped, but a whole address is still an address.
        QCOMPARE(UnwrappedAddress(QUrl("https://example.com/a"), QUrl()), QUrl("https://example.com/a"));
        // Even a Google redirect is left wrapped when there is no page to judge its site by.
        QCOMPARE(UnwrappedAddress(QUrl("https://www.google.com/url?q=https://a.example/"), QUrl()),
                 QUrl("https://www.google.com/url?q=https://a.example/"));
    }

    // The first list must be recognised, in any case, as UTM_Source and FBCLID show. The second
    // list holds look-alikes: prefixes, extensions and embeddings of tracking names ("utm",
    // "utmost", "gclidx", "xfbclid"), ordinary names, and the empty name.
    void trackingParameters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tracking");
        for (const char* name : {"utm_source", "utm_medium", "utm_campaign", "utm_term", "utm_content", "utm_id",
                                 "UTM_Source", "fbclid", "FBCLID", "gclid", "dclid", "gbraid", "wbraid", "msclkid",
                                 "mc_eid", "mc_cid", "yclid", "_hsenc", "_hsmi", "igshid", "twclid", "ttclid",
                                 "li_fat_id", "oly_anon_id", "oly_enc_id", "vero_id", "mkt_tok", "_openstat", "srsltid"})
            QTest::newRow(name) << QString::fromLatin1(name) << true;
        for (const char* name : {"q", "id", "page", "utm", "utmost", "gclidx", "xfbclid", "ref", "source", "s", ""})
            QTest::newRow(*name ? name : "(empty)") << QString::fromLatin1(name) << false;
    }
    void trackingParameters()
    {
        QFETCH(QString, name);
        QFETCH(bool, tracking);
        QCOMPARE(IsTrackingParameter(name), tracking);
    }

    // Only tracking items are removed. The others keep their order and their exact encoding.
    void withoutTracking_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("between others") << "https://example.com/a?utm_source=x&id=5&utm_medium=y&page=2"
                                        << "https://example.com/a?id=5&page=2";
        // %2F stays encoded, '+' is not turned into a space, lower-case %e2 escapes survive, and
        // UTM_Campaign goes despite its capitals.
        QTest::newRow("order and encoding of the rest kept")
            << "https://example.com/?b=%2F&fbclid=IwAR0&a=1%20x&UTM_Campaign=z&c=%e2%82%ac&d=a+b"
            << "https://example.com/?b=%2F&a=1%20x&c=%e2%82%ac&d=a+b";
        // When every item is removed, the '?' goes too. In the row at 134, bare items remain and
        // the query stays.
        QTest::newRow("nothing left: no query") << "https://example.com/p?gclid=1&msclkid=2" << "https://example.com/p";
        QTest::newRow("fragment kept") << "https://example.com/p?x=1&utm_term=a#frag" << "https://example.com/p?x=1#frag";
        QTest::newRow("look-alikes stay") << "https://example.com/?utmost=1&gclidx=2&ref=3"
                                          << "https://example.com/?utmost=1&gclidx=2&ref=3";
        // Names are compared after percent-decoding, so utm%5Fsource is utm_source.
        QTest::newRow("encoded name") << "https://example.com/?utm%5Fsource=x&q=1" << "https://example.com/?q=1";
        // Empty items and "a" and "b=" are kept as written, and only fbclid=1 is dropped.
        QTest::newRow("empty items and bare names kept") << "https://example.com/?a&&fbclid=1&b="
                                                         << "https://example.com/?a&&b=";
        // A tracking name without '=' or a value is still removed.
        QTest::newRow("name without a value") << "https://example.com/?gclid&x=1" << "https://example.com/?x=1";
        QTest::newRow("no query") << "https://example.com/a" << "https://example.com/a";
        // Cleaning does not depend on the scheme.
        QTest::newRow("not only web addresses") << "myapp://open?item=3&utm_source=mail" << "myapp://open?item=3";
    }
    void withoutTracking()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(WithoutTrackingParameters(QUrl(url)).toString(QUrl::FullyEncoded),
                 QUrl(expected).toString(QUrl::FullyEncoded));
    }

    // ResultAddress unwraps first, then removes tracking parameters, and still refuses non-web
    // links.
    void resultAddressUnwrapsThenCleans()
    {
        const QUrl google("https://www.google.com/search?q=a");
        // utm_source only becomes a parameter once q= is decoded, so cleaning before unwrapping
        // would leave it in.
        QCOMPARE(ResultAddress(QUrl("/url?q=https://example.com/a%3Futm_source%3Dgoogle%26id%3D1&sa=U"), google),
                 QUrl("https://example.com/a?id=1"));
        QCOMPARE(ResultAddress(QUrl("https://example.com/?fbclid=x"), google), QUrl("https://example.com/"));
        QVERIFY(ResultAddress(QUrl("javascript:void(0)"), google).isEmpty());
    }

    void matchKeys_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("scheme") << "http://example.com/a" << "https://example.com/a" << true;
        QTest::newRow("www.") << "https://www.example.com/a" << "https://example.com/a" << true;
        QTest::newRow("host case") << "https://EXAMPLE.Com/a" << "https://example.com/a" << true;
        QTest::newRow("default port https") << "https://example.com:443/a" << "https://example.com/a" << true;
        QTest::newRow("default port http") << "http://example.com:80/a" << "http://example.com/a" << true;
        QTest::newRow("root and nothing") << "https://example.com/" << "https://example.com" << true;
        QTest::newRow("trailing slash") << "https://example.com/a/" << "https://example.com/a" << true;
        QTest::newRow("fragment") << "https://example.com/a#x" << "https://example.com/a#y" << true;
        QTest::newRow("tracking") << "https://example.com/a?utm_source=x&q=1" << "https://example.com/a?q=1" << true;
        QTest::newRow("encoded and decoded path") << "https://example.com/wiki/Caf%C3%A9"
                                                  << QString::fromUtf8("https://example.com/wiki/Café") << true;
        QTest::newRow("empty query") << "https://example.com/a?" << "https://example.com/a" << true;
        QTest::newRow("www. and trailing slash and scheme") << "http://www.example.com/a/" << "https://example.com/a" << true;

        QTest::newRow("other port") << "https://example.com:8443/a" << "https://example.com/a" << false;
        // 443 is only the default for https. On http it is a real port and stays in the key.
        QTest::newRow("https port over http") << "http://example.com:443/a" << "http://example.com/a" << false;
        QTest::newRow("path case") << "https://example.com/A" << "https://example.com/a" << false;
        QTest::newRow("query value") << "https://example.com/a?x=1" << "https://example.com/a?x=2" << false;
        // Query items are not sorted, so their order changes the key.
        QTest::newRow("query order") << "https://example.com/a?x=1&y=2" << "https://example.com/a?y=2&x=1" << false;
        QTest::newRow("query and none") << "https://example.com/a?x=1" << "https://example.com/a" << false;
        QTest::newRow("www2.") << "https://www2.example.com/" << "https://example.com/" << false;
        QTest::newRow("subdomain") << "https://en.example.com/" << "https://example.com/" << false;
        QTest::newRow("other path") << "https://example.com/a/b" << "https://example.com/a" << false;
    }
    void matchKeys()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        const QString keyA = ResultMatchKey(QUrl(a));
        const QString keyB = ResultMatchKey(QUrl(b));
        // Every row is a web address, so an empty key here would make any equality meaningless.
        QVERIFY(!keyA.isEmpty());
        QVERIFY(!keyB.isEmpty());
        QCOMPARE(keyA == keyB, same);
    }

    // Non-web schemes, an https address without a host, a relative link and the empty string all
    // give no key.
    void noKeyForWhatIsNoWebAddress()
    {
        for (const char* url : {"", "javascript:alert(1)", "ftp://example.com/", "mailto:a@example.com", "https://",
                                "/relative"})
            QVERIFY2(ResultMatchKey(QUrl(QString::fromLatin1(url))).isEmpty(), url);
    }

    void aHostOfNothingButWwwIsStillAHost()
    {
        QVERIFY(!ResultMatchKey(QUrl("https://www.")).isEmpty());
        QVERIFY(ResultMatchKey(QUrl("https://www.")) != ResultMatchKey(QUrl("https://www.x")));
    }

    void shortAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("maxChars");
        QTest::addColumn<QString>("expected");
        QTest::newRow("host alone") << "https://www.example.com/" << 80 << "example.com";
        QTest::newRow("no query, no fragment") << "https://example.com/a/b?q=1#f" << 80 << "example.com/a/b";
        QTest::newRow("decoded path") << "https://example.com/wiki/Caf%C3%A9" << 80
                                      << QString::fromUtf8("example.com/wiki/Café");
        // The full text "example.com/abcdefghijklmnopqrstuvwxyz" has 38 characters. With 15
        // allowed it keeps 7 at the start ("example"), one ellipsis and 7 at the end ("tuvwxyz").
        QTest::newRow("elided in the middle") << "https://example.com/abcdefghijklmnopqrstuvwxyz" << 15
                                              << QString::fromUtf8("example…tuvwxyz");
        // Exactly 15 characters fit as they are, with no ellipsis.
        QTest::newRow("just fits") << "https://example.com/abc" << 15 << "example.com/abc";
        QTest::newRow("direction mark stays encoded") << "https://example.com/%E2%80%AEexe.txt" << 80
                                                      << "example.com/%E2%80%AEexe.txt";
        QTest::newRow("encoded space stays encoded") << "https://example.com/a%20b" << 80 << "example.com/a%20b";
        QTest::newRow("no address") << "javascript:alert(1)" << 80 << "";
    }
    void shortAddress()
    {
        QFETCH(QString, url);
        QFETCH(int, maxChars);
        QFETCH(QString, expected);
        QCOMPARE(ShortResultAddress(QUrl(url), maxChars), expected);
    }

    // The full text is 12 units of "example.com/" plus 40 units of emoji, which is 52. Every
    // maxChars from 1 to 49 therefore forces elision.
    void shortAddressKeepsSurrogatePairsWhole()
    {
        // 😀 is two UTF-16 units; whichever side of the ellipsis it falls on,
        // it is kept whole or left out whole.
        const QString emoji = QString::fromUtf8("😀");
        const QUrl url(QStringLiteral("https://example.com/") + emoji.repeated(20));
        for (int maxChars = 1; maxChars < 50; ++maxChars) {
            const QString text = ShortResultAddress(url, maxChars);
            // size() counts UTF-16 units, so the limit is in units, not in visible characters.
            QVERIFY(text.size() <= maxChars);
            for (qsizetype i = 0; i < text.size(); ++i) {
                // A high surrogate must be followed by its low half, and a low one preceded by its
                // high half. No half of a pair may be left alone beside the ellipsis.
                if (text.at(i).isHighSurrogate()) QVERIFY(i + 1 < text.size() && text.at(i + 1).isLowSurrogate());
                if (text.at(i).isLowSurrogate()) QVERIFY(i > 0 && text.at(i - 1).isHighSurrogate());
            }
        }
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so its moc output is included here.
QTEST_GUILESS_MAIN(TestResultAddress)
#include "tst_resultAddress.moc"
