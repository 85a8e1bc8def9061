/*
 * Tests the browser frame against a recording browser that logs each call it gets and lets the
 * test fire navigation and status events by hand. init builds a fresh 800 by 500 frame for every
 * test and waits until it is on screen. cleanup drops the frame and clears the shared NewSearch
 * hook, so one test's hook never runs in the next. The tests cover the button strip's geometry,
 * how reported navigations reach the address box, which typed addresses Enter loads, tab order,
 * status text, banner mode and each button's call.
 */
#include "support/LayoutChecks.h"
#include "support/RecordingBrowser.h"
#include "support/TestSupport.h"
#include "search/untBrowser.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <memory>

namespace {
// qobject_cast gives null if the browser is of another type; here init always builds the frame
// with RecordingBrowserFactory.
TRecordingBrowser* recorder(TfmeBrowser& frame)
{
    return qobject_cast<TRecordingBrowser*>(frame.WebBrowser);
}
} // namespace

class TestUntBrowser : public QObject {
    Q_OBJECT
    std::unique_ptr<TfmeBrowser> frame;

private slots:
    void init()
    {
        // The factory puts a recording browser in the frame, so recorder() can read the calls and
        // fire the events.
        frame = std::make_unique<TfmeBrowser>(RecordingBrowserFactory());
        frame->resize(800, 500);
        frame->show();
        // The geometry checks in layout need the frame laid out and exposed first.
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    }
    void cleanup()
    {
        frame.reset();
        // NewSearch is static and shared by every frame; newSearchRunsTheHook sets a hook that
        // holds a local by reference, which must not outlive that test.
        TfmeBrowser::NewSearch = nullptr;
    }

    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("caption");
        // Each row gives a button's left edge and width inside Panel6, always at y 3 and 37 high.
        // Forward at 68 and 34 wide ends at 101, one pixel before Stop at 103. Reload is
        // SpeedButton5 yet comes before SpeedButton4, New Search.
        QTest::newRow("Back") << "SpeedButton1" << 0 << 67 << "Back" << "Back";
        QTest::newRow("Forward") << "SpeedButton2" << 68 << 34 << "Forward" << "";
        QTest::newRow("Stop") << "SpeedButton3" << 103 << 34 << "Stop" << "";
        QTest::newRow("Reload") << "SpeedButton5" << 138 << 34 << "Reload" << "";
        QTest::newRow("New Search") << "SpeedButton4" << 176 << 37 << "New Search" << "";
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(int, left);
        QFETCH(int, width);
        QFETCH(QString, tip);
        QFETCH(QString, caption);
        auto* b = frame->findChild<QToolButton*>(name);
        QVERIFY(b);
        QCOMPARE(b->parentWidget(), frame->Panel6);
        QCOMPARE(b->geometry(), QRect(left, 3, width, 37));
        QCOMPARE(b->toolTip(), tip);
        QCOMPARE(b->iconSize(), QSize(32, 32));
        QVERIFY(!b->icon().isNull());
        QVERIFY(b->autoRaise());
        // An empty caption means icon only; only Back shows text beside its icon.
        if (caption.isEmpty()) QCOMPARE(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
        else QCOMPARE(b->text(), caption);

        // The strip, the address box and the status bar around the browser.
        QCOMPARE(frame->Panel2->height(), 42);
        QCOMPARE(frame->Panel6->geometry().left(), 3);
        QCOMPARE(frame->txtAddress->height(), 24);
        QCOMPARE(frame->txtAddress->y(), 8);
        QCOMPARE(frame->lblAddress->text(), QStringLiteral("Address"));
        QCOMPARE(frame->stsStatus->height(), 20);
        QCOMPARE(frame->findChild<QLabel*>("stsStatusPanel0")->width(), 600);
        QCOMPARE(frame->findChild<QLabel*>("stsStatusPanel1")->width(), 50);
        // Fixed panels must not hold the window wide open.
        QVERIFY(frame->minimumSizeHint().width() < 600);
        QVERIFY(!frame->stsStatus->isSizeGripEnabled());
        // QRect bottom is top plus height minus one, hence the +1: the browser fills exactly the
        // gap between the strip and the status bar.
        QCOMPARE(frame->WebBrowser->geometry().top(), frame->Panel2->geometry().bottom() + 1);
        QCOMPARE(frame->WebBrowser->geometry().bottom() + 1, frame->stsStatus->geometry().top());
        // Whatever the style, everything shown fits and nothing overlaps;
        // the buttons come before the address, its label before its box.
        QCOMPARE(LayoutFaults(frame.get()), QStringList());
        QVERIFY(LeftOf(frame->Panel6, frame->lblAddress));
        QVERIFY(LeftOf(frame->lblAddress, frame->txtAddress));
        // Tag 0 is the normal frame; bannerMode shows -1 for a banner.
        QCOMPARE(frame->WebBrowser->Tag, 0);
        QVERIFY(frame->txtAddress->text().isEmpty());
    }

