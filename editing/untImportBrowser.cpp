#include "editing/untImportBrowser.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/CatalogueXml.h"
#include "catalogue/Keywords.h"
#include "core/UserPrompt.h"
#include "editing/Entries.h"
#include "editing/OpenSearchCommands.h"
#include "exchange/BrowserImport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("Import Search Engines from Browser");

enum TColumn { ColumnEngine, ColumnKeyword, ColumnNote };

// The Favourites section and its categories, in pre-order.
QList<TCatalogueNode*> favouriteCategories(const QTreeWidget* tree)
{
    QList<TCatalogueNode*> out;
    TCatalogueNode* section = FirstTopLevelNode(tree);
    if (!section) return out;
    QList<QTreeWidgetItem*> stack{section};
    while (!stack.isEmpty()) {
        QTreeWidgetItem* item = stack.takeLast();
        TCatalogueNode* node = asNode(item);
        if (!node || node->isSite()) continue;
        out << node;
        for (int i = item->childCount() - 1; i >= 0; --i) stack << item->child(i);
    }
    return out;
}

QString profileCaption(const TBrowserProfile& p)
{
    return QStringLiteral("%1: %2").arg(p.Browser, p.Name);
}

} // namespace

QSet<QString> CatalogueEngineIdentities(const QTreeWidget* tree)
{
    QSet<QString> identities;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        if (HasAddress(node)) {
            const TMyRec* rec = node->record();
            identities.insert(EngineIdentity(rec->Address, rec->PostField, rec->OtherFields));
        }
        return true;
    });
    return identities;
}

QSet<QString> FavouriteKeywords(const QTreeWidget* tree)
{
    QSet<QString> keywords;
    TCatalogueNode* section = FirstTopLevelNode(tree);
    if (!section) return keywords;
    QList<QTreeWidgetItem*> stack{section};
    while (!stack.isEmpty()) {
        QTreeWidgetItem* item = stack.takeLast();
        if (const QString k = NodeKeyword(asNode(item)); !k.isEmpty()) keywords.insert(k.toLower());
        for (int i = 0; i < item->childCount(); ++i) stack << item->child(i);
    }
    return keywords;
}

TfrmImportBrowser::TfrmImportBrowser(const QTreeWidget* catalogue, const QList<TBrowserProfileEngines>& profiles,
                                     QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImportBrowser"));
    setWindowTitle(Caption);
    auto* outer = new QVBoxLayout(this);

    auto* lblEngines = new QLabel(profiles.isEmpty() ? QStringLiteral("No browser profiles with search engines were found.")
                                                     : QStringLiteral("&Search engines found in your browsers:"),
                                  this);
    lblEngines->setObjectName(QStringLiteral("lblEngines"));
    trvEngines = new QTreeWidget(this);
    trvEngines->setObjectName(QStringLiteral("trvEngines"));
    trvEngines->setAccessibleName(QStringLiteral("Search engines found in your browsers"));
    trvEngines->setColumnCount(3);
    trvEngines->setHeaderLabels({QStringLiteral("Engine"), QStringLiteral("Keyword"), QStringLiteral("Note")});
    trvEngines->setRootIsDecorated(true);
    trvEngines->setUniformRowHeights(true);
    trvEngines->setSelectionMode(QAbstractItemView::SingleSelection);
    lblEngines->setBuddy(trvEngines);
    outer->addWidget(lblEngines);
    outer->addWidget(trvEngines, 1);

    const QSet<QString> known = CatalogueEngineIdentities(catalogue);
    const QSet<QString> keywords = FavouriteKeywords(catalogue);
    for (const TBrowserProfileEngines& p : profiles) {
        auto* top = new QTreeWidgetItem(trvEngines, {profileCaption(p.profile)});
        top->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        top->setToolTip(ColumnEngine, p.profile.Store);
        if (!p.read.ok) {
            top->setText(ColumnNote, QStringLiteral("Could not be read: ") + p.read.refusal);
            top->setToolTip(ColumnNote, top->text(ColumnNote));
            continue;
        }
        if (p.read.engines.isEmpty()) top->setText(ColumnNote, QStringLiteral("No search engines"));
        const QList<TBrowserImportStep> steps = PlanBrowserImport(p.read.engines, known, keywords, false);
        for (const TBrowserImportStep& step : steps) {
            const TBrowserEngine& e = *step.engine;
            auto* item = new QTreeWidgetItem(top, {e.Name, e.Keyword, step.why});
            item->setToolTip(ColumnEngine, e.Engine.Address.isEmpty() ? e.Name : e.Engine.Address);
            item->setToolTip(ColumnNote, step.why);
            if (step.add || step.offered) {
                item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(ColumnEngine, step.add ? Qt::Checked : Qt::Unchecked);
            } else {
                // Shown, unticked and greyed, so the user sees why.
                item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
                item->setCheckState(ColumnEngine, Qt::Unchecked);
            }
            m_items << qMakePair(item, e);
        }
        top->setExpanded(true);
    }
    trvEngines->header()->setSectionResizeMode(ColumnEngine, QHeaderView::Interactive);
    trvEngines->setColumnWidth(ColumnEngine, 260);
    trvEngines->setColumnWidth(ColumnKeyword, 90);
    if (trvEngines->topLevelItemCount() > 0) trvEngines->setCurrentItem(trvEngines->topLevelItem(0));

    auto* lblCategory = new QLabel(QStringLiteral("Favourites &category (pick one or type a new name):"), this);
    lblCategory->setObjectName(QStringLiteral("lblCategory"));
    cboCategory = new QComboBox(this);
    cboCategory->setObjectName(QStringLiteral("cboCategory"));
    cboCategory->setAccessibleName(QStringLiteral("Favourites category"));
    cboCategory->setEditable(true);
    cboCategory->setInsertPolicy(QComboBox::NoInsert);
    const QList<TCatalogueNode*> categories = favouriteCategories(catalogue);
    for (TCatalogueNode* c : categories) cboCategory->addItem(c->caption());
    // The first category below the section, as the command-line import does.
    cboCategory->setCurrentIndex(categories.size() > 1 ? 1 : 0);
    lblCategory->setBuddy(cboCategory);
    outer->addWidget(lblCategory);
    outer->addWidget(cboCategory);

    auto* buttons = new QDialogButtonBox(this);
    btnImport = buttons->addButton(QStringLiteral("Import"), QDialogButtonBox::AcceptRole);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    btnImport->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);

    connect(trvEngines, &QTreeWidget::itemChanged, this, [this] { updateImportButton(); });
    connect(cboCategory, &QComboBox::currentTextChanged, this, [this] { updateImportButton(); });
    updateImportButton();

    setTabOrder(trvEngines, cboCategory);
    setTabOrder(cboCategory, btnImport);
    setTabOrder(btnImport, btnCancel);
    trvEngines->setFocus();

    resize(760, 480);
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmImportBrowser::updateImportButton()
{
    bool any = false;
    for (const auto& [item, engine] : std::as_const(m_items))
        if (item->checkState(ColumnEngine) == Qt::Checked && (item->flags() & Qt::ItemIsEnabled)) any = true;
    btnImport->setEnabled(any && !IsBlank(cboCategory->currentText()));
}

