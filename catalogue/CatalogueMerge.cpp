#include "catalogue/CatalogueMerge.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUuid>

namespace {

// One entry of a document, under the key it is matched by.
struct TEntry {
    pugi::xml_node node;
    QString parentKey;  // empty at the top level
    QString content;    // everything but the id and the children
    qsizetype position = 0;  // among its parent's children in the index
};

struct TIndex {
    QHash<QString, TEntry> entries;
    QStringList order;                      // keys in document order
    QHash<QString, QStringList> children;   // parent key -> child keys in order
    QHash<size_t, QString> keyOfNode;

    bool has(const QString& key) const { return entries.contains(key); }
    const TEntry& at(const QString& key) const { return *entries.constFind(key); }
};

QString directText(const pugi::xml_node& element)
{
    QString text;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += QString::fromUtf8(c.value());
    return text;
}

QString contentOf(const pugi::xml_node& element)
{
    QString content = QString::fromUtf8(element.name()) + u'\n';
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
        if (std::string_view(a.name()) == "id") continue;
        content += QString::fromUtf8(a.name()) + u'=' + QString::fromUtf8(a.value()) + u'\x1f';
    }
    return content + u'\n' + directText(element);
}

// Every entry has an id, and no id is used twice.
bool idsUsable(const pugi::xml_document& doc)
{
    QSet<QString> seen;
    bool usable = true;
    auto visit = [&](auto&& self, const pugi::xml_node& parent) -> void {
        for (pugi::xml_node c = parent.first_child(); c && usable; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            const QString id = QString::fromUtf8(c.attribute("id").value());
            if (id.isEmpty() || seen.contains(id)) {
                usable = false;
                return;
            }
            seen.insert(id);
            self(self, c);
        }
    };
    visit(visit, doc.document_element());
    return usable;
}

void addToIndex(TIndex& index, const QString& key, const pugi::xml_node& node, const QString& parentKey, qsizetype position = 0)
{
    index.entries.insert(key, TEntry{node, parentKey, contentOf(node), position});
    index.keyOfNode.insert(node.hash_value(), key);
}

TIndex buildIndex(const pugi::xml_node& root, bool byPosition)
{
    TIndex index;
    auto visit = [&](auto&& self, const pugi::xml_node& parent, const QString& parentKey) -> void {
        QHash<QString, int> seen;
        for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element) continue;
            QString key;
            if (byPosition) {
                // Title and address, numbered among equal siblings, below the
                // parent's own key.
                const QString name = QString::fromUtf8(c.attribute("title").value()) + u'\x1f' + directText(c);
                key = parentKey + u'\x1e' + name + u'#' + QString::number(seen[name]++);
            } else {
                key = QString::fromUtf8(c.attribute("id").value());
            }
            QStringList& siblings = index.children[parentKey];
            addToIndex(index, key, c, parentKey, siblings.size());
            index.order << key;
            siblings << key;
            self(self, c, key);
        }
    };
    visit(visit, root, QString());
    return index;
}

// Where an entry stands among its siblings: its parent and the nearest
// earlier sibling that `other` has too (entries only one side has do not
// move the others).
QString placeSignature(const TIndex& index, const QString& key, const TIndex& other)
{
    const TEntry& entry = index.at(key);
    const QStringList& siblings = index.children.value(entry.parentKey);
    QString previous;
    for (qsizetype i = entry.position - 1; i >= 0; --i)
        if (other.has(siblings[i])) {
            previous = siblings[i];
            break;
        }
    return entry.parentKey + u'\n' + previous;
}

struct TPlace {
    pugi::xml_node parent;
    pugi::xml_node after;  // null: before the parent's first element
};

