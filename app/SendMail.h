#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <stdexcept>

// A failure of the mail system, with the numbered reasons mail programs have
// always reported. Code 1 (the user cancelled) reads "User Abort"; any other
// code reads "MAPI: <reason>. ErrorCode = <code>".
class EMapiError : public std::runtime_error {
public:
    explicit EMapiError(int code);
    int ErrorCode() const { return m_code; }

private:
    int m_code;
};

// The reason for a mail error code ("General Failure" for 2, ...,
// "Unknown Error" for codes without one).
QString MapiErrorReason(int code);
// The text an EMapiError with `code` carries.
QString MapiErrorMessage(int code);

// Composes a message in the user's own mail program. Nothing is sent from
// here: the compose window opens with the subject and text filled in, and the
// user addresses and sends it there.
class TSendMailMessage : public QObject {
    Q_OBJECT
public:
    // Opens a URL; false when nothing could be started for it.
    using TUrlOpener = std::function<bool(const QUrl&)>;

    explicit TSendMailMessage(QObject* parent = nullptr);

    QString Subject;
    // The message text, one entry per line.
    QStringList Lines;
    // Replaces Lines; the text breaks at CR LF, CR or LF.
    void SetText(const QString& text);
    // Every line followed by CR LF: the body as it is handed to the mail program.
    QString Text() const;

    // "mailto:?subject=...&body=..." with both parts percent-encoded (UTF-8).
    QUrl MailtoUrl() const;

    // Opens the compose window. Raises EMapiError (General Failure) when no
    // mail program could be started. The cursor and the current directory
    // are as before afterwards, also on failure.
    void Send();

    // How the compose window is opened; the desktop's URL handler unless
    // replaced.
    TUrlOpener Opener;
};
