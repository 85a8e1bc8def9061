// The search run, the result tabs and the banners.
#include "app/untMain.h"

#include "app/Banners.h"
#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "search/SearchRun.h"
#include "search/untBrowser.h"

#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace {
TBrowserFactory browserFactoryOf(const TMainOptions& options)
{
    return options.browserFactory ? TBrowserFactory(options.browserFactory) : WebEngineBrowserFactory();
}
} // namespace

void TfrmMain::setupSearch()
{
    const TBrowserFactory factory = browserFactoryOf(m_options);

    WebBrowser = new TfmeBrowser(factory, pnlBanner);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    WebBrowser->SetBannerMode(true);
    pnlBanner->layout()->addWidget(WebBrowser);

    WebBrowser1 = factory(pnlSky);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    WebBrowser1->Tag = -1;
    pnlSky->layout()->addWidget(WebBrowser1);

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
        context.browserFactory = browserFactoryOf(m_options);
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
