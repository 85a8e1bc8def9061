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
// Favourites…". Lives as long as the view it watches.
class TSiteSearchDiscovery : public QObject {
    Q_OBJECT
public:
    explicit TSiteSearchDiscovery(QWebEngineView* view);

    // The http/https description addresses of the page shown, in page order.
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
    void loadFinished(bool ok);

    QWebEngineView* m_view;
    QStringList m_descriptions;
};
