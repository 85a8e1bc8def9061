#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>

class TWebPost;

// One field of a form post.
struct TWebPostItem {
    QString Name;
    QString Value;
};

// The ordered fields of a TWebPost, owned by it. Assigning copies the items
// and keeps the owner.
class TWebPostItems {
public:
    explicit TWebPostItems(TWebPost* owner) : m_owner(owner) {}
    TWebPostItems(const TWebPostItems&) = delete;
    TWebPostItems& operator=(const TWebPostItems& other)
    {
        if (this != &other) m_items = other.m_items;
        return *this;
    }

    TWebPost* Owner() const { return m_owner; }
    // Appends a new empty item and returns it; earlier items stay where they are.
    TWebPostItem& Add() { return m_items.emplace_back(); }
    int Count() const { return static_cast<int>(m_items.size()); }
    TWebPostItem& operator[](int index) { return m_items.at(static_cast<size_t>(index)); }
    const TWebPostItem& operator[](int index) const { return m_items.at(static_cast<size_t>(index)); }
    void Clear() { m_items.clear(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    TWebPost* m_owner;
    std::deque<TWebPostItem> m_items;
};

// Reports a failed send: the component, the error's text and its code.
using TWebPostError = std::function<void(TWebPost* Sender, const QString& ErrorStr, int ErrorCode)>;

// A small HTTP form-post client: sends Items to Action on Server as an
// application/x-www-form-urlencoded POST and collects the response body.
class TWebPost : public QObject {
    Q_OBJECT
public:
    explicit TWebPost(QObject* owner = nullptr);

    QString Agent = QStringLiteral("WebPost");
    // TCP port; 0 means the HTTP default. Only the low 16 bits are used.
    int Port = 0;
    QString Server;
    QString Action;
    TWebPostItems Items{this};
    TWebPostError OnError;
    // How long, in milliseconds, Submit waits for the server to send anything
    // before it gives up; 0 or less waits for ever. The default is the usual
    // receive time-out of the system's internet functions.
    int ReceiveTimeout = 30000;

    // Body of the last response, as received. Cleared by each Submit.
    QByteArray ResponseText;

    // Sends the post and reads the whole answer. Blocks the caller, but the
    // user interface goes on handling events meanwhile. True when the request
    // was sent and the whole response read, whatever its HTTP status; a send
    // that fails (no answer, a failed redirect, a proxy's refusal, a time-out)
    // is reported through OnError, or a message box when OnError is not set.
    // A read that breaks off after the answer began, and an application that
    // quits while waiting, give false without a report.
    bool Submit();

    // The port a Port value connects to.
    static quint16 EffectivePort(int port);
    // The address posted to.
    QUrl RequestUrl() const;
    // The form body: "name=value" pairs joined by "&", names and values
    // form-urlencoded (UTF-8, spaces as "+").
    QByteArray RequestBody() const;

private:
    void ReportError(int code, const QString& text);

    bool m_busy = false;
};
