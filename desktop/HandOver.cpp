/*
 * Keeps one running program per catalogue folder. Claim takes a lock file, or, when another start
 * holds it, sends this start's request over a local socket and reads a one-byte answer. Each
 * message is a 4-byte big-endian length followed by compact JSON that EncodeHandOver writes and
 * DecodeHandOver checks field by field. Once it has the lock, the running side listens and accepts
 * a limited number of connections. It reads one framed message per connection and answers 'K',
 * 'E', or 'U' plus the Check hook's line, then hangs up; Requested follows only a 'K'.
 */
#include "desktop/HandOver.h"

#include "catalogue/Keywords.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

namespace {
constexpr int MessageVersion = 1;
// Most engines one message may name; a longer list is refused before any keyword is checked.
constexpr int MaxEngines = 64;
// A start that connects and then says nothing is dropped after this long.
constexpr int ClientTimeoutMs = 5000;
// Connections served at once; more wait in the listen queue.
constexpr int MaxConnections = 8;
// One-byte answers. Refused goes back for a message that cannot be read; Claim treats it, like any
// byte other than Taken and Rejected, as a refusal it does not retry.
constexpr char Taken = 'K';
constexpr char Refused = 'E';
// Followed by the running program's one-line answer, up to MaxAnswerBytes.
constexpr char Rejected = 'U';
constexpr int MaxAnswerBytes = 1024;

QString baseName(const QString& catalogueDirectory)
{
    // canonicalFilePath resolves links, so two paths to one existing folder share a socket; for a
    // folder that does not exist it is empty, and the cleaned absolute path is used.
    QString folder = QFileInfo(catalogueDirectory).canonicalFilePath();
    if (folder.isEmpty()) folder = QDir::cleanPath(QDir(catalogueDirectory).absolutePath());
    // The first 16 hex characters of the SHA-256 of the folder path name both the socket and the
    // lock file.
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    // Short: a local socket's path must fit in about a hundred bytes.
    return QStringLiteral("sondera-") + QString::fromLatin1(hash.left(16));
}

QString runtimeDirectory()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir;
}

QByteArray framed(const QByteArray& payload)
{
    QByteArray bytes(4, '\0');
    // Example: a 300-byte payload gets the prefix bytes 00 00 01 2C.
    qToBigEndian<quint32>(quint32(payload.size()), bytes.data());
    return bytes + payload;
}

bool isOneLine(const QString& text)
{
    // Other_Control covers tab, line feed and carriage return; the Unicode line and paragraph
    // separators are checked separately because they are not in that category.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return false;
    return true;
}
} // namespace

QString HandOverSocketPath(const QString& catalogueDirectory)
{
    return runtimeDirectory() + QLatin1Char('/') + baseName(catalogueDirectory);
}

QString HandOverLockPath(const QString& catalogueDirectory)
{
    return runtimeDirectory() + QLatin1Char('/') + baseName(catalogueDirectory) + QStringLiteral(".lock");
}

