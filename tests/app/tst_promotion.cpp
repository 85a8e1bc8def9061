#include "app/PageScroller.h"
#include "app/PromotionLinks.h"
#include "app/SendMail.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "app/untAbout.h"
#include "app/untMain.h"

#include "support/LayoutChecks.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "search/WebEngineBrowser.h"
#include "search/untBrowser.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTabWidget>
#include <QUrlQuery>
#include <QWebEngineView>

#include <memory>

namespace {
// A main window whose vendor hosts are on the loopback interface and whose
// outside world (browser, mail program) is a recorder.
struct TWindowFixture {
    TempSettingsScope scope;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    QList<QUrl> opened;
    bool openerSucceeds = true;

    TWindowFixture()
    {
        WriteSetting(SettingsKey, "VendorHost", "127.0.0.1:9");
        WriteSetting(SettingsKey, "VendorHost2", "127.0.0.2:9");
        // Nothing here is about web pages: the browsers only record.
        w = std::make_unique<TfrmMain>(TestMainOptions(dir.filePath("sondera")));
        auto record = [this](const QUrl& url) {
            opened << url;
            return openerSucceeds;
        };
        w->OpenUrl = record;
        w->emailMsg->Opener = record;
    }
};

QString queryValue(const QUrl& url, const QString& key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}
} // namespace

