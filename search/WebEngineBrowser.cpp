#include "search/WebEngineBrowser.h"

#include "search/FocusChain.h"
#include "search/PageNotices.h"
#include "search/PrivacyRules.h"
#include "search/SiteSearch.h"

#include <QChildEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QCloseEvent>
#include <QHash>
#include <QShortcut>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>
#include <utility>

// Reports every navigation the page is about to make, frames included, and
// never refuses one. New windows are asked for through newWindowRequested,
// which says whether the user asked for them.
class TWebEnginePage : public QWebEnginePage {
public:
    TWebEnginePage(TWebEngineBrowser* owner, QWebEngineProfile* profile, QObject* parent)
        : QWebEnginePage(profile ? profile : QWebEngineProfile::defaultProfile(), parent)
        , m_owner(owner)
    {
    }
    void detach() { m_owner = nullptr; }
    TWebEngineBrowser* owner() const { return m_owner; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (m_owner && isMainFrame) m_owner->mainFrameNavigation(type);
        if (m_owner) m_owner->navigationRequested(url, isMainFrame);
        return true;
    }

private:
    TWebEngineBrowser* m_owner;
};

namespace {
// Stands in for a new window that goes to the user's own browser: it takes
// the first address the window would load, hands it over and goes.
class THandOffPage : public QWebEnginePage {
public:
    THandOffPage(QWebEngineProfile* profile, std::function<bool(const QUrl&)> open, QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_open(std::move(open))
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        if (!isMainFrame || m_done) return false;
        m_done = true;
        const QUrl link = LinkToOpen(url);
        if (MayOpenExternally(link) && m_open) m_open(link);
        deleteLater();
        return false;
    }

private:
    std::function<bool(const QUrl&)> m_open;
    bool m_done = false;
};

// What a site asks for, as the question bar puts it after "<site> wants
// to". Qt 6.8 names what a site may ask for as a permission type, earlier
// versions as a page feature.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
using TPermissionKind = QWebEnginePermission::PermissionType;
QString permissionWish(int kind)
{
    switch (TPermissionKind(kind)) {
    case TPermissionKind::Notifications: return QStringLiteral("show notifications");
    case TPermissionKind::Geolocation: return QStringLiteral("know your location");
    case TPermissionKind::MediaAudioCapture: return QStringLiteral("use your microphone");
    case TPermissionKind::MediaVideoCapture: return QStringLiteral("use your camera");
    case TPermissionKind::MediaAudioVideoCapture: return QStringLiteral("use your camera and microphone");
    case TPermissionKind::MouseLock: return QStringLiteral("hide and lock the mouse pointer");
    case TPermissionKind::DesktopVideoCapture: return QStringLiteral("share your screen");
    case TPermissionKind::DesktopAudioVideoCapture: return QStringLiteral("share your screen and its sound");
    default: break;
    }
    return QStringLiteral("use a feature of this computer");
}
#else
QString permissionWish(int kind)
{
    switch (QWebEnginePage::Feature(kind)) {
    case QWebEnginePage::Notifications: return QStringLiteral("show notifications");
    case QWebEnginePage::Geolocation: return QStringLiteral("know your location");
    case QWebEnginePage::MediaAudioCapture: return QStringLiteral("use your microphone");
    case QWebEnginePage::MediaVideoCapture: return QStringLiteral("use your camera");
    case QWebEnginePage::MediaAudioVideoCapture: return QStringLiteral("use your camera and microphone");
    case QWebEnginePage::MouseLock: return QStringLiteral("hide and lock the mouse pointer");
    case QWebEnginePage::DesktopVideoCapture: return QStringLiteral("share your screen");
    case QWebEnginePage::DesktopAudioVideoCapture: return QStringLiteral("share your screen and its sound");
    }
    return QStringLiteral("use a feature of this computer");
}
#endif

// The site as the user knows it: its host, and the port when it has one.
QString siteName(const QUrl& origin)
{
    const QString host = origin.host().isEmpty() ? origin.toString() : origin.host();
    return origin.port() < 0 ? host : QStringLiteral("%1:%2").arg(host).arg(origin.port());
}

// The answers of this run, per site and feature, for every page: asked
// once, remembered until the program closes.
QHash<QString, bool>& permissionAnswers()
{
    static QHash<QString, bool> answers;
    return answers;
}

QString permissionKey(const QUrl& origin, int kind)
{
    return origin.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString()
        + u'|' + QString::number(kind);
}

// Shows a page full screen in a window of its own, and gives it back to its
// view when full screen ends. Escape leaves it.
class TFullScreenWindow : public QWidget {
public:
    TFullScreenWindow(QWebEngineView* home, QWebEnginePage* page)
        : m_home(home)
        , m_page(page)
    {
        setObjectName(QStringLiteral("FullScreenPage"));
        setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_view = new QWebEngineView(this);
        layout->addWidget(m_view);
        m_view->setPage(page);
        auto* leave = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        leave->setObjectName(QStringLiteral("LeaveFullScreen"));
        connect(leave, &QShortcut::activated, this, [this] {
            if (m_page) m_page->triggerAction(QWebEnginePage::ExitFullScreen);
        });
        showFullScreen();
        m_view->setFocus(Qt::OtherFocusReason);
    }
    ~TFullScreenWindow() override
    {
        // The page goes back to the frame before this view goes.
        if (m_home && m_page) m_home->setPage(m_page);
    }

protected:
    // A window manager that closes the window ends full screen too.
    void closeEvent(QCloseEvent* event) override
    {
        if (m_page) m_page->triggerAction(QWebEnginePage::ExitFullScreen);
        QWidget::closeEvent(event);
    }

private:
    QPointer<QWebEngineView> m_home;
    QPointer<QWebEnginePage> m_page;
    QWebEngineView* m_view = nullptr;
};
} // namespace

