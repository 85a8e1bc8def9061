// The search run, the result tabs and the banners.
#include "app/untMain.h"

#include "app/Banners.h"
#include "app/StartPage.h"
#include "catalogue/CatalogueFiles.h"
#include "core/ErrorReport.h"
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/Keywords.h"
#include "editing/CheckTree.h"
#include "editing/Selection.h"
#include "search/AllResults.h"
#include "search/PageLifecycle.h"
#include "search/SearchHistory.h"
#include "search/SearchRun.h"
#include "search/SideBySide.h"
#include "search/Downloads.h"
#include "search/WebEngineBrowser.h"
#include "search/WebProfile.h"
#include "search/untDownloads.h"
#include "search/untBrowser.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>

namespace {
// What names an engine's own profile: its id; an entry without one, its
// address.
QString engineKey(const TCatalogueNode* node)
{
    const QString id = ReadAttribute(node->record()->Attributes, QStringLiteral("id"), QString());
    return id.isEmpty() ? QStringLiteral("address:") + node->record()->Address : id;
}
} // namespace

TBrowserFactory TfrmMain::browserFactory() const
{
    if (m_options.browserFactory) return TBrowserFactory(m_options.browserFactory);
    return WebEngineBrowserFactory(m_webProfile ? m_webProfile->profile() : nullptr);
}

bool TfrmMain::openExternally(const QUrl& url)
{
    return MayOpenExternally(url) && OpenUrl && OpenUrl(url);
}

void TfrmMain::setupSearch()
{
    // Pages of the real browser share one profile that keeps its cookies
    // and cache between runs; a test's browsers need none.
    if (!m_options.browserFactory) m_webProfile = new TWebProfile(this);
    if (m_webProfile) {
        // No download takes the name of a file the program reads itself.
        const TFileLocations files(m_options.executablePath, ChosenCatalogueFolder(m_options.catalogueFolder));
        m_webProfile->Downloads()->SetProgramFiles({files.CatalogueFilePath(SitesFileName),
                                                    files.CatalogueFilePath(FavouritesFileName), files.HistoryFilePath()});
    }
    Downloads1->setEnabled(m_webProfile != nullptr);
    const TBrowserFactory factory = browserFactory();
    const auto openUrl = [this](const QUrl& url) { return openExternally(url); };

    WebBrowser = new TfmeBrowser(factory, pnlBanner);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    WebBrowser->SetBannerMode(true);
    // A banner's new windows open in the user's own browser.
    WebBrowser->WebBrowser->OpenExternally = openUrl;
    pnlBanner->layout()->addWidget(WebBrowser);
    // Shown instead of the banner until there is one.
    lblStartPage = NewStartPage(pnlBanner);
    pnlBanner->layout()->addWidget(lblStartPage);
    WebBrowser->setVisible(false);

    WebBrowser1 = factory(pnlSky);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->Tag = -1;
    WebBrowser1->OpenExternally = openUrl;
    pnlSky->layout()->addWidget(WebBrowser1);

    SideBySide = new TSideBySide(pagMain);
    SideBySide->AddMenuItems(mnuView, this);
    PageLifecycle = new TPageLifecycle(pagMain, m_webProfile ? m_webProfile->Downloads() : nullptr);

    // Ctrl+Tab and Ctrl+Shift+Tab go round the tabs wherever the focus is,
    // inside a page included; side by side they move the set of panes.
    const auto step = [this](int by) {
        if (SideBySide->Step(by)) return;
        const int n = pagMain->count();
        if (n <= 1) return;
        // The focus goes to the tab row first, so the change of tab is
        // announced as the new tab, and not lost with the old page's focus
        // (which would land on the first control of the window).
        pagMain->tabBar()->setFocus(Qt::TabFocusReason);
        pagMain->setCurrentIndex((pagMain->currentIndex() + by + n) % n);
    };
    auto* nextTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextTab, &QShortcut::activated, this, [step] { step(1); });
    auto* previousTab = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), this);
    connect(previousTab, &QShortcut::activated, this, [step] { step(-1); });
    auto* previousTab2 = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), this);
    connect(previousTab2, &QShortcut::activated, this, [step] { step(-1); });

    // New Search on any result frame comes back to the one main window.
    TfmeBrowser::NewSearch = [] {
        if (TfrmMain* main = TfrmMain::Instance()) {
            main->pagMain->setCurrentIndex(0);
            main->txtFind->setFocus();
        }
    };

    connect(btnGo, &QPushButton::clicked, this, &TfrmMain::btnGoClick);
    connect(pagMain, &QTabWidget::currentChanged, this, &TfrmMain::pagMainChange);
}