    // The address box follows every reported navigation except blank pages.
    void beforeNavigate_data()
    {
        // The reported addresses are fired in order and shown is the box's final text.
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one address") << QStringList{"http://e.test/a?q=1"} << "http://e.test/a?q=1";
        QTest::newRow("about:blank keeps the previous text")
            << QStringList{"http://e.test/a", "about:blank"} << "http://e.test/a";
        QTest::newRow("blanks and capitals still blank")
            << QStringList{"http://e.test/a", " \tAbout:Blank \r\n"} << "http://e.test/a";
        QTest::newRow("blank first leaves the box empty") << QStringList{"about:blank"} << "";
        QTest::newRow("near-blank address replaces")
            << QStringList{"http://e.test/a", "about:blank#top"} << "about:blank#top";
        QTest::newRow("kept untrimmed and in its own case")
            << QStringList{"  HTTP://E.test/X  "} << "  HTTP://E.test/X  ";
        QTest::newRow("frames after the page: the last one shows")
            << QStringList{"http://e.test/page", "http://ads.test/frame1", "about:blank", "http://e.test/frame2"}
            << "http://e.test/frame2";
    }
    void beforeNavigate()
    {
        QFETCH(QStringList, reported);
        QFETCH(QString, shown);
        // Each address goes through the same event a browser raises before it navigates.
        for (const QString& url : reported) recorder(*frame)->EmitBeforeNavigate2(url);
        QCOMPARE(frame->txtAddress->text(), shown);
        // The frame only watches; it never navigates by itself.
        QVERIFY(recorder(*frame)->Calls.isEmpty());
    }

    void enterInAddressBoxLoadsWebAddressesOnly_data()
    {
        QTest::addColumn<QString>("typed");
        // An empty loaded value means the address must be refused with a message box, answered
        // with Ok.
        QTest::addColumn<QString>("loaded"); // empty: refused with a message
        QTest::newRow("http") << "http://e.test/typed" << "http://e.test/typed";
        QTest::newRow("https, spaces around") << "  https://e.test/a?b=c  " << "https://e.test/a?b=c";
        QTest::newRow("bare host") << "e.test/page" << "http://e.test/page";
        QTest::newRow("file") << "file:///etc/passwd" << "";
        QTest::newRow("javascript") << "javascript:alert(1)" << "";
        QTest::newRow("ftp") << "ftp://e.test/x" << "";
    }
    void enterInAddressBoxLoadsWebAddressesOnly()
    {
        QFETCH(QString, typed);
        QFETCH(QString, loaded);
        QString message;
        // Set up before the keys, since the refusal box opens during the Return press and must be
        // answered there.
        if (loaded.isEmpty()) AnswerNextMessageBox(QMessageBox::Ok, &message);
        frame->txtAddress->clear();
        QTest::keyClicks(frame->txtAddress, typed);
        QTest::keyClick(frame->txtAddress, Qt::Key_Return);
        // A copy of the log, taken once after Return.
        const auto calls = recorder(*frame)->Calls;
        if (loaded.isEmpty()) {
            QVERIFY(calls.isEmpty());
            QVERIFY(message.contains(QStringLiteral("http")));
        } else {
            QCOMPARE(calls.size(), 1);
            QCOMPARE(calls[0].operation, QStringLiteral("Navigate"));
            QCOMPARE(calls[0].url, loaded);
        }
    }

