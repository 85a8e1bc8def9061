// Suggestions from an engine in the completion list, driven with real key
// events in the main window against an engine on the loopback interface.
#include "support/EditingFixture.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingBrowser.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/SuggestAddress.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "exchange/Suggestions.h"
#include "search/SearchCompleter.h"
#include "search/SuggestionFetcher.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

class TestSearchSuggestions : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private:
    std::unique_ptr<TempSettingsScope> scope;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TLocalHttpServer> server;
    std::unique_ptr<TfrmMain> w;
    // How each finished request ended, in order.
    QList<QNetworkReply::NetworkError> ended;

    QString exe() const { return dir->filePath("sondera"); }

    static THttpAnswer json(const QByteArray& body, int delayMs = 0)
    {
        THttpAnswer a;
        a.contentType = "application/x-suggestions+json; charset=utf-8";
        a.body = body;
        a.delayMs = delayMs;
        return a;
    }

    // A window over a catalogue with two engines that offer suggestions
    // (the first ticked, searched on Go) and one that does not.
    void open()
    {
        w = std::make_unique<TfrmMain>(mainOptions(exe()));
        TCatalogueNode* fav = FirstTopLevelNode(w->trvMain);
        const QString suggest = server->base() + "/ac?q=seekTerm";
        TCatalogueNode* engine = addNode(w->trvMain, fav, "Wiki Engine", true,
                                         rec(WithSuggest("id={E};title=Wiki Engine;autoselect=T", suggest), "http://e/?q=seekTerm"));
        addNode(w->trvMain, fav, "Plain Engine", true, rec("id={P};title=Plain Engine;autoselect=T", "http://p/?q=seekTerm"));
        addNode(w->trvMain, fav, "Other Engine", true,
                rec(WithSuggest("id={O};title=Other Engine;autoselect=T", server->base() + "/other?q=seekTerm"),
                    "http://o/?q=seekTerm"));
        w->trvMain->SetStateIndex(engine, StateChecked);
        w->Modified = false;
        w->resize(900, 600);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        w->txtFind->setFocus();
        ended.clear();
        auto* network = w->SuggestionFetcher->findChild<QNetworkAccessManager*>();
        QVERIFY(network);
        connect(network, &QNetworkAccessManager::finished, this, [this](QNetworkReply* r) { ended << r->error(); });
    }
    void close()
    {
        w->Modified = false;
        w.reset();
    }
    void turnOn()
    {
        if (!w->SearchSuggestions1->isChecked()) w->SearchSuggestions1->trigger();
        QVERIFY(w->SearchSuggestions1->isChecked());
    }
    void type(const QString& text)
    {
        w->txtFind->setFocus();
        QTest::keyClicks(w->txtFind, text);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w->txtFind, k, mods); }
    void search(const QString& text)
    {
        w->txtFind->clear();
        type(text);
        key(Qt::Key_Escape);
        key(Qt::Key_Return);
    }
    QListWidget* list() const { return w->SearchCompleter->List(); }
    QStringList shown() const
    {
        QStringList lines;
        if (!list()->isVisible()) return lines;
        for (int i = 0; i < list()->count(); ++i) lines << list()->item(i)->text();
        return lines;
    }
    QStringList asked() const
    {
        QStringList texts;
        for (const TReceivedRequest& r : server->requests) texts << QString::fromLatin1(r.path()) + u'=' + r.queryValue("q");
        return texts;
    }
    QString lastSearched() const
    {
        for (qsizetype i = TRecordingBrowser::Journal.size() - 1; i >= 0; --i)
            if (TRecordingBrowser::Journal.at(i).contains(" Navigate http://e/")) return TRecordingBrowser::Journal.at(i).section(' ', 2);
        return {};
    }

