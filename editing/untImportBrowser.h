#pragma once

#include "exchange/BrowserEngine.h"
#include "exchange/BrowserProfiles.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A browser profile and what reading its store gave.
struct TBrowserProfileEngines {
    TBrowserProfile profile;
    TBrowserEngineRead read;
};

// "Import Search Engines from Browser": the profiles found, each with its
// engines as check items (engines that cannot come, or are already in the
// catalogue, unticked and greyed, with why; hidden ones unticked), the
// Favourites category that receives them (an existing one, or a new name
// typed), and "Import".
class TfrmImportBrowser : public QDialog {
    Q_OBJECT
public:
    // `catalogue` gives the Favourites categories and tells which engines are
    // there already; it is only read.
    TfrmImportBrowser(const QTreeWidget* catalogue, const QList<TBrowserProfileEngines>& profiles,
                      QWidget* parent = nullptr);

    // The ticked engines, in the order shown.
    QList<TBrowserEngine> ChosenEngines() const;
    // The category title chosen or typed, trimmed.
    QString CategoryTitle() const;

private:
    void updateImportButton();

    QTreeWidget* trvEngines = nullptr;
    QComboBox* cboCategory = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* btnCancel = nullptr;
    // The engine behind each engine item.
    QList<QPair<QTreeWidgetItem*, TBrowserEngine>> m_items;
};

// The identities (EngineIdentity) of every entry of the catalogue, and the
// keywords of the Favourites section (lower-case): what an import checks
// engines against.
QSet<QString> CatalogueEngineIdentities(const QTreeWidget* tree);
QSet<QString> FavouriteKeywords(const QTreeWidget* tree);

// Adds `engines` to the Favourites category titled `category` (the first
// such in the Favourites section, the section itself included; a new
// category at the end of the section when there is none), as the import
// plan says, each as a "New Search Engine" entry with its keyword. Lines for
// the user (what was left out, and why) go to `notes`. Returns how many
// were added.
int AddBrowserEngines(QTreeWidget* tree, const QList<TBrowserEngine>& engines, const QString& category, QStringList* notes);

// The whole command: finds the profiles of the user's browsers, reads them,
// shows the window and adds what was chosen; then says what was added.
// The tree announces the change itself. Returns how many were added.
int ImportBrowserEnginesCommand(QWidget* parent, QTreeWidget* tree);