QByteArray EncodeHandOver(const TStartRequest& request)
{
    QJsonObject message;
    message[QStringLiteral("version")] = MessageVersion;
    message[QStringLiteral("engines")] = QJsonArray::fromStringList(request.engines);
    message[QStringLiteral("text")] = request.text;
    // Only when asked for, so a message without it reads as before.
    if (request.privateSearching) message[QStringLiteral("private")] = true;
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

std::optional<TStartRequest> DecodeHandOver(const QByteArray& bytes, QString* error)
{
    const auto refuse = [error](const QString& why) -> std::optional<TStartRequest> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Checked before parsing, so an oversized message is never parsed.
    if (bytes.size() > MaxHandOverBytes) return refuse(QStringLiteral("the message is too long"));
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return refuse(QStringLiteral("the message is not a JSON object"));
    const QJsonObject message = document.object();
    // A missing or non-integer version reads as -1 and is refused, as is any version but 1.
    if (message.value(QStringLiteral("version")).toInt(-1) != MessageVersion)
        return refuse(QStringLiteral("unknown message version"));
    const QJsonValue engines = message.value(QStringLiteral("engines"));
    const QJsonValue text = message.value(QStringLiteral("text"));
    if (!engines.isArray() || !text.isString()) return refuse(QStringLiteral("the message lacks its engines or text"));
    TStartRequest request;
    const QJsonArray list = engines.toArray();
    if (list.size() > MaxEngines) return refuse(QStringLiteral("too many engines"));
    for (const QJsonValue& engine : list) {
        // The first engine that is not a string holding a valid keyword refuses the whole message.
        if (!engine.isString() || !IsValidKeyword(engine.toString()))
            return refuse(QStringLiteral("an engine is not a keyword"));
        request.engines.append(engine.toString());
    }
    request.text = text.toString();
    // The length is counted in UTF-16 code units of the decoded text.
    if (request.text.size() > MaxOutsideTextLength) return refuse(QStringLiteral("the text is too long"));
    if (!isOneLine(request.text)) return refuse(QStringLiteral("the text is not one line"));
    const QJsonValue privateSearching = message.value(QStringLiteral("private"));
    // A missing private field means false; when present it must be a JSON boolean.
    if (!privateSearching.isUndefined() && !privateSearching.isBool())
        return refuse(QStringLiteral("the private flag is not true or false"));
    request.privateSearching = privateSearching.toBool(false);
    return request;
}

THandOver::THandOver(const QString& catalogueDirectory, QObject* parent)
    : QObject(parent), m_socketPath(HandOverSocketPath(catalogueDirectory)),
      m_lock(std::make_unique<QLockFile>(HandOverLockPath(catalogueDirectory)))
{
    // Only a dead holder makes the lock stale, however long it has run.
    m_lock->setStaleLockTime(0);
}

THandOver::~THandOver()
{
    if (m_server) m_server->close();
    // The lock goes with m_lock, after the socket is gone.
}

THandOver::TRole THandOver::Claim(const TStartRequest& request, QString* error, int timeoutMs)
{
    // Creates the runtime folder if needed, since the lock file and socket are made in it.
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    // One deadline covers the whole exchange; each wait below gets only what remains of it.
    const QDeadlineTimer deadline(timeoutMs);
    QString lastError = QStringLiteral("the running Sondera does not answer");
    for (;;) {
        // The lock decides who is first: two starts at the same moment can
        // both find no socket, but only one gets the lock.
        if (m_lock->tryLock(0)) {
            if (!listen(error)) return Failed;
            return First;
        }
        // Any lock failure other than "held by another", such as an unwritable folder, ends at
        // once without retrying.
        if (m_lock->error() != QLockFile::LockFailedError) {
            if (error) *error = QStringLiteral("cannot take the lock file %1").arg(QDir::toNativeSeparators(m_lock->fileName()));
            return Failed;
        }
        // Held: the holder listens at once after taking the lock; a start
        // that is still on its way there gets a few more tries.
        QLocalSocket socket;
        socket.connectToServer(m_socketPath);
        // Each connection attempt waits at most one second, and at least 1 ms even past the
        // deadline, so the loop returns to tryLock; a holder that has died leaves a stale lock
        // that a later tryLock takes.
        if (socket.waitForConnected(qMax<qint64>(1, qMin<qint64>(1000, deadline.remainingTime())))) {
            socket.write(framed(EncodeHandOver(request)));
            // The answer byte may already be buffered once the request is written; otherwise the
            // wait is for the first byte.
            char answer = 0;
            if (socket.waitForBytesWritten(qMax<qint64>(1, deadline.remainingTime())) &&
                (socket.bytesAvailable() > 0 || socket.waitForReadyRead(qMax<qint64>(1, deadline.remainingTime()))) &&
                socket.getChar(&answer)) {
                if (answer == Taken) return HandedOver;
                if (answer == Rejected) {
                    // The rest of the answer comes before the running
                    // program hangs up.
                    QByteArray line;
                    // Reads until the running program hangs up or more than MaxAnswerBytes bytes
                    // have arrived, each wait bounded by the deadline; the read after the loop
                    // takes bytes still buffered after the hang-up.
                    while (line.size() <= MaxAnswerBytes && socket.state() == QLocalSocket::ConnectedState
                           && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(qMax<qint64>(1, deadline.remainingTime()))))
                        line += socket.read(MaxAnswerBytes + 1 - line.size());
                    line += socket.read(MaxAnswerBytes + 1 - line.size());
                    // The answer comes from another process, so it is cut to MaxAnswerBytes bytes
                    // and made one line before it reaches *error.
                    if (error) *error = OutsideSearchText(QString::fromUtf8(line.left(MaxAnswerBytes)));
                    return Rejected;
                }
                lastError = QStringLiteral("the running Sondera refused the request");
                // A refusal is final: the loop ends without another try.
                break;
            }
            lastError = QStringLiteral("the running Sondera does not answer");
        }
        // Failed connections and holders that do not answer are retried every 50 ms until the
        // deadline, then reported with the last reason.
        if (deadline.hasExpired()) break;
        QThread::msleep(50);
    }
    if (error) *error = lastError;
    return Failed;
}

