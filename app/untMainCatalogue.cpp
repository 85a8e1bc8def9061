// Loading and saving the catalogue files.
#include "app/untMain.h"

#include "catalogue/BuiltinDocuments.h"
#include "catalogue/CatalogueXml.h"
#include "editing/CheckTree.h"

void TfrmMain::LoadCatalogues()
{
    trvMain->clear();
    for (const char* text : {FavouritesDefault, CatalogueDefault}) {
        pugi::xml_document doc;
        doc.load_string(text);
        BuildTreeFromXml(doc.document_element(), trvMain, nullptr);
    }
    // The first section carries the star and starts selected.
    if (TCatalogueNode* first = FirstTopLevelNode(trvMain)) {
        trvMain->SetStateIndex(first, StateStar);
        trvMain->SetSelected(first);
    }
}

void TfrmMain::SaveCatalogues()
{
}