class TestPromotion : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:

    // ---- Advertisement bar ----

    void adScrollStep_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("maxPosition");
        QTest::addColumn<int>("newPosition");
        QTest::addColumn<int>("newDirection");
        QTest::newRow("back from 260 snaps to 250, moves to 125") << 260 << -1 << 1000 << 125 << -1;
        QTest::newRow("back from a boundary") << 250 << -1 << 1000 << 125 << -1;
        QTest::newRow("back reaching the start keeps direction") << 125 << -1 << 1000 << 0 << -1;
        QTest::newRow("at the start moving back turns") << 0 << -1 << 1000 << 0 << 1;
        QTest::newRow("near the start snaps to 0 and turns") << 60 << -1 << 1000 << 0 << 1;
        QTest::newRow("forward one picture") << 125 << 1 << 1000 << 250 << 1;
        QTest::newRow("forward off a boundary does not snap") << 37 << 1 << 1000 << 162 << 1;
        QTest::newRow("forward stops short at the end") << 250 << 1 << 318 << 318 << 1;
        QTest::newRow("at the end moving forward turns") << 318 << 1 << 318 << 318 << -1;
        QTest::newRow("from the end back snaps first") << 318 << -1 << 318 << 125 << -1;
        QTest::newRow("nothing to scroll") << 0 << 1 << 0 << 0 << -1;
    }

    void adScrollStep()
    {
        QFETCH(int, position);
        QFETCH(int, direction);
        QFETCH(int, maxPosition);
        QFETCH(int, newPosition);
        QFETCH(int, newDirection);
        const TAdScrollStep step = AdScrollStep(position, direction, maxPosition);
        QCOMPARE(step.position, newPosition);
        QCOMPARE(step.direction, newDirection);
    }

    void adBarOnTheWindow()
    {
        TWindowFixture f;
        TfrmMain& w = *f.w;
        TPageScroller* scroller = w.AdScroller();
        QVERIFY(scroller);
        QCOMPARE(scroller->property("Tag").toInt(), 1);
        QCOMPARE(w.pnlAdBar->width(), 873 + 120 + 125);

        const int lefts[] = {0, 125, 250, 375, 500, 625, 749, 873};
        int shortOnes = 0;
        for (int i = 0; i < 8; ++i) {
            auto* picture = w.pnlAdBar->findChild<QLabel*>(QString("imgAd%1").arg(i + 1));
            QVERIFY(picture);
            QCOMPARE(picture->x(), lefts[i]);
            QCOMPARE(picture->width(), 120);
            QVERIFY(picture->height() == 60 || picture->height() == 50);
            QVERIFY(!picture->pixmap().isNull());
            if (picture->height() == 50) ++shortOnes;
        }
        QCOMPARE(shortOnes, 1);
        QVERIFY(!w.Timer1->isActive());

        // Made reachable: the bar shown in a window narrower than the strip.
        w.resize(700, 566);
        w.Panel3->show();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_VERIFY(scroller->MaxPosition() > 0);
        const int end = scroller->MaxPosition();
        QCOMPARE(end, w.pnlAdBar->width() - scroller->viewport()->width());

        // The ticks walk the strip to its end, turn, and walk it back.
        int expectedPosition = 0, expectedDirection = 1;
        bool turnedAtEnd = false, turnedAtStart = false;
        for (int tick = 0; tick < 40 && !turnedAtStart; ++tick) {
            const TAdScrollStep next = AdScrollStep(expectedPosition, expectedDirection, end);
            w.Timer1Timer();
            QCOMPARE(scroller->Position(), next.position);
            QCOMPARE(scroller->Tag, next.direction);
            QCOMPARE(w.pnlAdBar->x(), -next.position);
            if (expectedDirection == 1 && next.direction == -1) {
                QCOMPARE(next.position, end);
                turnedAtEnd = true;
            }
            if (expectedDirection == -1 && next.direction == 1) {
                QCOMPARE(next.position, 0);
                turnedAtStart = true;
            }
            expectedPosition = next.position;
            expectedDirection = next.direction;
        }
        QVERIFY(turnedAtEnd);
        QVERIFY(turnedAtStart);

        // The timer drives the same step once it runs.
        w.Timer1->setInterval(5);
        w.Timer1->start();
        QTRY_COMPARE(scroller->Position(), 125);
        w.Timer1->stop();

        // The arrow buttons scroll by hand and show only where there is more.
        QVERIFY(scroller->ForwardButton()->isVisible());
        QVERIFY(scroller->BackButton()->isVisible());
        scroller->SetPosition(0);
        QVERIFY(!scroller->BackButton()->isVisible());
        QTest::mouseClick(scroller->ForwardButton(), Qt::LeftButton);
        QVERIFY(scroller->Position() > 0);
        QVERIFY(scroller->BackButton()->isVisible());
        QTest::mouseClick(scroller->BackButton(), Qt::LeftButton);
        QCOMPARE(scroller->Position(), 0);
        scroller->SetPosition(end + 500);
        QCOMPARE(scroller->Position(), end);
        QVERIFY(!scroller->ForwardButton()->isVisible());
    }

    // ---- Search row ----

    void searchRowLayout_data()
    {
        QTest::addColumn<int>("columnWidth");
        QTest::newRow("narrow") << 220;
        QTest::newRow("as shipped") << 239;
        QTest::newRow("wide") << 380;
    }

    void searchRowLayout()
    {
        QFETCH(int, columnWidth);
        TWindowFixture f;
        TfrmMain& w = *f.w;
        w.lblAdvertise->show();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.Splitter1->setSizes({columnWidth, 800 - columnWidth});
        QTRY_COMPARE(w.pnlLeft->width(), columnWidth);
        QTRY_VERIFY(w.Panel1->width() > columnWidth - 10 && w.Panel1->width() <= columnWidth);
        const int W = w.Panel1->width();
        QCOMPARE(w.cmbFind->width(), W - 35);
        QCOMPARE(w.txtFind->width(), W - 30);
        QCOMPARE(w.btnGo->x(), W - 28);
        QVERIFY(w.lblAdvertise->width() > 20);
        QCOMPARE(w.lblAdvertise->x(), W - w.lblAdvertise->width() - 4);
    }

    // ---- Information links ----

    void linkAddresses_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("host2");
        QTest::addColumn<QString>("advertising");
        QTest::addColumn<QString>("suggestion");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("download");
        // No host set: no address at all, so nothing can be requested.
        QTest::newRow("no hosts set") << "" << "" << "" << "" << "" << "";
        QTest::newRow("only the second host") << "" << "ads.test" << "" << "" << "http://ads.test/advertise.asp" << "";
        QTest::newRow("blank hosts") << "  " << " " << "" << "" << "" << "";
        QTest::newRow("hosts from the settings") << "vendor.test:8080" << "ads.test"
                                                 << "http://vendor.test:8080/advertising.htm"
                                                 << "http://vendor.test:8080/snd_suggest.htm"
                                                 << "http://ads.test/advertise.asp"
                                                 << "http://vendor.test:8080/snd_download.asp";
    }

    void linkAddresses()
    {
        QFETCH(QString, host);
        QFETCH(QString, host2);
        TempSettingsScope scope;
        WriteSetting(SettingsKey, "VendorHost", host);
        WriteSetting(SettingsKey, "VendorHost2", host2);
        QTEST(AdvertisingPageUrl().toString(), "advertising");
        QTEST(SuggestionPageUrl().toString(), "suggestion");
        QTEST(AdvertiseLabelUrl().toString(), "label");
        QTEST(DownloadPageAddress(), "download");
    }

    void linksFromTheWindow()
    {
        TWindowFixture f;
        TfrmMain& w = *f.w;

        w.AdvertiseinSondera1->trigger();
        QCOMPARE(f.opened, QList<QUrl>{QUrl("http://127.0.0.1:9/advertising.htm")});

        f.opened.clear();
        w.SuggestaSearchEngine2->trigger();
        QCOMPARE(f.opened, QList<QUrl>{QUrl("http://127.0.0.1:9/snd_suggest.htm")});

        // The Tools menu's item of the same name does nothing.
        f.opened.clear();
        w.SuggestaSearchEngine1->trigger();
        QVERIFY(f.opened.isEmpty());

        // The host is read afresh for every click.
        WriteSetting(SettingsKey, "VendorHost", "127.0.0.3:9");
        f.opened.clear();
        w.AdvertiseinSondera1->trigger();
        QCOMPARE(f.opened, QList<QUrl>{QUrl("http://127.0.0.3:9/advertising.htm")});

        // A page that cannot be opened is not reported: no message box here
        // (one would block this test).
        f.openerSucceeds = false;
        f.opened.clear();
        w.SuggestaSearchEngine2->trigger();
        QCOMPARE(f.opened.size(), 1);
    }

    void linksWithoutVendorHost_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Advertise in Sondera") << "AdvertiseinSondera1";
        QTest::newRow("Suggest a Search Engine") << "SuggestaSearchEngine2";
        QTest::newRow("Tell a Friend") << "TellaFriend1";
        QTest::newRow("Advertise Here label") << "lblAdvertise";
    }

    void linksWithoutVendorHost()
    {
        QFETCH(QString, action);
        TWindowFixture f;
        TfrmMain& w = *f.w;
        QSettings().remove("VendorHost");
        QSettings().remove("VendorHost2");
        TPromptLog log;
        QString text;
        AnswerNextMessageBox(QMessageBox::Ok, &text);
        if (action == "lblAdvertise") w.lblAdvertiseClick();
        else w.findChild<QAction*>(action)->trigger();
        // Nothing opened, no mail composed, and the user is told why.
        QVERIFY(f.opened.isEmpty());
        QCOMPARE(log.names(), QStringList{"NoVendorHostBox"});
        QVERIFY2(text.contains("VendorHost") && text.contains("Nothing was sent"), qPrintable(text));
    }

    void advertiseLabel()
    {
        TWindowFixture f;
        TfrmMain& w = *f.w;
        w.lblAdvertise->show();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.lblAdvertise, Qt::LeftButton, {}, w.lblAdvertise->rect().center());
        QCOMPARE(f.opened, (QList<QUrl>{QUrl("http://127.0.0.1:9/advertising.htm"), QUrl("http://127.0.0.2:9/advertise.asp")}));
    }

    // ---- Banners with the web engine ----

    void bannersOnlyWithAVendorHost()
    {
        // The engine and, later, the vendor on one loopback server.
        TempSettingsScope scope;
        QSettings().remove("VendorHost");
        QSettings().remove("VendorHost2");
        TLocalHttpServer server;
        QVERIFY(server.listen());
        QTemporaryDir dir;
        TMainOptions options;
        options.executablePath = dir.filePath("sondera");
        TfrmMain w(options);
        w.OpenUrl = [](const QUrl&) { return false; };
        // The side as it is without the merged list.
        w.AllResults1->trigger();
        QVERIFY(!w.AllResults1->isChecked());
        w.resize(1000, 700);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.trvMain->clear();
        auto* section = new TCatalogueNode(w.trvMain, "Engines");
        w.trvMain->SetStateIndex(AddTestSite(section, "Engine", server.base() + "/engine/seekTerm"), StateChecked);
        w.Modified = false;
        auto* home = qobject_cast<TWebEngineBrowser*>(w.WebBrowser->WebBrowser);
        auto* sky = qobject_cast<TWebEngineBrowser*>(w.WebBrowser1);
        QVERIFY(home && sky);

        // Unset: the start page, and the banner browsers never get an address.
        w.txtFind->setText("first");
        QTest::mouseClick(w.btnGo, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/engine/first").size(), 1, 60000);
        QVERIFY(w.lblStartPage->isVisible());
        QVERIFY(!w.WebBrowser->isVisible());
        QVERIFY(home->view()->url().isEmpty());
        QVERIFY(sky->view()->url().isEmpty());
        w.pagMain->setCurrentIndex(1);
        QVERIFY(!w.pnlSky->isVisible());
        for (const TReceivedRequest& r : std::as_const(server.requests))
            QVERIFY2(!r.path().startsWith("/snd_"), r.target.constData());

        // Set: both banner requests arrive, with the search text.
        WriteSetting(SettingsKey, "VendorHost", server.hostAndPort());
        w.txtFind->setText("second");
        QTest::mouseClick(w.btnGo, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/snd_sky.asp").size(), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(server.requestsTo("/snd_home.asp").size(), 1, 60000);
        QCOMPARE(server.requestsTo("/snd_home.asp").first().queryValue("srch"), QString("second"));
        QCOMPARE(server.requestsTo("/snd_sky.asp").first().queryValue("srch"), QString("second"));
        QVERIFY(!w.lblStartPage->isVisible());
        QVERIFY(w.WebBrowser->isVisible());
        w.pagMain->setCurrentIndex(1);
        QVERIFY(w.pnlSky->isVisible());
        w.close();
    }

    // ---- Tell a Friend ----

    void tellAFriend()
    {
        TWindowFixture f;
        TfrmMain& w = *f.w;
        w.TellaFriend1->trigger();
        QCOMPARE(f.opened.size(), 1);
        const QUrl url = f.opened.first();
        QCOMPARE(url.scheme(), QString("mailto"));
        QVERIFY(url.path().isEmpty());
        QCOMPARE(QUrlQuery(url).queryItems().size(), 2);
        QCOMPARE(queryValue(url, "subject"), QString("Check out the new Internet Sondera from Veltrana"));
        QCOMPARE(queryValue(url, "body"),
                 QString("I've been using the new Internet Sondera from Veltrana, and I thought you might want to try it. "
                         "Searching different internet sites is really quick and easy. \r\n"
                         "\r\n"
                         "Sondera was fast and easy to install, and it's safe to use--it keeps my information private.\r\n"
                         "\r\n"
                         "Want to try it out? You can find it at http://127.0.0.1:9/snd_download.asp\r\n"));
        // Mail programs want line breaks as %0D%0A and nothing unescaped.
        const QByteArray encoded = url.toEncoded();
        QVERIFY(encoded.contains("%0D%0A%0D%0ASondera"));
        QVERIFY(!encoded.contains(' '));
        QVERIFY(!encoded.contains('\''));
    }

    void mailtoCarriesAnyText_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("body");
        QTest::newRow("query characters") << "a&b=c+d#e%f?g" << "x&body=y\r\n%41 + #"
                                          << "x&body=y\r\n%41 + #\r\n";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße 日本") << QString::fromUtf8("naïve\ncafé")
                                   << QString::fromUtf8("naïve\r\ncafé\r\n");
        QTest::newRow("line breaks of every kind") << "s" << "a\rb\nc\r\n\r\nd" << "a\r\nb\r\nc\r\n\r\nd\r\n";
        QTest::newRow("text ending in a break") << "s" << "one\r\n" << "one\r\n";
        QTest::newRow("empty") << "" << "" << "";
    }

    void mailtoCarriesAnyText()
    {
        QFETCH(QString, subject);
        QFETCH(QString, text);
        QFETCH(QString, body);
        TSendMailMessage mail;
        QUrl sent;
        mail.Opener = [&](const QUrl& url) {
            sent = url;
            return true;
        };
        mail.Subject = subject;
        mail.SetText(text);
        QCOMPARE(mail.Text(), body);
        mail.Send();
        QVERIFY(sent.isValid());
        QCOMPARE(sent.scheme(), QString("mailto"));
        QCOMPARE(QUrlQuery(sent).queryItems().size(), 2);
        QCOMPARE(queryValue(sent, "subject"), subject);
        QCOMPARE(queryValue(sent, "body"), body);
    }

    void mailFailureReachesTheErrorReport()
    {
        TWindowFixture f;
        TfrmMain& w = *f.w;
        QTemporaryDir elsewhere;
        const QString cwd = QDir::currentPath();
        bool busyWhileOpening = false;
        w.emailMsg->Opener = [&](const QUrl&) {
            busyWhileOpening = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            QDir::setCurrent(elsewhere.path());
            return false;
        };
        QString text;
        AnswerNextMessageBox(QMessageBox::Ok, &text);
        w.TellaFriend1->trigger();
        QCOMPARE(text, QString("MAPI: General Failure. ErrorCode = 2"));
        QVERIFY(busyWhileOpening);
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(QDir::currentPath(), cwd);
    }

    void mapiErrorWording_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("1") << 1 << "User Abort";
        const char* reasons[] = {nullptr, nullptr, "General Failure", "Login Failure", "Disk Full", "Insufficient Memory",
                                 "Access Denied", nullptr, "Too Many Sessions", "Too Many Files", "Too Many Recipients",
                                 "Attachment Not Found", "Attachment Open Failure", "Attachment Write Failure",
                                 "Unknown Recipient", "Bad Recipient Type", "No Messages", "Invalid Message",
                                 "Text Too Large", "Invalid Session", "Type Not Supported", "Ambiguous Recipient",
                                 "Message In Use", "Network Failure", "Invalid Edit Fields", "Invalid Recipients",
                                 "Feature Not Supported"};
        for (int code = 2; code <= 26; ++code) {
            const QString reason = reasons[code] ? reasons[code] : "Unknown Error";
            QTest::addRow("%d", code) << code << QString("MAPI: %1. ErrorCode = %2").arg(reason).arg(code);
        }
        QTest::newRow("0") << 0 << "MAPI: Unknown Error. ErrorCode = 0";
        QTest::newRow("27") << 27 << "MAPI: Unknown Error. ErrorCode = 27";
        QTest::newRow("negative") << -5 << "MAPI: Unknown Error. ErrorCode = -5";
    }

    void mapiErrorWording()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        const EMapiError e(code);
        QCOMPARE(QString::fromStdString(e.what()), message);
        QCOMPARE(e.ErrorCode(), code);
    }

    // ---- About box ----

    void aboutBoxFromTheHelpMenu()
    {
        TWindowFixture f;
        TfrmMain& w = *f.w;
        const QString version = GetVersionString(QCoreApplication::applicationFilePath());
        QCOMPARE(version, QString(SONDERA_PROJECT_VERSION));

        // One exists, hidden, from the start.
        QVERIFY(w.frmAbout);
        QVERIFY(!w.frmAbout->isVisible());
        QCOMPARE(w.frmAbout->lblVersion->text(), version);

        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QString caption, title, copyright, warning;
        QSize clientSize;
        bool isAbout = false, modal = false, ownedByWindow = false, bold = false, closeShown = false;
        OnNextModal([&](QWidget* modalWidget) {
            auto* about = qobject_cast<TfrmAbout*>(modalWidget);
            isAbout = about && about != w.frmAbout;
            if (!about) {
                modalWidget->close();
                return;
            }
            caption = about->windowTitle();
            clientSize = about->size();
            modal = about->isModal();
            ownedByWindow = about->parent() == &w;
            title = about->lblTitle->text() + about->lblVersion->text();
            bold = about->lblTitle->font().bold() && about->lblVersion->font().bold();
            copyright = about->lblCopyright->text();
            warning = about->txtWarning->toPlainText();
            closeShown = about->btnClose->isVisible() && about->btnClose->text() == "Close";
            QTest::mouseClick(about->btnClose, Qt::LeftButton);
        });
        w.AboutSondera1->trigger();
        QVERIFY(isAbout);
        QCOMPARE(caption, QString("About Sondera"));
        QCOMPARE(clientSize, QSize(387, 150));
        QVERIFY(modal);
        QVERIFY(ownedByWindow);
        QCOMPARE(title, "Sondera " + version);
        QVERIFY(bold);
        QVERIFY(copyright.contains("rights reserved"));
        QVERIFY(warning.contains("copyright"));
        QVERIFY(closeShown);
        // The box made for the menu goes when closed; the one from the start stays.
        QCOMPARE(w.findChildren<TfrmAbout*>().size(), 1);
    }

    void aboutBoxLayout()
    {
        TfrmAbout about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.size(), QSize(387, 150));
        QCOMPARE(about.minimumSize(), about.maximumSize());
        QCOMPARE(about.imgIcon->size(), QSize(36, 36));
        QVERIFY(!about.imgIcon->pixmap().isNull());
        QVERIFY(about.txtWarning->isReadOnly());
        QCOMPARE(about.txtWarning->frameShape(), QFrame::NoFrame);
        // Everything fits in the client area, nothing overlaps, and the
        // version follows the title; the warning comes before the button.
        QCOMPARE(LayoutFaults(&about), QStringList());
        QVERIFY(LeftOf(about.lblTitle, about.lblVersion));
        QVERIFY(Above(about.lblTitle, about.txtWarning));
        QVERIFY(Above(about.txtWarning, about.btnClose) || LeftOf(about.txtWarning, about.btnClose));
        // The close button and Escape both close it.
        QTest::keyClick(&about, Qt::Key_Escape);
        QTRY_VERIFY(!about.isVisible());
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QTest::mouseClick(about.btnClose, Qt::LeftButton);
        QTRY_VERIFY(!about.isVisible());
    }

    void programIcon()
    {
        const QIcon icon = SonderaIcon();
        QVERIFY(!icon.isNull());
        for (int size : {16, 32, 36, 48}) {
            const QImage image = icon.pixmap(size, size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            // Drawn on a transparent background with an opaque tile in the middle.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        }
    }
};

QTEST_MAIN(TestPromotion)
#include "tst_promotion.moc"
