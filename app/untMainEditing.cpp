// The tree's context menu and the editing commands.
#include "app/untMain.h"

#include "core/ErrorReport.h"
#include "editing/CheckTree.h"
#include "editing/ContextMenu.h"
#include "editing/Entries.h"
#include "editing/ImageList.h"
#include "editing/Moving.h"
#include "editing/OpenSearchCommands.h"
#include "editing/untAddToFav.h"
#include "search/SiteSearch.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {
QAction* addMenuItem(QMenu* menu, const QString& name, const QString& caption, bool visible)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setVisible(visible);
    return a;
}

QAction* addSeparator(QMenu* menu, const QString& name, bool visible)
{
    QAction* a = menu->addSeparator();
    a->setObjectName(name);
    a->setVisible(visible);
    return a;
}
} // namespace

void TfrmMain::setupEditing()
{
    imgToolbar = CreateToolbarImages(this);

    QMenu* m = PopupMenu1;
    mnuNewEngine = addMenuItem(m, QStringLiteral("mnuNewEngine"), QStringLiteral("New Search Engine"), false);
    mnuImportOpenSearch = addMenuItem(m, QStringLiteral("mnuImportOpenSearch"),
                                      QStringLiteral("Import OpenSearch Description…"), false);
    mnuNewCategory = addMenuItem(m, QStringLiteral("mnuNewCategory"), QStringLiteral("New Category"), false);
    N2 = addSeparator(m, QStringLiteral("N2"), true);
    mnuProperties = addMenuItem(m, QStringLiteral("mnuProperties"), QStringLiteral("Edit Details"), true);
    mnuSpacer1 = addSeparator(m, QStringLiteral("mnuSpacer1"), false);
    MoveUp1 = addMenuItem(m, QStringLiteral("MoveUp1"), QStringLiteral("Move Up"), true);
    MoveUp1->setIcon(imgToolbar->Icon(ImgMoveUp));
    MoveDown1 = addMenuItem(m, QStringLiteral("MoveDown1"), QStringLiteral("Move Down"), true);
    MoveDown1->setIcon(imgToolbar->Icon(ImgMoveDown));
    N7 = addSeparator(m, QStringLiteral("N7"), true);
    AddtoFavourites1 = addMenuItem(m, QStringLiteral("AddtoFavourites1"), QStringLiteral("Add to Favourites"), true);
    AutoSelect = addMenuItem(m, QStringLiteral("AutoSelect"), QStringLiteral("Auto Select"), true);
    AutoSelect->setCheckable(true);
    mnuExportOpenSearch = addMenuItem(m, QStringLiteral("mnuExportOpenSearch"), QStringLiteral("Export as OpenSearch…"), true);
    N1 = addSeparator(m, QStringLiteral("N1"), true);
    mnuDelete = addMenuItem(m, QStringLiteral("mnuDelete"), QStringLiteral("Delete"), false);
    mnuDelete->setIcon(imgToolbar->Icon(ImgDelete));

    connect(PopupMenu1, &QMenu::aboutToShow, this, &TfrmMain::PopupMenu1Popup);
    connect(mnuNewEngine, &QAction::triggered, this, &TfrmMain::mnuNewEngineClick);
    connect(mnuNewCategory, &QAction::triggered, this, &TfrmMain::mnuNewCategoryClick);
    connect(mnuProperties, &QAction::triggered, this, &TfrmMain::mnuPropertiesClick);
    connect(MoveUp1, &QAction::triggered, this, &TfrmMain::MoveUp1Click);
    connect(MoveDown1, &QAction::triggered, this, &TfrmMain::MoveDown1Click);
    connect(AddtoFavourites1, &QAction::triggered, this, &TfrmMain::AddtoFavourites1Click);
    connect(AutoSelect, &QAction::triggered, this, &TfrmMain::AutoSelectClick);
    connect(mnuDelete, &QAction::triggered, this, &TfrmMain::mnuDeleteClick);
    connect(mnuImportOpenSearch, &QAction::triggered, this, &TfrmMain::mnuImportOpenSearchClick);
    connect(mnuExportOpenSearch, &QAction::triggered, this, &TfrmMain::mnuExportOpenSearchClick);

    // Result pages that advertise their search offer it for Favourites.
    TSiteSearchDiscovery::AddToFavourites = [window = QPointer<TfrmMain>(this)](QWidget* parent, const QUrl& description) {
        if (!window) return;
        Guarded(parent, [&] {
            if (AddSiteSearchCommand(parent, window->trvMain, description)) window->Modified = true;
        });
    };

    TreeMenuOpener = new TTreeMenuOpener(trvMain, [this](const QPoint& globalPos) { PopupMenu1->popup(globalPos); });
}

void TfrmMain::PopupMenu1Popup()
{
    ApplyContextMenuState(*this, ContextMenuState(trvMain, trvMain->Selected()));
}

void TfrmMain::MoveUp1Click()
{
    Guarded(this, [&] {
        if (MoveNodeUp(trvMain, trvMain->Selected())) Modified = true;
    });
}

void TfrmMain::MoveDown1Click()
{
    Guarded(this, [&] {
        if (MoveNodeDown(trvMain, trvMain->Selected())) Modified = true;
    });
}

void TfrmMain::mnuNewEngineClick()
{
    Guarded(this, [&] {
        if (NewEngineCommand(this, trvMain->Selected())) Modified = true;
    });
}

void TfrmMain::mnuNewCategoryClick()
{
    Guarded(this, [&] {
        if (NewCategoryCommand(this, trvMain->Selected())) Modified = true;
    });
}

void TfrmMain::mnuPropertiesClick()
{
    Guarded(this, [&] {
        if (EditDetailsCommand(this, trvMain->Selected())) Modified = true;
    });
}

void TfrmMain::mnuDeleteClick()
{
    Guarded(this, [&] {
        if (DeleteCommand(this, trvMain->Selected())) Modified = true;
    });
}

void TfrmMain::AddtoFavourites1Click()
{
    Guarded(this, [&] {
        if (AddToFavouritesCommand(this, trvMain, trvMain->Selected())) Modified = true;
    });
}

void TfrmMain::mnuImportOpenSearchClick()
{
    Guarded(this, [&] {
        if (ImportOpenSearchCommand(this, trvMain->Selected())) Modified = true;
    });
}

void TfrmMain::mnuExportOpenSearchClick()
{
    Guarded(this, [&] { ExportOpenSearchCommand(this, trvMain->Selected()); });
}
