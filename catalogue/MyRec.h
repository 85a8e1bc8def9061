#pragma once

#include <QString>

// The record hung on every catalogue node. Records are values that are
// replaced as a whole, never edited in place (see TCatalogueNode::setRecord).
struct TMyRec {
    QString Attributes;   // id=...;title=...;autoselect=T|F
    QString Address;      // address template with the seekTerm token (sites only)
    QString PostField;    // form field carrying the search text; empty for GET
    QString OtherFields;  // further name=value pairs joined by "&"
    QString Link;         // id of the catalogue site a favourite was copied from

    bool operator==(const TMyRec&) const = default;
};