private slots:
    void init()
    {
        scope = std::make_unique<TempSettingsScope>();
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<TLocalHttpServer>();
        QVERIFY(server->listen());
        server->answer = [](const TReceivedRequest& r) {
            const QByteArray q = r.queryValue("q").toUtf8();
            return json("[\"" + q + "\",[\"" + q + "k matter\",\"" + q + "k energy\",\"" + q + "win\"]]");
        };
        TRecordingBrowser::Journal.clear();
        open();
    }
    void cleanup()
    {
        close();
        server.reset();
        dir.reset();
        scope.reset();
    }

    void itemsInTheFileMenu()
    {
        QAction* item = w->SearchSuggestions1;
        QCOMPARE(item->text(), QStringLiteral("Search Suggestions"));
        QVERIFY(item->isCheckable());
        QVERIFY(!item->isChecked());  // off unless the user turns it on
        QVERIFY(w->mnuFile->actions().contains(item));
        QVERIFY(w->mnuFile->actions().contains(w->SuggestionsFrom1));
        QCOMPARE(w->mnuSuggestionsFrom->title(), QStringLiteral("Suggestions From"));
        QVERIFY(!w->mnuSuggestionsFrom->accessibleName().isEmpty());

        // The engines that offer suggestions, the first chosen until the
        // user chooses another.
        w->mnuSuggestionsFromPopup();
        QList<QAction*> engines = w->mnuSuggestionsFrom->actions();
        QCOMPARE(engines.size(), 2);
        QCOMPARE(engines[0]->text(), QStringLiteral("Wiki Engine"));
        QCOMPARE(engines[1]->text(), QStringLiteral("Other Engine"));
        QVERIFY(engines[0]->isChecked() && engines[0]->isCheckable() && engines[1]->isCheckable());
        engines[1]->trigger();
        QVERIFY(engines[1]->isChecked() && !engines[0]->isChecked());
        item->trigger();

        // Both choices hold for the next run.
        close();
        open();
        QVERIFY(w->SearchSuggestions1->isChecked());
        w->mnuSuggestionsFromPopup();
        engines = w->mnuSuggestionsFrom->actions();
        QVERIFY(engines[1]->isChecked() && !engines[0]->isChecked());
        type("da");
        QTRY_COMPARE(asked(), QStringList({"/other=da"}));
    }

    void suggestionsShownAfterOwnLinesAndSearchedWithEnter()
    {
        search("darkroom tips");
        turnOn();
        w->txtFind->clear();
        type("dar");
        QTRY_COMPARE(shown(), QStringList({"darkroom tips", "dark matter", "dark energy", "darwin"}));
        // Typed quickly: one request, for the whole text.
        QCOMPARE(asked(), QStringList({"/ac=dar"}));
        QVERIFY(list()->item(1)->font().italic());
        QVERIFY(!list()->item(0)->font().italic());
        QVERIFY(list()->item(1)->toolTip().contains("Wiki Engine"));
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QVERIFY(!list()->isVisible());
        QCOMPARE(w->txtFind->text(), QStringLiteral("darwin"));
        QCOMPARE(lastSearched(), QStringLiteral("http://e/?q=darwin"));
    }

    // With Private Searching on, nothing typed is sent before Go: a request
    // waiting when the mode comes on is dropped, and none starts.
    void privateSearchingAsksNothing()
    {
        turnOn();
        type("da");
        QVERIFY(w->SuggestionFetcher->Waiting());
        w->PrivateSearching1->trigger();
        QVERIFY(w->PrivateSearching1->isChecked());
        QVERIFY(!w->SuggestionFetcher->Waiting() && !w->SuggestionFetcher->Busy());
        type("r");
        QVERIFY(!w->SuggestionFetcher->Waiting() && !w->SuggestionFetcher->Busy());
        search("dark private");
        QCOMPARE(lastSearched(), QStringLiteral("http://e/?q=dark%20private"));
        // Off again, typing asks as before, and is the first request the
        // engine ever sees.
        w->PrivateSearching1->trigger();
        w->txtFind->clear();
        type("dar");
        QVERIFY(w->SuggestionFetcher->Waiting());
        QTRY_COMPARE(asked(), QStringList({"/ac=dar"}));
        QTRY_COMPARE(shown().mid(0, 1), QStringList({"dark matter"}));
    }

    void textOnTheWireIsEncoded()
    {
        turnOn();
        type("a&b=c ");
        QTest::sendKeyEvent(QTest::Click, w->txtFind, Qt::Key_unknown, QString::fromUtf8("é"), Qt::NoModifier);
        QCOMPARE(w->txtFind->text(), QString::fromUtf8("a&b=c é"));
        QTRY_COMPARE(asked(), QStringList({QString::fromUtf8("/ac=a&b=c é")}));
        QCOMPARE(server->requests.first().query(), QByteArray("q=a%26b%3Dc%20%C3%A9"));
    }

    void newerRequestCancelsTheOlder()
    {
        // The first answer is slow; the second text is typed while it is on
        // its way.
        server->answer = [](const TReceivedRequest& r) {
            const QByteArray q = r.queryValue("q").toUtf8();
            return json("[\"" + q + "\",[\"" + q + " answered\"]]", q == "da" ? 5000 : 0);
        };
        turnOn();
        type("da");
        QTRY_COMPARE(asked(), QStringList({"/ac=da"}));
        type("r");
        QTRY_COMPARE(shown(), QStringList({"dar answered"}));
        QCOMPARE(asked(), QStringList({"/ac=da", "/ac=dar"}));
        QCOMPARE(ended, QList<QNetworkReply::NetworkError>({QNetworkReply::OperationCanceledError, QNetworkReply::NoError}));
    }

    void malformedAnswersAreIgnored_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>busy</html>");
        QTest::newRow("wrong shape") << 200 << QByteArray("{\"suggestions\":[\"dark matter\"]}");
        QTest::newRow("non-string items") << 200 << QByteArray("[\"dar\",[1,2]]");
        QTest::newRow("too large") << 200 << ("[\"dar\",[\"" + QByteArray(MaxSuggestionsAnswerSize, 'x') + "\"]]");
        QTest::newRow("error status") << 500 << QByteArray("[\"dar\",[\"dark matter\"]]");
    }
    void malformedAnswersAreIgnored()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        server->answer = [=](const TReceivedRequest&) {
            THttpAnswer a = json(body);
            a.status = status;
            return a;
        };
        search("darkroom tips");
        turnOn();
        w->txtFind->clear();
        type("dar");
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(shown(), QStringList({"darkroom tips"}));
        QVERIFY(w->SearchCompleter->Suggestions().isEmpty());
        // Typing goes on as before.
        type("k");
        QCOMPARE(w->txtFind->text(), QStringLiteral("dark"));
        QTRY_COMPARE(ended.size(), 2);
    }

    void noAnswerTimesOut()
    {
        server->answer = [](const TReceivedRequest&) {
            THttpAnswer a;
            a.fate = THttpAnswer::Fate::Hold;
            return a;
        };
        turnOn();
        QElapsedTimer clock;
        clock.start();
        type("dar");
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, TSuggestionFetcher::TimeoutMs * 3);
        QCOMPARE(ended.first(), QNetworkReply::OperationCanceledError);
        QVERIFY(clock.elapsed() >= TSuggestionFetcher::TimeoutMs);
        QVERIFY(!w->SuggestionFetcher->Busy());
    }

    void escapeKeepsTheListClosedWhenAnswersComeLate()
    {
        server->answer = [](const TReceivedRequest& r) {
            const QByteArray q = r.queryValue("q").toUtf8();
            return json("[\"" + q + "\",[\"" + q + " late\"]]", 300);
        };
        turnOn();
        type("dar");
        QTRY_COMPARE(asked().size(), 1);
        key(Qt::Key_Escape);
        QTRY_COMPARE(ended.size(), 1);
        QCOMPARE(ended.first(), QNetworkReply::NoError);
        QVERIFY(!list()->isVisible());
        // The next key brings it back.
        type("k");
        QTRY_COMPARE(shown(), QStringList({"dark late"}));
    }

    void offSendsNothing()
    {
        type("dark");
        QVERIFY(!w->SuggestionFetcher->Waiting());
        QVERIFY(!w->SuggestionFetcher->Busy());
        // Turned on, the same typing asks; turned off again, what was under
        // way is dropped.
        turnOn();
        type(" m");
        QVERIFY(w->SuggestionFetcher->Waiting());
        w->SearchSuggestions1->trigger();
        QVERIFY(!w->SuggestionFetcher->Waiting());
        QVERIFY(!w->SuggestionFetcher->Busy());
        type("a");
        QVERIFY(!w->SuggestionFetcher->Waiting());
        QCOMPARE(ReadSetting(SettingsKey, "SearchSuggestions"), QStringLiteral("0"));
    }
};

QTEST_MAIN(TestSearchSuggestions)
#include "tst_searchSuggestions.moc"
