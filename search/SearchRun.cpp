#include "search/SearchRun.h"

#include "catalogue/CatalogueNode.h"
#include "core/UserPrompt.h"
#include "search/SearchRequest.h"
#include "search/untBrowser.h"

#include <QApplication>
#include <QMessageBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <vector>

namespace {

void showRunMessage(QWidget* parent, const QString& text)
{
    AskUser(parent, {QMessageBox::Warning, QStringLiteral("SearchRunMessage"), QApplication::applicationName(), text});
}

// A step whose failure is answered by its numbered message; the walk then
// goes on with the next engine. Returns false when the step failed.
template <class F>
bool step(QWidget* parent, const QString& message, F&& f)
{
    try {
        f();
        return true;
    } catch (const std::exception&) {
    }
    showRunMessage(parent, message);
    return false;
}

} // namespace

QString ResultTabCaption(const QString& title)
{
    QString caption = title;
    return caption.replace(u'&', QStringLiteral("&&"));
}

void TearDownResultTabs(QTabWidget* pages)
{
    for (int i = pages->count() - 1; i >= 1; --i) {
        QWidget* page = pages->widget(i);
        const QList<QWidget*> children = page->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // The first child is the result frame: stop its page load before the
        // frame goes.
        if (!children.isEmpty()) {
            if (auto* frame = qobject_cast<TfmeBrowser*>(children.first())) frame->WebBrowser->Stop();
            delete children.first();
        }
        for (qsizetype c = children.size() - 1; c >= 1; --c) delete children.at(c);
        pages->removeTab(i);
        delete page;
    }
}

bool RemoveResultTabs(QTabWidget* pages)
{
    try {
        TearDownResultTabs(pages);
        return true;
    } catch (...) {
        return false;
    }
}

void RunSearch(const TSearchRunContext& context, const QString& searchText)
{
    // 1. Teardown; a failure leaves the remaining tabs and the run goes on.
    RemoveResultTabs(context.pages);

    // 2. Banners first, unguarded.
    if (context.refreshBanners) context.refreshBanners(searchText);

    // 3. The walk: every node in pre-order, counted when the walk begins.
    std::vector<TCatalogueNode*> nodes;
    ForEachNode(context.tree, [&](TCatalogueNode* node) {
        nodes.push_back(node);
        return true;
    });
    try {
        for (TCatalogueNode* node : nodes) {
            if (context.checkState(node) != StateChecked) continue;
            if (!HasAddress(node)) continue;

            auto* page = new QWidget;
            auto* layout = new QVBoxLayout(page);
            layout->setContentsMargins(0, 0, 0, 0);
            const int index = context.pages->addTab(page, QString());
            auto* frame = new TfmeBrowser(context.browserFactory, page);
            layout->addWidget(frame);
            context.pages->setTabText(index, ResultTabCaption(node->caption()));

            SearchRequest request;
            QString url;
            if (!step(context.messageParent, MsgInvalidUrl, [&] {
                    request = BuildSearchRequest(*node->record(), searchText);
                    url = request.Url;
                    AddressToUrl(url); // raises for an address no browser can load
                }))
                continue;

            if (request.kind == SearchRequest::Plain)
                step(context.messageParent, MsgNavigationError, [&] { frame->WebBrowser->Navigate(url); });
            else if (request.kind == SearchRequest::FormPost)
                step(context.messageParent, MsgNavigationPostError,
                     [&] { frame->WebBrowser->Navigate(url, request.Body, request.Headers); });
        }
    } catch (...) {
        // Anything else ends the walk; the tabs made so far stay and load.
        return;
    }

    // 4. The Search tab again; the results wait behind it.
    context.pages->setCurrentIndex(0);
}