TWebEngineBrowser::TWebEngineBrowser(QWebEngineProfile* profile, QWidget* parent)
    : TBrowserControl(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new QWebEngineView(this);
    // The pop-up notice and the permission question are made when a page
    // first needs them (popups(), permissionBar()): most result pages never
    // do, and a search makes a frame per engine.
    layout->addWidget(m_view, 1);
    attachPage(new TWebEnginePage(this, profile, m_view));
    m_discovery = new TSiteSearchDiscovery(m_view);
    connect(this, &TWebEngineBrowser::pageMenuAboutToShow, m_discovery, [discovery = m_discovery](QMenu* menu) { discovery->AddMenuItems(menu); });
    m_view->installEventFilter(this);
    for (QWidget* child : m_view->findChildren<QWidget*>()) child->installEventFilter(this);
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &TWebEngineBrowser::showPageMenu);
}

// A bar made when first needed goes where it stood when every frame made it
// at once: above `above` in the frame and, in the focus chain, right after
// `after` and its children: the pop-up notice, then the permission question,
// then the page, top to bottom, and in that order after the page.
void TWebEngineBrowser::placeBar(QWidget* bar, QWidget* above, QWidget* after)
{
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(box->indexOf(above), bar);
    PlaceInFocusChainAfter(bar, after);
}

TPopupNotice* TWebEngineBrowser::popups()
{
    if (!m_popups) {
        m_popups = new TPopupNotice(this);
        placeBar(m_popups, m_permissionBar ? static_cast<QWidget*>(m_permissionBar) : m_view, m_view);
        connect(m_popups, &TPopupNotice::openRequested, this, &TWebEngineBrowser::openBlockedWindows);
    }
    return m_popups;
}

TPermissionBar* TWebEngineBrowser::permissionBar()
{
    if (!m_permissionBar) {
        m_permissionBar = new TPermissionBar(this);
        placeBar(m_permissionBar, m_view, m_popups ? static_cast<QWidget*>(m_popups) : m_view);
        connect(m_permissionBar, &TPermissionBar::answered, this, &TWebEngineBrowser::answerPermission);
    }
    return m_permissionBar;
}

void TWebEngineBrowser::MoveToProfile(QWebEngineProfile* profile)
{
    leaveFullScreen();
    if (m_popups) m_popups->Reset();
    m_pendingPermissions.clear();
    askNextPermission();
    m_exactTarget.clear();
    m_lastMainUrl.clear();
    m_findDone = nullptr;
    m_findText.clear();
    QPointer<TWebEnginePage> old(m_page);
    m_page->detach();
    m_page->disconnect(this);
    attachPage(new TWebEnginePage(this, profile, m_view));
    // The view lets go of a page it owned when it takes the next one.
    delete old.data();
}

