#pragma once

#include "search/BrowserControl.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineFullScreenRequest;
class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;
class TWebEnginePage;
class TPopupNotice;
class TPermissionBar;

// The browser control on Qt WebEngine: one QWebEngineView filling the widget.
class TWebEngineBrowser : public TBrowserControl {
    Q_OBJECT
public:
    // On `profile`, or on the engine's default profile when null.
    explicit TWebEngineBrowser(QWebEngineProfile* profile = nullptr, QWidget* parent = nullptr);
    ~TWebEngineBrowser() override;

    void Navigate(const QString& url) override;
    void Navigate(const QString& url, const QByteArray& body, const QString& headers) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;
    void FindText(const QString& text, bool backward, std::function<void(int active, int total)> done) override;
    qreal Zoom() const override;
    void SetZoom(qreal factor) override;

    // Puts a text of the program's own (a download's progress) where the
    // page's status text goes.
    void ReportStatus(const QString& text) { FireStatusTextChange(text); }
    // The browser showing `page`, if it is one of ours.
    static TWebEngineBrowser* OwnerOf(QWebEnginePage* page);
    // Counts the user's own acts on this browser: each navigation the
    // program starts for the user, each click or key in the page.
    quint64 UserActs() const { return m_userActs; }
    // Shows `bar` (a question about the page) above the page; the browser
    // owns it from then on.
    void ShowBar(QWidget* bar);

    QWebEngineView* view() const { return m_view; }

    // The page shows the answer of a form post (or of a form the user sent):
    // loading it again would send the form again. Stays true through
    // reloads, history steps and redirects, which may still show it.
    bool ShowsFormAnswer() const { return m_formAnswer; }
    // A question about the page waits for the user: a permission, the
    // download question, windows the page tried to open.
    bool AsksUser() const;

    // Drops the page, whatever it shows, for a blank one on `profile`: the
    // way off a profile that is being given up.
    void MoveToProfile(QWebEngineProfile* profile);

    // Shown by a banner browser whose page cannot be loaded, so a missing
    // vendor server never puts an engine error page into the window.
    static QString NeutralPageHtml();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TWebEnginePage;
    void attachPage(TWebEnginePage* page);
    void navigationRequested(const QUrl& url, bool isMainFrame);
    void mainFrameNavigation(QWebEnginePage::NavigationType type);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void newWindowRequested(QWebEngineNewWindowRequest& request);
    void openBlockedWindows(const QList<QUrl>& urls);
    void permissionRequested(const QUrl& origin, QWebEnginePage::Feature feature);
    void permissionCancelled(const QUrl& origin, QWebEnginePage::Feature feature);
    void askNextPermission();
    void answerPermission(bool allow);
    void fullScreenRequested(QWebEngineFullScreenRequest request);
    void leaveFullScreen();
    void showPageMenu(const QPoint& pos);
    void titleOrUrlChanged();
    void placeBar(QWidget* bar, QWidget* above, QWidget* after);
    TPopupNotice* popups();
    TPermissionBar* permissionBar();

    QWebEngineView* m_view = nullptr;
    class TSiteSearchDiscovery* m_discovery = nullptr;
    TWebEnginePage* m_page = nullptr;
    QUrl m_lastMainUrl;
    // An address on its way through the hand-over page (see Navigate).
    QString m_exactTarget;
    std::function<void(int, int)> m_findDone;
    // The text the last search looked for; a new one starts at the top.
    QString m_findText;
    TPopupNotice* m_popups = nullptr;
    TPermissionBar* m_permissionBar = nullptr;
    // Questions not answered yet, the one shown first.
    QList<QPair<QUrl, QWebEnginePage::Feature>> m_pendingPermissions;
    // The window showing the page full screen, while it does.
    QPointer<QWidget> m_fullScreen;
    quint64 m_userActs = 0;
    bool m_formAnswer = false;
    // A form post the program sent is on its way.
    bool m_postPending = false;
    // The bars ShowBar put above the page.
    QList<QPointer<QWidget>> m_bars;
};
