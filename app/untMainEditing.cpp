// The tree's context menu and the editing commands.
#include "app/untMain.h"

#include "core/ErrorReport.h"
#include "editing/CheckTree.h"
#include "editing/ContextMenu.h"
#include "editing/Entries.h"
#include "editing/ImageList.h"
#include "editing/KeywordCommands.h"
#include "editing/Moving.h"
#include "editing/OpenSearchCommands.h"
#include "editing/untAddToFav.h"
#include "editing/untImportBrowser.h"
#include "search/SiteSearch.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {
// Appends an action and sets its object name and starting visibility; items that start hidden are
// meant to be shown only when the menu's state is applied just before it opens.
QAction* addMenuItem(QMenu* menu, const QString& name, const QString& caption, bool visible)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setVisible(visible);
    return a;
}

// Separators get names too, so the state applied before each popup can show or hide them like the
// items around them.
QAction* addSeparator(QMenu* menu, const QString& name, bool visible)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(name);
    a->setVisible(visible);
    return a;
}

// Every command that works on one row goes through this helper: the selection is brought into
// focus, the command gets the node selected at that moment, and it runs inside Guarded with the
// main window passed in.
template <class Command>
void runOnSelected(TfrmMain* w, Command command)
{
    // The command acts on the highlighted row, and leaves the keyboard's
    // focus on the row it highlights afterwards.
    TCheckTree* tree = w->trvMain;
    tree->FocusSelected();
    Guarded(w, [&] { command(tree->Selected()); });
    tree->FocusSelected();
}
} // namespace

// Builds the tree's context menu, adds the browser import to the File menu, sets up the
// site-search hook and the menu opener, and marks the catalogue modified whenever the tree reports
// a change.
void TfrmMain::setupEditing()
{
    // The toolbar images must exist before the menu is built, because Move Up, Move Down and
    // Delete take their icons from them.
    imgToolbar = CreateToolbarImages(this);

    QMenu* m = PopupMenu1;
    // The order of these calls is the order of the menu; items created with false stay hidden
    // until PopupMenu1Popup makes them visible for a suitable selection.
    mnuNewEngine = addMenuItem(m, QStringLiteral("mnuNewEngine"), QStringLiteral("New Search Engine"), false);
    mnuImportOpenSearch = addMenuItem(m, QStringLiteral("mnuImportOpenSearch"),
                                      QStringLiteral("Import OpenSearch Description…"), false);
    mnuNewCategory = addMenuItem(m, QStringLiteral("mnuNewCategory"), QStringLiteral("New Category"), false);
    N2 = addSeparator(m, QStringLiteral("N2"), true);
    mnuProperties = addMenuItem(m, QStringLiteral("mnuProperties"), QStringLiteral("Edit Details"), true);
    mnuSetKeyword = addMenuItem(m, QStringLiteral("mnuSetKeyword"), QStringLiteral("Set Keyword…"), false);
    mnuSpacer1 = addSeparator(m, QStringLiteral("mnuSpacer1"), false);
    MoveUp1 = addMenuItem(m, QStringLiteral("MoveUp1"), QStringLiteral("Move Up"), true);
    MoveUp1->setIcon(imgToolbar->Icon(ImgMoveUp));
    MoveDown1 = addMenuItem(m, QStringLiteral("MoveDown1"), QStringLiteral("Move Down"), true);
    MoveDown1->setIcon(imgToolbar->Icon(ImgMoveDown));
    N7 = addSeparator(m, QStringLiteral("N7"), true);
    AddtoFavourites1 = addMenuItem(m, QStringLiteral("AddtoFavourites1"), QStringLiteral("Add to Favourites"), true);
    AutoSelect = addMenuItem(m, QStringLiteral("AutoSelect"), QStringLiteral("Auto Select"), true);
    // Auto Select is the only checkable item; its tick is part of the state set each time the menu
    // opens.
    AutoSelect->setCheckable(true);
    mnuExportOpenSearch = addMenuItem(m, QStringLiteral("mnuExportOpenSearch"), QStringLiteral("Export as OpenSearch…"), true);
    mnuCheckEngines = addMenuItem(m, QStringLiteral("mnuCheckEngines"), QStringLiteral("Check Engines…"), true);
    N1 = addSeparator(m, QStringLiteral("N1"), true);
    mnuDelete = addMenuItem(m, QStringLiteral("mnuDelete"), QStringLiteral("Delete"), false);
    mnuDelete->setIcon(imgToolbar->Icon(ImgDelete));

    // Each time the menu is about to appear, its state is worked out again from the current
    // selection, so the flags given above last only until the first popup.
    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfrmMain::PopupMenu1Popup);
    connect(mnuNewEngine, &QAction::triggered, this, &TfrmMain::mnuNewEngineClick);
    connect(mnuNewCategory, &QAction::triggered, this, &TfrmMain::mnuNewCategoryClick);
    connect(mnuProperties, &QAction::triggered, this, &TfrmMain::mnuPropertiesClick);
    connect(mnuSetKeyword, &QAction::triggered, this, &TfrmMain::mnuSetKeywordClick);
    connect(MoveUp1, &QAction::triggered, this, &TfrmMain::MoveUp1Click);
    connect(MoveDown1, &QAction::triggered, this, &TfrmMain::MoveDown1Click);
    connect(AddtoFavourites1, &QAction::triggered, this, &TfrmMain::AddtoFavourites1Click);
    connect(AutoSelect, &QAction::triggered, this, &TfrmMain::AutoSelectClick);
    connect(mnuDelete, &QAction::triggered, this, &TfrmMain::mnuDeleteClick);
    connect(mnuImportOpenSearch, &QAction::triggered, this, &TfrmMain::mnuImportOpenSearchClick);
    connect(mnuExportOpenSearch, &QAction::triggered, this, &TfrmMain::mnuExportOpenSearchClick);
    connect(mnuCheckEngines, &QAction::triggered, this, &TfrmMain::mnuCheckEnginesClick);

    // File > Import Search Engines from Browser…, first, in a group of its
    // own: the items below keep their places (Clear Browsing Data… just above
    // Exit).
    ImportSearchEngines1 = new QAction(QStringLiteral("Import Search Engines from Browser…"), this);
    ImportSearchEngines1->setObjectName(QStringLiteral("ImportSearchEngines1"));
    // value(0) gives null on an empty menu; insertAction then appends, and no separator is added
    // because nothing follows it.
    QAction* firstFileItem = mnuFile->actions().value(0);
    mnuFile->insertAction(firstFileItem, ImportSearchEngines1);
    if (firstFileItem) mnuFile->insertSeparator(firstFileItem);
    connect(ImportSearchEngines1, &QAction::triggered, this, &TfrmMain::ImportSearchEngines1Click);

    // Result pages that advertise their search offer it for Favourites.
    TSiteSearchDiscovery::AddToFavourites = [window = QPointer<TfrmMain>(this)](QWidget* parent, const QUrl& description) {
        if (!window) return;
        Guarded(parent, [&] {
            // Only a successful add marks the catalogue for saving; a cancelled or failed one
            // leaves Modified as it was.
            if (AddSiteSearchCommand(parent, window->trvMain, description)) window->Modified = true;
        });
    };

    // The opener calls back with a screen position, and the same PopupMenu1 is shown there, so
    // aboutToShow still refreshes it.
    TreeMenuOpener = new TTreeMenuOpener(trvMain, [this](const QPoint& globalPos) { PopupMenu1->popup(globalPos); });

    // Whatever changes the catalogue marks it for saving at close; loading
    // it at start-up keeps the mark as it was.
    connect(trvMain, &TCheckTree::CatalogueChanged, this, [this] { Modified = true; });
}

