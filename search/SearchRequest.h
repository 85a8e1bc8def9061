#pragma once

#include "catalogue/MyRec.h"
#include "core/Encoding.h"

#include <QByteArray>
#include <QString>

// The navigation that shows one engine's answer for a search text.
struct SearchRequest {
    enum Kind { None, Plain, FormPost };
    Kind kind = None;
    QString Url;
    QByteArray Body;     // form post only
    QString Headers;     // form post only

    bool operator==(const SearchRequest&) const = default;
};

// The header line every form post carries.
inline const QString FormPostHeaders = QStringLiteral("Content-Type: application/x-www-form-urlencoded\r\n");

// A blank Address gives None; a blank PostField a plain address with every
// "seekTerm" (any letter case) replaced by the encoded text; otherwise a
// form post of PostField=<encoded text>&OtherFields to the stored Address.
// Stored fields are used exactly as stored. Never fails.
SearchRequest BuildSearchRequest(const TMyRec& record, const QString& searchText);
