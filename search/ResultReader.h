#pragma once

#include "catalogue/ResultSelectors.h"
#include "results/PageResults.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QWebEnginePage;
class TBrowserControl;

// Reading result links out of a rendered result page. The scripts run in a
// script world of their own (TBrowserControl::RunIsolatedScript), so the
// page's scripts can neither see nor change them, and what comes back is
// taken apart by PageResultsFromVariant.

// The script that reads a page: with a selector, the links it selects (the
// snippet selector applied within each link's result block); without one,
// or when the page refuses the selector, the generic reader: in the page's
// main content, outside its navigation, the largest group of links that
// share one structure and whose text (or a heading inside them) is a title.
// Evaluates to the list PageResultsFromVariant takes.
QString ResultReaderScript(const TResultSelectors& selectors);

// Reads the page `browser` shows and hands the results to `done` (empty
// when the page has none or the control cannot read pages). `done` is not
// called when the browser is destroyed first.
void ReadPageResults(TBrowserControl* browser, const TResultSelectors& selectors,
                     std::function<void(const QList<TPageResult>& results)> done);

// The same for a page of the web engine that no browser control shows (the
// tools' hidden pages); `done` is not called when the page goes first.
void ReadPageResults(QWebEnginePage* page, const TResultSelectors& selectors,
                     std::function<void(const QList<TPageResult>& results)> done);

// The script that outlines, in a page, the links whose address (as the page
// has it) is one of `hrefs`, and removes the outline from every other link
// it marked before; an empty list removes every mark.
QString SharedMarksScript(const QStringList& hrefs);
// Runs SharedMarksScript(hrefs) in the page `browser` shows.
void MarkSharedResults(TBrowserControl* browser, const QStringList& hrefs);