    void buttonsComeByTabInTheOrderShown()
    {
        const QList<QWidget*> expected{frame->SpeedButton1, frame->SpeedButton2, frame->SpeedButton3,
                                       frame->SpeedButton5, frame->SpeedButton4, frame->txtAddress};
        QList<QWidget*> seen;
        // Walks the focus chain from Back and keeps only widgets that take Tab focus and are
        // visible in the frame. It stops once it has as many as expected, or on coming back to
        // Back, so a short chain gives a short list and the compare fails.
        QWidget* w = frame->SpeedButton1;
        seen << w;
        while (seen.size() < expected.size()) {
            w = w->nextInFocusChain();
            if (w == frame->SpeedButton1) break;
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(frame.get())) seen << w;
        }
        QCOMPARE(seen, expected);
        // The object name is the failure message, so a missing accessible name points at its
        // widget.
        for (QWidget* b : expected) QVERIFY2(!b->accessibleName().isEmpty(), qPrintable(b->objectName()));
        // The window must be active for FocusAddress to move the application's focus.
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame.get()));
        frame->FocusAddress();
        QCOMPARE(QApplication::focusWidget(), frame->txtAddress);
        // FocusAddress selects all of the box's text.
        QCOMPARE(frame->txtAddress->selectedText(), frame->txtAddress->text());
    }

    void statusText()
    {
        recorder(*frame)->EmitStatusTextChange(QStringLiteral("http://e.test/link"));
        // Link text goes to the first status panel only.
        QCOMPARE(frame->StatusPanelText(0), QStringLiteral("http://e.test/link"));
        QVERIFY(frame->StatusPanelText(1).isEmpty());
        // An empty status text clears the panel.
        recorder(*frame)->EmitStatusTextChange(QString());
        QCOMPARE(frame->StatusPanelText(0), QString());
    }

    void bannerMode()
    {
        recorder(*frame)->EmitStatusTextChange(QStringLiteral("before"));
        frame->SetBannerMode(true);
        // Banner mode marks the browser with Tag -1 and hides the strip, the New Search button and
        // the status bar.
        QCOMPARE(frame->WebBrowser->Tag, -1);
        QVERIFY(!frame->Panel2->isVisible());
        QVERIFY(!frame->SpeedButton4->isVisible());
        QVERIFY(!frame->stsStatus->isVisible());
        QVERIFY(frame->WebBrowser->isVisible());
        // QTRY waits for the layout to give the freed space to the browser.
        QTRY_COMPARE(frame->WebBrowser->geometry(), frame->rect());
        // A banner's status text is dropped.
        recorder(*frame)->EmitStatusTextChange(QStringLiteral("banner link"));
        // The panel keeps the text it had before banner mode.
        QCOMPARE(frame->StatusPanelText(0), QStringLiteral("before"));
    }

    void bannerMarkerDecidesAtEachEvent()
    {
        // The marker is read from the browser itself, whoever set it.
        frame->WebBrowser->Tag = -1;
        // Tag is set directly, without SetBannerMode, so the frame must read it again at each
        // event.
        recorder(*frame)->EmitStatusTextChange(QStringLiteral("dropped"));
        QVERIFY(frame->StatusPanelText(0).isEmpty());
        frame->WebBrowser->Tag = 0;
        recorder(*frame)->EmitStatusTextChange(QStringLiteral("shown"));
        QCOMPARE(frame->StatusPanelText(0), QStringLiteral("shown"));
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("backPages");
        QTest::addColumn<int>("forwardPages");
        QTest::addColumn<QStringList>("calls");
        // With no page to go back or forward to, the button makes no call at all.
        QTest::newRow("Back on a fresh frame does nothing") << "SpeedButton1" << 0 << 0 << QStringList{};
        QTest::newRow("Forward with no later page does nothing") << "SpeedButton2" << 1 << 0 << QStringList{};
        QTest::newRow("Back") << "SpeedButton1" << 1 << 0 << QStringList{"GoBack"};
        QTest::newRow("Forward") << "SpeedButton2" << 0 << 1 << QStringList{"GoForward"};
        QTest::newRow("Stop") << "SpeedButton3" << 0 << 0 << QStringList{"Stop"};
        QTest::newRow("Reload") << "SpeedButton5" << 0 << 0 << QStringList{"Refresh"};
    }
    void buttons()
    {
        QFETCH(QString, button);
        QFETCH(int, backPages);
        QFETCH(int, forwardPages);
        QFETCH(QStringList, calls);
        TRecordingBrowser* b = recorder(*frame);
        b->BackPages = backPages;
        b->ForwardPages = forwardPages;
        // TPromptLog records prompts raised while it lives; no button may raise one.
        TPromptLog log;
        QTest::mouseClick(frame->findChild<QToolButton*>(button), Qt::LeftButton);
        QStringList got;
        for (const auto& c : b->Calls) got << c.operation;
        QCOMPARE(got, calls);
        QCOMPARE(log.prompts.size(), 0);
    }

    void newSearchRunsTheHook()
    {
        int runs = 0;
        // The hook counts clicks through a local held by reference; cleanup clears it.
        TfmeBrowser::NewSearch = [&] { ++runs; };
        QTest::mouseClick(frame->SpeedButton4, Qt::LeftButton);
        QCOMPARE(runs, 1);
        // New Search runs only the hook and makes no browser call.
        QVERIFY(recorder(*frame)->Calls.isEmpty());
    }

    void newSearchFailureIsSwallowed()
    {
        TPromptLog log;
        // A throwing hook must not let the exception out of the click or show a prompt.
        TfmeBrowser::NewSearch = [] { throw std::runtime_error("no main window"); };
        QTest::mouseClick(frame->SpeedButton4, Qt::LeftButton);
        // A second click with no hook set must also pass quietly.
        TfmeBrowser::NewSearch = nullptr;
        QTest::mouseClick(frame->SpeedButton4, Qt::LeftButton);
        QCOMPARE(log.prompts.size(), 0);
    }
};

QTEST_MAIN(TestUntBrowser)
#include "tst_untBrowser.moc"
