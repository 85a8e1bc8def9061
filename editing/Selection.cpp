#include "editing/Selection.h"

#include "catalogue/Attributes.h"
#include "editing/CheckTree.h"

#include <QStringView>

bool AutoSelectAllowsTick(const QString& attributes)
{
    static const QString key = QStringLiteral("autoselect=");
    // Walk the pairs: a key only counts at the start of a pair.
    const QStringView all(attributes);
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = all.indexOf(u';', start);
        if (end < 0) end = all.size();
        const QStringView pair = all.mid(start, end - start);
        if (pair.startsWith(key, Qt::CaseInsensitive)) {
            const QStringView value = pair.mid(key.size());
            // Escaped values are rare; let the reader undo the escape.
            if (value.contains(u'%')) return ReadAttribute(attributes, QStringLiteral("autoselect"), QStringLiteral("F")) == u"T";
            return value == u"T";
        }
        start = end + 1;
    }
    return false;
}

void SelectionStateChanging(TCheckTree* tree, TCatalogueNode* node, int newState, bool& allowChange)
{
    // The toggled node itself always changes.
    if (node == tree->Selected()) return;
    const TMyRec* rec = node->record();
    if (!rec) return;
    allowChange = AutoSelectAllowsTick(rec->Attributes) || newState == StateUnchecked;
    if (!allowChange && node->StateIndex != StateChecked) {
        TCatalogueNode* parent = node->parentNode();
        if (parent && parent->StateIndex == StateChecked) tree->SetStateIndex(parent, StatePartial);
    }
}

static bool nonBlank(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() > 32) return true;
    return false;
}

int CountTickedEngines(const TCheckTree* tree)
{
    int n = 0;
    const int count = tree->Count();
    for (int i = 0; i < count; ++i) {
        const TCatalogueNode* node = tree->Items(i);
        if ((node->StateIndex & 0xff) != StateChecked) continue;
        if (const TMyRec* rec = node->record(); rec && nonBlank(rec->Address)) ++n;
    }
    return n;
}

QString SelectionCaption(int count)
{
    return QStringLiteral("Select Search Engines - ") + QString::number(count) + QStringLiteral(" selected");
}

bool ToggleAutoSelect(TCatalogueNode* node)
{
    const TMyRec* rec = node ? node->record() : nullptr;
    if (!rec) return false;
    const bool wasT = ReadAttribute(rec->Attributes, QStringLiteral("autoselect"), QStringLiteral("T")) == u"T";
    const QString value = wasT ? QStringLiteral("F") : QStringLiteral("T");
    TMyRec updated = *rec;
    updated.Attributes = RemoveAttribute(rec->Attributes, QStringLiteral("autoselect")) + QStringLiteral(";autoselect=") + AttributeValue(value);
    node->setRecord(updated);
    return !wasT;
}