// Where `key` of `source` goes in the result: under its parent when the
// result has it, else at the top level; after the nearest earlier sibling
// the result has under that parent.
TPlace placeFor(const TIndex& result, const pugi::xml_node& root, const TIndex& source, const QString& key,
                const pugi::xml_node& moving = pugi::xml_node(), const QSet<size_t>& besides = {})
{
    const TEntry& entry = source.at(key);
    TPlace place{root, pugi::xml_node()};
    if (!entry.parentKey.isEmpty() && result.has(entry.parentKey)) place.parent = result.at(entry.parentKey).node;
    const QStringList& siblings = source.children.value(entry.parentKey);
    for (qsizetype i = entry.position - 1; i >= 0; --i) {
        if (!result.has(siblings[i])) continue;
        const pugi::xml_node candidate = result.at(siblings[i]).node;
        if (candidate.parent() == place.parent && candidate != moving) {
            place.after = candidate;
            break;
        }
    }
    // The copy kept beside a conflicting entry stays next to it.
    while (place.after && place.after.next_sibling() && besides.contains(place.after.next_sibling().hash_value()))
        place.after = place.after.next_sibling();
    return place;
}

pugi::xml_node firstElement(const pugi::xml_node& parent)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return c;
    return {};
}

void copyContent(pugi::xml_node target, const pugi::xml_node& source)
{
    while (target.first_attribute()) target.remove_attribute(target.first_attribute());
    for (pugi::xml_attribute a = source.first_attribute(); a; a = a.next_attribute())
        target.append_attribute(a.name()).set_value(a.value());
    for (pugi::xml_node c = target.first_child(); c;) {
        const pugi::xml_node next = c.next_sibling();
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) target.remove_child(c);
        c = next;
    }
    const pugi::xml_node before = firstElement(target);
    for (pugi::xml_node c = source.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
            if (before) target.insert_copy_before(c, before);
            else target.append_copy(c);
        }
}

// A new element at `place`, with `source`'s attributes and text but none of
// its children (they are placed on their own).
pugi::xml_node insertShallowCopy(TPlace place, const pugi::xml_node& source)
{
    pugi::xml_node node;
    if (place.after) node = place.parent.insert_child_after(pugi::node_element, place.after);
    else if (const pugi::xml_node first = firstElement(place.parent)) node = place.parent.insert_child_before(pugi::node_element, first);
    else node = place.parent.append_child(pugi::node_element);
    node.set_name(source.name());
    copyContent(node, source);
    return node;
}

bool isInside(pugi::xml_node node, const pugi::xml_node& ancestor)
{
    for (; node; node = node.parent())
        if (node == ancestor) return true;
    return false;
}

void moveTo(TPlace place, const pugi::xml_node& node)
{
    // An entry cannot go below itself.
    if (isInside(place.parent, node)) return;
    if (place.after) place.parent.insert_move_after(node, place.after);
    else if (const pugi::xml_node first = firstElement(place.parent)) {
        if (first != node) place.parent.insert_move_before(node, first);
    } else {
        place.parent.append_move(node);
    }
}

// This side's version beside the file's, under a new id and with a title
// that says what it is. A keyword the file's version holds already stays
// with the file's version alone.
pugi::xml_node addConflictCopy(const pugi::xml_node& theirs, const pugi::xml_node& ours)
{
    pugi::xml_node copy = insertShallowCopy(TPlace{theirs.parent(), theirs}, ours);
    if (pugi::xml_attribute id = copy.attribute("id"))
        id.set_value(QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toUtf8().constData());
    pugi::xml_attribute title = copy.attribute("title");
    if (!title) title = copy.append_attribute("title");
    title.set_value((QString::fromUtf8(title.value()) + ConflictSuffix).toUtf8().constData());
    const QString keyword = QString::fromUtf8(copy.attribute("keyword").value());
    if (!keyword.isEmpty() && keyword.compare(QString::fromUtf8(theirs.attribute("keyword").value()), Qt::CaseInsensitive) == 0)
        copy.remove_attribute("keyword");
    return copy;
}

void collectSubtree(const pugi::xml_node& node, std::vector<pugi::xml_node>& out)
{
    out.push_back(node);
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) collectSubtree(c, out);
}

void ensureRoot(pugi::xml_document& doc)
{
    if (!doc.document_element()) doc.append_child("sites");
}

} // namespace

