/*
 * Builds catalogue records and runs the editing commands that create, edit and delete nodes. New
 * engines and categories are made as nodes under the given node, each with a fresh id from NewId.
 * Edits replace a node's caption and record in place and keep its id. Engine records come from the
 * new-site dialog, whose keyword check calls AcceptKeyword with the node's tree. DeleteCommand
 * removes a node after a yes/no prompt.
 */
#include "editing/Entries.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "core/UserPrompt.h"
#include "catalogue/Keywords.h"
#include "catalogue/ResultSelectors.h"
#include "catalogue/SuggestAddress.h"
#include "editing/KeywordCommands.h"
#include "editing/untNewSite.h"

#include <QCheckBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>

TMyRec EngineRecord(const QString& id, const QString& title, const QString& address, bool post,
                    const QString& postField, const QString& otherFields, bool autoSelect)
{
    TMyRec rec;
    // The autoselect flag is stored in the attributes as "T" or "F".
    rec.Attributes = CanonicalAttributes(id, title, autoSelect ? QStringLiteral("T") : QStringLiteral("F"));
    rec.Address = address;
    // Post fields are kept only when post is chosen. Otherwise they stay empty, which
    // EditDetailsCommand reads back as no post.
    if (post) {
        rec.PostField = postField;
        rec.OtherFields = otherFields;
    }
    return rec;
}

TMyRec CategoryRecord(const QString& id, const QString& name)
{
    TMyRec rec;
    // Categories are always written with autoselect "T".
    rec.Attributes = CanonicalAttributes(id, name, QStringLiteral("T"));
    return rec;
}

TMyRec RenamedCategoryRecord(const TMyRec* old, const QString& name)
{
    TMyRec rec;
    // The old title attribute is removed and a new one appended, so the other attributes, such as
    // the id, carry over. Address and post fields are not carried over. A null old record starts
    // from an empty string.
    rec.Attributes = RemoveAttribute(old ? old->Attributes : QString(), QStringLiteral("title"))
        + QStringLiteral(";title=") + AttributeValue(name);
    return rec;
}

bool AskCategoryName(QWidget* parent, const QString& initial, QString& name)
{
    const std::optional<QString> answer =
        AskText(parent, {QStringLiteral("InputBox"), QStringLiteral("Sondera"), QStringLiteral("Category"), initial});
    // On cancel, name is left untouched.
    if (!answer) return false;
    name = *answer;
    return true;
}

static TMyRec recordFromDialog(const TfrmNewSite& dlg, const QString& id)
{
    TMyRec rec = EngineRecord(id, dlg.txtTitle->text(), dlg.AddressText(), dlg.chkPost->isChecked(),
                              dlg.txtPost->text(), dlg.OtherText(), dlg.chkAutoSelect->isChecked());
    // The keyword and suggestion are folded into the attributes after the base record is built.
    rec.Attributes = WithKeyword(rec.Attributes, dlg.KeywordText());
    rec.Attributes = WithSuggest(rec.Attributes, dlg.SuggestText());
    return rec;
}

void NewEngineCommand(QWidget* parent, TCatalogueNode* node)
{
    if (!node) return;
    CheckRoomForChild(node);
    TfrmNewSite dlg(parent);
    dlg.setWindowTitle(QStringLiteral("New Search Engine"));
    // Passes null as the node being edited, while EditDetailsCommand passes the node.
    dlg.KeywordCheck = [&dlg, node](const QString& keyword) { return AcceptKeyword(&dlg, node->treeWidget(), nullptr, keyword); };
    if (dlg.exec() != QDialog::Accepted) return;
    auto* site = new TCatalogueNode(node, dlg.txtTitle->text());
    site->ImageIndex = ImageSite;
    site->SelectedIndex = ImageSite;
    site->setRecord(recordFromDialog(dlg, NewId()));
}

void NewCategoryCommand(QWidget* parent, TCatalogueNode* node)
{
    if (!node) return;
    CheckRoomForChild(node);
    QString name;
    // Cancel or a blank name adds nothing.
    if (!AskCategoryName(parent, QString(), name) || IsBlank(name)) return;
    auto* category = new TCatalogueNode(node, name);
    category->ImageIndex = ImageSection;
    category->SelectedIndex = SelectedImageSection;
    category->setRecord(CategoryRecord(NewId(), name));
}

void EditDetailsCommand(QWidget* parent, TCatalogueNode* node)
{
    if (!node) return;
    const TMyRec old = node->record() ? *node->record() : TMyRec{};
    // Any node without the site image is edited as a category, by name only.
    if (node->ImageIndex != ImageSite) {
        QString name;
        // The input box answers Cancel with its default, the current caption,
        // which is applied like a typed name.
        if (!AskCategoryName(parent, node->caption(), name)) name = node->caption();
        if (IsBlank(name)) return;
        node->setCaption(name);
        node->setRecord(RenamedCategoryRecord(&old, name));
        return;
    }

    TfrmNewSite dlg(parent);
    dlg.setWindowTitle(QStringLiteral("Edit Search Engine"));
    dlg.txtTitle->setText(ReadAttribute(old.Attributes, QStringLiteral("title"), QString()));
    dlg.SetAddressText(old.Address);
    // A missing autoselect attribute reads as "T" here, unlike the menu's tick, which reads it as
    // "F".
    dlg.chkAutoSelect->setChecked(ReadAttribute(old.Attributes, QStringLiteral("autoselect"), QStringLiteral("T")) == u"T");
    dlg.txtPost->setText(old.PostField);
    dlg.SetOtherText(old.OtherFields);
    // The post box is ticked exactly when a post field was stored.
    dlg.chkPost->setChecked(!IsBlank(dlg.txtPost->text()));
    dlg.chkPostClick();
    dlg.txtKeyword->setText(node->keyword());
    dlg.SetSuggestText(SuggestOf(old.Attributes));
    dlg.KeywordCheck = [&dlg, node](const QString& keyword) { return AcceptKeyword(&dlg, node->treeWidget(), node, keyword); };
    if (dlg.exec() != QDialog::Accepted) return;
    // The old id is reused, so the edited engine keeps its identity.
    const QString id = ReadAttribute(old.Attributes, QStringLiteral("id"), QString());
    node->setCaption(dlg.txtTitle->text());
    TMyRec rec = recordFromDialog(dlg, id);
    // The dialog does not show where the engine's page keeps its results;
    // an edit keeps them.
    rec.Attributes = WithResultSelectors(rec.Attributes, ResultSelectorsOf(old.Attributes));
    node->setRecord(rec);
}

void DeleteCommand(QWidget* parent, TCatalogueNode* node)
{
    if (!node) return;
    const TPrompt question{QMessageBox::Question, QStringLiteral("ConfirmBox"), QStringLiteral("Confirm"),
                           QStringLiteral("Delete current item?"), QMessageBox::Yes | QMessageBox::No};
    if (AskUser(parent, question) != QMessageBox::Yes) return;
    // Deleting the item takes its subtree with it and removes it from the tree.
    delete node;
}
