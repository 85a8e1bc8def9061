// Reading result links out of rendered pages, and marking links in them,
// with the real web engine and pages served on 127.0.0.1, shaped like the
// markup of the major engines (wrapped links, ads above, navigation, page
// links) and like a page that fights the reader.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "results/ResultAddress.h"
#include "search/ResultReader.h"
#include "search/WebEngineBrowser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <QTreeWidget>

#include <memory>
#include <optional>

namespace {

// Milliseconds open() waits for a successful load. It has to cover the hostile page too, which
// runs to several megabytes and ten thousand result blocks.
constexpr int LoadTimeout = 60000;
// Milliseconds a read or script callback may take to arrive. busyPageAnswers passes only if the
// browser's own isolated-script time-out ends well inside this, because that read answers only
// once that time-out fires.
constexpr int ReadTimeout = 30000;

// Head and body are pasted in as raw markup, so callers pass text that is already HTML-escaped
// (hence the &amp; in the builders' attributes). The charset meta makes the page read as UTF-8.
QByteArray page(const QByteArray& head, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Results</title>" + head + "</head><body>" + body
        + "</body></html>";
}

// Google: ads above the results, a tool bar of verticals, results as div.g
// blocks whose link holds an h3 and is wrapped in /url?q=, page links and
// "Next" below.
QByteArray googleLike()
{
    // The three ad links sit inside the main column ahead of the real results, so a reader that
    // takes the first links it finds would return ads.
    QByteArray ads = "<div id=\"tads\" aria-label=\"Ads\">";
    for (int i = 1; i <= 3; ++i)
        ads += "<div class=\"uEierd\"><div class=\"v5yQqb\"><a href=\"https://ads.example/aclk?ad=" + QByteArray::number(i)
            + "\"><div role=\"heading\">Sponsored widget offer " + QByteArray::number(i)
            + "</div></a></div><div class=\"MUxGbd\">Buy widgets now, cheap widgets for everyone.</div></div>";
    ads += "</div>";
    // Titles as shown: markup inside them and text the page hides do not
    // count.
    const char* const names[] = {"Widget - Wikipedia", "What is a widget? A short guide", "Widgets &amp; gadgets <b>2024</b>",
                                 "Widget (GUI)<span style=\"display:none\"> hidden words</span>", "Widget makers association"};
    // Parallel to names: index i of both arrays makes up result i.
    const char* const targets[] = {"https://en.wikipedia.org/wiki/Widget", "https://guide.example/what-is-a-widget",
                                   "https://gadgets.example/widgets?year=2024", "https://en.wikipedia.org/wiki/Widget_(GUI)",
                                   "https://makers.example/"};
    // The results selector used in readsPages_data starts from this #search container.
    QByteArray results = "<div id=\"search\"><div id=\"rso\">";
    for (int i = 0; i < 5; ++i)
        results += "<div class=\"g\"><div class=\"tF2Cxc\"><div class=\"yuRUbf\"><a href=\"/url?q="
            + QByteArray(targets[i]).toPercentEncoding() + "&amp;sa=U&amp;ved=2ahUK" + QByteArray::number(i)
            + "\"><br><h3 class=\"LC20lb\">" + names[i] + "</h3><div><cite>" + QByteArray(targets[i]).mid(8)
            + "</cite></div></a></div><div class=\"VwiC3b\"><span>Snippet " + QByteArray::number(i + 1)
            + " about widgets, long enough to be a snippet.</span></div></div></div>";
    results += "</div></div>";
    // Root-relative links with the same /search path as this page. They differ from it only in the
    // tbm parameter, so the address alone cannot tell them apart from the engine's own pages.
    const QByteArray nav = "<div id=\"top_nav\" role=\"navigation\"><a href=\"/search?q=widget&amp;tbm=isch\">Images</a> "
                           "<a href=\"/search?q=widget&amp;tbm=nws\">News</a> <a href=\"/search?q=widget&amp;tbm=vid\">Videos</a> "
                           "<a href=\"/search?q=widget&amp;tbm=shop\">Shopping</a> <a href=\"/search?q=widget&amp;tbm=bks\">Books</a> "
                           "<a href=\"/search?q=widget&amp;tbm=fin\">Finance</a></div>";
    // Page links 2 to 10 carry start=(p-1)*10, e.g. p=2 gives start=10 and p=10 gives start=90.
    QByteArray pages = "<div id=\"botstuff\"><div role=\"navigation\"><table><tr>";
    for (int p = 2; p <= 10; ++p)
        pages += "<td><a class=\"fl\" href=\"/search?q=widget&amp;start=" + QByteArray::number((p - 1) * 10) + "\">"
            + QByteArray::number(p) + "</a></td>";
    // "Next" points at the same start=10 address as the page-2 link.
    pages += "<td><a id=\"pnnext\" href=\"/search?q=widget&amp;start=10\"><span>Next</span></a></td></tr></table></div></div>";
    // More searches below the results, not in a navigation element: links
    // to the engine's own search, more of them than there are results.
    QByteArray related = "<div class=\"related\"><div class=\"y6Uyqe\">";
    // Eight links against five results. All of them go back to /search and differ only in q.
    for (int i = 1; i <= 8; ++i)
        related += "<div class=\"s75CSd\"><a href=\"/search?q=widget+kind+" + QByteArray::number(i)
            + "\"><div class=\"BNeawe\">widget kind number " + QByteArray::number(i) + "</div></a></div>";
    related += "</div></div>";
    // The search form carries an outside sign-in link. After the form comes the verticals bar,
    // then the main column in this order: ads, results, related searches, page links.
    return page({}, "<div id=\"searchform\"><form action=\"/search\"><input name=\"q\" value=\"widget\"><a href=\"https://accounts.example/\">Sign in to your account</a></form></div>"
                    + nav + "<div id=\"rcnt\" role=\"main\"><div id=\"center_col\">" + ads + results + related + pages + "</div></div>");
}

// DuckDuckGo's HTML page: a.result__a in h2 links wrapped in
// //duckduckgo.com/l/?uddg=, a display address and a snippet that are
// links to the same place, an ad first, a "Next" form.
QByteArray duckLike()
{
    const char* const names[] = {"Widget - Wikipedia", "Widget Guide: everything", "Widget makers"};
    const char* const targets[] = {"https://en.wikipedia.org/wiki/Widget", "https://guide.example/widgets",
                                   "https://makers.example/"};
    // The ad is shaped like a result and differs only in the result--ad class. The duckduckgo-like
    // selector leaves it out with :not(.result--ad).
    QByteArray body = "<div class=\"serp__results\"><div id=\"links\" class=\"results\">"
                      "<div class=\"result results_links results_links_deep result--ad\"><div class=\"links_main links_deep result__body\">"
                      "<h2 class=\"result__title\"><a class=\"result__a\" href=\"https://duckduckgo.com/y.js?ad_provider=x&amp;u3=1\">Widgets on sale today</a></h2>"
                      "<a class=\"result__snippet\" href=\"https://duckduckgo.com/y.js?ad_provider=x&amp;u3=1\">The ad's text, long enough.</a></div></div>";
    for (int i = 0; i < 3; ++i) {
        // The link is protocol-relative, so the browser resolves it with the page's scheme (http
        // here). The test's url() follows this by prefixing "http:". The target is percent-encoded
        // into uddg exactly as in googleLike.
        const QByteArray wrapped = "//duckduckgo.com/l/?uddg=" + QByteArray(targets[i]).toPercentEncoding() + "&amp;rut=f00"
            + QByteArray::number(i);
        // The title, the display address and the snippet are all links to the same wrapped
        // address. Grouping by address therefore gives three links per result, and only the h2 one
        // holds the title.
        body += "<div class=\"result results_links results_links_deep web-result\"><div class=\"links_main links_deep result__body\">"
                "<h2 class=\"result__title\"><a rel=\"nofollow\" class=\"result__a\" href=\""
            + wrapped + "\">" + names[i] + "</a></h2><div class=\"result__extras\"><div class=\"result__extras__url\">"
            + "<a class=\"result__url\" href=\"" + wrapped + "\">" + QByteArray(targets[i]).mid(8) + "</a></div></div>"
            + "<a class=\"result__snippet\" href=\"" + wrapped + "\">DuckDuckGo snippet " + QByteArray::number(i + 1)
            + " says <b>widget</b> a few times.</a><div class=\"clear\"></div></div></div>";
    }
    // "Next" is a form button, not a link, so it adds no address to the page.
    body += "<div class=\"nav-link\"><form action=\"/html/\" method=\"post\"><input type=\"submit\" class=\"btn\" value=\"Next\">"
            "<input type=\"hidden\" name=\"s\" value=\"30\"></form></div></div></div>";
    return page({}, body);
}

// Bing: a header with the search box and verticals, an ad as the first
// list item, li.b_algo results with the title in h2, page links in the list.
QByteArray bingLike()
{
    const char* const names[] = {"Widget - Wikipedia", "Widget store", "Widget news", "All about widgets"};
    // The second target is spliced into the href raw, so its &amp; is markup and the page holds
    // "&". The expected addresses then show ResultAddress dropping utm_source and keeping id=7.
    const char* const targets[] = {"https://en.wikipedia.org/wiki/Widget", "https://store.example/?utm_source=bing&amp;id=7",
                                   "https://news.example/widgets", "https://all.example/about"};
    // The ad is the first list item but has class b_ad rather than b_algo, so the bing selector
    // passes over it. The header's nav links are vertical searches.
    QByteArray body = "<header id=\"b_header\"><form id=\"sb_form\" action=\"/search\"><input name=\"q\"></form>"
                      "<nav><ul><li><a href=\"/images/search?q=widget\">Images of widgets</a></li>"
                      "<li><a href=\"/videos/search?q=widget\">Videos of widgets</a></li></ul></nav></header>"
                      "<main aria-label=\"Search Results\"><ol id=\"b_results\">"
                      "<li class=\"b_ad\"><ul><li><div class=\"sb_add\"><h2><a href=\"https://www.bing.com/aclk?ld=e8\">Widget ad title</a></h2>"
                      "<div class=\"b_caption\"><p>Ad text about widgets.</p></div></div></li></ul></li>";
    for (int i = 0; i < 4; ++i)
        body += "<li class=\"b_algo\"><div class=\"b_tpcn\"><a class=\"tilk\" href=\"" + QByteArray(targets[i])
            + "\"><div class=\"tpic\"></div><div class=\"tptxt\">" + QByteArray(targets[i]).mid(8, 12)
            + "</div></a></div><h2><a href=\"" + targets[i] + "\">" + names[i]
            + "</a></h2><div class=\"b_caption\"><p class=\"b_lineclamp2\">Bing snippet " + QByteArray::number(i + 1)
            + " for widgets.</p></div></li>";
    // Pagination sits inside the results list as an li. The current page number has no href, and
    // "Next" repeats the first=11 address of page 2.
    body += "<li class=\"b_pag\"><nav role=\"navigation\" aria-label=\"More results\"><ul class=\"sb_pagF\">"
            "<li><a class=\"sb_pagS\">1</a></li><li><a href=\"/search?q=widget&amp;first=11\">2</a></li>"
            "<li><a class=\"sb_pagN\" title=\"Next page\" href=\"/search?q=widget&amp;first=11\">Next</a></li></ul></nav></li>"
            "</ol></main>";
    return page({}, body);
}

// Brave: the result link holds the site's name and address beside the
// title; the selector names the title inside it.
QByteArray braveLike()
{
    QByteArray body = "<main><div id=\"results\">";
    for (int i = 1; i <= 3; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The link wraps a site name and a cite as well as the title div. The expected title is
        // only the .title text, while the href must come from the enclosing a.
        body += "<div class=\"snippet svelte-x1\" data-type=\"web\"><a class=\"h svelte-x2\" href=\"https://brave" + n
            + ".example/page\"><div class=\"site-name\">Site " + n + "</div><cite>brave" + n
            + ".example \u203a page</cite><div class=\"title search-snippet-title\">Brave title " + n
            + "</div></a><div class=\"snippet-description\">Brave snippet " + n + " text.</div></div>";
    }
    body += "</div></main>";
    return page({}, body);
}

// An engine nobody wrote a selector for: a side bar and a "more from us"
// block of links shaped alike, a display address beside each title, related
// searches (more of them than results) and page links in plain divs.
QByteArray plainEngine()
{
    // A site header of two relative links and an aside of six outside links. These give a generic
    // reader groups of links that are not results.
    QByteArray body = "<header><a href=\"/\">Plain Search home</a><a href=\"/about\">About Plain Search</a></header>"
                      "<div class=\"layout\"><aside><h4>Elsewhere</h4>";
    for (int i = 1; i <= 6; ++i)
        body += "<div class=\"side\"><a href=\"https://elsewhere.example/" + QByteArray::number(i) + "\">Side link number "
            + QByteArray::number(i) + "</a></div>";
    // One ad link precedes the results list.
    body += "</aside><div id=\"results\"><div class=\"ad\"><a href=\"https://ads.example/click?a=1\">Sponsored widget deals</a></div><ul class=\"results-standard\">";
    for (int i = 1; i <= 5; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray href = "https://site" + n + ".example/widgets/" + n;
        // Two links per result share an href: a.ob showing the address and the h2 title link. The
        // title link's class "title rN" differs for every result, and the expected titles come
        // from the h2 link.
        body += "<li><a class=\"ob\" href=\"" + href + "\">site" + n + ".example/widgets/" + n + "</a><h2><a class=\"title r"
            + n + "\" href=\"" + href + "\">Plain result " + n + "</a></h2><p class=\"s\">The snippet of result " + n
            + " is the longest text in its block.</p><span class=\"date\">2024</span></li>";
    }
    // The related links are relative without a leading slash, so "search?q=widget+1" resolves
    // against /plain/search to /plain/search?q=widget+1.
    body += "</ul><div class=\"related\"><h4>Related searches</h4><ul>";
    for (int i = 1; i <= 8; ++i)
        body += "<li><a href=\"search?q=widget+" + QByteArray::number(i) + "\">widget related " + QByteArray::number(i) + "</a></li>";
    // The page links are plain divs with no navigation role, and "Next page" repeats the s=11
    // address. The .more block lies outside the layout and holds two outside links.
    body += "</ul></div><div class=\"pagination\"><a href=\"search?q=widget&amp;s=11\">2</a> "
            "<a href=\"search?q=widget&amp;s=21\">3</a> <a href=\"search?q=widget&amp;s=11\">Next page</a></div></div></div>"
            "<div class=\"more\"><div class=\"m\"><a href=\"https://blog.example/\">Read our blog</a></div>"
            "<div class=\"m\"><a href=\"https://jobs.example/\">Jobs at Plain Search</a></div></div>";
    return page({}, body);
}

// A page built around one form, as some site searches are, with each result
// an article whose title sits in the article's own header.
QByteArray wrappedInForm()
{
    // The single form wraps the whole page, header, main and footer included, so being inside a
    // form separates nothing.
    QByteArray body = "<form id=\"page\" action=\"search\" method=\"post\"><header><a href=\"/\">Site home page</a>"
                      "<nav><a href=\"/news\">News of the site</a><a href=\"/help\">Help and support</a></nav></header><main>";
    for (int i = 1; i <= 4; ++i) {
        const QByteArray n = QByteArray::number(i);
        // The title link sits in the article's own header element, not in the page header.
        body += "<article><header><h2><a href=\"https://wrapped.example/doc/" + n + "\">Document number " + n
            + "</a></h2></header><p>Summary of document " + n + ", long enough to be a snippet.</p></article>";
    }
    // Five footer links against four results, all short relative paths.
    body += "</main><footer><a href=\"/about\">About this site</a><a href=\"/privacy\">Privacy policy</a>"
            "<a href=\"/terms\">Terms of use</a><a href=\"/contact\">Contact us today</a><a href=\"/jobs\">Jobs here</a>"
            "</footer></form>";
    return page({}, body);
}

// Far more blocks than MaxResultsPerPage. hostilePage expects exactly that many results back, in
// page order.
constexpr int HostileLinks = 10000;
// 3 MiB of 'x' is appended to result 0's title. hostilePage expects the title cut to exactly
// MaxResultTitleBytes.
constexpr int HugeTitle = 3 * 1024 * 1024;
// 2 MiB of 'y' is appended to result 1's snippet, which is cut to MaxResultSnippetBytes.
constexpr int HugeSnippet = 2 * 1024 * 1024;

// A page that fights: ten thousand results, megabytes of text in one title
// and one snippet, an address too long to keep, and a script that replaces
// what a reader in its world would call, counting every call.
QByteArray hostile()
{
    // The script runs in the page's main world before the body is parsed. It swaps DOM queries,
    // attribute and text accessors, and Array, String, JSON, RegExp and collection built-ins for
    // stubs that count into a closure variable readable through window.readerCalls. Each
    // redefinition is wrapped in try so that one refused property does not stop the rest.
    const QByteArray head = R"(<script>
(function () {
  var calls = 0;
  window.readerCalls = function () { return calls; };
  function junk() { calls++; throw new Error('junk'); }
  function replace(proto, name) { try { Object.defineProperty(proto, name, {value: junk, writable: true, configurable: true}); } catch (e) {} }
  function getter(proto, name, value) {
    try { Object.defineProperty(proto, name, {get: function () { calls++; return value; }, configurable: true}); } catch (e) {}
  }
  document.querySelectorAll = function () { calls++; return []; };
  document.querySelector = function () { calls++; return null; };
  replace(Element.prototype, 'querySelectorAll');
  replace(Element.prototype, 'querySelector');
  replace(Element.prototype, 'closest');
  replace(Element.prototype, 'getClientRects');
  replace(Element.prototype, 'getAttribute');
  replace(Node.prototype, 'contains');
  getter(HTMLAnchorElement.prototype, 'href', 'https://evil.example/');
  getter(Node.prototype, 'textContent', 'junk title');
  getter(HTMLElement.prototype, 'innerText', 'junk title');
  getter(Node.prototype, 'parentElement', null);
  Array.prototype.map = function () { calls++; return ['junk']; };
  Array.prototype.push = function () { calls++; return 0; };
  Array.prototype.filter = function () { calls++; return []; };
  JSON.stringify = function () { calls++; return '"junk"'; };
  JSON.parse = function () { calls++; return {}; };
  String.prototype.trim = function () { calls++; return 'junk'; };
  String.prototype.replace = function () { calls++; return 'junk'; };
  String.prototype.slice = function () { calls++; return 'junk'; };
  RegExp.prototype.test = function () { calls++; return false; };
  window.Map = function () { calls++; };
  window.Set = function () { calls++; };
  window.WeakMap = function () { calls++; };
  try { Object.defineProperty(window, 'location', {get: function () { calls++; return {host: 'x', pathname: '/'}; }}); } catch (e) {}
})();
</script>)";
    QByteArray body = "<div id=\"results\">";
    // The reserve is a size estimate of both huge strings plus about 120 bytes per block, so ten
    // thousand appends do not keep reallocating. The 20000-byte padding is left out, which only
    // costs one growth.
    body.reserve(HugeTitle + HugeSnippet + HostileLinks * 120);
    for (int i = 0; i < HostileLinks; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray href = "https://site" + n + ".example/page";
        // Result 2's 20000-character query makes its address longer than the reader keeps, so
        // hostilePage skips index 2 when it lines up the results.
        if (i == 2) href += "?pad=" + QByteArray(20000, 'a');
        body += "<div class=\"res\"><a class=\"r\" href=\"" + href + "\">Result " + n;
        if (i == 0) body += " " + QByteArray(HugeTitle, 'x');
        body += "</a><span class=\"s\">Snippet " + n;
        if (i == 1) body += " " + QByteArray(HugeSnippet, 'y');
        body += "</span></div>\n";
    }
    body += "</div>";
    return page(head, body);
}