TMergeOutcome MergeCatalogueDocuments(const pugi::xml_document& base, const pugi::xml_document& ours,
                                      const pugi::xml_document& theirs, pugi::xml_document& merged)
{
    TMergeOutcome outcome;
    outcome.byPosition = !idsUsable(base) || !idsUsable(ours) || !idsUsable(theirs);
    merged.reset(theirs);
    ensureRoot(merged);
    const pugi::xml_node root = merged.document_element();
    const TIndex B = buildIndex(base.document_element(), outcome.byPosition);
    const TIndex O = buildIndex(ours.document_element(), outcome.byPosition);
    const TIndex T = buildIndex(theirs.document_element(), outcome.byPosition);
    TIndex M = buildIndex(root, outcome.byPosition);

    auto changedHere = [&](const QString& key) {
        if (!B.has(key)) return true;
        return O.at(key).content != B.at(key).content || placeSignature(O, key, B) != placeSignature(B, key, O);
    };
    // Entries this side added or changed, and every entry holding one: they
    // survive the file's deletions.
    QSet<QString> keep;
    for (const QString& key : O.order)
        if (changedHere(key))
            for (QString k = key; !k.isEmpty() && !keep.contains(k); k = O.at(k).parentKey) keep.insert(k);

    // Copies of entries both sides changed, kept beside the file's version.
    QSet<size_t> besides;
    // Additions, edits and moves, parents before children.
    for (const QString& key : O.order) {
        const TEntry& o = O.at(key);
        if (!M.has(key)) {
            // Deleted in the file and untouched here: it stays deleted.
            if (B.has(key) && !keep.contains(key)) continue;
            const pugi::xml_node node = insertShallowCopy(placeFor(M, root, O, key, {}, besides), o.node);
            addToIndex(M, key, node, o.parentKey);
            continue;
        }
        const TEntry& m = M.at(key);
        if (!B.has(key)) {
            // Added on both sides under the same id.
            if (m.content != o.content) {
                besides.insert(addConflictCopy(m.node, o.node).hash_value());
                ++outcome.conflicts;
            }
            continue;
        }
        const TEntry& b = B.at(key);
        const TEntry& t = T.at(key);
        if (o.content != b.content) {
            if (t.content == b.content) copyContent(m.node, o.node);
            else if (t.content != o.content) {
                besides.insert(addConflictCopy(m.node, o.node).hash_value());
                ++outcome.conflicts;
            }
        }
        const bool movedHere = placeSignature(O, key, B) != placeSignature(B, key, O);
        const bool movedThere = placeSignature(T, key, B) != placeSignature(B, key, T);
        if (movedHere && !movedThere) moveTo(placeFor(M, root, O, key, m.node, besides), m.node);
    }

    // Deletions: an entry deleted here goes only when nothing below it was
    // changed or added in the file and nothing below it lives on here.
    QSet<QString> removed;
    for (const QString& key : B.order) {
        if (O.has(key) || !M.has(key) || removed.contains(key)) continue;
        const pugi::xml_node node = M.at(key).node;
        std::vector<pugi::xml_node> subtree;
        collectSubtree(node, subtree);
        bool untouched = true;
        QStringList keys;
        for (const pugi::xml_node& n : subtree) {
            const QString k = M.keyOfNode.value(n.hash_value());
            if (k.isEmpty() || !B.has(k) || O.has(k) || !T.has(k) || T.at(k).content != B.at(k).content) {
                untouched = false;
                break;
            }
            keys << k;
        }
        if (!untouched) continue;
        for (const QString& k : keys) {
            removed.insert(k);
            M.keyOfNode.remove(M.at(k).node.hash_value());
            M.entries.remove(k);
        }
        node.parent().remove_child(node);
    }
    return outcome;
}

TMergeOutcome AddMissingEntries(const pugi::xml_document& copy, pugi::xml_document& target)
{
    TMergeOutcome outcome;
    outcome.byPosition = !idsUsable(copy) || !idsUsable(target);
    ensureRoot(target);
    const pugi::xml_node root = target.document_element();
    const TIndex C = buildIndex(copy.document_element(), outcome.byPosition);
    TIndex M = buildIndex(root, outcome.byPosition);
    for (const QString& key : C.order) {
        if (M.has(key)) continue;
        const pugi::xml_node node = insertShallowCopy(placeFor(M, root, C, key), C.at(key).node);
        addToIndex(M, key, node, C.at(key).parentKey);
        ++outcome.added;
    }
    return outcome;
}
