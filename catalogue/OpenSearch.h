#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// OpenSearch descriptions (the XML files sites publish so that browsers can
// add their search), read into an engine and written from one. Qt Core and
// pugixml only, so the catalogue tool and the fuzzer can use it.

// The namespace name written on every description: browsers take a
// description only under it, compared byte for byte. The reader goes by
// local names for elements and takes any; template parameter prefixes
// ({os:searchTerms}) resolve through the document's namespace declarations.
inline constexpr char OpenSearchNamespace[] = "http://a9.com/-/spec/opensearch/1.1/";

// The namespace of the parameters extension (parameters:method,
// parameters:Parameter), written beside the browsers' own form for a POST.
inline constexpr char OpenSearchParametersNamespace[] = "http://a9.com/-/spec/opensearch/extensions/parameters/1.0/";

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
    // Where the engine answers with suggestions while the user types
    // (seekTerm for the text); empty when it names none.
    QString Suggest;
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

// Reads a description, decoded as its byte order mark or XML declaration
// says (as the catalogue files are). The first Url of type text/html whose
// rel is "results" or absent gives the address: {searchTerms} becomes
// seekTerm, optional parameters ({name?}, or described by a Parameter with
// minimum="0") go together with their "name=" pair, required ones get their
// defaults; a prefixed parameter ({os:searchTerms}) counts as the
// OpenSearch one when its prefix is bound to the OpenSearch namespace.
// A GET Url takes its Param elements into the query, and the parameters
// extension's Parameter elements that the template does not hold already.
// A POST Url (method="POST" or the parameters extension's method) posts its
// Param / Parameter fields; a template whose query carries the search text
// posts its query pairs instead. A POST is never read as a GET.
// The first Url of type application/x-suggestions+json (a GET to an http or
// https address holding {searchTerms}) gives the suggestion address, filled
// in the same way; one that cannot be used is left out with a warning.
// Refuses, with a message saying why: more than
// MaxOpenSearchDescriptionSize bytes, bytes that cannot be decoded, text
// that is not XML, a document type declaration, another root element, no
// ShortName, no text/html Url, an address that is not http or https, no
// {searchTerms}, a Param without a name, and a POST that cannot be sent
// exactly as the description says (the search text in the address outside
// a query pair of its own, or other text around it in its form field).
TOpenSearchReadResult ReadOpenSearchDescription(const QByteArray& bytes);

// Writes a UTF-8 description of `engine`: GET as a template with
// {searchTerms} in place of seekTerm; POST in two forms on one Url, the
// browsers' (method="POST" and Param elements) and the parameters
// extension's (parameters:method="POST" and parameters:Parameter elements).
// A suggestion address is written as a Url of type
// application/x-suggestions+json.
QByteArray WriteOpenSearchDescription(const TOpenSearchEngine& engine);

// A file name for the description of an engine called `title`: characters
// that are unsafe in file names replaced, no leading dot, bounded length,
// ending in ".xml". Never empty.
QString OpenSearchFileName(const QString& title);

// File names for the descriptions of engines with these titles, in order: a
// name already given (compared without regard to case) gets " (2)",
// " (3)" ... before its extension.
QStringList OpenSearchFileNames(const QStringList& titles);