void TWebEngineBrowser::attachPage(TWebEnginePage* page)
{
    m_page = page;
    m_view->setPage(m_page);
    // Full screen is the page's to ask for and the user's to leave; the
    // engine itself lets a page ask only on a click or a key.
    m_page->settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    m_page->settings()->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    connect(m_page, &QWebEnginePage::newWindowRequested, this, &TWebEngineBrowser::newWindowRequested);
    connect(m_page, &QWebEnginePage::windowCloseRequested, this, &TBrowserControl::windowCloseRequested);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // A question the page takes back leaves its permission invalid.
    connect(m_page, &QWebEnginePage::permissionRequested, this, &TWebEngineBrowser::permissionRequested);
#else
    connect(m_page, &QWebEnginePage::featurePermissionRequested, this, &TWebEngineBrowser::permissionRequested);
    connect(m_page, &QWebEnginePage::featurePermissionRequestCanceled, this, &TWebEngineBrowser::permissionCancelled);
#endif
    connect(m_page, &QWebEnginePage::fullScreenRequested, this, &TWebEngineBrowser::fullScreenRequested);
    connect(m_page, &QWebEnginePage::linkHovered, this, [this](const QString& url) { FireStatusTextChange(url); });
    // Same-document moves (fragments, history.pushState) never ask for a
    // navigation, but they do change the address.
    connect(m_page, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
        if (url != m_lastMainUrl && !url.isEmpty()) navigationRequested(url, true);
    });
    connect(m_page, &QWebEnginePage::loadingChanged, this, &TWebEngineBrowser::loadingChanged);
    connect(m_page, &QWebEnginePage::titleChanged, this, &TWebEngineBrowser::titleOrUrlChanged);
    connect(m_page, &QWebEnginePage::urlChanged, this, &TWebEngineBrowser::titleOrUrlChanged);
    connect(m_page, &QWebEnginePage::findTextFinished, this, [this](const QWebEngineFindTextResult& result) {
        if (m_findDone) m_findDone(result.activeMatch(), result.numberOfMatches());
    });
}

TWebEngineBrowser* TWebEngineBrowser::OwnerOf(QWebEnginePage* page)
{
    auto* ours = dynamic_cast<TWebEnginePage*>(page);
    return ours ? ours->owner() : nullptr;
}

void TWebEngineBrowser::newWindowRequested(QWebEngineNewWindowRequest& request)
{
    // A window the user did not ask for is held back: a result page shows
    // what it tried and offers to open it; a banner opens nothing.
    if (!request.isUserInitiated()) {
        if (Tag == -1) qInfo("A banner tried to open a window on its own: %s", qPrintable(request.requestedUrl().toString()));
        else popups()->Add(request.requestedUrl());
        return;
    }
    if (OnNewWindow) {
        // A link that carries tracking parameters is loaded afresh without
        // them; any other keeps the page's own way of opening it.
        const QUrl requested = request.requestedUrl();
        const QUrl link = LinkToOpen(requested);
        if (auto* browser = qobject_cast<TWebEngineBrowser*>(OnNewWindow())) {
            if (link == requested) request.openIn(browser->m_page);
            else browser->m_page->load(link);
        }
        return;
    }
    if (OpenExternally) request.openIn(new THandOffPage(m_page->profile(), OpenExternally, this));
}

