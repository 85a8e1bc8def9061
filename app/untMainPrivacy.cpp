// The privacy rules of the result pages and banners: the File menu's group.
#include "app/untMain.h"

#include "app/StartPage.h"
#include "core/ErrorReport.h"
#include "search/PrivacyRules.h"
#include "search/SearchCompleter.h"
#include "search/SuggestionFetcher.h"
#include "search/WebProfile.h"

#include <QAction>
#include <QLabel>
#include <QMenu>

namespace {
QAction* privacyItem(QMenu* menu, QAction* before, const QString& name, const QString& caption, bool on)
{
    auto* item = new QAction(caption, menu);
    item->setObjectName(name);
    item->setCheckable(true);
    item->setChecked(on);
    menu->insertAction(before, item);
    return item;
}
} // namespace

void TfrmMain::setupPrivacy()
{
    // A group of its own, above the line that sets Exit apart.
    QAction* before = Exit1;
    const QList<QAction*> items = mnuFile->actions();
    const qsizetype exit = items.indexOf(Exit1);
    if (exit > 0 && items.at(exit - 1)->isSeparator()) before = items.at(exit - 1);
    mnuFile->insertSeparator(before);
    const TPrivacyOptions options = ReadPrivacyOptions();
    BlockThirdPartyCookies1 = privacyItem(mnuFile, before, QStringLiteral("BlockThirdPartyCookies1"),
                                          QStringLiteral("Block Third-Party Cookies"), options.blockThirdPartyCookies);
    BlockThirdPartyCookies1->setStatusTip(
        QStringLiteral("Cookies of other sites embedded in a page are neither stored nor sent."));
    GlobalPrivacyControl1 = privacyItem(mnuFile, before, QStringLiteral("GlobalPrivacyControl1"),
                                        QStringLiteral("Global Privacy Control"), options.globalPrivacyControl);
    GlobalPrivacyControl1->setStatusTip(QStringLiteral("Tells every site not to sell or share your data."));
    RemoveTrackingParameters1 = privacyItem(mnuFile, before, QStringLiteral("RemoveTrackingParameters1"),
                                            QStringLiteral("Remove Tracking Parameters"), options.removeTrackingParameters);
    RemoveTrackingParameters1->setStatusTip(
        QStringLiteral("Links you open or copy from a page lose the parameters that only track the click."));
    PrivateSearching1 = privacyItem(mnuFile, before, QStringLiteral("PrivateSearching1"), QStringLiteral("Private Searching"), false);
    PrivateSearching1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    PrivateSearching1->setStatusTip(QStringLiteral("The next searches keep no cookies, cache or site data once their tabs "
                                                   "close, and are not remembered."));
    // The key works wherever the focus is, not only in the open menu.
    addAction(PrivateSearching1);
    KeepEnginesApart1 = privacyItem(mnuFile, before, QStringLiteral("KeepEnginesApart1"), QStringLiteral("Keep Engines Apart"),
                                    TWebProfile::KeepEnginesApart());
    KeepEnginesApart1->setStatusTip(QStringLiteral("Each search engine keeps its cookies and site data to itself."));
    connect(BlockThirdPartyCookies1, &QAction::triggered, this, &TfrmMain::BlockThirdPartyCookies1Click);
    connect(GlobalPrivacyControl1, &QAction::triggered, this, &TfrmMain::GlobalPrivacyControl1Click);
    connect(RemoveTrackingParameters1, &QAction::triggered, this, &TfrmMain::RemoveTrackingParameters1Click);
    connect(PrivateSearching1, &QAction::triggered, this, &TfrmMain::PrivateSearching1Click);
    connect(KeepEnginesApart1, &QAction::triggered, this, &TfrmMain::KeepEnginesApart1Click);
    showPrivacyState();
}

bool TfrmMain::PrivateSearching() const { return PrivateSearching1 && PrivateSearching1->isChecked(); }

void TfrmMain::SetPrivateSearching(bool on)
{
    if (!PrivateSearching1 || PrivateSearching1->isChecked() == on) return;
    PrivateSearching1->setChecked(on);
    PrivateSearching1Click();
}

void TfrmMain::PrivateSearching1Click()
{
    // What was typed so far is not sent for suggestions any more. The tabs
    // of a run stay as they are until the next search.
    if (PrivateSearching()) {
        if (SuggestionFetcher) SuggestionFetcher->Cancel();
        if (SearchCompleter) SearchCompleter->ClearSuggestions();
    }
    showPrivacyState();
}

void TfrmMain::KeepEnginesApart1Click()
{
    // From the next search on.
    showPrivacyState();
    Guarded(this, [&] { TWebProfile::SetKeepEnginesApart(KeepEnginesApart1->isChecked()); });
}

void TfrmMain::showPrivacyState()
{
    setWindowTitle(PrivateSearching() ? QStringLiteral("Sondera (Private)") : QStringLiteral("Sondera"));
    if (!lblStartPage) return;
    const auto on = [](const QAction* item) { return item && item->isChecked(); };
    ShowStartPageText(lblStartPage, StartPageText(on(BlockThirdPartyCookies1), on(GlobalPrivacyControl1),
                                                  PrivateSearching(), on(KeepEnginesApart1)));
}

void TfrmMain::discardPrivateRun()
{
    if (m_webProfile && m_privateProfile) m_webProfile->DiscardPrivateProfile(m_privateProfile);
    m_privateProfile = nullptr;
}

void TfrmMain::BlockThirdPartyCookies1Click() { privacyItemChanged(); }

void TfrmMain::GlobalPrivacyControl1Click() { privacyItemChanged(); }

void TfrmMain::RemoveTrackingParameters1Click() { privacyItemChanged(); }

void TfrmMain::privacyItemChanged()
{
    TPrivacyOptions options;
    options.blockThirdPartyCookies = BlockThirdPartyCookies1->isChecked();
    options.globalPrivacyControl = GlobalPrivacyControl1->isChecked();
    options.removeTrackingParameters = RemoveTrackingParameters1->isChecked();
    // The pages follow at once, even should the store fail to keep it.
    if (m_webProfile) m_webProfile->PrivacyRules()->SetOptions(options);
    showPrivacyState();
    Guarded(this, [&] { WritePrivacyOptions(options); });
}
