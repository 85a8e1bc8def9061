// Remembered searches and the completion list under the search box.
#include "app/untMain.h"

#include "catalogue/Keywords.h"
#include "core/ErrorReport.h"
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/SearchCompleter.h"
#include "search/SearchHistory.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace {
const QString RememberSetting = QStringLiteral("RememberSearchHistory");
}

void TfrmMain::setupHistory()
{
    m_searchHistory = std::make_shared<TSearchHistory>(TFileLocations(m_exePath).SearchHistoryFilePath(), HistoryItems());
    m_searchHistory->Load();

    SearchCompleter = new TSearchCompleter(txtFind, m_searchHistory.get());
    // The keyword list is gathered once per change of the catalogue, not
    // per keystroke.
    SearchCompleter->Keywords = [this]() -> const std::vector<TKeywordTitle>& {
        if (!m_keywordsValid) {
            m_keywords = CollectKeywords(trvMain);
            m_keywordsValid = true;
        }
        return m_keywords;
    };
    connect(trvMain, &TCheckTree::CatalogueChanged, this, [this] { m_keywordsValid = false; });
    connect(SearchCompleter, &TSearchCompleter::SearchChosen, btnGo, &QPushButton::click);

    RememberSearchHistory1 = new QAction(QStringLiteral("Remember Search History"), this);
    RememberSearchHistory1->setObjectName(QStringLiteral("RememberSearchHistory1"));
    RememberSearchHistory1->setCheckable(true);
    RememberSearchHistory1->setChecked(SettingOrDefault(RememberSetting, QStringLiteral("1")) != u"0");
    mnuFile->insertAction(ClearBrowsingData1, RememberSearchHistory1);
    connect(RememberSearchHistory1, &QAction::triggered, this, &TfrmMain::RememberSearchHistory1Click);
}

void TfrmMain::RememberSearch(const QString& typed)
{
    if (PrivateSearching()) return;
    if (m_searchHistory && RememberSearchHistory1 && RememberSearchHistory1->isChecked()) m_searchHistory->Remember(typed);
}

void TfrmMain::RememberSearchHistory1Click()
{
    Guarded(this, [&] {
        WriteSetting(SettingsKey, RememberSetting, RememberSearchHistory1->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    });
}