void TWebEngineBrowser::openBlockedWindows(const QList<QUrl>& urls)
{
    if (!OnNewWindow) return;
    for (const QUrl& url : urls) {
        // A window the page meant to fill itself has nothing to show now.
        if (url.isEmpty() || url.scheme() == QLatin1String("about")) continue;
        if (auto* browser = qobject_cast<TWebEngineBrowser*>(OnNewWindow())) browser->m_page->load(LinkToOpen(url));
    }
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
void TWebEngineBrowser::permissionRequested(QWebEnginePermission permission)
{
    TPermissionWish wish{permission.origin(), int(permission.permissionType()), permission};
    addPermissionWish(wish);
}
#else
void TWebEngineBrowser::permissionRequested(const QUrl& origin, QWebEnginePage::Feature feature)
{
    addPermissionWish({origin, int(feature)});
}

void TWebEngineBrowser::permissionCancelled(const QUrl& origin, QWebEnginePage::Feature feature)
{
    const TPermissionWish cancelled{origin, int(feature)};
    m_pendingPermissions.removeIf([&](const TPermissionWish& wish) { return wish.sameAs(cancelled); });
    askNextPermission();
}
#endif

void TWebEngineBrowser::addPermissionWish(const TPermissionWish& wish)
{
    const auto known = permissionAnswers().constFind(permissionKey(wish.origin, wish.kind));
    if (known != permissionAnswers().constEnd()) {
        answerPermissionWish(wish, *known);
        return;
    }
    // A banner gets nothing it would have to ask for.
    if (Tag == -1) {
        answerPermissionWish(wish, false);
        return;
    }
    bool waiting = false;
    for (TPermissionWish& pending : m_pendingPermissions) {
        if (!pending.sameAs(wish)) continue;
        // The latest request is the one to answer.
        pending = wish;
        waiting = true;
    }
    if (!waiting) m_pendingPermissions << wish;
    askNextPermission();
}

void TWebEngineBrowser::answerPermissionWish(const TPermissionWish& wish, bool allow)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (allow) wish.permission.grant();
    else wish.permission.deny();
#else
    m_page->setFeaturePermission(wish.origin, QWebEnginePage::Feature(wish.kind),
                                 allow ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
#endif
}

void TWebEngineBrowser::askNextPermission()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // The engine no longer waits for a question the page took back.
    m_pendingPermissions.removeIf([](const TPermissionWish& wish) { return !wish.permission.isValid(); });
#endif
    if (m_pendingPermissions.isEmpty()) {
        if (m_permissionBar) m_permissionBar->setVisible(false);
        return;
    }
    const TPermissionWish& wish = m_pendingPermissions.first();
    permissionBar()->Ask(siteName(wish.origin), permissionWish(wish.kind));
}

void TWebEngineBrowser::answerPermission(bool allow)
{
    if (m_pendingPermissions.isEmpty()) return;
    const TPermissionWish wish = m_pendingPermissions.takeFirst();
    permissionAnswers().insert(permissionKey(wish.origin, wish.kind), allow);
    answerPermissionWish(wish, allow);
    askNextPermission();
}

void TWebEngineBrowser::fullScreenRequested(QWebEngineFullScreenRequest request)
{
    if (!request.toggleOn()) {
        request.accept();
        leaveFullScreen();
        return;
    }
    if (Tag == -1 || m_fullScreen) {
        request.reject();
        return;
    }
    request.accept();
    m_fullScreen = new TFullScreenWindow(m_view, m_page);
}

void TWebEngineBrowser::leaveFullScreen()
{
    if (!m_fullScreen) return;
    delete m_fullScreen.data();
    m_view->setFocus(Qt::OtherFocusReason);
}

void TWebEngineBrowser::titleOrUrlChanged()
{
    const QUrl url = m_page->url();
    if (url.scheme() == QLatin1String("data") && !m_exactTarget.isEmpty()) return;
    // Until a page has a title of its own the engine reports its address.
    const QString title = m_page->title();
    const bool own = !title.isEmpty() && title != url.toString() && title != url.toDisplayString()
        && !url.toString().endsWith(title);
    emit titleChanged(own ? title : QString());
    emit urlChanged(url);
}

