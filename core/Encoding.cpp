#include "core/Encoding.h"

QString PercentEncoded(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray()));
}

QByteArray FormEncoded(const QString& text)
{
    // toPercentEncoding always keeps A-Z a-z 0-9 and "-._~"; the form
    // encoding keeps "*" as well and encodes "~". The space is kept so that
    // it can become "+".
    return text.toUtf8().toPercentEncoding(QByteArrayLiteral("* "), QByteArrayLiteral("~")).replace(' ', '+');
}

QString FormDecoded(QStringView text)
{
    QByteArray bytes = text.toUtf8();
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}
