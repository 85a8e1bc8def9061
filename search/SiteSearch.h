#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <functional>

class QMenu;
class QWebEngineView;

// Finds the OpenSearch descriptions a loaded page advertises
// (<link rel="search" type="application/opensearchdescription+xml">) and
// offers them in the page's context menu as "Add This Site's Search to
// Favourites…". The page is looked at only when asked, when its menu is
// about to open: a script run after every load would cost every result
// page a script world of its own for a menu most pages never show.
// Lives as long as the view it watches.
class TSiteSearchDiscovery : public QObject {
    Q_OBJECT
public:
    explicit TSiteSearchDiscovery(QWebEngineView* view);

    // Looks at the page shown; descriptionsFound() follows once
    // Descriptions() is current, unless the page changes or goes first.
    void Discover();

    // The http/https description addresses found by the latest Discover()
    // on the page shown, in page order.
    QStringList Descriptions() const { return m_descriptions; }

    // Adds "Add This Site's Search to Favourites…" to a page menu being
    // built, when the page shown advertises a description.
    void AddMenuItems(QMenu* menu);

    // What the item does; the main window sets it once. Receives the window
    // to parent dialogs on and the description's address.
    static std::function<void(QWidget* parent, const QUrl& description)> AddToFavourites;

signals:
    // The page shown has been looked at; Descriptions() is current.
    void descriptionsFound();

private:
    QWebEngineView* m_view;
    QStringList m_descriptions;
};