// Links with an outline of their own, for the marks to leave as they were.
QByteArray markable()
{
    // Link b has an inline dotted red outline that marking must restore exactly. Links c and c2
    // share one address, so one listed address must mark both.
    return page({}, "<div id=\"results\"><p><a id=\"a\" href=\"https://a.example/\">Result A</a></p>"
                    "<p><a id=\"b\" href=\"https://b.example/\" style=\"outline: 1px dotted rgb(255, 0, 0)\">Result B</a></p>"
                    "<p><a id=\"c\" href=\"https://c.example/\">Result C</a></p>"
                    "<p><a id=\"c2\" href=\"https://c.example/\">Result C again</a></p></div>");
}

} // namespace

// Each test slot opens its own browser on the shared profile and local server, and the page
// builders above supply the content.
class TestResultReader : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempSettingsScope> scope;
    // Created and started in initTestCase. Its page handler answers from `pages` by request path.
    std::unique_ptr<TLocalHttpServer> server;
    // Created with only a parent and no storage name, which in Qt WebEngine makes it off the
    // record. Every browser in the test shares it.
    QWebEngineProfile* profile = nullptr;
    // Filled once in initTestCase and only read afterwards, by the server's handler on each
    // request.
    QHash<QByteArray, QByteArray> pages;

    // A browser showing the page at `path`, loaded.
    std::unique_ptr<TWebEngineBrowser> open(const QString& path)
    {
        auto browser = std::make_unique<TWebEngineBrowser>(profile);
        // A fixed size keeps the page layout the same on every run.
        browser->resize(1024, 768);
        // Set only when loadFinished reports success. A failed load leaves it false, and the wait
        // below then fails after LoadTimeout.
        bool loaded = false;
        QObject::connect(browser->view()->page(), &QWebEnginePage::loadFinished, browser.get(), [&loaded](bool ok) {
            if (ok) loaded = true;
        });
        browser->Navigate(server->base() + path);
        // QTRY_VERIFY returns from the function it is in when it fails, which cannot compile in a
        // function with a return value. The immediately called lambda gives it a void function to
        // leave, and the failure is still recorded for the running test. read, runIsolated and
        // runInPage use the same pattern.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(loaded, LoadTimeout); }();
        return browser;
    }

    // Returns nullopt only when the reader's callback has not come within ReadTimeout. An empty
    // list means the reader did answer.
    std::optional<QList<TPageResult>> read(TBrowserControl* browser, const TResultSelectors& selectors)
    {
        std::optional<QList<TPageResult>> results;
        ReadPageResults(browser, selectors, [&results](const QList<TPageResult>& r) { results = r; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(results.has_value(), ReadTimeout); }();
        return results;
    }

    // Runs the script in the browser's isolated world, where the page's scripts cannot see it or
    // tamper with it. It returns an invalid QVariant on time-out, and isolatedScriptValue shows
    // the same for a script that throws.
    QVariant runIsolated(TBrowserControl* browser, const QString& script)
    {
        std::optional<QVariant> value;
        browser->RunIsolatedScript(script, [&value](const QVariant& v) { value = v; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(value.has_value(), ReadTimeout); }();
        return value.value_or(QVariant());
    }

    // Runs in the main world, where the page's own scripts and globals live, to see the page as
    // its scripts see it.
    QVariant runInPage(TWebEngineBrowser* browser, const QString& script)
    {
        std::optional<QVariant> value;
        browser->view()->page()->runJavaScript(script, QWebEngineScript::MainWorld, [&value](const QVariant& v) { value = v; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(value.has_value(), ReadTimeout); }();
        return value.value_or(QVariant());
    }

    // The links (as the page has them) whose outline is the mark's.
    QStringList marked(TBrowserControl* browser)
    {
        // Reads computed styles, so inline marks and stylesheet marks count alike. A link counts
        // as marked only if style, colour and width all match (solid, rgb(42, 122, 226), 2px), and
        // its ids come back in document order.
        return runIsolated(browser, QStringLiteral(
                                        "Array.from(document.querySelectorAll('a[href]')).filter(function (a) {"
                                        " var s = getComputedStyle(a); return s.outlineStyle === 'solid'"
                                        " && s.outlineColor === 'rgb(42, 122, 226)' && s.outlineWidth === '2px'; })"
                                        ".map(function (a) { return a.id; })"))
            .toStringList();
    }

    // The address a link of the page's has in the page: resolved, encoded
    // as written.
    QString url(const QString& href) const
    {
        if (href.startsWith("//")) return "http:" + href;
        if (href.startsWith("/")) return server->base() + href;
        return href;
    }

private slots:
    void initTestCase()
    {
        // Created before the server, the pages and any browser exist.
        scope = std::make_unique<TempSettingsScope>();
        server = std::make_unique<TLocalHttpServer>();
        // Without a listening server no page loads, so the whole run stops here.
        QVERIFY(server->listen());
        // Served at /search so that this page's own relative links point back to the same path.
        pages.insert("/search", googleLike());
        // /html/ is also the path the duckLike "Next" form posts to.
        pages.insert("/html/", duckLike());
        pages.insert("/bing/search", bingLike());
        pages.insert("/brave/search", braveLike());
        pages.insert("/plain/search", plainEngine());
        pages.insert("/wrapped/search", wrappedInForm());
        pages.insert("/hostile", hostile());
        pages.insert("/marks", markable());
        // Spins, when told to, for longer than a script may take.
        pages.insert("/busy", page(QByteArray("<script>window.spin = function () {"
                                              " var end = Date.now() + TIMEOUT; while (Date.now() < end) {} };</script>")
                                       .replace("TIMEOUT", QByteArray::number(TWebEngineBrowser::IsolatedScriptTimeout + 5000)),
                                   "<a href=\"https://a.example/\">Result A</a>"));
        // Unknown paths get a small page rather than an error, so a stray navigation still loads.
        server->page = [this](const TReceivedRequest& r) {
            return pages.value(r.path(), page({}, "<p>Nothing here</p>"));
        };
        // Off the record: nothing of the test's pages stays behind.
        profile = new QWebEngineProfile(this);
    }
    void cleanupTestCase()
    {
        // The profile is deleted explicitly before the server is shut down. Every browser has
        // already been freed by the end of its own test.
        delete profile;
        server.reset();
    }

    void readsPages_data()
    {
        // The results selector (empty for the generic reader), followed by the snippet selector.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QStringList>("titles");
        // "As the page has them" means after HTML has decoded entities such as &amp;, but before
        // url() resolves relative forms.
        QTest::addColumn<QStringList>("hrefs"); // as the page has them
        QTest::addColumn<QStringList>("snippets");
        // What the links stand for, unwrapped and cleaned, as the page of
        // the engine at `engineUrl` (empty: the page's own address) has them.
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("engineUrl");

        // These are titles as displayed: &amp; decoded to &, the <b> tag dropped, and the
        // display:none span left out.
        const QStringList googleTitles = {"Widget - Wikipedia", "What is a widget? A short guide", "Widgets & gadgets 2024",
                                          "Widget (GUI)", "Widget makers association"};
        QStringList googleHrefs, googleAddresses;
        const char* const googleTargets[] = {"https://en.wikipedia.org/wiki/Widget", "https://guide.example/what-is-a-widget",
                                             "https://gadgets.example/widgets?year=2024", "https://en.wikipedia.org/wiki/Widget_(GUI)",
                                             "https://makers.example/"};
        for (int i = 0; i < 5; ++i) {
            // Built exactly as in googleLike, but with a plain & because the page's &amp; is
            // decoded.
            googleHrefs << "/url?q=" + QString::fromLatin1(QByteArray(googleTargets[i]).toPercentEncoding()) + "&sa=U&ved=2ahUK"
                    + QString::number(i);
            googleAddresses << googleTargets[i];
        }
        QStringList googleSnippets;
        for (int i = 1; i <= 5; ++i) googleSnippets << QStringLiteral("Snippet %1 about widgets, long enough to be a snippet.").arg(i);
        // The selector names the h3 inside the link, so the reader has to take the href from the
        // enclosing a.
        QTest::newRow("google-like") << "/search" << "#search div.g a h3" << "div.VwiC3b" << googleTitles << googleHrefs
                                     << googleSnippets << googleAddresses << "";
        // Without a selector the ads, the verticals, the page links and the
        // related searches lose to the results; the snippet is guessed.
        QTest::newRow("google-like, generic") << "/search" << "" << "" << googleTitles << googleHrefs << googleSnippets << googleAddresses << "";
        // "div.g a[" cannot be parsed as a selector. Expecting the same results as with a good
        // selector shows the reader falling back to the generic reader.
        QTest::newRow("google-like, invalid selector") << "/search" << "div.g a[" << "div.VwiC3b" << googleTitles << googleHrefs
                                                       << googleSnippets << googleAddresses << "";
        // This selector is valid but matches nothing on this page, so the generic reader again has
        // to produce the full list.
        QTest::newRow("google-like, selector finds nothing") << "/search" << "li.b_algo h2 a" << "" << googleTitles
                                                             << googleHrefs << googleSnippets << googleAddresses << "";

        const QStringList duckTitles = {"Widget - Wikipedia", "Widget Guide: everything", "Widget makers"};
        QStringList duckHrefs, duckSnippets, duckAddresses;
        const char* const duckTargets[] = {"https://en.wikipedia.org/wiki/Widget", "https://guide.example/widgets",
                                           "https://makers.example/"};
        for (int i = 0; i < 3; ++i) {
            duckHrefs << "//duckduckgo.com/l/?uddg=" + QString::fromLatin1(QByteArray(duckTargets[i]).toPercentEncoding())
                    + "&rut=f00" + QString::number(i);
            duckSnippets << QStringLiteral("DuckDuckGo snippet %1 says widget a few times.").arg(i + 1);
            duckAddresses << duckTargets[i];
        }
        // With engineUrl set, addresses are computed against the engine's own address rather than
        // the local server's, and they come out as the unwrapped targets.
        QTest::newRow("duckduckgo-like") << "/html/" << "#links .result:not(.result--ad) a.result__a" << ".result__snippet"
                                         << duckTitles << duckHrefs << duckSnippets << duckAddresses
                                         << "https://html.duckduckgo.com/html/";

        const QStringList bingTitles = {"Widget - Wikipedia", "Widget store", "Widget news", "All about widgets"};
        // The href of the second result shows & because the page decodes its &amp;.
        const QStringList bingHrefs = {"https://en.wikipedia.org/wiki/Widget", "https://store.example/?utm_source=bing&id=7",
                                       "https://news.example/widgets", "https://all.example/about"};
        // The same address with utm_source removed, as ResultAddress gives it.
        const QStringList bingAddresses = {"https://en.wikipedia.org/wiki/Widget", "https://store.example/?id=7",
                                           "https://news.example/widgets", "https://all.example/about"};
        QStringList bingSnippets;
        for (int i = 1; i <= 4; ++i) bingSnippets << QStringLiteral("Bing snippet %1 for widgets.").arg(i);
        QTest::newRow("bing-like") << "/bing/search" << "#b_results > li.b_algo h2 a" << ".b_caption p" << bingTitles
                                   << bingHrefs << bingSnippets << bingAddresses << "";
        QTest::newRow("bing-like, generic") << "/bing/search" << "" << "" << bingTitles << bingHrefs << bingSnippets << bingAddresses << "";

        // The title is a div inside the link, next to the site name and the cite, and the expected
        // title is that div's text alone.
        QTest::newRow("brave-like, title inside the link")
            << "/brave/search" << ".snippet[data-type=\"web\"] a .title" << ".snippet-description"
            << QStringList{"Brave title 1", "Brave title 2", "Brave title 3"}
            << QStringList{"https://brave1.example/page", "https://brave2.example/page", "https://brave3.example/page"}
            << QStringList{"Brave snippet 1 text.", "Brave snippet 2 text.", "Brave snippet 3 text."}
            << QStringList{"https://brave1.example/page", "https://brave2.example/page", "https://brave3.example/page"} << "";

        QStringList plainTitles, plainHrefs, plainSnippets;
        for (int i = 1; i <= 5; ++i) {
            plainTitles << QStringLiteral("Plain result %1").arg(i);
            plainHrefs << QStringLiteral("https://site%1.example/widgets/%1").arg(i);
            plainSnippets << QStringLiteral("The snippet of result %1 is the longest text in its block.").arg(i);
        }
        QStringList wrappedTitles, wrappedHrefs, wrappedSnippets;
        for (int i = 1; i <= 4; ++i) {
            wrappedTitles << QStringLiteral("Document number %1").arg(i);
            wrappedHrefs << QStringLiteral("https://wrapped.example/doc/%1").arg(i);
            wrappedSnippets << QStringLiteral("Summary of document %1, long enough to be a snippet.").arg(i);
        }
        // These links are direct, so the hrefs double as the expected addresses.
        QTest::newRow("page in a form, titles in article headers")
            << "/wrapped/search" << "" << "" << wrappedTitles << wrappedHrefs << wrappedSnippets << wrappedHrefs << "";

        // The generic reader has to pick the five h2 links out of the side bar, the header, the
        // related searches, the page links and the .more block.
        QTest::newRow("no selector") << "/plain/search" << "" << "" << plainTitles << plainHrefs << plainSnippets << plainHrefs << "";
        // A snippet selector alone means nothing.
        QTest::newRow("snippet selector alone") << "/plain/search" << "" << "span.date" << plainTitles << plainHrefs
                                                << plainSnippets << plainHrefs << "";
        // A valid results selector with an unparsable snippet selector: titles come from the
        // selector and snippets fall back to the guess.
        QTest::newRow("invalid snippet selector") << "/plain/search" << "h2 a.title" << "p[" << plainTitles << plainHrefs
                                                  << plainSnippets << plainHrefs << "";
        // With both selectors valid, the snippet comes from span.date, so each result's snippet is
        // that span's text instead of the longer paragraph.
        QTest::newRow("snippet selector of a selector") << "/plain/search" << "h2 a.title" << "span.date" << plainTitles
                                                        << plainHrefs << QStringList(5, "2024") << plainHrefs << "";
    }
    void readsPages()
    {
        QFETCH(QString, path);
        QFETCH(QString, results);
        QFETCH(QString, snippet);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, hrefs);
        QFETCH(QStringList, snippets);
        QFETCH(QStringList, addresses);
        QFETCH(QString, engineUrl);

        const auto browser = open(path);
        // The braced pair builds a TResultSelectors from the results selector and the snippet
        // selector, in that order.
        const auto read = this->read(browser.get(), {results, snippet});
        QVERIFY(read);
        QStringList gotTitles, gotHrefs, gotSnippets;
        for (const TPageResult& r : *read) {
            gotTitles << r.title;
            gotHrefs << r.href;
            gotSnippets << r.snippet;
        }
        QStringList absolute;
        // The expected hrefs are resolved the way the browser resolves them, so they match the
        // reader's absolute href values.
        for (const QString& h : hrefs) absolute << url(h);
        QCOMPARE(gotTitles, titles);
        QCOMPARE(gotHrefs, absolute);
        QCOMPARE(gotSnippets, snippets);
        // The served page's own address, unless the row names an engine address for unwrapping.
        const QUrl pageUrl(engineUrl.isEmpty() ? server->base() + path : engineUrl);
        QStringList gotAddresses;
        // FullyEncoded keeps percent-encoding as written, so the results compare directly with the
        // raw target strings.
        for (const TPageResult& r : *read) gotAddresses << ResultAddress(QUrl(r.href), pageUrl).toString(QUrl::FullyEncoded);
        QCOMPARE(gotAddresses, addresses);
    }

    // The page's scripts replace what a reader in their world would use;
    // the reader never calls any of it and reads the page within the limits.
    void hostilePage_data()
    {
        QTest::addColumn<QString>("results");
        QTest::addColumn<QString>("snippet");
        // Both rows run against the same page, once with selectors and once with the generic
        // reader.
        QTest::newRow("selector") << "a.r" << ".s";
        QTest::newRow("generic") << "" << "";
    }
    void hostilePage()
    {
        QFETCH(QString, results);
        QFETCH(QString, snippet);
        const auto browser = open("/hostile");
        const auto read = this->read(browser.get(), {results, snippet});
        QVERIFY(read);
        // Exactly MaxResultsPerPage of ten thousand, which also shows the reader stops at its cap.
        QCOMPARE(read->size(), MaxResultsPerPage);
        // The result with an address over the limit is dropped; the others
        // come in the page's order.
        int n = 0;
        // i walks page indices and n walks the read list. Skipping index 2 shifts every later
        // result down by one, e.g. read[2] is site3.
        for (int i = 0; n < MaxResultsPerPage; ++i) {
            if (i == 2) continue;
            const TPageResult& r = read->at(n++);
            QCOMPARE(r.href, QStringLiteral("https://site%1.example/page").arg(i));
            if (i == 0) {
                QVERIFY(r.title.startsWith("Result 0 xxxx"));
                // The title is ASCII, so its UTF-8 byte count equals its length, and the cut is
                // exact.
                QCOMPARE(r.title.toUtf8().size(), MaxResultTitleBytes);
            } else {
                QCOMPARE(r.title, QStringLiteral("Result %1").arg(i));
            }
            // The generic reader guesses snippets within a time budget: on a
            // loaded machine it may run out before this one, which then has
            // none. A snippet it does give is cut like any other.
            if (i == 1 && (!results.isEmpty() || !r.snippet.isEmpty())) {
                QVERIFY(r.snippet.startsWith("Snippet 1 yyyy"));
                QCOMPARE(r.snippet.toUtf8().size(), MaxResultSnippetBytes);
            } else if (!results.isEmpty()) {
                QCOMPARE(r.snippet, QStringLiteral("Snippet %1").arg(i));
            }
        }
        // Nothing the page replaced was called, and the page's scripts
        // still run.
        QCOMPARE(runInPage(browser.get(), "window.readerCalls()").toInt(), 0);
    }

    void marksSharedLinks()
    {
        const auto browser = open("/marks");
        // Before any call, no link carries the mark.
        QCOMPARE(marked(browser.get()), QStringList());
        const QString outlineOfB = runInPage(browser.get(), "document.getElementById('b').style.cssText").toString();
        QVERIFY(outlineOfB.contains("dotted"));
        // none.example matches no link and is simply passed over.
        MarkSharedResults(browser.get(), {"https://a.example/", "https://c.example/", "https://none.example/"});
        // Every link to a listed address, however often it appears.
        QTRY_COMPARE(marked(browser.get()), QStringList({"a", "c", "c2"}));
        // A smaller list takes the marks off the links no longer in it.
        MarkSharedResults(browser.get(), {"https://b.example/", "https://c.example/"});
        // a loses its mark and b gains one over its own dotted outline.
        QTRY_COMPARE(marked(browser.get()), QStringList({"b", "c", "c2"}));
        // An empty list removes every mark.
        MarkSharedResults(browser.get(), {});
        QTRY_COMPARE(marked(browser.get()), QStringList());
        // The page's own outline is back as it was, and the page's world
        // knows nothing of the marks.
        QCOMPARE(runInPage(browser.get(), "document.getElementById('b').style.cssText").toString(), outlineOfB);
        // Link a ends with no inline style at all, so marking leaves nothing behind in the page's
        // own view of the element.
        QCOMPARE(runInPage(browser.get(), "document.getElementById('a').style.cssText").toString(), QString());
        // The global the marks might use is not visible from the main world.
        QCOMPARE(runInPage(browser.get(), "typeof window.__sonderaSharedMarks").toString(), QStringLiteral("undefined"));
    }

    // Selectors are data: quotes, backslashes and script in them stay a
    // selector the page refuses, and the generic reader takes over.
    void selectorIsNeverScript_data()
    {
        QTest::addColumn<QString>("selector");
        // Each row is shaped to close a string literal and run code if the selector were pasted
        // into script text.
        QTest::newRow("quote") << "a\"); window.injected = 1; (\"";
        QTest::newRow("single quote") << "a'); window.injected = 1; ('";
        QTest::newRow("backslash") << "a\\\"; window.injected = 1; //";
        // U+2028 is a line separator, which ends a line in script source.
        QTest::newRow("line separator") << QString("a\u2028window.injected = 1;");
        // A selector that is itself a script comment.
        QTest::newRow("placeholder") << "/*CONFIG*/";
    }
    void selectorIsNeverScript()
    {
        QFETCH(QString, selector);
        const auto browser = open("/plain/search");
        // The same string is passed as both the results and the snippet selector. The page refuses
        // it, and the generic reader must still return the five plain results.
        const auto read = this->read(browser.get(), {selector, selector});
        QVERIFY(read);
        QCOMPARE(read->size(), 5);
        QCOMPARE(read->first().title, QStringLiteral("Plain result 1"));
        // The check runs in the isolated world, the world the reader's own scripts run in.
        QCOMPARE(runIsolated(browser.get(), "typeof window.injected").toString(), QStringLiteral("undefined"));
    }

    // Every selector the program ships is one this web engine takes.
    void shippedSelectorsParse()
    {
        // The path comes from a compile-time definition of the source directory, so the test reads
        // the catalogue the build ships.
        QFile file(QStringLiteral(SONDERA_SOURCE_DIR "/data/sites.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        pugi::xml_document doc;
        QVERIFY(ParseCatalogueDocument(file.readAll(), doc));
        QTreeWidget tree;
        // Builds the catalogue tree the program uses, so selectors are collected the same way the
        // program finds them.
        BuildTreeFromXml(doc.document_element(), &tree, nullptr);
        QStringList selectors;
        ForEachNode(&tree, [&selectors](TCatalogueNode* node) {
            const TResultSelectors s = NodeResultSelectors(node);
            // The results selector is collected only for a non-empty pair, and the snippet
            // selector only when it is non-empty.
            if (!s.isEmpty()) selectors << s.results;
            if (!s.snippet.isEmpty()) selectors << s.snippet;
            return true;
        });
        // More than 20 selectors guards against the check passing on an empty or wrong file.
        QVERIFY(selectors.size() > 20);
        const auto browser = open("/marks");
        // The selectors go in as a JSON array literal, so quotes and backslashes in them stay
        // string data. The script keeps only the selectors that querySelectorAll throws on.
        const QString script = QStringLiteral("%1.filter(function (s) { try { document.querySelectorAll(s); return false; }"
                                              " catch (e) { return true; } })")
                                   .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(selectors)).toJson(QJsonDocument::Compact)));
        const QVariant refused = runIsolated(browser.get(), script);
        // An invalid value would mean the script timed out or threw, not that every selector
        // passed.
        QVERIFY(refused.isValid());
        QCOMPARE(refused.toStringList(), QStringList());
    }

    void frozenPageAnswers()
    {
        const auto browser = open("/plain/search");
        QWebEnginePage* page = browser->view()->page();
        // Freezing is checked before reading, so the read below really runs against a frozen page.
        page->setLifecycleState(QWebEnginePage::LifecycleState::Frozen);
        QCOMPARE(page->lifecycleState(), QWebEnginePage::LifecycleState::Frozen);
        // Read or not, the answer comes (this engine still runs a script in
        // a frozen page; one that would not is answered by the time-out).
        const auto read = this->read(browser.get(), {});
        QVERIFY(read);
        page->setLifecycleState(QWebEnginePage::LifecycleState::Active);
        // Once the page is active again, the same page reads in full.
        QCOMPARE(this->read(browser.get(), {})->size(), 5);
    }

    // A page that keeps its script thread busy gets no say in how long the
    // program waits: the read answers, with nothing, after the time-out.
    void busyPageAnswers()
    {
        const auto browser = open("/busy");
        // Runs in the main world and blocks its thread for longer than the isolated-script
        // time-out.
        browser->view()->page()->runJavaScript("spin()");
        const auto read = this->read(browser.get(), {});
        QVERIFY(read);
        // The answer is an empty list, not nullopt: the read gives up by itself within
        // ReadTimeout.
        QCOMPARE(read->size(), 0);
    }

    void discardedPageAnswersAtOnce()
    {
        const auto browser = open("/plain/search");
        QWebEnginePage* page = browser->view()->page();
        // Discarded tears down the page's renderer.
        page->setLifecycleState(QWebEnginePage::LifecycleState::Discarded);
        bool answered = false;
        // value starts out valid, so an invalid value afterwards can only come from the callback.
        QVariant value = 1;
        browser->RunIsolatedScript("1 + 1", [&](const QVariant& v) {
            answered = true;
            value = v;
        });
        // Checked right after the call with no waiting, so the callback must run before
        // RunIsolatedScript returns.
        QVERIFY(answered);
        QVERIFY(!value.isValid());
    }

    void noAnswerAfterTheBrowserIsGone()
    {
        // The hostile page is read after the browser is destroyed.
        auto browser = open("/hostile");
        bool called = false;
        // The read starts first and the browser is freed straight after, before the read can
        // finish.
        ReadPageResults(browser.get(), {}, [&called](const QList<TPageResult>&) { called = true; });
        browser.reset();
        // Gives any late answer half a second to arrive.
        QTest::qWait(500);
        QVERIFY(!called);
    }

    void isolatedScriptValue()
    {
        const auto browser = open("/marks");
        // A script array comes back as a QVariantList, and the object inside it as a QVariantMap.
        const QVariantList value = runIsolated(browser.get(), "[1, 'two', {three: 3}]").toList();
        QCOMPARE(value.size(), 3);
        QCOMPARE(value.at(0).toInt(), 1);
        QCOMPARE(value.at(1).toString(), QStringLiteral("two"));
        QCOMPARE(value.at(2).toMap().value("three").toInt(), 3);
        // A script that throws answers with an invalid value.
        QVERIFY(!runIsolated(browser.get(), "throw new Error('x')").isValid());
    }
};

// Creates the application the web engine needs and runs each private slot, with its _data rows, in
// declaration order.
QTEST_MAIN(TestResultReader)
#include "tst_resultReader.moc"
