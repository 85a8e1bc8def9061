#pragma once

#include "search/BrowserControl.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QWebEnginePermission>
#endif

#include <memory>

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
    // In ResultReaderWorld. A page the lifecycle discarded has nothing to
    // run in and answers at once. A frozen page still runs the script (the
    // engine runs scripts the program sends it; only the page's own tasks
    // wait), but a script that has not answered after IsolatedScriptTimeout
    // (a page that keeps its script thread busy, or an engine that would
    // hold scripts of frozen pages) is answered with an invalid value, and
    // its late answer is dropped.
    void RunIsolatedScript(const QString& script, std::function<void(const QVariant& value)> done) override;

    // The script world the program reads and marks result pages in. A world
    // of its own rather than ApplicationWorld: nothing else the program runs
    // in pages (search discovery, find) shares its globals, so the marks it
    // remembers between runs are only ever its own, and the page's main
    // world never sees it.
    static constexpr quint32 ResultReaderWorld = QWebEngineScript::UserWorld + 1;
    static constexpr int IsolatedScriptTimeout = 10000; // ms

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
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    void permissionRequested(QWebEnginePermission permission);
#else
    void permissionRequested(const QUrl& origin, QWebEnginePage::Feature feature);
    void permissionCancelled(const QUrl& origin, QWebEnginePage::Feature feature);
#endif
    struct TPermissionWish;
    void addPermissionWish(const TPermissionWish& wish);
    void answerPermissionWish(const TPermissionWish& wish, bool allow);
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
    // One question of a site: what it wants, and (Qt 6.8 on) the engine's
    // handle to answer it with.
    struct TPermissionWish {
        QUrl origin;
        int kind = 0;
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        QWebEnginePermission permission;
#endif
        bool sameAs(const TPermissionWish& other) const { return origin == other.origin && kind == other.kind; }
    };
    // Questions not answered yet, the one shown first.
    QList<TPermissionWish> m_pendingPermissions;
    // The window showing the page full screen, while it does.
    QPointer<QWidget> m_fullScreen;
    quint64 m_userActs = 0;
    // While a page loads, Escape stops it rather than going to the page.
    bool m_loading = false;
    bool m_formAnswer = false;
    // A form post the program sent is on its way.
    bool m_postPending = false;
    // Lowered when the browser starts to go: answers of scripts still on
    // their way are dropped from then on.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    // The bars ShowBar put above the page.
    QList<QPointer<QWidget>> m_bars;
};
