#include "support/RecordingBrowser.h"

#include <QTimer>

QList<TRecordingBrowser*> TRecordingBrowser::Live;
QStringList TRecordingBrowser::Journal;

namespace {
int g_nextSerial = 1;
}

TRecordingBrowser::TRecordingBrowser(QWidget* parent)
    : TBrowserControl(parent)
    , Serial(g_nextSerial++)
{
    Live.append(this);
}

TRecordingBrowser::~TRecordingBrowser()
{
    Live.removeOne(this);
    Journal.append(QStringLiteral("%1 destroyed").arg(Serial));
}

void TRecordingBrowser::record(const Call& call)
{
    Calls.append(call);
    QString line = QStringLiteral("%1 %2").arg(Serial).arg(call.operation);
    if (!call.url.isEmpty()) line += u' ' + call.url;
    Journal.append(line);
}

void TRecordingBrowser::Navigate(const QString& url)
{
    if (RefuseNavigate) throw EBrowserError(QStringLiteral("navigation refused"));
    record({QStringLiteral("Navigate"), url, {}, {}});
}

void TRecordingBrowser::Navigate(const QString& url, const QByteArray& body, const QString& headers)
{
    if (RefusePost) throw EBrowserError(QStringLiteral("post refused"));
    record({QStringLiteral("Post"), url, body, headers});
}

void TRecordingBrowser::GoBack()
{
    if (BackPages <= 0) throw EBrowserError(QStringLiteral("There is no earlier page."));
    --BackPages;
    ++ForwardPages;
    record({QStringLiteral("GoBack"), {}, {}, {}});
}

void TRecordingBrowser::GoForward()
{
    if (ForwardPages <= 0) throw EBrowserError(QStringLiteral("There is no later page."));
    --ForwardPages;
    ++BackPages;
    record({QStringLiteral("GoForward"), {}, {}, {}});
}

void TRecordingBrowser::Refresh()
{
    record({QStringLiteral("Refresh"), {}, {}, {}});
}

void TRecordingBrowser::Stop()
{
    record({QStringLiteral("Stop"), {}, {}, {}});
}

void TRecordingBrowser::RunIsolatedScript(const QString& script, std::function<void(const QVariant& value)> done)
{
    Scripts.append(script);
    const QVariant value = ScriptAnswer ? ScriptAnswer(script) : QVariant();
    // Not called once the browser is gone, as with a real page.
    QTimer::singleShot(0, this, [done, value] {
        if (done) done(value);
    });
}

TBrowserFactory RecordingBrowserFactory(std::function<void(TRecordingBrowser*)> configure)
{
    return [configure](QWidget* parent) -> TBrowserControl* {
        auto* b = new TRecordingBrowser(parent);
        if (configure) configure(b);
        return b;
    };
}
