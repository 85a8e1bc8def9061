#pragma once

#include <QString>

class QTreeWidget;
class TCatalogueNode;

// Suggestion addresses: an engine may name where it answers with search
// suggestions while the user types. The address holds the seekTerm token
// where the text goes, like a search address. It travels in the record's
// attribute string as the pair "suggest=..." and in a catalogue document as
// the optional attribute `suggest` on a site, written only when set.

// Whether `address` can be a suggestion address: an http or https address
// with a host that holds the seekTerm token. Anything else is refused: the
// address comes from catalogues and descriptions others wrote.
bool IsSuggestAddress(const QString& address);

// What the refusal of an address that cannot be a suggestion address says.
QString InvalidSuggestAddressMessage(const QString& address);

// Why an address typed by the user cannot be a suggestion address; empty when
// it can. Held to what an imported OpenSearch description must meet: a valid
// http or https address with a host, with the seekTerm token exactly once.
QString SuggestAddressRefusal(const QString& address);

// The suggestion address in an attribute string; empty when there is none.
QString SuggestOf(const QString& attributes);

// `attributes` with the suggestion address replaced (an empty one removes
// the pair), by the update pattern of attribute strings.
QString WithSuggest(const QString& attributes, const QString& address);

// The suggestion address of an engine node; empty for anything else and for
// an address that IsSuggestAddress refuses.
QString NodeSuggest(const TCatalogueNode* node);
