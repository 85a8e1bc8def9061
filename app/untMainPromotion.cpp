// Promotion surfaces and the about box.
#include "app/untMain.h"

#include "core/ErrorReport.h"
#include "core/UserPrompt.h"
#include "app/PageScroller.h"
#include "app/PromotionLinks.h"
#include "app/SendMail.h"
#include "app/untAbout.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QUrl>

namespace {
// Left edges of the advertisement pictures in the strip.
constexpr int AdLefts[] = {0, 125, 250, 375, 500, 625, 749, 873};
constexpr int AdWidth = 120;
constexpr int AdHeight = 60;
// The seventh slot takes a shorter picture.
constexpr int ShortAd = 6;
constexpr int ShortAdHeight = 50;

// Placeholder advertisements, drawn so that the bar needs no image files.
QPixmap drawAdPicture(int index, int height)
{
    static const char* const captions[] = {
        "Advertise\nin Sondera", "Your banner\nhere", "Reach people\nwho search", "Your brand\nhere",
        "Advertise\nin Sondera", "Your banner\nhere", "Your brand\nhere", "Reach people\nwho search",
    };
    QPixmap pm(AdWidth, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromHsv((index * 45 + 200) % 360, 150, 200);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, base.lighter(130));
    fill.setColorAt(1, base.darker(120));
    p.fillRect(pm.rect(), fill);
    p.setPen(base.darker(160));
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(height > 55 ? 13 : 12);
    p.setFont(f);
    // A dark shadow keeps the white caption readable on the light colours.
    const QString caption = QString::fromLatin1(captions[index]);
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(pm.rect().translated(1, 1), Qt::AlignCenter, caption);
    p.setPen(Qt::white);
    p.drawText(pm.rect(), Qt::AlignCenter, caption);
    return pm;
}

// An information page or message that needs a vendor host nobody set: say
// so instead of quietly doing nothing.
void reportNoVendorHost(QWidget* parent, const QString& setting, const QString& what)
{
    AskUser(parent, {QMessageBox::Information, QStringLiteral("NoVendorHostBox"), QApplication::applicationName(),
                     QStringLiteral("No vendor web site is set up (the setting \"%1\" is empty), so %2. Nothing was sent.")
                         .arg(setting, what),
                     QMessageBox::Ok, QMessageBox::Ok});
}

// Opens `url` unless it is empty; true when it was handed on.
bool openIfSet(const std::function<bool(const QUrl&)>& open, const QUrl& url)
{
    if (url.isEmpty()) return false;
    open(url);
    return true;
}
} // namespace

QScrollArea* TfrmMain::NewPageScroller(QWidget* parent)
{
    return new TPageScroller(parent);
}

TPageScroller* TfrmMain::AdScroller() const
{
    return qobject_cast<TPageScroller*>(PageScroller1);
}

void TfrmMain::setupPromotion()
{
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    emailMsg = new TSendMailMessage(this);
    emailMsg->setObjectName(QStringLiteral("emailMsg"));

    // The about box exists, hidden, from the start.
    frmAbout = new TfrmAbout(this);

    connect(AboutSondera1, &QAction::triggered, this, &TfrmMain::AboutSondera1Click);
    connect(AdvertiseinSondera1, &QAction::triggered, this, &TfrmMain::AdvertiseinSondera1Click);
    connect(SuggestaSearchEngine2, &QAction::triggered, this, &TfrmMain::SuggestaSearchEngine2Click);
    connect(TellaFriend1, &QAction::triggered, this, &TfrmMain::TellaFriend1Click);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);

    // The label is a link; the address is worked out when it is clicked,
    // from the settings as they are then.
    lblAdvertise->setTextFormat(Qt::RichText);
    lblAdvertise->setText(QStringLiteral("<a href=\"advertise.asp\">Advertise Here</a>"));
    lblAdvertise->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lblAdvertise->setOpenExternalLinks(false);
    connect(lblAdvertise, &QLabel::linkActivated, this, [this] { lblAdvertiseClick(); });

    for (int i = 0; i < int(std::size(AdLefts)); ++i) {
        const int height = i == ShortAd ? ShortAdHeight : AdHeight;
        auto* picture = new QLabel(pnlAdBar);
        picture->setObjectName(QStringLiteral("imgAd%1").arg(i + 1));
        picture->setGeometry(AdLefts[i], 0, AdWidth, height);
        picture->setPixmap(drawAdPicture(i, height));
    }
}

void TfrmMain::AboutSondera1Click()
{
    TfrmAbout about(this);
    about.exec();
}

void TfrmMain::AdvertiseinSondera1Click()
{
    // A page that cannot be opened is not reported; a broken setting is.
    Guarded(this, [&] {
        if (!openIfSet(OpenUrl, AdvertisingPageUrl()))
            reportNoVendorHost(this, QStringLiteral("VendorHost"), QStringLiteral("there is no advertising page to open"));
    });
}

void TfrmMain::SuggestaSearchEngine2Click()
{
    Guarded(this, [&] {
        if (!openIfSet(OpenUrl, SuggestionPageUrl()))
            reportNoVendorHost(this, QStringLiteral("VendorHost"), QStringLiteral("there is no suggestion page to open"));
    });
}

void TfrmMain::lblAdvertiseClick()
{
    Guarded(this, [&] {
        // Each page on its own host: what can be opened is.
        const bool first = openIfSet(OpenUrl, AdvertisingPageUrl());
        const bool second = openIfSet(OpenUrl, AdvertiseLabelUrl());
        if (!first && !second)
            reportNoVendorHost(this, QStringLiteral("VendorHost"), QStringLiteral("there is no advertising page to open"));
    });
}

void TfrmMain::TellaFriend1Click()
{
    Guarded(this, [&] {
        // The message names the download page; without one it has nothing
        // to tell.
        if (DownloadPageAddress().isEmpty()) {
            reportNoVendorHost(this, QStringLiteral("VendorHost"), QStringLiteral("there is no download page to tell a friend about"));
            return;
        }
        emailMsg->Subject = TellAFriendSubject();
        emailMsg->SetText(TellAFriendText());
        emailMsg->Send();
    });
}

void TfrmMain::Timer1Timer()
{
    if (TPageScroller* scroller = AdScroller()) AdScrollTick(*scroller);
}
