#include "search/ResultReader.h"

#include "search/BrowserControl.h"
#include "search/WebEngineBrowser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebEnginePage>

namespace {

// The reader. It runs in the program's own script world, so the DOM and the
// built-ins it uses are that world's: nothing the page defined or replaced
// is called, and properties the page's scripts hang on elements are not
// seen. The selectors arrive as JSON (they come from catalogues others
// wrote) and are only ever handed to querySelectorAll/querySelector.
//
// Texts are cut here already, and the walk stops after the last result it
// can use, so a page with thousands of links and megabytes of text answers
// quickly and small; PageResultsFromVariant applies the exact limits.
const char* const ReaderTemplate = R"JS((function () {
'use strict';
var CONFIG = /*CONFIG*/;
var MAX_RESULTS = CONFIG.maxResults, MAX_TITLE = CONFIG.maxTitle, MAX_SNIPPET = CONFIG.maxSnippet,
    MAX_HREF = CONFIG.maxHref;
// Beyond this many characters a text is not worth laying out.
var LAYOUT_TEXT = 20000;
// The reader looks at no more elements than this, and stops looking (and
// guessing snippets) after this long: a page built to be slow to read
// (thousands of nested blocks, each holding the whole page's text) gets a
// partial reading, well before the program stops waiting for an answer.
var MAX_SCANNED = 5000, BUDGET_MS = 1500, started = Date.now();
function late() { return Date.now() - started > BUDGET_MS; }
var HEADINGS = 'h1,h2,h3,h4,h5,h6';
var OUTSIDE_CONTENT = 'nav,aside,[role=navigation],[role=banner],[role=contentinfo],[role=search]';

function collapse(s, max) {
  if (s.length > 4 * max) s = s.slice(0, 4 * max);
  s = s.replace(/\s+/g, ' ').trim();
  if (s.length > max) {
    s = s.slice(0, max);
    // A cut through a surrogate pair would leave half a character.
    var last = s.charCodeAt(s.length - 1);
    if (last >= 0xd800 && last <= 0xdbff) s = s.slice(0, -1);
  }
  return s;
}
// The text as shown (innerText leaves out what the page hides), unless the
// element holds so much text that laying it out is not worth it.
function shownText(el, max) {
  var raw = el.textContent || '';
  if (raw.length <= LAYOUT_TEXT) {
    var shown = el.innerText;
    if (typeof shown === 'string') raw = shown;
  }
  return collapse(raw, max);
}
function rawText(el, max) { return collapse(el.textContent || '', max); }
function webHref(a) {
  var u = a.href;
  if (typeof u !== 'string' || u.length > MAX_HREF || !/^https?:\/\//i.test(u)) return '';
  return u;
}
function titleElement(a) { return a.querySelector(HEADINGS) || a; }

// Each result's block: the largest ancestor of its link that holds no other
// result link.
function blocks(links) {
  var counts = new Map();
  for (var i = 0; i < links.length; ++i)
    for (var e = links[i].parentElement; e; e = e.parentElement) counts.set(e, (counts.get(e) || 0) + 1);
  var body = document.body;
  return links.map(function (a) {
    var b = a;
    while (b.parentElement && b.parentElement !== body && counts.get(b.parentElement) === 1) b = b.parentElement;
    return b;
  });
}

// A snippet when the block has no element the catalogue names: the longest
// text in the block that is neither the link nor around it.
function guessSnippet(block, a, title) {
  if (block === a || late()) return '';
  var els = block.querySelectorAll('p,span,div'), best = null, bestLength = 0;
  var n = Math.min(els.length, 300);
  for (var i = 0; i < n; ++i) {
    if ((i & 63) === 63 && late()) break;
    var e = els[i];
    if (e.contains(a) || a.contains(e)) continue;
    var length = (e.textContent || '').length;
    if (length > bestLength) { best = e; bestLength = length; }
  }
  if (!best) return '';
  var s = shownText(best, MAX_SNIPPET);
  return s.length >= 10 && s !== title ? s : '';
}

function snippetOf(block, a, title) {
  if (CONFIG.snippet) {
    try {
      var el = block.querySelector(CONFIG.snippet);
      if (el && !el.contains(a)) {
        var s = shownText(el, MAX_SNIPPET);
        return s === title ? '' : s;
      }
      return '';
    } catch (e) {
      // A snippet selector the page refuses: guessed, as without one.
    }
  }
  return guessSnippet(block, a, title);
}

// `links`: result links in the page's order, each with the element that
// holds its title when the selector named one inside the link.
function answer(links) {
  var out = [], seen = new Set(), chosen = [];
  for (var i = 0; i < links.length && chosen.length < MAX_RESULTS; ++i) {
    var a = links[i].a;
    var u = webHref(a);
    if (!u || seen.has(u)) continue;
    var t = shownText(links[i].title || titleElement(a), MAX_TITLE);
    if (!t) continue;
    seen.add(u);
    chosen.push({a: a, t: t, u: u});
  }
  var bs = blocks(chosen.map(function (c) { return c.a; }));
  for (var j = 0; j < chosen.length; ++j)
    out.push({t: chosen[j].t, u: chosen[j].u, s: snippetOf(bs[j], chosen[j].a, chosen[j].t)});
  return out;
}

// The catalogue's selector: the links it selects, or the link around or the
// first link inside what it selects. Something it selects inside a link is
// that link's title (an engine's link often holds the site's name and
// address beside it). Null when the page refuses the selector.
function selected() {
  var nodes;
  try { nodes = document.querySelectorAll(CONFIG.results); } catch (e) { return null; }
  var links = [], taken = new Set(), count = Math.min(nodes.length, MAX_SCANNED);
  for (var i = 0; i < count && links.length < 2 * MAX_RESULTS; ++i) {
    if ((i & 63) === 63 && late()) break;
    var n = nodes[i];
    var a = n.closest('a[href]') || n.querySelector('a[href]');
    if (!a || taken.has(a) || !webHref(a)) continue;
    taken.add(a);
    links.push({a: a, title: a !== n && a.contains(n) ? n : null});
  }
  return links;
}

// Text that only repeats the address: the engine's display address beside
// the title link.
function looksLikeAddress(t, u) {
  if (/\s/.test(t)) return false;
  if (/^(https?:\/\/|www\.)/i.test(t)) return true;
  if (!/[.\/]/.test(t)) return false;
  var decoded = u;
  try { decoded = decodeURIComponent(u); } catch (e) {}
  var bare = t.toLowerCase().replace(/^https?:\/\//, '').replace(/^www\./, '').replace(/(\u2026|\.\.\.)$/, '');
  return bare.length > 0 && decoded.toLowerCase().indexOf(bare) >= 0;
}
function isTitle(t, u) {
  return t.length >= 3 && /\p{L}/u.test(t) && !looksLikeAddress(t, u);
}
function visible(a) {
  var rects = a.getClientRects();
  for (var i = 0; i < rects.length; ++i)
    if (rects[i].width > 0 && rects[i].height > 0) return true;
  return false;
}
// A link of the engine's own: another search on the same page (next page,
// page numbers, related searches, another spelling).
function ownSearch(a) {
  return a.host === location.host && a.pathname === location.pathname;
}
// The link's shape: its tag and classes and those of its nearest ancestors
// (digits left out: generated class names number their copies), and
// whether a heading holds its text.
function signature(a, heading) {
  var parts = [];
  for (var e = a, d = 0; e && e !== document.body && d < 4; e = e.parentElement, ++d) {
    var cls = (e.getAttribute('class') || '').replace(/[0-9]+/g, '').split(/\s+/).filter(Boolean).sort().join('.');
    parts.push(e.localName + (cls ? '.' + cls : ''));
  }
  return parts.join('<') + (heading ? '|' + heading.localName : '');
}

// Outside the page's content: its navigation, its banner and footer (a
// header or footer of an article or section is part of that), and its
// forms, unless a form holds most of the page (pages built around one form).
function outsideContent(a, linkCount, formLinks) {
  if (a.closest(OUTSIDE_CONTENT)) return true;
  var edge = a.closest('header,footer');
  if (edge && !(edge.parentElement && edge.parentElement.closest('article,aside,main,nav,section'))) return true;
  var form = a.closest('form');
  if (!form) return false;
  var inForm = formLinks.get(form);
  if (inForm === undefined) { inForm = form.querySelectorAll('a[href]').length; formLinks.set(form, inForm); }
  return 2 * inForm < linkCount;
}

function candidates(root) {
  var all = root.querySelectorAll('a[href]'), groups = new Map(), order = [], formLinks = new Map();
  var n = Math.min(all.length, MAX_SCANNED);
  var linkCount = document.body.querySelectorAll('a[href]').length;
  for (var i = 0; i < n; ++i) {
    if ((i & 63) === 63 && late()) break;
    var a = all[i];
    var u = webHref(a);
    if (!u || ownSearch(a) || outsideContent(a, linkCount, formLinks)) continue;
    var heading = a.querySelector(HEADINGS);
    var t = rawText(heading || a, MAX_TITLE);
    if (!isTitle(t, u) || !visible(a)) continue;
    var key = signature(a, heading);
    var g = groups.get(key);
    if (!g) { g = {links: [], titles: 0, first: order.length}; groups.set(key, g); order.push(g); }
    g.links.push(a);
    g.titles += t.length;
  }
  var best = null;
  for (var j = 0; j < order.length; ++j) {
    var c = order[j];
    if (!best || c.links.length > best.links.length
        || (c.links.length === best.links.length && c.titles / c.links.length > best.titles / best.links.length))
      best = c;
  }
  return best ? best.links.map(function (a) { return {a: a, title: null}; }) : [];
}

function generic() {
  var roots = ['main', '[role=main]', '#search', '#results', '#links'];
  for (var i = 0; i < roots.length; ++i) {
    var root = document.querySelector(roots[i]);
    if (!root) continue;
    var links = candidates(root);
    if (links.length) return links;
  }
  return candidates(document.body);
}

try {
  if (!document.body) return [];
  var links = CONFIG.results ? selected() : null;
  if (links && links.length) {
    var read = answer(links);
    if (read.length) return read;
  }
  return answer(generic());
} catch (e) {
  return [];
}
})())JS";

