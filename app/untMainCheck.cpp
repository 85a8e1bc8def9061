// The tree's "Check Engines…": the check runs in search/'s window; the
// window's requests to show or edit an engine come back here.
#include "app/untMain.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "editing/ContextMenu.h"
#include "search/SearchRequest.h"
#include "search/untCheckEngines.h"

#include <QTreeWidgetItemIterator>

namespace {
QString nodeId(const TCatalogueNode* node)
{
    return ReadAttribute(NodeAttributes(node), QStringLiteral("id"), QString());
}

// The engine the window means: the engine with its id in the section it was
// checked in, if it is still there.
TCatalogueNode* findEngine(TCheckTree* tree, const TEngineToCheck& engine, bool inFavourites)
{
    if (engine.Id.isEmpty()) return nullptr;
    TCatalogueNode* favourites = FirstTopLevelNode(tree);
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        TCatalogueNode* n = asNode(*it);
        if (n && n->isSite() && (TopLevelNode(n) == favourites) == inFavourites && nodeId(n) == engine.Id) return n;
    }
    return nullptr;
}
} // namespace

void TfrmMain::mnuCheckEnginesClick()
{
    TCatalogueNode* node = trvMain->Selected();
    const QList<TCatalogueNode*> nodes = EnginesBelow(node);
    if (nodes.isEmpty()) return;
    const bool inFavourites = TopLevelNode(node) == FirstTopLevelNode(trvMain);
    QList<TEngineToCheck> engines;
    engines.reserve(nodes.size());
    for (const TCatalogueNode* n : nodes)
        // Favourites copied from the catalogue are edited there, not here
        // (as "Edit Details" in the tree's menu).
        engines << TEngineToCheck{nodeId(n), n->caption(), BuildSearchRequest(*n->record(), TEngineCheck::DefaultText),
                                  inFavourites && IsBlank(n->record()->Link)};

    auto* window = new TfrmCheckEngines(engines, TEngineCheck::DefaultJobs,
                                        TEngineCheck::DefaultTimeoutSeconds * 1000, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &TfrmCheckEngines::ShowInTree, this, [this, inFavourites](const TEngineToCheck& engine) {
        if (TCatalogueNode* n = findEngine(trvMain, engine, inFavourites)) {
            trvMain->SetSelected(n);
            trvMain->scrollToItem(n);
            activateWindow();
            trvMain->setFocus();
        }
    });
    connect(window, &TfrmCheckEngines::EditDetails, this, [this, inFavourites](const TEngineToCheck& engine) {
        if (TCatalogueNode* n = findEngine(trvMain, engine, inFavourites)) {
            trvMain->SetSelected(n);
            activateWindow();
            mnuPropertiesClick();
        }
    });
    window->show();
}
