// Searches that come from outside the window: a later start of the program,
// the desktop's search.
#include "app/untMain.h"

#include "catalogue/CatalogueNode.h"
#include "catalogue/Keywords.h"
#include "desktop/CommandLine.h"
#include "editing/CheckTree.h"
#include "editing/Selection.h"

#include <QLineEdit>
#include <QTabWidget>

void TfrmMain::SearchFromOutside(const TStartRequest& request)
{
    if (isMinimized()) showNormal();
    else show();
    raise();
    activateWindow();
    if (request.privateSearching) SetPrivateSearching(true);
    if (request.engines.isEmpty() && request.text.isEmpty()) return;

    pagMain->setCurrentIndex(0);
    std::vector<TCatalogueNode*> entries;
    for (const QString& keyword : request.engines)
        if (TCatalogueNode* node = FindKeywordNode(trvMain, keyword)) entries.push_back(node);
    if (!entries.empty()) {
        // The entries become the ticks, together, as if the user had
        // cleared every tick and clicked each of them.
        TickOnly(trvMain, entries.front());
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const int state = entries[i]->StateIndex;
            if (state == StateChecked || state == StateStar) continue;
            trvMain->SetSelected(entries[i]);
            trvMain->ToggleCheckState(entries[i]);
        }
        txtFind->setText(request.text);
        btnGoClick();
        return;
    }
    txtFind->setText(request.text);
    if (const std::optional<TKeywordText> split = SplitKeywordText(request.text)) {
        if (FindKeywordNode(trvMain, split->keyword)) {
            btnGoClick();
            return;
        }
    }
    // Nothing is searched: the text waits, selected, to be changed or sent.
    txtFind->setFocus();
    txtFind->selectAll();
}
