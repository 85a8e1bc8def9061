#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

// Asks an engine for suggestions while the user types. A request goes out
// DelayMs after the last change of the text, so fast typing sends one
// request, not one per key; a newer request aborts an older one still on its
// way, and a request that has no complete answer after TimeoutMs is given
// up. Everything runs on the event loop: typing is never held up. Answers
// are read as untrusted input (see ReadSuggestions); one that is not in the
// expected format, fails or comes too late is ignored.
//
// The requests go through the system's proxy settings, as the pages' web
// profile does (Qt WebEngine offers its network stack to no one else), and
// carry and keep no cookies.
class TSuggestionFetcher : public QObject {
    Q_OBJECT
public:
    static constexpr int DelayMs = 150;
    static constexpr int TimeoutMs = 2000;

    explicit TSuggestionFetcher(QObject* parent = nullptr);
    ~TSuggestionFetcher() override;

    // Where suggestions come from: an address holding seekTerm where the
    // text goes (see IsSuggestAddress). Anything else, or empty, turns
    // requests off. Changing it cancels what is under way.
    void SetAddress(const QString& suggestAddress);
    QString Address() const { return m_address; }

    // The text changed: asks for its suggestions DelayMs from now, unless
    // another change comes first. A blank text asks for nothing and
    // cancels what is under way.
    void Request(const QString& text);
    // Drops the waiting request and aborts the running one.
    void Cancel();

    // A request waits for the typing to pause.
    bool Waiting() const { return m_delay.isActive(); }
    // A request is on its way.
    bool Busy() const { return !m_reply.isNull(); }

signals:
    // The engine's suggestions for `text`, in its order.
    void SuggestionsArrived(const QString& text, const QStringList& suggestions);

private:
    void send();
    void finished(QNetworkReply* reply);

    QNetworkAccessManager* m_network;
    QTimer m_delay;
    QTimer m_deadline;
    QPointer<QNetworkReply> m_reply;
    QString m_address;
    QString m_pending;  // the text waiting for the delay
    QString m_asked;    // the text of the running request
};