void TWebEngineBrowser::showPageMenu(const QPoint& pos)
{
    QMenu* menu = m_view->createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QUrl pageUrl = m_page->url();
    QUrl linkUrl;
    if (const QWebEngineContextMenuRequest* request = m_view->lastContextMenuRequest()) linkUrl = request->linkUrl();
    menu->addSeparator();
    QPointer<TWebEngineBrowser> self(this);
    const auto open = [self](const QUrl& url) {
        const QUrl link = LinkToOpen(url);
        if (self && self->OpenExternally && MayOpenExternally(link)) self->OpenExternally(link);
    };
    // The engine's own Copy Link copies the address as it stands; ours
    // copies what opening it would open.
    if (QAction* engineCopy = m_page->action(QWebEnginePage::CopyLinkToClipboard);
        engineCopy && menu->actions().contains(engineCopy) && linkUrl.isValid()) {
        auto* copy = new QAction(engineCopy->text(), menu);
        copy->setObjectName(QStringLiteral("CopyLink"));
        menu->insertAction(engineCopy, copy);
        menu->removeAction(engineCopy);
        connect(copy, &QAction::triggered, this, [linkUrl] {
            const QUrl link = LinkToOpen(linkUrl);
            auto* data = new QMimeData;
            data->setUrls({link});
            data->setText(link.toString(QUrl::FullyEncoded));
            QGuiApplication::clipboard()->setMimeData(data);
        });
    }
    if (MayOpenExternally(linkUrl)) {
        QAction* link = menu->addAction(QStringLiteral("Open Link in Default Browser"));
        link->setObjectName(QStringLiteral("OpenLinkExternally"));
        connect(link, &QAction::triggered, this, [open, linkUrl] { open(linkUrl); });
    }
    QAction* page = menu->addAction(QStringLiteral("Open Page in Default Browser"));
    page->setObjectName(QStringLiteral("OpenPageExternally"));
    page->setEnabled(MayOpenExternally(pageUrl));
    connect(page, &QAction::triggered, this, [open, pageUrl] { open(pageUrl); });

    // The menu opens once the page has been asked for its search
    // description, or after a moment without an answer from a busy page.
    QPointer<QMenu> pending(menu);
    const QPoint at = m_view->mapToGlobal(pos);
    const auto shown = std::make_shared<bool>(false);
    const auto finish = [self, pending, at, pageUrl, shown] {
        if (*shown || !self || !pending) return;
        *shown = true;
        emit self->pageMenuAboutToShow(pending, pageUrl);
        pending->popup(at);
    };
    connect(m_discovery, &TSiteSearchDiscovery::descriptionsFound, menu, finish, Qt::SingleShotConnection);
    QTimer::singleShot(300, menu, finish);
    m_discovery->Discover();
}

void TWebEngineBrowser::FindText(const QString& text, bool backward, std::function<void(int active, int total)> done)
{
    const QWebEnginePage::FindFlags flags = backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags();
    // The engine answers a search it drops for a newer one at once, with
    // nothing found; that answer is no answer to the newer one.
    m_findDone = nullptr;
    if (!text.isEmpty() && text != m_findText) {
        // The engine starts a new text at the match, or the selection, the
        // previous one left; a new text is counted from the top instead.
        m_page->findText(QString());
        m_page->runJavaScript(QStringLiteral("window.getSelection().removeAllRanges()"), QWebEngineScript::ApplicationWorld);
    }
    m_findText = text;
    m_page->findText(text, flags);
    // The engine reports the outcome of the latest search once it is done.
    if (!text.isEmpty()) m_findDone = std::move(done);
}

bool TWebEngineBrowser::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::ChildAdded) {
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            child->installEventFilter(this);
    } else if (watched != m_view && event->type() == QEvent::MouseButtonPress) {
        ++m_userActs;
        emit pagePressed();
    } else if (watched != m_view && event->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(event)->key();
        if (k != Qt::Key_Escape && k != Qt::Key_Shift && k != Qt::Key_Control && k != Qt::Key_Alt && k != Qt::Key_Meta)
            ++m_userActs;
    } else if (watched != m_view && event->type() == QEvent::ShortcutOverride) {
        // The page would take these keys for itself; the frame's own keys
        // come first.
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        const int k = key->key();
        const bool frameKey = (mods == Qt::AltModifier && (k == Qt::Key_Left || k == Qt::Key_Right))
            || (mods == Qt::NoModifier && k == Qt::Key_F5)
            || ((mods & Qt::ControlModifier) && (k == Qt::Key_Tab || k == Qt::Key_Backtab || k == Qt::Key_F || k == Qt::Key_W || k == Qt::Key_Backslash))
            // The address box: Ctrl+L, F6, Alt+D.
            || (mods == Qt::ControlModifier && k == Qt::Key_L) || (mods == Qt::NoModifier && k == Qt::Key_F6)
            || (mods == Qt::AltModifier && k == Qt::Key_D)
            || (mods == Qt::NoModifier && k == Qt::Key_Escape && m_loading);
        if (frameKey) {
            event->ignore();
            return true;
        }
    }
    return TBrowserControl::eventFilter(watched, event);
}

