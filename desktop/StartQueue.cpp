#include "desktop/StartQueue.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

TStartQueue::TStartQueue(QObject* parent) : QObject(parent)
{
    // A modal dialog that closes hides its window: the moment to look again.
    qApp->installEventFilter(this);
}

TStartQueue::~TStartQueue()
{
    if (qApp) qApp->removeEventFilter(this);
}

void TStartQueue::SetReady()
{
    m_ready = true;
    schedule();
}

void TStartQueue::Push(const TStartRequest& request)
{
    m_pending.append(request);
    schedule();
}

bool TStartQueue::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide && !m_pending.isEmpty() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
        schedule();
    return QObject::eventFilter(watched, event);
}

void TStartQueue::schedule()
{
    if (!m_ready || m_pending.isEmpty() || m_scheduled) return;
    m_scheduled = true;
    // From the event loop, never from inside whoever pushed or hid: the
    // dialog that is closing has to return from its exec() first.
    QTimer::singleShot(0, this, &TStartQueue::deliverNext);
}

void TStartQueue::deliverNext()
{
    m_scheduled = false;
    if (!m_ready || m_pending.isEmpty()) return;
    // Still busy in a dialog: the next window that hides looks again.
    if (QApplication::activeModalWidget()) return;
    const TStartRequest request = m_pending.takeFirst();
    emit Deliver(request);
    schedule();
}
