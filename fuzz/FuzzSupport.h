#pragma once

#include "catalogue/CatalogueNode.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <vector>

// One headless application object for the whole run: the node items belong
// to the widgets library, which expects one to exist.
inline void FuzzApplication()
{
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// Everything below `root` (a node outside any view), one line per node in
// pre-order, with its depth under `root`.
inline QStringList NodeShape(const TCatalogueNode* root)
{
    QStringList lines;
    std::vector<std::pair<const QTreeWidgetItem*, int>> stack;
    for (int i = root->childCount() - 1; i >= 0; --i) stack.emplace_back(root->child(i), 0);
    while (!stack.empty()) {
        const auto [item, depth] = stack.back();
        stack.pop_back();
        const TCatalogueNode* n = asNode(const_cast<QTreeWidgetItem*>(item));
        if (!n) {
            lines << QStringLiteral("<not a node>");
            continue;
        }
        const TMyRec* r = n->record();
        lines << QString::number(depth) + u'|' + n->caption() + u'|' + QString::number(n->ImageIndex) + u'|'
                     + (r ? r->Attributes + u'|' + r->Address + u'|' + r->PostField + u'|' + r->OtherFields + u'|' + r->Link
                          : QStringLiteral("<none>"));
        for (int i = item->childCount() - 1; i >= 0; --i) stack.emplace_back(item->child(i), depth + 1);
    }
    return lines;
}

// Removes every node below `root`.
inline void ClearNodes(TCatalogueNode* root)
{
    qDeleteAll(root->takeChildren());
}

[[noreturn]] inline void FuzzFailure(const char* what)
{
    std::fprintf(stderr, "FUZZ FAILURE: %s\n", what);
    std::abort();
}