bool TWebEngineBrowser::AsksUser() const
{
    if (!m_pendingPermissions.isEmpty() || (m_popups && !m_popups->isHidden())) return true;
    for (const QPointer<QWidget>& bar : m_bars)
        if (bar && !bar->isHidden()) return true;
    return false;
}

void TWebEngineBrowser::mainFrameNavigation(QWebEnginePage::NavigationType type)
{
    if (m_postPending) {
        // The program's own post arrives as a typed address.
        m_postPending = false;
        m_formAnswer = true;
        return;
    }
    switch (type) {
    case QWebEnginePage::NavigationTypeFormSubmitted: m_formAnswer = true; break;
    // These may show the same answer again (or one reached from it).
    case QWebEnginePage::NavigationTypeReload:
    case QWebEnginePage::NavigationTypeBackForward:
    case QWebEnginePage::NavigationTypeRedirect: break;
    default: m_formAnswer = false; break;
    }
}

void TWebEngineBrowser::ShowBar(QWidget* bar)
{
    m_bars.removeAll(nullptr);
    m_bars << bar;
    bar->setParent(this);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, bar);
    bar->show();
}

void TWebEngineBrowser::RunIsolatedScript(const QString& script, std::function<void(const QVariant& value)> done)
{
    if (m_page->lifecycleState() == QWebEnginePage::LifecycleState::Discarded) {
        if (done) done(QVariant());
        return;
    }
    // One answer: the script's or the time-out's, whichever comes first, and
    // none once this browser is going. The engine answers the pending
    // scripts of a page it destroys, and the page goes with the view while
    // the widget is destroyed, before a QPointer to it would be cleared:
    // the destructor lowers a flag of its own first.
    auto pending = std::make_shared<std::function<void(const QVariant&)>>(std::move(done));
    const auto answer = [alive = m_alive, pending](const QVariant& value) {
        if (!*alive || !*pending) return;
        const auto call = std::exchange(*pending, nullptr);
        call(value);
    };
    m_page->runJavaScript(script, ResultReaderWorld, answer);
    if (*pending) QTimer::singleShot(IsolatedScriptTimeout, this, [answer] { answer(QVariant()); });
}

qreal TWebEngineBrowser::Zoom() const { return m_page->zoomFactor(); }

void TWebEngineBrowser::SetZoom(qreal factor) { m_page->setZoomFactor(qBound(0.25, factor, 5.0)); }

TWebEngineBrowser::~TWebEngineBrowser()
{
    // Events from a page that is going away must not reach a half-destroyed
    // owner.
    OnBeforeNavigate2 = nullptr;
    OnStatusTextChange = nullptr;
    *m_alive = false;
    delete m_fullScreen.data();
    m_page->detach();
    m_page->disconnect(this);
}

void TWebEngineBrowser::navigationRequested(const QUrl& url, bool isMainFrame)
{
    if (isMainFrame) m_lastMainUrl = url;
    if (!m_exactTarget.isEmpty() && isMainFrame) {
        // The hand-over page is no address the user asked for; the target
        // shows as it was written rather than as QUrl re-encodes it.
        if (url.scheme() == QLatin1String("data")) return;
        const QString text = m_exactTarget;
        m_exactTarget.clear();
        FireBeforeNavigate2(text);
        return;
    }
    FireBeforeNavigate2(url.toString());
}