QList<TBrowserEngine> TfrmImportBrowser::ChosenEngines() const
{
    QList<TBrowserEngine> out;
    for (const auto& [item, engine] : m_items)
        if (item->checkState(ColumnEngine) == Qt::Checked && (item->flags() & Qt::ItemIsEnabled)) out << engine;
    return out;
}

QString TfrmImportBrowser::CategoryTitle() const
{
    return Trim32(cboCategory->currentText());
}

int AddBrowserEngines(QTreeWidget* tree, const QList<TBrowserEngine>& engines, const QString& category, QStringList* notes)
{
    TCatalogueNode* section = FirstTopLevelNode(tree);
    if (!section || engines.isEmpty()) return 0;
    const QList<TBrowserImportStep> steps = PlanBrowserImport(engines, CatalogueEngineIdentities(tree), FavouriteKeywords(tree), true);
    TCatalogueNode* target = nullptr;
    for (TCatalogueNode* c : favouriteCategories(tree))
        if (c->caption() == category) {
            target = c;
            break;
        }
    int added = 0;
    for (const TBrowserImportStep& step : steps) {
        const TBrowserEngine& e = *step.engine;
        if (!step.add) {
            if (notes) *notes << QStringLiteral("\"%1\" was not added: %2").arg(e.Name, step.why);
            continue;
        }
        if (!target) {
            CheckRoomForChild(section);
            target = new TCatalogueNode(section, category);
            target->ImageIndex = ImageSection;
            target->SelectedIndex = SelectedImageSection;
            target->setRecord(CategoryRecord(NewId(), category));
        }
        CheckRoomForChild(target);
        TCatalogueNode* site = AddOpenSearchEngine(target, e.Engine);
        if (!step.keyword.isEmpty()) {
            TMyRec rec = *site->record();
            rec.Attributes = WithKeyword(rec.Attributes, step.keyword);
            site->setRecord(rec);
        }
        if (!step.why.isEmpty() && notes) *notes << QStringLiteral("\"%1\": %2").arg(e.Name, step.why);
        ++added;
    }
    return added;
}

int ImportBrowserEnginesCommand(QWidget* parent, QTreeWidget* tree)
{
    QList<TBrowserProfileEngines> profiles;
    {
        // Copying a large "Web Data" can take a moment.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        for (const TBrowserProfile& p : FindBrowserProfiles()) profiles << TBrowserProfileEngines{p, ReadBrowserEngines(p.Store)};
        QGuiApplication::restoreOverrideCursor();
    }
    TfrmImportBrowser dialog(tree, profiles, parent);
    if (dialog.exec() != QDialog::Accepted) return 0;
    const QList<TBrowserEngine> chosen = dialog.ChosenEngines();
    const QString category = dialog.CategoryTitle();
    if (chosen.isEmpty() || category.isEmpty()) return 0;
    QStringList notes;
    const int added = AddBrowserEngines(tree, chosen, category, &notes);
    QString text = added == 1 ? QStringLiteral("1 search engine was added to \"%1\".").arg(category)
                              : QStringLiteral("%1 search engines were added to \"%2\".").arg(added).arg(category);
    if (!notes.isEmpty()) text += QStringLiteral("\n\n") + notes.join(u'\n');
    AskUser(parent, {QMessageBox::Information, QStringLiteral("ImportBrowserMessage"), Caption, text});
    return added;
}
