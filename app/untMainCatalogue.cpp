// Loading and saving the catalogue files; the catalogue folder, and changes
// made to its files from outside (another machine, through a sync tool).
#include "app/untMain.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueWatcher.h"
#include "core/ErrorReport.h"
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "editing/CheckTree.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// How long a message stays in the status bar.
constexpr int StatusMs = 20000;

// A node's identity across a reload: its id, or where it has none, the
// captions from the top down.
QString viewKey(const TCatalogueNode* node)
{
    const QString id = node->record() ? ReadAttribute(node->record()->Attributes, QStringLiteral("id"), QString()) : QString();
    if (!id.isEmpty()) return id;
    QString path;
    for (const TCatalogueNode* n = node; n; n = n->parentNode()) path.prepend(u'\x1e' + n->caption());
    return path;
}

// What the user sees of the tree that a reload must not take away.
struct TTreeView {
    QHash<QString, int> states;
    QSet<QString> expanded;
    QString selected;
    QString current;
    QString top;
    int topOffset = 0;
};

TTreeView captureView(TCheckTree* tree)
{
    TTreeView view;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        const QString key = viewKey(node);
        if (!view.states.contains(key)) view.states.insert(key, node->StateIndex);
        if (node->isExpanded()) view.expanded.insert(key);
        return true;
    });
    if (TCatalogueNode* selected = tree->Selected()) view.selected = viewKey(selected);
    if (TCatalogueNode* current = asNode(tree->currentItem())) view.current = viewKey(current);
    if (TCatalogueNode* top = asNode(tree->itemAt(QPoint(1, 1)))) {
        view.top = viewKey(top);
        view.topOffset = tree->visualItemRect(top).top();
    }
    return view;
}

void restoreView(TCheckTree* tree, const TTreeView& view)
{
    QHash<QString, TCatalogueNode*> byKey;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        const QString key = viewKey(node);
        if (byKey.contains(key)) return true;
        byKey.insert(key, node);
        if (const auto state = view.states.constFind(key); state != view.states.cend()) tree->SetStateIndex(node, *state);
        node->setExpanded(view.expanded.contains(key));
        return true;
    });
    if (TCatalogueNode* current = byKey.value(view.current)) tree->setCurrentItem(current);
    if (TCatalogueNode* selected = byKey.value(view.selected)) tree->SetSelected(selected);
    if (TCatalogueNode* top = byKey.value(view.top)) {
        tree->scrollToItem(top, QAbstractItemView::PositionAtTop);
        tree->verticalScrollBar()->setValue(tree->verticalScrollBar()->value() - view.topOffset);
    }
    tree->viewport()->update();
}

} // namespace

QString TfrmMain::CatalogueFolder() const
{
    return CatalogueFiles.Directory();
}

