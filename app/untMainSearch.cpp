// The search run, the result tabs and the banners.
#include "app/untMain.h"

#include "app/Banners.h"
#include "catalogue/CatalogueFiles.h"
#include "core/ErrorReport.h"
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "search/SearchRun.h"
#include "search/Downloads.h"
#include "search/WebProfile.h"
#include "search/untDownloads.h"
#include "search/untBrowser.h"

#include <QApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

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
        const TFileLocations files(m_options.executablePath);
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

    WebBrowser1 = factory(pnlSky);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->Tag = -1;
    WebBrowser1->OpenExternally = openUrl;
    pnlSky->layout()->addWidget(WebBrowser1);

    // Ctrl+Tab and Ctrl+Shift+Tab go round the tabs wherever the focus is,
    // inside a page included.
    const auto step = [this](int by) {
        const int n = pagMain->count();
        if (n > 1) pagMain->setCurrentIndex((pagMain->currentIndex() + by + n) % n);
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
        RunSearch(context, txtFind->text());
    });
}

void TfrmMain::RemoveResultTabs()
{
    // At close a failure is reported and keeps the window open.
    TearDownResultTabs(pagMain);
}

void TfrmMain::StartHomeBanner()
{
    const QString uid = ReadSetting(SettingsKey, QStringLiteral("UID"));
    WebBrowser->WebBrowser->Navigate(HomeBannerStartAddress(uid, VersionString(), txtFind->text()));
}

void TfrmMain::RefreshBanners(const QString& searchText)
{
    const QString uid = ReadSetting(SettingsKey, QStringLiteral("UID"));
    WebBrowser1->Navigate(SkyBannerAddress(uid, searchText));
    WebBrowser->WebBrowser->Navigate(HomeBannerSearchAddress(uid, searchText));
}

void TfrmMain::pagMainChange(int index)
{
    pnlSky->setVisible(index > 0);
}

void TfrmMain::ClearBrowsingData1Click()
{
    const auto answer = AskUser(this, {QMessageBox::Question, QStringLiteral("ClearBrowsingDataBox"),
                                       QApplication::applicationName(),
                                       QStringLiteral("Clear the cookies, cache and history of the result pages and banners?"),
                                       QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
    if (answer != QMessageBox::Yes || !m_webProfile) return;
    m_webProfile->ClearBrowsingData();
}

void TfrmMain::releaseWebPages()
{
    if (!m_webProfile) return;
    // Every page goes before the profile it uses.
    ::RemoveResultTabs(pagMain);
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
