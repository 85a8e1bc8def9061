// Loading and saving the catalogue files.
#include "app/untMain.h"

#include "core/Settings.h"
#include "editing/CheckTree.h"

#include <QMessageBox>
#include <QScopedValueRollback>

void TfrmMain::LoadCatalogues()
{
    // The key is derived once, files or not: the save at close needs it.
    if (!CatalogueFiles.IsOpen())
        CatalogueFiles.Open(ExecutableDirectory(),
                            SettingOrDefault(CataloguePassphraseSetting, QString::fromLatin1(DefaultCataloguePassphrase)));
    // Filling the tree from the files changes nothing that needs saving.
    const QScopedValueRollback<bool> keepModified(Modified);
    CatalogueFiles.Load(trvMain);
    // The first section carries the star and starts selected.
    if (TCatalogueNode* first = FirstTopLevelNode(trvMain)) {
        trvMain->SetStateIndex(first, StateStar);
        trvMain->SetSelected(first);
    }
}

void TfrmMain::SaveCatalogues()
{
    if (!Modified) return;
    // Without a key the catalogue was never loaded: the tree does not hold
    // the files' content, so writing it would only destroy them.
    if (!CatalogueFiles.IsOpen()) return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Sondera"), QStringLiteral("Save Changes?"),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("SaveChangesBox"));
    if (box.exec() != QMessageBox::Yes) return;
    CatalogueFiles.Save(trvMain);
}
