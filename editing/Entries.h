#pragma once

#include "catalogue/MyRec.h"

#include <QString>

class QTreeWidget;
class QWidget;
class TCatalogueNode;

// Records written by the editing commands. Texts are kept as typed.
TMyRec EngineRecord(const QString& id, const QString& title, const QString& address, bool post,
                    const QString& postField, const QString& otherFields, bool autoSelect);
TMyRec CategoryRecord(const QString& id, const QString& name);
// A category renamed: the old attributes without their title pair, the new
// title appended.
TMyRec RenamedCategoryRecord(const TMyRec* old, const QString& name);

// The commands of the tree's context menu that create, edit and delete
// entries. Each works on `node` (the selected node) and shows its dialog as
// a child of `parent`. What they change the tree announces itself
// (TCheckTree::CatalogueChanged).

// Asks for a new engine; adds it as the last child of `node`. Both raise
// ENestingLimit, before asking, when `node` is as deep as a catalogue goes.
void NewEngineCommand(QWidget* parent, TCatalogueNode* node);
// Asks for a category name; adds the category as the last child of `node`.
void NewCategoryCommand(QWidget* parent, TCatalogueNode* node);
// Engines (image 15) open the entry dialog, anything else is renamed.
void EditDetailsCommand(QWidget* parent, TCatalogueNode* node);
// Asks for confirmation, then deletes the node with its subtree.
void DeleteCommand(QWidget* parent, TCatalogueNode* node);

// The "Category" input box; false when the user cancelled.
bool AskCategoryName(QWidget* parent, const QString& initial, QString& name);