void TWebEngineBrowser::loadingChanged(const QWebEngineLoadingInfo& info)
{
    // A load cut short by the next navigation or by Stop is no failure.
    const bool aborted =
        info.errorDomain() == QWebEngineLoadingInfo::InternalErrorDomain && info.errorCode() == -3;
    // The hand-over page of an exact address is part of that address's load.
    const bool handOver = info.url().scheme() == QLatin1String("data") && !m_exactTarget.isEmpty();
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        // What the previous page tried or asked for goes with it.
        if (m_popups) m_popups->Reset();
        m_pendingPermissions.clear();
        askNextPermission();
    }
    m_loading = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
    if (!handOver) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus: emit loadStateChanged(LoadState::Loading); break;
        case QWebEngineLoadingInfo::LoadSucceededStatus: emit loadStateChanged(LoadState::Loaded); break;
        case QWebEngineLoadingInfo::LoadStoppedStatus: emit loadStateChanged(LoadState::Idle); break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            emit loadStateChanged(aborted ? LoadState::Idle : LoadState::Failed);
            break;
        }
    }
    if (Tag != -1 || info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
    if (aborted) return;
    if (info.url().scheme() == QLatin1String("data")) return;
    m_page->setHtml(NeutralPageHtml());
}

QString TWebEngineBrowser::NeutralPageHtml()
{
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title></title></head>"
        "<body style=\"margin:0;background:#f4f5f7\"></body></html>");
}

namespace {
// What the engine's own parser makes of an address: non-ASCII text, blanks
// and a few unsafe characters percent-encoded as UTF-8, everything else,
// percent signs included, left as it is.
QString engineEncoded(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0x20 && u < 0x7f && u != u'"' && u != u'<' && u != u'>' && u != u'`') {
            out += c;
            continue;
        }
        for (char b : QString(c).toUtf8()) out += QStringLiteral("%%1").arg(uchar(b), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString scriptString(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) out += c;
        else out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out + u'"';
}
} // namespace

void TWebEngineBrowser::Navigate(const QString& url)
{
    ++m_userActs;
    m_formAnswer = false;
    m_postPending = false;
    const QUrl target = AddressToUrl(url);
    const QString text = BrowserAddress(url);
    if (target.toString(QUrl::FullyEncoded) == engineEncoded(text)) {
        m_exactTarget.clear();
        m_page->load(target);
        return;
    }
    // QUrl turns a stray "%" into "%25" and "%41" into "A"; the engine's own
    // parser keeps both. A one-line page hands it the text as typed and
    // replaces itself in the history, so Back never returns to it.
    m_exactTarget = text;
    m_page->setHtml(QStringLiteral("<!DOCTYPE html><html><head><script>location.replace(%1)</script></head></html>")
                        .arg(scriptString(text)));
}

void TWebEngineBrowser::Navigate(const QString& url, const QByteArray& body, const QString& headers)
{
    ++m_userActs;
    m_exactTarget.clear();
    m_formAnswer = true;
    m_postPending = true;
    QWebEngineHttpRequest request(AddressToUrl(url), QWebEngineHttpRequest::Post);
    request.setPostData(body);
    for (const QString& line : headers.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const int colon = line.indexOf(u':');
        if (colon <= 0) continue;
        request.setHeader(line.left(colon).trimmed().toLatin1(), line.mid(colon + 1).trimmed().toUtf8());
    }
    m_page->load(request);
}

void TWebEngineBrowser::GoBack()
{
    if (!m_page->history()->canGoBack()) throw EBrowserError(QStringLiteral("There is no earlier page."));
    ++m_userActs;
    m_page->triggerAction(QWebEnginePage::Back);
}

void TWebEngineBrowser::GoForward()
{
    if (!m_page->history()->canGoForward()) throw EBrowserError(QStringLiteral("There is no later page."));
    ++m_userActs;
    m_page->triggerAction(QWebEnginePage::Forward);
}

void TWebEngineBrowser::Refresh()
{
    ++m_userActs;
    m_page->triggerAction(QWebEnginePage::Reload);
}

void TWebEngineBrowser::Stop()
{
    m_page->triggerAction(QWebEnginePage::Stop);
}

TBrowserFactory WebEngineBrowserFactory(QWebEngineProfile* profile)
{
    QPointer<QWebEngineProfile> kept(profile);
    return [kept, profile](QWidget* parent) -> TBrowserControl* {
        // A factory that outlives its profile makes no more browsers.
        if (profile && !kept) throw EBrowserError(QStringLiteral("The web profile is gone."));
        return new TWebEngineBrowser(kept.data(), parent);
    };
}