// Marks in the page: an outline on each link to be marked, taken off the
// links marked before that are no longer in the list. What a mark replaced
// is kept in this world and put back when it comes off.
const char* const MarksTemplate = R"JS((function () {
'use strict';
var wanted = new Set(/*HREFS*/);
try {
  var state = window.__sonderaSharedMarks;
  if (!state) state = window.__sonderaSharedMarks = {marked: new WeakMap()};
  var links = document.querySelectorAll('a[href]'), count = 0;
  for (var i = 0; i < links.length; ++i) {
    var a = links[i], was = state.marked.get(a), want = wanted.has(a.href);
    if (want && !was) {
      state.marked.set(a, {
        outline: a.style.getPropertyValue('outline'), outlinePriority: a.style.getPropertyPriority('outline'),
        offset: a.style.getPropertyValue('outline-offset'), offsetPriority: a.style.getPropertyPriority('outline-offset')
      });
      a.style.setProperty('outline', '2px solid #2a7ae2', 'important');
      a.style.setProperty('outline-offset', '1px', 'important');
    } else if (!want && was) {
      state.marked.delete(a);
      a.style.setProperty('outline', was.outline, was.outlinePriority);
      a.style.setProperty('outline-offset', was.offset, was.offsetPriority);
    }
    if (want) ++count;
  }
  return count;
} catch (e) {
  return -1;
}
})())JS";

