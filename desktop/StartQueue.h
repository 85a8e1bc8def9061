#pragma once

#include "desktop/CommandLine.h"

#include <QObject>
#include <QList>

// Requests from outside (a second start, the desktop's search) wait here
// until the program can act on them: once the window is ready, and never
// while a modal dialog is open, since the dialog's caller is still waiting
// for it. They are delivered one at a time, in the order they came, and
// none is lost.
class TStartQueue : public QObject {
    Q_OBJECT
public:
    explicit TStartQueue(QObject* parent = nullptr);
    ~TStartQueue() override;

    // Until then requests are only kept.
    void SetReady();
    int Pending() const { return int(m_pending.size()); }

public slots:
    void Push(const TStartRequest& request);

signals:
    // Act on `request` now.
    void Deliver(const TStartRequest& request);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void deliverNext();

    QList<TStartRequest> m_pending;
    bool m_ready = false;
    bool m_scheduled = false;
};
