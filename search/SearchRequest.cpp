#include "search/SearchRequest.h"

#include "catalogue/Attributes.h"

namespace {
const QString Token = QStringLiteral("seekTerm");
} // namespace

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
