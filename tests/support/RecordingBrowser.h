#pragma once

#include "search/BrowserControl.h"

#include <QList>
#include <QStringList>

// A browser control that loads nothing and remembers what it was asked to
// do, for tests of the frames and the search run.
class TRecordingBrowser : public TBrowserControl {
    Q_OBJECT
public:
    struct Call {
        QString operation;   // "Navigate", "Post", "GoBack", "GoForward", "Refresh", "Stop"
        QString url;
        QByteArray body;
        QString headers;
    };

    explicit TRecordingBrowser(QWidget* parent = nullptr);
    ~TRecordingBrowser() override;

    void Navigate(const QString& url) override;
    void Navigate(const QString& url, const QByteArray& body, const QString& headers) override;
    void GoBack() override;
    void GoForward() override;
    void Refresh() override;
    void Stop() override;

    QList<Call> Calls;
    // Refuse every plain navigation / form post, as a failing control would.
    bool RefuseNavigate = false;
    bool RefusePost = false;
    // Pages in each direction; GoBack/GoForward fail without one.
    int BackPages = 0;
    int ForwardPages = 0;

    // Answers RunIsolatedScript, a moment later as a page would: the
    // script's value (an invalid value: the script failed). Unset: an
    // invalid value.
    std::function<QVariant(const QString& script)> ScriptAnswer;
    // Every script run in the page, in order.
    QStringList Scripts;
    void RunIsolatedScript(const QString& script, std::function<void(const QVariant& value)> done) override;

    // The events a real browser would raise.
    void EmitBeforeNavigate2(const QString& url) { FireBeforeNavigate2(url); }
    void EmitStatusTextChange(const QString& text) { FireStatusTextChange(text); }

    // Numbered in order of creation.
    const int Serial;
    // Every recording browser alive, in order of creation.
    static QList<TRecordingBrowser*> Live;
    // What all recording browsers did, in order, as "<serial> <operation>
    // [<url>]", with "<serial> destroyed" when one goes: lets tests see that
    // a browser was stopped before it went away.
    static QStringList Journal;

private:
    void record(const Call& call);
};

// Makes TRecordingBrowser controls; `configure` may prepare each one.
TBrowserFactory RecordingBrowserFactory(std::function<void(TRecordingBrowser*)> configure = {});
