#pragma once

#include <QString>

#include <functional>

// Address templates with {name} placeholders, as OpenSearch descriptions and
// browsers' search-engine stores write them. One filler for all of them, so
// that every importer leaves an address in the same shape; what each
// placeholder stands for is the caller's to say.

struct TPlaceholder {
    enum Kind {
        Value,  // replaced by `value`
        Drop,   // left out; as the whole value of a "name=" pair of an
                // address, the pair goes too
    };
    Kind kind = Value;
    QString value;
};

// Fills the placeholders of `in`, asking `resolve` with each placeholder as
// written between its braces. `inQuery`: `in` is an address, so a dropped
// placeholder that is a pair's whole value takes its pair (and the "&" or
// "?" before it) along. Text outside braces, and an unclosed "{", are kept.
QString FillTemplate(const QString& in, bool inQuery, const std::function<TPlaceholder(const QString& written)>& resolve);