void TfrmMain::setupCatalogue()
{
    m_catalogueFolder = ChosenCatalogueFolder(m_options.catalogueFolder);
    ChooseFolder = [this](const QString& current) {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Catalogue Folder"), current);
    };

    // The folder commands, a group of their own, come after the import
    // group and before Downloads.
    QAction* first = Downloads1;
    CatalogueFolder1 = new QAction(QStringLiteral("Catalogue Folder…"), mnuFile);
    CatalogueFolder1->setObjectName(QStringLiteral("CatalogueFolder1"));
    CatalogueFolder1->setStatusTip(QStringLiteral("Keeps favourites.dat and sites.dat in a folder of your choice, such as one a sync tool shares."));
    UseDefaultCatalogueFolder1 = new QAction(QStringLiteral("Use the Default Folder"), mnuFile);
    UseDefaultCatalogueFolder1->setObjectName(QStringLiteral("UseDefaultCatalogueFolder1"));
    mnuFile->insertAction(first, CatalogueFolder1);
    mnuFile->insertAction(first, UseDefaultCatalogueFolder1);
    mnuFile->insertSeparator(first);
    connect(CatalogueFolder1, &QAction::triggered, this, &TfrmMain::CatalogueFolder1Click);
    connect(UseDefaultCatalogueFolder1, &QAction::triggered, this, &TfrmMain::UseDefaultCatalogueFolder1Click);

    // Messages only: the bar shows while it has one.
    QStatusBar* status = statusBar();
    status->setObjectName(QStringLiteral("stsMain"));
    status->setSizeGripEnabled(false);
    status->setVisible(false);
    connect(status, &QStatusBar::messageChanged, status, [status](const QString& text) { status->setVisible(!text.isEmpty()); });

    // The bar offering a sync tool's conflict copy, above the tabs.
    ConflictBar = new QWidget(centralWidget());
    ConflictBar->setObjectName(QStringLiteral("ConflictBar"));
    ConflictBar->setAccessibleName(QStringLiteral("Conflict copy of the catalogue"));
    ConflictBar->setAutoFillBackground(true);
    ConflictBar->setBackgroundRole(QPalette::ToolTipBase);
    auto* row = new QHBoxLayout(ConflictBar);
    row->setContentsMargins(6, 3, 6, 3);
    auto* icon = new QLabel(ConflictBar);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    lblConflictCopy = new QLabel(ConflictBar);
    lblConflictCopy->setObjectName(QStringLiteral("lblConflictCopy"));
    lblConflictCopy->setTextFormat(Qt::PlainText);
    lblConflictCopy->setForegroundRole(QPalette::ToolTipText);
    auto* merge = new QPushButton(QStringLiteral("Merge"), ConflictBar);
    merge->setObjectName(QStringLiteral("btnMergeConflictCopy"));
    auto* ignore = new QPushButton(QStringLiteral("Ignore"), ConflictBar);
    ignore->setObjectName(QStringLiteral("btnIgnoreConflictCopy"));
    row->addWidget(icon);
    row->addWidget(lblConflictCopy, 1);
    row->addWidget(merge);
    row->addWidget(ignore);
    ConflictBar->setVisible(false);
    if (auto* outer = qobject_cast<QVBoxLayout*>(centralWidget()->layout())) outer->insertWidget(0, ConflictBar);
    connect(merge, &QPushButton::clicked, this, [this] { ConflictCopyAnswered(true); });
    connect(ignore, &QPushButton::clicked, this, [this] { ConflictCopyAnswered(false); });

    CatalogueWatcher = new TCatalogueWatcher(this);
    connect(CatalogueWatcher, &TCatalogueWatcher::Settled, this, &TfrmMain::CatalogueChangedOnDisk);
    connect(CatalogueWatcher, &TCatalogueWatcher::GaveUp, this, [this](const QString& path) {
        ShowStatus(QStringLiteral("\"%1\" changed on disk but cannot be read; the catalogue was left as it is.")
                       .arg(QDir::toNativeSeparators(path)));
    });
    connect(CatalogueWatcher, &TCatalogueWatcher::ConflictCopiesFound, this, [this](const QStringList& paths) {
        for (const QString& path : paths)
            if (!m_conflictCopies.contains(path)) m_conflictCopies << path;
        showConflictCopy();
    });
}

void TfrmMain::ShowStatus(const QString& text)
{
    statusBar()->showMessage(text, StatusMs);
}

void TfrmMain::LoadCatalogues()
{
    // The key is derived once, files or not: the save at close needs it.
    if (!CatalogueFiles.IsOpen()) {
        // Beside the executable, or per user for an installed program, whose
        // first start copies in the catalogue the package ships; or the
        // folder the user chose, started the same way when it is empty.
        const TFileLocations locations(ExecutablePath(), m_catalogueFolder);
        locations.SeedFromSharedData();
        CatalogueFiles.Open(locations.CatalogueDirectory(),
                            SettingOrDefault(CataloguePassphraseSetting, QString::fromLatin1(DefaultCataloguePassphrase)));
    }
    // Filling the tree from the files changes nothing that needs saving.
    const QScopedValueRollback<bool> keepModified(Modified);
    CatalogueFiles.Load(trvMain);
    // The first section carries the star and starts selected.
    if (TCatalogueNode* first = FirstTopLevelNode(trvMain)) {
        trvMain->SetStateIndex(first, StateStar);
        trvMain->SetSelected(first);
    }
    if (CatalogueWatcher) {
        CatalogueWatcher->Watch(CatalogueFiles.Directory(), {FavouritesFileName, SitesFileName});
        m_conflictCopies = CatalogueWatcher->ConflictCopies();
        showConflictCopy();
    }
}

void TfrmMain::SaveCatalogues()
{
    if (!Modified) return;
    // Without a key the catalogue was never loaded: the tree does not hold
    // the files' content, so writing it would only destroy them.
    if (!CatalogueFiles.IsOpen()) return;
    const TPrompt question{QMessageBox::Question, QStringLiteral("SaveChangesBox"), QStringLiteral("Sondera"),
                           QStringLiteral("Save Changes?"), QMessageBox::Yes | QMessageBox::No};
    if (AskUser(this, question) != QMessageBox::Yes) return;
    SaveCatalogueFiles();
}

void TfrmMain::SaveCatalogueFiles()
{
    const TTreeView view = captureView(trvMain);
    TDiskUpdate merged;
    {
        const QScopedValueRollback<bool> keepModified(Modified);
        CatalogueFiles.Save(trvMain, &merged);
    }
    if (merged.changed) restoreView(trvMain, view);
    Modified = false;
    if (merged.changed) reportUpdate(merged, true);
}

