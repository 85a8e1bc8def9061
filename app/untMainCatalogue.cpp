// Loading and saving the catalogue files.
#include "app/untMain.h"

#include "core/FileLocations.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "editing/CheckTree.h"

#include <QMessageBox>
#include <QScopedValueRollback>

void TfrmMain::LoadCatalogues()
{
    // The key is derived once, files or not: the save at close needs it.
    if (!CatalogueFiles.IsOpen()) {
        // Beside the executable, or per user for an installed program, whose
        // first start copies in the catalogue the package ships.
        const TFileLocations locations(ExecutablePath());
        locations.SeedFromSharedData();
        CatalogueFiles.Open(locations.Directory(),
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
    CatalogueFiles.Save(trvMain);
}
