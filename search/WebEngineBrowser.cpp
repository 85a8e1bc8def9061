#include "search/WebEngineBrowser.h"

#include "search/SiteSearch.h"

#include <QVBoxLayout>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

// Reports every navigation the page is about to make, frames included, and
// never refuses one.
class TWebEnginePage : public QWebEnginePage {
public:
    TWebEnginePage(TWebEngineBrowser* owner, QObject* parent)
        : QWebEnginePage(parent)
        , m_owner(owner)
    {
    }
    void detach() { m_owner = nullptr; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (m_owner) m_owner->navigationRequested(url, isMainFrame);
        return true;
    }

private:
    TWebEngineBrowser* m_owner;
};

TWebEngineBrowser::TWebEngineBrowser(QWidget* parent)
    : TBrowserControl(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    m_page = new TWebEnginePage(this, m_view);
    m_view->setPage(m_page);
    layout->addWidget(m_view);
    new TSiteSearchDiscovery(m_view);

    connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString& url) { FireStatusTextChange(url); });
    // Same-document moves (fragments, history.pushState) never ask for a
    // navigation, but they do change the address.
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (url != m_lastMainUrl && !url.isEmpty()) navigationRequested(url, true);
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &TWebEngineBrowser::loadingChanged);
}

TWebEngineBrowser::~TWebEngineBrowser()
{
    // Events from a page that is going away must not reach a half-destroyed
    // owner.
    OnBeforeNavigate2 = nullptr;
    OnStatusTextChange = nullptr;
    m_page->detach();
    m_page->disconnect(this);
}

void TWebEngineBrowser::navigationRequested(const QUrl& url, bool isMainFrame)
{
    if (isMainFrame) m_lastMainUrl = url;
    FireBeforeNavigate2(url.toString());
}

void TWebEngineBrowser::loadingChanged(const QWebEngineLoadingInfo& info)
{
    if (Tag != -1 || info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
    // A load cut short by the next navigation is no failure of the banner.
    if (info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain && info.errorCode() == -3) return;
    if (info.url().scheme() == QLatin1String("data")) return;
    m_page->setHtml(NeutralPageHtml());
}

QString TWebEngineBrowser::NeutralPageHtml()
{
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title></title></head>"
        "<body style=\"margin:0;background:#f4f5f7\"></body></html>");
}

void TWebEngineBrowser::Navigate(const QString& url)
{
    m_view->load(AddressToUrl(url));
}

void TWebEngineBrowser::Navigate(const QString& url, const QByteArray& body, const QString& headers)
{
    QWebEngineHttpRequest request(AddressToUrl(url), QWebEngineHttpRequest::Post);
    request.setPostData(body);
    for (const QString& line : headers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const int colon = line.indexOf(u':');
        if (colon <= 0) continue;
        request.setHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8());
    }
    m_view->load(request);
}

void TWebEngineBrowser::GoBack()
{
    if (!m_page->history()->canGoBack()) throw EBrowserError(QStringLiteral("There is no earlier page."));
    m_view->back();
}

void TWebEngineBrowser::GoForward()
{
    if (!m_page->history()->canGoForward()) throw EBrowserError(QStringLiteral("There is no later page."));
    m_view->forward();
}

void TWebEngineBrowser::Refresh()
{
    m_view->reload();
}

void TWebEngineBrowser::Stop()
{
    m_view->stop();
}

TBrowserFactory WebEngineBrowserFactory()
{
    return [](QWidget* parent) -> TBrowserControl* { return new TWebEngineBrowser(parent); };
}
