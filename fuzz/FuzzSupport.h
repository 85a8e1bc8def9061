#pragma once

#include "catalogue/CatalogueNode.h"

#include <QApplication>
#include <QStringList>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>

// The tree widget needs an application object; one, headless, for the run.
inline QTreeWidget* FuzzTree()
{
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fuzz";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
    static QTreeWidget* tree = new QTreeWidget;
    return tree;
}

// Everything a tree holds, one line per node in pre-order.
inline QStringList TreeShape(const QTreeWidget* tree)
{
    QStringList lines;
    ForEachNode(tree, [&](TCatalogueNode* n) {
        const TMyRec* r = n->record();
        lines << QString::number(n->level()) + u'|' + n->caption() + u'|' + QString::number(n->ImageIndex) + u'|'
                     + (r ? r->Attributes + u'|' + r->Address + u'|' + r->PostField + u'|' + r->OtherFields + u'|' + r->Link
                          : QStringLiteral("<none>"));
        return true;
    });
    return lines;
}

[[noreturn]] inline void FuzzFailure(const char* what)
{
    std::fprintf(stderr, "FUZZ FAILURE: %s\n", what);
    std::abort();
}
