#pragma once

#include <QString>
#include <pugixml.hpp>

// Merging catalogue documents that were changed in two places (this window
// and another machine, through the catalogue folder a sync tool keeps).
// Entries are matched by their `id`. Where a document has entries without an
// id, or an id twice (hand-edited or very old files), entries are matched by
// title, address and place among their siblings instead.

// What a merge did.
struct TMergeOutcome {
    // Entries both sides changed: the file's version was kept and this
    // side's version added beside it, its title followed by ConflictSuffix.
    int conflicts = 0;
    // Entries were matched by title, address and position, not by id.
    bool byPosition = false;
    // Entries added to the result (AddMissingEntries).
    int added = 0;
};

// After the title of this side's version of an entry both sides changed.
inline const QString ConflictSuffix = QStringLiteral(" (conflict)");

// Three-way merge of one catalogue document. `base` is the document as this
// side last loaded or saved it, `ours` the same document with this side's
// changes since, and `theirs` what the file holds now. `merged` becomes
// `theirs` with this side's changes applied: entries added, edited, moved
// and deleted, keywords set. An entry deleted on one side and changed on
// the other is kept with the change; where both sides moved an entry, the
// file's place is kept. Nothing either side wrote is lost.
TMergeOutcome MergeCatalogueDocuments(const pugi::xml_document& base, const pugi::xml_document& ours,
                                      const pugi::xml_document& theirs, pugi::xml_document& merged);

// Adds to `target` every entry of `copy` it lacks (by the same matching),
// each under its parent where `target` has it, else at the top level, after
// the nearest of its earlier siblings that `target` has.
TMergeOutcome AddMissingEntries(const pugi::xml_document& copy, pugi::xml_document& target);
