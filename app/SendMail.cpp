#include "app/SendMail.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>

namespace {
enum { MapiUserAbort = 1, MapiGeneralFailure = 2 };

// Puts the cursor and the working directory back however Send ends; some
// mail programs change the directory of the process that calls them.
class TSendGuard {
public:
    TSendGuard()
        : m_dir(QDir::currentPath())
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TSendGuard()
    {
        QDir::setCurrent(m_dir);
        QApplication::restoreOverrideCursor();
    }
    TSendGuard(const TSendGuard&) = delete;
    TSendGuard& operator=(const TSendGuard&) = delete;

private:
    QString m_dir;
};
} // namespace

QString MapiErrorReason(int code)
{
    switch (code) {
    case 1: return QStringLiteral("User Abort");
    case 2: return QStringLiteral("General Failure");
    case 3: return QStringLiteral("Login Failure");
    case 4: return QStringLiteral("Disk Full");
    case 5: return QStringLiteral("Insufficient Memory");
    case 6: return QStringLiteral("Access Denied");
    case 8: return QStringLiteral("Too Many Sessions");
    case 9: return QStringLiteral("Too Many Files");
    case 10: return QStringLiteral("Too Many Recipients");
    case 11: return QStringLiteral("Attachment Not Found");
    case 12: return QStringLiteral("Attachment Open Failure");
    case 13: return QStringLiteral("Attachment Write Failure");
    case 14: return QStringLiteral("Unknown Recipient");
    case 15: return QStringLiteral("Bad Recipient Type");
    case 16: return QStringLiteral("No Messages");
    case 17: return QStringLiteral("Invalid Message");
    case 18: return QStringLiteral("Text Too Large");
    case 19: return QStringLiteral("Invalid Session");
    case 20: return QStringLiteral("Type Not Supported");
    case 21: return QStringLiteral("Ambiguous Recipient");
    case 22: return QStringLiteral("Message In Use");
    case 23: return QStringLiteral("Network Failure");
    case 24: return QStringLiteral("Invalid Edit Fields");
    case 25: return QStringLiteral("Invalid Recipients");
    case 26: return QStringLiteral("Feature Not Supported");
    default: return QStringLiteral("Unknown Error");
    }
}

QString MapiErrorMessage(int code)
{
    if (code == MapiUserAbort) return MapiErrorReason(code);
    return QStringLiteral("MAPI: %1. ErrorCode = %2").arg(MapiErrorReason(code)).arg(code);
}

EMapiError::EMapiError(int code)
    : std::runtime_error(MapiErrorMessage(code).toStdString())
    , m_code(code)
{
}

TSendMailMessage::TSendMailMessage(QObject* parent)
    : QObject(parent)
    , Opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
}

void TSendMailMessage::SetText(const QString& text)
{
    Lines.clear();
    QString line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            Lines << line;
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty()) Lines << line;
}

QString TSendMailMessage::Text() const
{
    QString text;
    for (const QString& line : Lines) text += line + QStringLiteral("\r\n");
    return text;
}

QUrl TSendMailMessage::MailtoUrl() const
{
    const QByteArray encoded = QByteArrayLiteral("mailto:?subject=") + QUrl::toPercentEncoding(Subject)
        + QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(Text());
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

void TSendMailMessage::Send()
{
    TSendGuard guard;
    if (!Opener || !Opener(MailtoUrl())) throw EMapiError(MapiGeneralFailure);
}