void TfrmMain::CatalogueChangedOnDisk()
{
    if (!CatalogueFiles.IsOpen()) return;
    // A dialog or menu may hold on to entries of the tree: the tree is
    // rebuilt only once it has closed.
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        CatalogueWatcher->Later();
        return;
    }
    const TTreeView view = captureView(trvMain);
    const bool merge = Modified;
    TDiskUpdate update;
    {
        // Unsaved changes stay unsaved; a plain reload leaves nothing to save.
        const QScopedValueRollback<bool> keepModified(Modified);
        update = CatalogueFiles.Update(trvMain, merge);
    }
    if (update.waiting) {
        CatalogueWatcher->NotReadable(update.unreadable);
        return;
    }
    CatalogueWatcher->Readable();
    if (!update.changed) return;
    restoreView(trvMain, view);
    reportUpdate(update, merge);
    emit CatalogueReloaded();
}

void TfrmMain::reportUpdate(const TDiskUpdate& update, bool merged)
{
    QString text = QStringLiteral("The catalogue was updated from disk.");
    if (merged) {
        text += update.outcome.conflicts == 0
                    ? QStringLiteral(" Your unsaved changes were merged into it.")
                    : update.outcome.conflicts == 1
                    ? QStringLiteral(" Your unsaved changes were merged into it; 1 conflict was kept as a \"(conflict)\" entry.")
                    : QStringLiteral(" Your unsaved changes were merged into it; %1 conflicts were kept as \"(conflict)\" entries.")
                          .arg(update.outcome.conflicts);
    }
    if (update.outcome.byPosition && !m_saidByPosition) {
        m_saidByPosition = true;
        text += QStringLiteral(" Some entries have no id or share one; they were matched by title, address and position.");
    }
    ShowStatus(text);
}

void TfrmMain::showConflictCopy()
{
    if (!ConflictBar) return;
    while (!m_conflictCopies.isEmpty() && !QFileInfo::exists(m_conflictCopies.first())) m_conflictCopies.removeFirst();
    if (m_conflictCopies.isEmpty()) {
        ConflictBar->setVisible(false);
        return;
    }
    const QString text = QStringLiteral("A sync tool kept a conflicting copy of the catalogue: %1")
                             .arg(QFileInfo(m_conflictCopies.first()).fileName());
    lblConflictCopy->setText(text);
    ConflictBar->setAccessibleDescription(text);
    ConflictBar->setVisible(true);
}

void TfrmMain::ConflictCopyAnswered(bool merge)
{
    if (m_conflictCopies.isEmpty()) return;
    const QString path = m_conflictCopies.takeFirst();
    Guarded(this, [&] {
        if (merge) {
            const TTreeView view = captureView(trvMain);
            const TMergeOutcome outcome = CatalogueFiles.MergeCopy(trvMain, path);
            restoreView(trvMain, view);
            if (outcome.added > 0) Modified = true;
            ShowStatus(outcome.added == 1 ? QStringLiteral("1 entry of the conflicting copy was added.")
                                          : QStringLiteral("%1 entries of the conflicting copy were added.").arg(outcome.added));
        }
        // Kept, never deleted: out of the way in a folder of its own.
        if (MoveConflictCopy(path).isEmpty())
            ShowStatus(QStringLiteral("Cannot move \"%1\" into the conflicts folder.").arg(QDir::toNativeSeparators(path)));
    });
    showConflictCopy();
}

void TfrmMain::CatalogueFolder1Click()
{
    const QString chosen = ChooseFolder ? ChooseFolder(CatalogueFiles.Directory()) : QString();
    if (chosen.isEmpty()) return;
    SwitchCatalogueFolder(chosen);
}

void TfrmMain::UseDefaultCatalogueFolder1Click()
{
    SwitchCatalogueFolder(QString());
}

void TfrmMain::SwitchCatalogueFolder(const QString& folder)
{
    Guarded(this, [&] {
        // What was changed here goes to the folder it came from.
        SaveCatalogues();
        WriteSetting(SettingsKey, CatalogueFolderSetting, folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath()));
        m_catalogueFolder = folder.isEmpty() ? QString() : QDir::cleanPath(QDir(folder).absolutePath());
        const TFileLocations locations(ExecutablePath(), m_catalogueFolder);
        locations.SeedFromSharedData();
        CatalogueFiles.Open(locations.CatalogueDirectory(),
                            SettingOrDefault(CataloguePassphraseSetting, QString::fromLatin1(DefaultCataloguePassphrase)));
        LoadCatalogues();
        Modified = false;
        ShowStatus(QStringLiteral("The catalogue now lives in %1.").arg(QDir::toNativeSeparators(CatalogueFiles.Directory())));
        emit CatalogueFolderChanged(CatalogueFiles.Directory());
    });
}
