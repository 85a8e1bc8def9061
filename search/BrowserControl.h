#pragma once

#include <QByteArray>
#include <QString>
#include <QMenu>
#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <stdexcept>

// A browser control refuses an operation (no page to go back to, an address
// it cannot parse ...). Callers decide whether to report or swallow it.
class EBrowserError : public std::runtime_error {
public:
    explicit EBrowserError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The embedded web browser as the rest of the program sees it. Every
// operation returns at once; loading goes on inside the control, which
// reports back through the two events on the user-interface thread.
class TBrowserControl : public QWidget {
    Q_OBJECT
public:
    explicit TBrowserControl(QWidget* parent = nullptr) : QWidget(parent) {}
    ~TBrowserControl() override = default;

    // Plain navigation.
    virtual void Navigate(const QString& url) = 0;
    // Form post: the body bytes go out as they are; `headers` holds
    // "Name: value" lines, each ended by CR LF.
    virtual void Navigate(const QString& url, const QByteArray& body, const QString& headers) = 0;
    // Raise EBrowserError when there is no page in that direction.
    virtual void GoBack() = 0;
    virtual void GoForward() = 0;
    virtual void Refresh() = 0;
    virtual void Stop() = 0;

    // Page tools; a control without them ignores the calls.
    // Looks for `text` in the page, forwards or backwards from the current
    // match, and reports the match now shown (1-based, 0 for none) and the
    // number of matches. An empty text clears the marks.
    virtual void FindText(const QString& text, bool backward, std::function<void(int active, int total)> done)
    {
        Q_UNUSED(text);
        Q_UNUSED(backward);
        if (done) done(0, 0);
    }
    virtual qreal Zoom() const { return 1.0; }
    virtual void SetZoom(qreal factor) { Q_UNUSED(factor); }
    // Runs `script` in the page now shown, in a script world of the
    // program's own that the page's scripts cannot reach, and hands its
    // value to `done` (an invalid value when there is no page, the script
    // failed, or the control runs no scripts). `done` is not called when
    // the control is destroyed first.
    virtual void RunIsolatedScript(const QString& script, std::function<void(const QVariant& value)> done)
    {
        Q_UNUSED(script);
        if (done) done(QVariant());
    }

    // How far a page has got, as its tab shows it.
    enum class LoadState { Idle, Loading, Loaded, Failed };

    // -1 marks a banner browser (no status text, neutral page on failure);
    // result browsers carry 0.
    int Tag = 0;

    // The address about to be loaded; the navigation always goes ahead.
    std::function<void(const QString& url)> OnBeforeNavigate2;
    // The browser's status text changed.
    std::function<void(const QString& text)> OnStatusTextChange;

    // Makes the browser for a page's request to open a new window or tab
    // (the caller places and owns it). Unset: the page opens it through
    // OpenExternally, or not at all. Either way only a request the user made
    // (a click, a key) gets that far; a page's own requests are held back
    // and shown.
    std::function<TBrowserControl*()> OnNewWindow;
    // Opens an address in the user's own browser; false when nothing could
    // be started.
    std::function<bool(const QUrl& url)> OpenExternally;

signals:
    void loadStateChanged(TBrowserControl::LoadState state);
    // The page's own title, empty while it has none.
    void titleChanged(const QString& title);
    // The address of the page now shown.
    void urlChanged(const QUrl& url);
    // The page's context menu is about to show; receivers may add items.
    void pageMenuAboutToShow(QMenu* menu, const QUrl& pageUrl);
    // The page asked to close its window (window.close()).
    void windowCloseRequested();
    // The user pressed a mouse button on the page.
    void pagePressed();

protected:
    void FireBeforeNavigate2(const QString& url)
    {
        if (OnBeforeNavigate2) OnBeforeNavigate2(url);
    }
    void FireStatusTextChange(const QString& text)
    {
        if (OnStatusTextChange) OnStatusTextChange(text);
    }
};

// Makes the browser control for a frame or a banner; tests hand in one that
// records instead of loading.
using TBrowserFactory = std::function<TBrowserControl*(QWidget* parent)>;

class QWebEngineProfile;
// The Qt WebEngine browser, on `profile` (the engine's default profile when
// null).
TBrowserFactory WebEngineBrowserFactory(QWebEngineProfile* profile = nullptr);

// Only http and https addresses go to the user's own browser.
bool MayOpenExternally(const QUrl& url);

// The address as a browser's address bar takes it: leading and trailing
// control characters and spaces removed, tabs and line breaks inside
// dropped, and "http://" put in front of an address with no "scheme://"
// ("127.0.0.1:8080/x", "www.example.com:8080/find"). Everything else is
// kept as it stands, percent signs included. Empty when nothing is left.
QString BrowserAddress(const QString& address);

// BrowserAddress as a URL. Raises EBrowserError when the text is no usable
// address.
QUrl AddressToUrl(const QString& address);
