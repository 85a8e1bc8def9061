#include "search/SearchRequest.h"

#include "catalogue/Attributes.h"

namespace {
const QString Token = QStringLiteral("seekTerm");
} // namespace

// The search text is encoded wherever it is inserted, so characters such as
// "&", "=", "#", "+", "%" or "/" in it can never change the structure of the
// address or of the form body.
QString PercentEncoded(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArray(), QByteArray()));
}

QByteArray FormEncoded(const QString& text)
{
    // toPercentEncoding leaves exactly A-Z a-z 0-9 and "-._~" alone; the
    // space is kept so it can become "+".
    return text.toUtf8().toPercentEncoding(QByteArrayLiteral(" ")).replace(' ', '+');
}

SearchRequest BuildSearchRequest(const TMyRec& record, const QString& searchText)
{
    SearchRequest request;
    if (IsBlank(record.Address)) return request;

    if (IsBlank(record.PostField)) {
        request.kind = SearchRequest::Plain;
        const QString value = PercentEncoded(searchText);
        const QString& address = record.Address;
        QString url;
        url.reserve(address.size() + value.size());
        // Left to right, resuming after each replaced token, so the inserted
        // text is never searched again.
        qsizetype from = 0;
        for (;;) {
            const qsizetype at = address.indexOf(Token, from, Qt::CaseInsensitive);
            if (at < 0) break;
            url += QStringView(address).mid(from, at - from);
            url += value;
            from = at + Token.size();
        }
        url += QStringView(address).mid(from);
        request.Url = url;
        return request;
    }

    request.kind = SearchRequest::FormPost;
    request.Url = record.Address;
    request.Body = record.PostField.toUtf8() + '=' + FormEncoded(searchText) + '&' + record.OtherFields.toUtf8();
    request.Headers = FormPostHeaders;
    return request;
}
