// Suggestions from an engine in the completion list (opt-in).
#include "app/untMain.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/SuggestAddress.h"
#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/SearchCompleter.h"
#include "search/SuggestionFetcher.h"

#include <QAction>
#include <QActionGroup>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>

namespace {
const QString SuggestionsSetting = QStringLiteral("SearchSuggestions");
const QString SuggestionsFromSetting = QStringLiteral("SuggestionsFrom");
} // namespace

// Creates the fetcher and the two File menu entries (both inserted just above ClearBrowsingData1),
// then wires typing, arrivals, Go and catalogue changes to the fetcher and the completer.
void TfrmMain::setupSuggestions()
{
    SuggestionFetcher = new TSuggestionFetcher(this);

    // Off until the user turns it on: every keystroke would go to an engine.
    SearchSuggestions1 = new QAction(QStringLiteral("Search Suggestions"), this);
    SearchSuggestions1->setObjectName(QStringLiteral("SearchSuggestions1"));
    SearchSuggestions1->setCheckable(true);
    // Only a stored "1" turns suggestions on; a missing setting falls back to "0", and any other
    // value also leaves them off.
    SearchSuggestions1->setChecked(SettingOrDefault(SuggestionsSetting, QStringLiteral("0")) == u"1");
    mnuFile->insertAction(ClearBrowsingData1, SearchSuggestions1);
    connect(SearchSuggestions1, &QAction::triggered, this, &TfrmMain::SearchSuggestions1Click);

    mnuSuggestionsFrom = new QMenu(QStringLiteral("Suggestions From"), this);
    mnuSuggestionsFrom->setObjectName(QStringLiteral("mnuSuggestionsFrom"));
    mnuSuggestionsFrom->setAccessibleName(QStringLiteral("Suggestions From"));
    SuggestionsFrom1 = mnuSuggestionsFrom->menuAction();
    SuggestionsFrom1->setObjectName(QStringLiteral("SuggestionsFrom1"));
    mnuFile->insertMenu(ClearBrowsingData1, mnuSuggestionsFrom);
    // The submenu is rebuilt on every opening, so it always lists the engines the catalogue offers
    // at that moment.
    connect(mnuSuggestionsFrom, &QMenu::aboutToShow, this, &TfrmMain::mnuSuggestionsFromPopup);

    // A deletion, move or edit can remove or change the chosen engine, so the cached pair is
    // dropped and worked out again on next use.
    connect(trvMain, &TCheckTree::CatalogueChanged, this, [this] { m_suggestionEngineValid = false; });
    connect(txtFind, &QLineEdit::textEdited, this, [this](const QString& text) {
        // A private search sends what is typed nowhere before Go.
        if (!SearchSuggestions1->isChecked() || PrivateSearching()) return;
        // The address is set before every request because the engine may have changed since the
        // last one; while the cache is valid, SuggestionEngine returns it without walking the
        // tree.
        SuggestionFetcher->SetAddress(SuggestionEngine().second);
        SuggestionFetcher->Request(text);
    });
    connect(SuggestionFetcher, &TSuggestionFetcher::SuggestionsArrived, this,
            [this](const QString& text, const QStringList& suggestions) {
                // Checked again on arrival: the option or a private search may have been turned on
                // or off while the request was out.
                if (SearchSuggestions1->isChecked() && !PrivateSearching())
                    SearchCompleter->ShowSuggestions(text, suggestions, SuggestionEngine().first);
            });
    // A search that starts wants no more suggestions for what was typed.
    connect(btnGo, &QPushButton::clicked, this, [this] {
        SuggestionFetcher->Cancel();
        SearchCompleter->ClearSuggestions();
    });
}

// Two engines with the same suggestion address give one entry, the first one met; a later copy of
// that engine never appears in the menu.
std::vector<std::pair<TCatalogueNode*, QString>> TfrmMain::SuggestionEngines() const
{
    // Favourites first, then tree order; an address listed once.
    std::vector<std::pair<TCatalogueNode*, QString>> engines;
    QSet<QString> seen;
    ForEachNode(trvMain, [&](TCatalogueNode* node) {
        const QString address = NodeSuggest(node);
        if (!address.isEmpty() && !seen.contains(address)) {
            seen.insert(address);
            engines.emplace_back(node, address);
        }
        return true;
    });
    return engines;
}

std::pair<QString, QString> TfrmMain::SuggestionEngine()
{
    // The cache is cleared by a catalogue change, by the submenu opening and by a choice in it.
    if (m_suggestionEngineValid) return m_suggestionEngine;
    // Reset first, so that when no engine offers suggestions the cached result is a pair of empty
    // strings and later calls return it without another walk.
    m_suggestionEngine = {};
    m_suggestionEngineValid = true;
    // The engine chosen (by its id), or else the first that offers
    // suggestions.
    const QString id = SettingOrDefault(SuggestionsFromSetting, QString());
    const TCatalogueNode* node = id.isEmpty() ? nullptr : FindNodeById(trvMain, id);
    // Also taken when the stored id names a node that has no suggestion address, or no longer
    // exists.
    if (NodeSuggest(node).isEmpty()) {
        const auto engines = SuggestionEngines();
        node = engines.empty() ? nullptr : engines.front().first;
    }
    // The caption is passed to the completer with the suggestions; the address is what the fetcher
    // asks.
    if (node) m_suggestionEngine = {node->caption(), NodeSuggest(node)};
    return m_suggestionEngine;
}

void TfrmMain::mnuSuggestionsFromPopup()
{
    mnuSuggestionsFrom->clear();
    auto* group = new QActionGroup(mnuSuggestionsFrom);
    group->setExclusive(true);
    // Forces a fresh lookup so the tick below matches the current catalogue and setting.
    m_suggestionEngineValid = false;
    const QString current = SuggestionEngine().second;
    const auto engines = SuggestionEngines();
    for (const auto& [node, address] : engines) {
        QAction* item = mnuSuggestionsFrom->addAction(node->caption());
        item->setCheckable(true);
        // Compared by address, which is unique in the list, so at most one item is ticked.
        item->setChecked(address == current);
        // The node's id is what gets stored, so the choice follows the engine even if its place in
        // the tree changes.
        item->setData(ReadAttribute(NodeAttributes(node), QStringLiteral("id"), QString()));
        item->setToolTip(address);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, item] {
            Guarded(this, [&] {
                // After the id is stored, the cache is dropped so the next keystroke uses the new
                // engine, and the old engine's pending request and shown suggestions are
                // discarded.
                WriteSetting(SettingsKey, SuggestionsFromSetting, item->data().toString());
                m_suggestionEngineValid = false;
                SuggestionFetcher->Cancel();
                SearchCompleter->ClearSuggestions();
            });
        });
    }
    // A disabled item, so an empty submenu still says why it is empty.
    if (engines.empty()) mnuSuggestionsFrom->addAction(QStringLiteral("No engine offers suggestions"))->setEnabled(false);
}

void TfrmMain::SearchSuggestions1Click()
{
    Guarded(this, [&] {
        // Written as "1" or "0", the form read back at startup.
        WriteSetting(SettingsKey, SuggestionsSetting, SearchSuggestions1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    });
    // Turning the option off drops any pending request and the list on screen; turning it on waits
    // for the next keystroke.
    if (!SearchSuggestions1->isChecked()) {
        SuggestionFetcher->Cancel();
        SearchCompleter->ClearSuggestions();
    }
}
