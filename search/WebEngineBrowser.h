#pragma once

#include "search/BrowserControl.h"

#include <QUrl>

class QWebEngineLoadingInfo;
class QWebEngineView;
class TWebEnginePage;

// The browser control on Qt WebEngine: one QWebEngineView filling the widget.
class TWebEngineBrowser : public TBrowserControl {
    Q_OBJECT
public:
    explicit TWebEngineBrowser(QWidget* parent = nullptr);
    ~TWebEngineBrowser() override;

    void Navigate(const QString& url) override;
    void Navigate(const QString& url, const QByteArray& body, const QString& headers) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;

    QWebEngineView* view() const { return m_view; }

    // Shown by a banner browser whose page cannot be loaded, so a missing
    // vendor server never puts an engine error page into the window.
    static QString NeutralPageHtml();

private:
    friend class TWebEnginePage;
    void navigationRequested(const QUrl& url, bool isMainFrame);
    void loadingChanged(const QWebEngineLoadingInfo& info);

    QWebEngineView* m_view = nullptr;
    TWebEnginePage* m_page = nullptr;
    QUrl m_lastMainUrl;
};