// Writes one JSON value as compact text that can stand in script source where a literal goes.
// QJsonDocument only serialises an array or an object, so the value is wrapped in a one-element
// array and the brackets are cut off again; compact output puts no whitespace beside them.
// Example: the number 5 gives "[5]", of size 3, and mid(1, 1) gives "5"; a string keeps its quotes
// and escapes.
QString jsonLiteral(const QJsonValue& value)
{
    // An array around it, since a document holds an array or an object;
    // the value is then taken out of its array text.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

// The script reads the config fields by name: results makes selected() run before the generic
// reader, snippet is looked up inside each result's block, maxResults stops answer(), and maxHref
// makes webHref drop longer addresses. The snippet selector is sent only with a results selector.
// Without one the generic reader runs, the empty snippet value is false in the script, and
// snippetOf guesses from the longest p, span or div text in the block.
QString ResultReaderScript(const TResultSelectors& selectors)
{
    // selected() gathers up to twice maxResults distinct links, because answer() still drops links
    // whose address repeats or whose title comes out empty: were the limit 10, 20 links would be
    // gathered and the first 10 that keep a title answered. Titles and snippets are cut in UTF-16
    // units after whitespace is collapsed, and a high surrogate left at the cut is dropped.
    const QJsonObject config{
        {QStringLiteral("results"), selectors.results},
        {QStringLiteral("snippet"), selectors.results.isEmpty() ? QString() : selectors.snippet},
        {QStringLiteral("maxResults"), MaxResultsPerPage},
        // Characters: never fewer than the bytes the limits allow.
        {QStringLiteral("maxTitle"), MaxResultTitleBytes},
        {QStringLiteral("maxSnippet"), MaxResultSnippetBytes},
        // A longer address is dropped anyway; addresses are ASCII here.
        {QStringLiteral("maxHref"), MaxResultAddressBytes},
    };
    // A fresh copy for each call: the placeholder is replaced in the copy, so the template is the
    // same for the next selectors.
    QString script = QString::fromUtf8(ReaderTemplate);
    // Inserted text is not searched again, so a selector holding the
    // placeholder changes nothing.
    script.replace(QStringLiteral("/*CONFIG*/"), jsonLiteral(config));
    // The script evaluates to an array of {t, u, s} objects: title, address, snippet. It answers
    // [] when the document has no body or anything throws. Selector results are used only when
    // answer() keeps at least one; otherwise the generic reader tries main, [role=main], #search,
    // #results and #links in turn, then the body. There it groups visible content links by their
    // tag-and-class shape and keeps the largest group, a tie going to the longer average title: 8
    // links with 400 title characters beat 8 with 240.
    return script;
}

// Without a browser the callback runs at once with an empty list, inside this call; with one, the
// answer comes later through RunIsolatedScript. `done` may be an empty std::function, so it is
// tested before each call.
void ReadPageResults(TBrowserControl* browser, const TResultSelectors& selectors,
                     std::function<void(const QList<TPageResult>& results)> done)
{
    if (!browser) {
        if (done) done({});
        return;
    }
    // `done` is moved into the callback, which owns it from here on; PageResultsFromVariant turns
    // the script's array, or whatever else comes back, into the result list.
    browser->RunIsolatedScript(ResultReaderScript(selectors), [done = std::move(done)](const QVariant& value) {
        if (done) done(PageResultsFromVariant(value));
    });
}

// Runs the reader directly on a page. A null page answers at once with an empty list, as the
// browser overload does.
void ReadPageResults(QWebEnginePage* page, const TResultSelectors& selectors,
                     std::function<void(const QList<TPageResult>& results)> done)
{
    if (!page) {
        if (done) done({});
        return;
    }
    // The same world as the result frames' pages: the page's own scripts
    // cannot reach it.
    const QPointer<QWebEnginePage> guard(page);
    page->runJavaScript(ResultReaderScript(selectors), TWebEngineBrowser::ResultReaderWorld,
                        [guard, done = std::move(done)](const QVariant& value) {
                            // The QPointer turns null once the page object is destroyed, so an
                            // answer arriving after that is dropped instead of reaching `done`.
                            if (guard && done) done(PageResultsFromVariant(value));
                        });
}

// The addresses become a JSON array inside new Set(...), and each link is tested by its resolved
// href, so a relative link matches only by its absolute form. Saved outline values sit in a
// WeakMap on a window property of the script world, so a later run can put them back. The script
// evaluates to the number of link elements now wanted, or -1 when it throws.
QString SharedMarksScript(const QStringList& hrefs)
{
    QString script = QString::fromUtf8(MarksTemplate);
    script.replace(QStringLiteral("/*HREFS*/"), jsonLiteral(QJsonArray::fromStringList(hrefs)));
    return script;
}

void MarkSharedResults(TBrowserControl* browser, const QStringList& hrefs)
{
    // The count the script answers is not wanted, so no callback is given; without a browser
    // nothing happens.
    if (browser) browser->RunIsolatedScript(SharedMarksScript(hrefs), nullptr);
}
