#include "editing/KeywordCommands.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/Keywords.h"
#include "core/UserPrompt.h"

#include <QApplication>
#include <QMessageBox>
#include <QTreeWidget>

#include <vector>

TCatalogueNode* FavouriteWithKeyword(const QTreeWidget* tree, const QString& keyword, const TCatalogueNode* except)
{
    TCatalogueNode* favourites = FirstTopLevelNode(tree);
    if (!favourites || keyword.isEmpty()) return nullptr;
    TCatalogueNode* found = nullptr;
    std::vector<QTreeWidgetItem*> stack{favourites};
    while (!stack.empty() && !found) {
        QTreeWidgetItem* item = stack.back();
        stack.pop_back();
        TCatalogueNode* node = asNode(item);
        if (node && node != except && node->keyword().compare(keyword, Qt::CaseInsensitive) == 0) found = node;
        for (int i = item->childCount() - 1; i >= 0; --i) stack.push_back(item->child(i));
    }
    return found;
}

QString KeywordInUseMessage(const QString& keyword, const QString& title)
{
    return QStringLiteral("The keyword \"%1\" is already used by \"%2\" in Favourites. Choose another keyword, or "
                          "remove it from \"%2\" first.")
        .arg(keyword, title);
}

bool AcceptKeyword(QWidget* parent, const QTreeWidget* tree, const TCatalogueNode* node, const QString& keyword)
{
    if (keyword.isEmpty()) return true;
    QString refusal;
    if (!IsValidKeyword(keyword)) refusal = InvalidKeywordMessage(keyword);
    else if (const TCatalogueNode* other = FavouriteWithKeyword(tree, keyword, node))
        refusal = KeywordInUseMessage(keyword, other->caption());
    if (refusal.isEmpty()) return true;
    AskUser(parent, {QMessageBox::Warning, QStringLiteral("KeywordRefusedBox"), QApplication::applicationName(), refusal});
    return false;
}

bool SetKeywordCommand(QWidget* parent, QTreeWidget* tree, TCatalogueNode* node)
{
    if (!node || !node->record()) return false;
    const std::optional<QString> answer =
        AskText(parent, {QStringLiteral("KeywordBox"), QStringLiteral("Set Keyword"),
                         QStringLiteral("Keyword for \"%1\" (empty removes it):").arg(node->caption()), node->keyword()});
    if (!answer) return false;
    const QString keyword = Trim32(*answer);
    if (keyword == node->keyword() || !AcceptKeyword(parent, tree, node, keyword)) return false;
    TMyRec updated = *node->record();
    updated.Attributes = WithKeyword(updated.Attributes, keyword);
    node->setRecord(updated);
    return true;
}