bool THandOver::ClaimIfFree(QString* error)
{
    QDir().mkpath(QFileInfo(m_socketPath).absolutePath());
    // Returns false without touching *error when another program holds the lock.
    return m_lock->tryLock(0) && listen(error);
}

bool THandOver::listen(QString* error)
{
    // A socket file left by a program that died: the lock was stale, so no
    // one listens on it.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    // Only this user may connect.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        if (error) *error = QStringLiteral("cannot listen on %1: %2").arg(m_socketPath, m_server->errorString());
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &THandOver::accept);
    return true;
}

void THandOver::accept()
{
    // Takes every pending connection, since one newConnection signal may stand for several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // Beyond the limit, a connection is dropped at once without any answer.
        if (m_connections >= MaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The count falls when the socket object is destroyed, whichever way it ended: hang-up,
        // timeout or abort.
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The timer is the socket's child and dies with it; after ClientTimeoutMs it aborts the
        // connection, however far the message got.
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QLocalSocket::abort);
        timeout->start(ClientTimeoutMs);
        // Read at once too: bytes that arrived before readyRead was connected would bring no
        // further signal.
        readFrom(socket);
    }
}

void THandOver::readFrom(QLocalSocket* socket)
{
    // One message per connection: anything sent after the answer is read and thrown away.
    if (socket->property("sonderaDone").toBool()) {
        socket->readAll();
        return;
    }
    if (socket->bytesAvailable() < 4) return;
    char prefix[4];
    // peek leaves the prefix in the buffer, so a partial message stays untouched until a later
    // readyRead brings the rest.
    socket->peek(prefix, 4);
    const quint32 length = qFromBigEndian<quint32>(prefix);
    const auto finish = [socket](char answer) {
        socket->setProperty("sonderaDone", true);
        socket->write(&answer, 1);
        socket->flush();
        socket->disconnectFromServer();
    };
    // Refused as soon as the prefix is in, without waiting for the body: a length of 70000 exceeds
    // 65536.
    if (length > quint32(MaxHandOverBytes)) {
        qWarning("Sondera: a hand-over message of %u bytes was refused", length);
        finish(Refused);
        return;
    }
    if (socket->bytesAvailable() < qint64(4 + length)) return;
    socket->read(4);
    const QByteArray payload = socket->read(length);
    QString why;
    const std::optional<TStartRequest> request = DecodeHandOver(payload, &why);
    if (!request) {
        qWarning("Sondera: a hand-over message was refused: %s", qPrintable(why));
        finish(Refused);
        return;
    }
    // The hook can turn down a well-formed request; its answer goes out as 'U' followed by at most
    // MaxAnswerBytes bytes of its UTF-8.
    if (Check) {
        const QString answer = Check(*request);
        if (!answer.isEmpty()) {
            socket->setProperty("sonderaDone", true);
            socket->write(QByteArray(1, Rejected) + answer.toUtf8().left(MaxAnswerBytes));
            socket->flush();
            socket->disconnectFromServer();
            return;
        }
    }
    // The answer is written and flushed before Requested is emitted, so the later start hears back
    // first.
    finish(Taken);
    emit Requested(*request);
}
