#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// OpenSearch descriptions (the XML files sites publish so that browsers can
// add their search), read into an engine and written from one. Qt Core and
// pugixml only, so the catalogue tool and the fuzzer can use it.

// The namespace name written on every description: browsers take a
// description only under it, compared byte for byte, so these bytes never
// change (the one escape is a plain "s"). The reader goes by local names
// and takes any.
inline constexpr char OpenSearchNamespace[] = "http://a9.com/-/\x73pec/opensearch/1.1/";

// Descriptions are outside input; anything longer is refused unread.
constexpr qsizetype MaxOpenSearchDescriptionSize = 1024 * 1024;

// An engine as the catalogue stores it: the address holds the seekTerm token
// (GET) or the engine takes a form post, with PostField the form-encoded name
// of the field that carries the search text and OtherFields the further
// fields, form-urlencoded and joined by "&".
struct TOpenSearchEngine {
    QString Title;
    QString Address;
    QString PostField;
    QString OtherFields;
    bool operator==(const TOpenSearchEngine&) const = default;
};

struct TOpenSearchReadResult {
    bool ok = false;
    TOpenSearchEngine engine;
    // Things the user should know about an accepted description.
    QStringList warnings;
    // Why a description was refused (when not ok).
    QString refusal;
};

// Reads a description. The first Url of type text/html whose rel is
// "results" or absent gives the address: {searchTerms} becomes seekTerm,
// optional parameters ({name?}) go together with their "name=" pair, required
// ones get their defaults. A POST Url (method="POST" or the parameters
// extension's method) takes its fields from Param / Parameter elements.
// Refuses, with a message saying why: more than
// MaxOpenSearchDescriptionSize bytes, text that is not XML, a document type
// declaration, another root element, no ShortName, no text/html Url, an
// address that is not http or https, no {searchTerms}.
TOpenSearchReadResult ReadOpenSearchDescription(const QByteArray& bytes);

// Writes a UTF-8 description of `engine`: GET as a template with
// {searchTerms} in place of seekTerm, POST with Param elements.
QByteArray WriteOpenSearchDescription(const TOpenSearchEngine& engine);

// A file name for the description of an engine called `title`: characters
// that are unsafe in file names replaced, no leading dot, bounded length,
// ending in ".xml". Never empty.
QString OpenSearchFileName(const QString& title);

// File names for the descriptions of engines with these titles, in order: a
// name already given (compared without regard to case) gets " (2)",
// " (3)" ... before its extension.
QStringList OpenSearchFileNames(const QStringList& titles);
