#pragma once

#include "desktop/CommandLine.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One program per catalogue folder and user. The first start takes a lock
// file and listens on a local socket in the user's runtime directory; a
// later start finds the lock taken, hands its request to the first over the
// socket and ends. Both names come from a hash of the catalogue folder, so
// two portable copies in different folders are independent. Works without a
// D-Bus session bus.

// The longest hand-over message taken, in bytes, without its length prefix.
constexpr int MaxHandOverBytes = 64 * 1024;

// The socket and lock file for the catalogue folder `catalogueDirectory`.
QString HandOverSocketPath(const QString& catalogueDirectory);
QString HandOverLockPath(const QString& catalogueDirectory);

// The message's bytes (UTF-8 JSON) for `request`, and back. Decoding treats
// the bytes as untrusted: anything but a well-formed message of valid
// keywords and one line of text of at most MaxOutsideTextLength characters
// is refused, with the reason in *error.
QByteArray EncodeHandOver(const TStartRequest& request);
std::optional<TStartRequest> DecodeHandOver(const QByteArray& bytes, QString* error = nullptr);

class THandOver : public QObject {
    Q_OBJECT
public:
    explicit THandOver(const QString& catalogueDirectory, QObject* parent = nullptr);
    ~THandOver() override;

    enum TRole {
        First,      // this program runs; requests from later starts come by Requested
        HandedOver, // the running program took `request`: this start ends
        Failed,     // neither: *error says why
        Rejected,   // the running program cannot act on `request`: *error holds its one-line answer
    };
    // Becomes the running program, or hands `request` to it. Waits at most
    // `timeoutMs` for a program that holds the lock to answer: a running
    // program answers at once, one still starting (its web engine on a busy
    // machine) once its event loop runs.
    TRole Claim(const TStartRequest& request, QString* error, int timeoutMs = 20000);
    // Becomes the running program when none runs; hands nothing on.
    bool ClaimIfFree(QString* error);

    // Asked by the running program for each request from a later start
    // before taking it: empty to take it, else the one line the later start
    // prints (a keyword its catalogue does not know). Unset: all are taken.
    std::function<QString(const TStartRequest&)> Check;

signals:
    // A later start asked for this; it has been told it was taken.
    void Requested(const TStartRequest& request);

private:
    bool listen(QString* error);
    void accept();
    void readFrom(QLocalSocket* socket);

    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    int m_connections = 0;
};