// The state comes from the selected node alone; a null selection is passed on unchanged.
void TfrmMain::PopupMenu1Popup()
{
    ApplyContextMenuState(*this, ContextMenuState(trvMain, trvMain->Selected()));
}

// Moving the row changes the selection's place, and runOnSelected refocuses it afterwards so
// repeated presses keep working on it.
void TfrmMain::MoveUp1Click()
{
    runOnSelected(this, [&](TCatalogueNode* node) { MoveNodeUp(trvMain, node); });
}

void TfrmMain::MoveDown1Click()
{
    runOnSelected(this, [&](TCatalogueNode* node) { MoveNodeDown(trvMain, node); });
}

void TfrmMain::mnuNewEngineClick()
{
    runOnSelected(this, [&](TCatalogueNode* node) { NewEngineCommand(this, node); });
}

void TfrmMain::mnuNewCategoryClick()
{
    runOnSelected(this, [&](TCatalogueNode* node) { NewCategoryCommand(this, node); });
}

void TfrmMain::mnuPropertiesClick()
{
    runOnSelected(this, [&](TCatalogueNode* node) { EditDetailsCommand(this, node); });
}

void TfrmMain::mnuSetKeywordClick()
{
    runOnSelected(this, [&](TCatalogueNode* node) { SetKeywordCommand(this, trvMain, node); });
}

void TfrmMain::mnuDeleteClick()
{
    runOnSelected(this, [&](TCatalogueNode* node) { DeleteCommand(this, node); });
}

void TfrmMain::AddtoFavourites1Click()
{
    runOnSelected(this, [&](TCatalogueNode* node) { AddToFavouritesCommand(this, trvMain, node); });
}

// This goes through Guarded but not runOnSelected, so focus is not moved; Modified is set only
// when the import reports success.
void TfrmMain::mnuImportOpenSearchClick()
{
    Guarded(this, [&] {
        if (ImportOpenSearchCommand(this, trvMain->Selected())) Modified = true;
    });
}

void TfrmMain::ImportSearchEngines1Click()
{
    Guarded(this, [&] { ImportBrowserEnginesCommand(this, trvMain); });
}

// Exporting only reads the selected entry, so Modified is left untouched.
void TfrmMain::mnuExportOpenSearchClick()
{
    Guarded(this, [&] { ExportOpenSearchCommand(this, trvMain->Selected()); });
}