void TfrmMain::btnGoClick()
{
    Guarded(this, [&] {
        // A first word that is an entry's keyword, with more text after it,
        // searches that entry alone for the rest: the ticks are set to it and
        // the search box keeps only what is searched.
        const QString typed = txtFind->text();
        QString searchText = typed;
        if (const std::optional<TKeywordText> split = SplitKeywordText(searchText)) {
            if (TCatalogueNode* node = FindKeywordNode(trvMain, split->keyword)) {
                TickOnly(trvMain, node);
                searchText = split->rest;
                txtFind->setText(searchText);
            }
        }
        TSearchRunContext context;
        context.tree = trvMain;
        context.pages = pagMain;
        context.browserFactory = browserFactory();
        context.openUrl = [this](const QUrl& url) { return openExternally(url); };
        // The node's own state is what ItemCheckState reports for its index;
        // reading it directly keeps one pass over a large catalogue.
        context.checkState = [](const TCatalogueNode* node) { return int(quint8(node->StateIndex & 0xff)); };
        context.refreshBanners = [this](const QString& text) { RefreshBanners(text); };
        context.messageParent = this;
        // The list follows the engines' tabs of this run.
        AllResults->BeginRun(searchText);
        context.resultTabMade = [this](TfmeBrowser* frame, const TCatalogueNode* node) { AllResults->AddEngine(frame, node); };
        // The last private run's profile goes once the run has taken its
        // tabs away (the profile waits for its pages), whatever happens.
        const auto previousRun = qScopeGuard([this, previous = m_privateProfile] {
            if (m_webProfile && previous) m_webProfile->DiscardPrivateProfile(previous);
        });
        m_privateProfile = nullptr;
        // Private Searching wins over engines kept apart.
        context.privateRun = PrivateSearching();
        if (context.privateRun && m_webProfile) {
            m_privateProfile = m_webProfile->NewPrivateProfile();
            context.browserFactory = m_webProfile->BrowserFactory(m_privateProfile);
        } else if (m_webProfile && KeepEnginesApart1 && KeepEnginesApart1->isChecked()) {
            context.engineBrowserFactory = [this](const TCatalogueNode* node) {
                return m_webProfile->BrowserFactory(m_webProfile->EngineProfile(engineKey(node)));
            };
        }
        UpdateSearchSide();
        RunSearch(context, searchText);
        if (!context.privateRun) RememberSearch(typed);
    });
}

void TfrmMain::RemoveResultTabs()
{
    // At close a failure is reported and keeps the window open.
    TearDownResultTabs(pagMain);
}

void TfrmMain::StartHomeBanner()
{
    const bool banners = BannersEnabled();
    m_homeBanner = banners;
    UpdateSearchSide();
    if (!banners) return;
    const QString uid = ReadSetting(SettingsKey, QStringLiteral("UID"));
    WebBrowser->WebBrowser->Navigate(HomeBannerStartAddress(uid, VersionString(), txtFind->text()));
}

void TfrmMain::RefreshBanners(const QString& searchText)
{
    // The host is read afresh: one set since start-up brings the banners.
    if (!BannersEnabled()) return;
    const QString uid = ReadSetting(SettingsKey, QStringLiteral("UID"));
    WebBrowser1->Navigate(SkyBannerAddress(uid, searchText));
    m_skyBanner = true;
    WebBrowser->WebBrowser->Navigate(HomeBannerSearchAddress(uid, searchText));
    m_homeBanner = true;
    UpdateSearchSide();
}

void TfrmMain::pagMainChange(int index)
{
    // A side banner that never had a page stays out of the way.
    pnlSky->setVisible(index > 0 && m_skyBanner);
}

void TfrmMain::ClearBrowsingData1Click()
{
    const auto answer = AskUser(this, {QMessageBox::Question, QStringLiteral("ClearBrowsingDataBox"),
                                       QApplication::applicationName(),
                                       QStringLiteral("Clear the cookies, cache and history of the result pages and banners, "
                                                      "and the remembered searches? What sites stored on this computer goes too, "
                                                      "and the result tabs are closed."),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes) return;
    if (m_searchHistory) m_searchHistory->Clear();
    if (!m_webProfile) return;
    // The pages leave the old profile: the result tabs close, the banners
    // start again on the fresh one.
    ::RemoveResultTabs(pagMain);
    AllResults->Clear();
    discardPrivateRun();
    m_webProfile->ClearBrowsingData();
    for (TBrowserControl* banner : {WebBrowser ? WebBrowser->WebBrowser : nullptr, WebBrowser1})
        if (auto* web = qobject_cast<TWebEngineBrowser*>(banner)) web->MoveToProfile(m_webProfile->profile());
    Guarded(this, [this] { StartHomeBanner(); });
}

void TfrmMain::releaseWebPages()
{
    if (!m_webProfile) return;
    // Every page goes before the profile it uses.
    ::RemoveResultTabs(pagMain);
    m_privateProfile = nullptr;
    delete takeCentralWidget();
    WebBrowser = nullptr;
    WebBrowser1 = nullptr;
    delete m_webProfile;
    m_webProfile = nullptr;
}

void TfrmMain::Downloads1Click()
{
    if (!m_webProfile) return;
    auto* window = findChild<TfrmDownloads*>(QStringLiteral("frmDownloads"), Qt::FindDirectChildrenOnly);
    if (!window) window = new TfrmDownloads(m_webProfile->Downloads(), [this](const QUrl& url) { return OpenUrl && OpenUrl(url); }, this);
    window->show();
    window->raise();
    window->activateWindow();
}
