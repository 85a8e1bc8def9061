#pragma once

// Small trees for the check-tree and selection tests, written as text:
// nodes separated by "|", leading dots give the depth, then
// name:state[:flag]. flag is T or F (the autoselect value), "-" for an
// attribute string without the key, "N" for a node without a record.
// Leaves get an address, so they count as engines.

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"

#include <QHash>
#include <QStringList>
#include <QTreeWidget>

using TNodeMap = QHash<QString, TCatalogueNode*>;

inline TNodeMap BuildShapedTree(QTreeWidget* tree, const QString& shape)
{
    TNodeMap byName;
    QList<TCatalogueNode*> path;
    const QStringList items = shape.split(u'|');
    for (int i = 0; i < items.size(); ++i) {
        QString item = items[i];
        int depth = 0;
        while (item.startsWith(u'.')) { item.remove(0, 1); ++depth; }
        const QStringList parts = item.split(u':');
        const QString name = parts.value(0);
        const int state = parts.value(1, QStringLiteral("1")).toInt();
        const QString flag = parts.value(2, QStringLiteral("T"));
        while (path.size() > depth) path.removeLast();
        TCatalogueNode* node = path.isEmpty() ? new TCatalogueNode(tree, name) : new TCatalogueNode(static_cast<QTreeWidgetItem*>(path.last()), name);
        node->StateIndex = state;
        const bool leaf = i + 1 == items.size() || [&] {
            int d = 0;
            for (QChar c : items[i + 1]) { if (c != u'.') break; ++d; }
            return d <= depth;
        }();
        if (flag != u"N") {
            TMyRec rec;
            rec.Attributes = flag == u"-" ? QStringLiteral("id={%1};title=%1").arg(name) : CanonicalAttributes(u'{' + name + u'}', name, flag);
            if (leaf && depth > 0) rec.Address = QStringLiteral("http://127.0.0.1/%1?q=seekTerm").arg(name);
            node->setRecord(rec);
        }
        node->ImageIndex = leaf && depth > 0 ? ImageSite : ImageSection;
        byName.insert(name, node);
        path.append(node);
    }
    return byName;
}

// "name=state" for every node in pre-order.
inline QString StateIndexes(const QTreeWidget* tree)
{
    QStringList out;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        out << node->caption() + u'=' + QString::number(node->StateIndex);
        return true;
    });
    return out.join(u' ');
}
