#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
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

    // -1 marks a banner browser (no status text, neutral page on failure);
    // result browsers carry 0.
    int Tag = 0;

    // The address about to be loaded; the navigation always goes ahead.
    std::function<void(const QString& url)> OnBeforeNavigate2;
    // The browser's status text changed.
    std::function<void(const QString& text)> OnStatusTextChange;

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

// The Qt WebEngine browser.
TBrowserFactory WebEngineBrowserFactory();

// The address a browser is asked to load, as the browser takes it. An
// address without a scheme is read the way a user would type it
// ("www.example.com/x" -> http://www.example.com/x). Raises EBrowserError
// when the text is no usable address.
QUrl AddressToUrl(const QString& address);
