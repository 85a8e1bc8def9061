#include "editing/untAddToFav.h"

#include "editing/DialogButtons.h"
#include "catalogue/Attributes.h"
#include "catalogue/Keywords.h"
#include "catalogue/ResultSelectors.h"
#include "catalogue/SuggestAddress.h"
#include "editing/KeywordCommands.h"
#include "catalogue/CatalogueNode.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

TfrmAddToFav::TfrmAddToFav(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAddToFav"));
    setWindowTitle(QStringLiteral("Add to Favourites"));

    auto* outer = new QVBoxLayout(this);
    lblCreateIn = new QLabel(QStringLiteral("Create In"), this);
    lblCreateIn->setObjectName(QStringLiteral("lblCreateIn"));
    trvFavourite = new QTreeWidget(this);
    trvFavourite->setObjectName(QStringLiteral("trvFavourite"));
    trvFavourite->setHeaderHidden(true);
    trvFavourite->setColumnCount(1);
    trvFavourite->setIndentation(19);
    trvFavourite->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trvFavourite->setSelectionMode(QAbstractItemView::SingleSelection);
    lblCreateIn->setBuddy(trvFavourite);
    outer->addWidget(lblCreateIn);
    outer->addWidget(trvFavourite, 1);

    lblTitle = new QLabel(QStringLiteral("Title"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    txtTitle = new QLineEdit(this);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    lblTitle->setBuddy(txtTitle);
    outer->addWidget(lblTitle);
    outer->addWidget(txtTitle);

    AddOkCancelButtons(this, outer, btnOK, btnCancel);

    setTabOrder(trvFavourite, btnOK);
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, txtTitle);
    trvFavourite->setFocus();

    setFixedSize(QSize(320, 360));
    if (const QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TCatalogueNode* TfrmAddToFav::ChosenNode() const
{
    const QList<QTreeWidgetItem*> chosen = trvFavourite->selectedItems();
    return chosen.isEmpty() ? nullptr : asNode(chosen.first());
}

void ListFavouriteCategories(QTreeWidget* dialogTree, TCatalogueNode* parent, TCatalogueNode* first)
{
    TCatalogueNode* last = nullptr;
    for (TCatalogueNode* n = first; n; n = n->nextSibling()) {
        if (n->ImageIndex != ImageSite && n->record()) {
            const QString& attrs = n->record()->Attributes;
            const QString title = ReadAttribute(attrs, QStringLiteral("title"), QString());
            auto* item = parent ? new TCatalogueNode(parent, title) : new TCatalogueNode(dialogTree, title);
            TMyRec rec;
            rec.Attributes = ReadAttribute(attrs, QStringLiteral("id"), QString());
            item->setRecord(rec);
            last = item;
        }
        // Children of an engine go under the category listed last; when the
        // engine comes first among its siblings that is the enclosing one,
        // rather than the dialog's top level beside the section itself.
        if (n->childCount() > 0) ListFavouriteCategories(dialogTree, last ? last : parent, n->child(0));
        if (n->level() == 0) break;
    }
}

static TMyRec copyRecord(const TCatalogueNode* source, const TCatalogueNode* target, const QString& title)
{
    const TMyRec src = source->record() ? *source->record() : TMyRec{};
    TMyRec rec;
    rec.Attributes = CanonicalAttributes(NewId(), title, QStringLiteral("T"));
    rec.Address = src.Address;
    rec.PostField = src.PostField;
    rec.OtherFields = src.OtherFields;
    if (source->ImageIndex == ImageSite) rec.Link = ReadAttribute(src.Attributes, QStringLiteral("id"), QStringLiteral("{}"));
    // The keyword comes along, and then finds the favourite first; a keyword
    // another favourite already has stays with that one.
    if (!source->keyword().isEmpty() && !FavouriteWithKeyword(target->treeWidget(), source->keyword(), nullptr))
        rec.Attributes = WithKeyword(rec.Attributes, source->keyword());
    rec.Attributes = WithSuggest(rec.Attributes, NodeSuggest(source));
    rec.Attributes = WithResultSelectors(rec.Attributes, NodeResultSelectors(source));
    return rec;
}

static TCatalogueNode* addCopy(TCatalogueNode* source, TCatalogueNode* target, const QString& title)
{
    auto* copy = new TCatalogueNode(target, title);
    copy->setRecord(copyRecord(source, target, title));
    copy->ImageIndex = source->ImageIndex;
    copy->SelectedIndex = source->SelectedIndex;
    return copy;
}

void CopySubtree(TCatalogueNode* first, TCatalogueNode* target)
{
    for (TCatalogueNode* n = first; n; n = n->nextSibling()) {
        TCatalogueNode* copy = addCopy(n, target, n->caption());
        if (n->childCount() > 0) CopySubtree(n->child(0), copy);
    }
}

TCatalogueNode* CopyToFavourites(TCatalogueNode* source, TCatalogueNode* target, const QString& title)
{
    TCatalogueNode* top = addCopy(source, target, title);
    if (source->childCount() > 0) CopySubtree(source->child(0), top);
    return top;
}

void AddToFavouritesCommand(QWidget* parent, QTreeWidget* tree, TCatalogueNode* source)
{
    // The menu offers the command only outside the first section; a source
    // inside it could also contain the target and would copy itself forever.
    if (!source || TopLevelNode(source) == FirstTopLevelNode(tree)) return;
    TfrmAddToFav dlg(parent);
    ListFavouriteCategories(dlg.trvFavourite, nullptr, FirstTopLevelNode(tree));
    dlg.trvFavourite->expandAll();
    dlg.txtTitle->setText(source->caption());
    if (dlg.exec() != QDialog::Accepted) return;
    const TCatalogueNode* chosen = dlg.ChosenNode();
    if (!chosen || !chosen->record()) return;
    TCatalogueNode* target = FindNodeById(tree, chosen->record()->Attributes);
    if (!target) return;
    CopyToFavourites(source, target, dlg.txtTitle->text());
}
