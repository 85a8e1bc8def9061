// The privacy rules of the result pages and banners: the File menu's group.
#include "app/untMain.h"

#include "app/StartPage.h"
#include "core/ErrorReport.h"
#include "search/PrivacyRules.h"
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
    connect(BlockThirdPartyCookies1, &QAction::triggered, this, &TfrmMain::BlockThirdPartyCookies1Click);
    connect(GlobalPrivacyControl1, &QAction::triggered, this, &TfrmMain::GlobalPrivacyControl1Click);
    connect(RemoveTrackingParameters1, &QAction::triggered, this, &TfrmMain::RemoveTrackingParameters1Click);
    if (lblStartPage) ShowStartPageText(lblStartPage, StartPageText(options.blockThirdPartyCookies, options.globalPrivacyControl));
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
    if (lblStartPage) ShowStartPageText(lblStartPage, StartPageText(options.blockThirdPartyCookies, options.globalPrivacyControl));
    Guarded(this, [&] { WritePrivacyOptions(options); });
}
