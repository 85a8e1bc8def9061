#pragma once

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"

#include <QTreeWidget>

// Small catalogue trees for the editing tests.
inline TCatalogueNode* addNode(QTreeWidget* tree, TCatalogueNode* parent, const QString& caption, bool site,
                               const TMyRec& rec)
{
    auto* n = parent ? new TCatalogueNode(parent, caption) : new TCatalogueNode(tree, caption);
    n->ImageIndex = site ? ImageSite : ImageSection;
    n->SelectedIndex = site ? ImageSite : SelectedImageSection;
    n->setRecord(rec);
    return n;
}

inline TMyRec rec(const QString& attributes, const QString& address = {}, const QString& link = {})
{
    TMyRec r;
    r.Attributes = attributes;
    r.Address = address;
    r.Link = link;
    return r;
}

inline TCatalogueNode* findCaption(const QTreeWidget* tree, const QString& caption)
{
    TCatalogueNode* found = nullptr;
    ForEachNode(tree, [&](TCatalogueNode* n) {
        if (n->caption() == caption) { found = n; return false; }
        return true;
    });
    return found;
}

// Captions in pre-order, children in brackets: "Fav[A[x,y],B]".
inline QString shape(const QTreeWidgetItem* item)
{
    QString s = item->text(0);
    if (item->childCount() == 0) return s;
    s += u'[';
    for (int i = 0; i < item->childCount(); ++i) {
        if (i) s += u',';
        s += shape(item->child(i));
    }
    return s + u']';
}

inline QString shape(const QTreeWidget* tree)
{
    QStringList parts;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) parts << shape(tree->topLevelItem(i));
    return parts.join(u' ');
}

#include "app/untMain.h"
#include "support/RecordingBrowser.h"

// Main-window options for a program living in `dir`; browsers only record.
inline TMainOptions mainOptions(const QString& executablePath)
{
    TMainOptions o;
    o.executablePath = executablePath;
    o.browserFactory = [](QWidget* parent) -> TBrowserControl* { return new TRecordingBrowser(parent); };
    return o;
}
