/*
 * Gathers the OpenSearch description links of the page shown, and only when asked, then offers the
 * first of them as a menu item. Discover() runs a query in the application's own script world. Its
 * answer is kept only if this object still exists and the view still shows the address the query
 * was run for. Every new load clears the list. AddMenuItems() reads whatever the latest answer
 * left.
 */
#include "search/SiteSearch.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

// Empty until set; while it is empty, the menu item does nothing when chosen.
std::function<void(QWidget*, const QUrl&)> TSiteSearchDiscovery::AddToFavourites;

TSiteSearchDiscovery::TSiteSearchDiscovery(QWebEngineView* view)
    : QObject(view)
    , m_view(view)
{
    // What was found belongs to the page it was found on.
    connect(view, &QWebEngineView::loadStarted, this, [this] { m_descriptions.clear(); });
}

void TSiteSearchDiscovery::Discover()
{
    // The page's own scripts never see this world.
    const QString script = QStringLiteral(
        "Array.from(document.querySelectorAll('link[rel~=\"search\" i]'))"
        ".filter(l => (l.getAttribute('type') || '').trim().toLowerCase() === 'application/opensearchdescription+xml')"
        ".map(l => l.href)");
    QPointer<TSiteSearchDiscovery> self(this);
    const QUrl page = m_view->url();
    // The page address is captured now, so an answer that arrives after a navigation can be
    // recognised and dropped.
    m_view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, page](const QVariant& result) {
        // A page being destroyed answers its pending scripts with nothing;
        // its view must not be asked anything then.
        if (!result.isValid() || !self || self->m_view->url() != page) return;
        self->m_descriptions.clear();
        // Links that are not http or https, or are invalid, are dropped, and so are repeats; page
        // order is kept.
        for (const QVariant& v : result.toList()) {
            const QUrl url(v.toString());
            const QString scheme = url.scheme().toLower();
            if (url.isValid() && (scheme == u"http" || scheme == u"https") && !self->m_descriptions.contains(url.toString()))
                self->m_descriptions << url.toString();
        }
        emit self->descriptionsFound();
    });
}

void TSiteSearchDiscovery::AddMenuItems(QMenu* menu)
{
    if (m_descriptions.isEmpty()) return;
    menu->addSeparator();
    QAction* add = menu->addAction(QStringLiteral("Add This Site's Search to Favourites…"));
    add->setObjectName(QStringLiteral("mnuAddSiteSearch"));
    // Only the first description is offered.
    const QUrl description(m_descriptions.first());
    // The view is held weakly because it may be gone by the time the item is chosen.
    QPointer<QWebEngineView> view(m_view);
    connect(add, &QAction::triggered, this, [view, description] {
        if (view && AddToFavourites) AddToFavourites(view->window(), description);
    });
}
