#include "search/EngineCheck.h"
#include "search/SearchRequest.h"
#include "search/untCheckEngines.h"

#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

// The loopback server's answers, by path: one per verdict.
THttpAnswer answerFor(const TReceivedRequest& r, quint16 port)
{
    THttpAnswer a;
    const QByteArray path = r.path();
    if (path == "/missing") {
        a.status = 404;
        a.body = "<html><body>Not here</body></html>";
    } else if (path == "/broken") {
        a.status = 500;
        a.body = "<html><body>Broken</body></html>";
    } else if (path == "/away") {
        // The same server under another host name.
        a.status = 302;
        a.headers = "Location: http://localhost:" + QByteArray::number(port) + "/landing\r\n";
    } else if (path == "/along") {
        // Another path on the same host is no move.
        a.status = 301;
        a.headers = "Location: /landing\r\n";
    } else if (path == "/hold") {
        a.fate = THttpAnswer::Fate::Hold;
    } else if (path == "/file") {
        a.contentType = "application/octet-stream";
        a.headers = "Content-Disposition: attachment; filename=\"results.bin\"\r\n";
        a.body = QByteArray(64, 'x');
    } else if (path == "/scripted") {
        a.body = "<!DOCTYPE html><html><head><script>document.write('<p>Results</p>')</script></head></html>";
    } else if (path == "/post") {
        // Only the form post the engine describes finds the page.
        const bool posted = r.method == "POST" && r.body.startsWith("q=test&") && r.body.contains("lang=en");
        a.status = posted ? 200 : 405;
        a.body = "<html><body>Posted</body></html>";
    } else {
        a.body = "<html><body>Results for " + r.query() + "</body></html>";
    }
    return a;
}

TEngineToCheck engine(const QString& title, const QString& address, const QString& post = {},
                      const QString& other = {})
{
    TMyRec record;
    record.Address = address;
    record.PostField = post;
    record.OtherFields = other;
    return TEngineToCheck{title.toLower(), title, BuildSearchRequest(record, TEngineCheck::DefaultText), false};
}

// Runs `check` to its end.
bool runToEnd(TEngineCheck& check, int timeoutMs = 60000)
{
    QSignalSpy finished(&check, &TEngineCheck::Finished);
    check.Start();
    return finished.wait(timeoutMs) || finished.count() > 0;
}

} // namespace

class TestEngineCheck : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_scope = std::make_unique<TempSettingsScope>();
        m_server = std::make_unique<TLocalHttpServer>();
        QVERIFY(m_server->listen());
        m_server->answer = [port = m_server->port()](const TReceivedRequest& r) { return answerFor(r, port); };
    }
    void cleanup()
    {
        m_server.reset();
        m_scope.reset();
    }

    void hostComparison_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::newRow("www does not count") << "http://www.example.com/x" << "https://example.com/y" << true;
        QTest::newRow("letter case") << "http://Example.COM/" << "http://example.com/" << true;
        QTest::newRow("port does not count") << "http://example.com:8080/" << "http://example.com/" << true;
        QTest::newRow("another name") << "http://example.com/" << "http://example.org/" << false;
        QTest::newRow("only a leading www") << "http://wwwexample.com/" << "http://example.com/" << false;
        QTest::newRow("sub-domain counts") << "http://search.example.com/" << "http://example.com/" << false;
        QTest::newRow("numeric and name") << "http://127.0.0.1/" << "http://localhost/" << false;
    }
    void hostComparison()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(HostForComparison(QUrl(a)) == HostForComparison(QUrl(b)), same);
    }

    void verdicts_data()
    {
        QTest::addColumn<QString>("path");    // on the loopback server; "closed" for a closed port
        QTest::addColumn<QString>("post");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<int>("status");      // -1: none reported
        QTest::addColumn<QString>("finalPath"); // empty: no final page
        QTest::newRow("page") << "/find?q=seekTerm" << "" << "ok" << 200 << "/find";
        QTest::newRow("page written by script") << "/scripted?q=seekTerm" << "" << "ok" << 200 << "/scripted";
        QTest::newRow("redirect on the same host") << "/along?q=seekTerm" << "" << "ok" << 200 << "/landing";
        QTest::newRow("form post") << "/post" << "q" << "ok" << 200 << "/post";
        QTest::newRow("404") << "/missing?q=seekTerm" << "" << "http-error" << 404 << "/missing";
        QTest::newRow("500") << "/broken?q=seekTerm" << "" << "http-error" << 500 << "/broken";
        QTest::newRow("another host") << "/away?q=seekTerm" << "" << "moved" << 200 << "/landing";
        QTest::newRow("closed port") << "closed" << "" << "unreachable" << -1 << "";
        QTest::newRow("never answers") << "/hold?q=seekTerm" << "" << "timeout" << -1 << "";
        QTest::newRow("not a web address") << "file:///etc/passwd" << "" << "unreachable" << -1 << "";
        QTest::newRow("a file to download") << "/file?q=seekTerm" << "" << "unreachable" << -1 << "";
        QTest::newRow("certificate not accepted") << "tls" << "" << "unreachable" << -1 << "";
    }
    void verdicts()
    {
        QFETCH(QString, path);
        QFETCH(QString, post);
        QFETCH(QString, verdict);
        QFETCH(int, status);
        QFETCH(QString, finalPath);
        TClosedLoopbackPort closed;
        // The web engine does not trust the loopback test certificate.
        TLocalHttpServer tls(LoopbackTlsConfiguration());
        QVERIFY(tls.listen());
        const QString address = path == u"closed"        ? QStringLiteral("http://%1/find?q=seekTerm").arg(closed.hostAndPort())
                              : path == u"tls"           ? tls.base() + QStringLiteral("/find?q=seekTerm")
                              : path.startsWith(u"file:") ? path
                                                          : m_server->base() + path;
        TEngineCheck check({engine(QStringLiteral("Engine"), address, post, post.isEmpty() ? QString() : QStringLiteral("lang=en"))},
                           TEngineCheck::DefaultJobs, verdict == u"timeout" ? 1500 : 30000);
        QVERIFY(runToEnd(check));
        QVERIFY(check.Result(0).has_value());
        const TEngineCheckResult& r = *check.Result(0);
        QCOMPARE(VerdictName(r.Verdict), verdict);
        QCOMPARE(r.Status.value_or(-1), status);
        QCOMPARE(r.Final.path(), finalPath);
        QVERIFY2(!r.Detail.isEmpty(), "every verdict says why");
        if (verdict == u"timeout") QVERIFY(r.Ms >= 1500);
        if (status > 0) QVERIFY2(r.Detail.contains(QString::number(status)) || verdict == u"moved", qPrintable(r.Detail));
        if (verdict == u"moved") QVERIFY2(r.Detail.contains(QStringLiteral("localhost")), qPrintable(r.Detail));
        if (path == u"closed") QVERIFY2(r.Detail.startsWith(QLatin1String("connection refused")), qPrintable(r.Detail));
        if (path == u"tls") QVERIFY2(r.Detail.startsWith(QLatin1String("TLS failure")), qPrintable(r.Detail));
        if (path == u"/file") QVERIFY2(r.Detail.contains(QLatin1String("download")), qPrintable(r.Detail));
        if (path == u"/post")
            QCOMPARE(m_server->requestsTo("/post").value(0).method, QByteArray("POST"));
        else if (!finalPath.isEmpty() || path == u"/file")
            QCOMPARE(m_server->requests.value(0).queryValue(QStringLiteral("q")), QStringLiteral("test"));
    }

    void checksNoMoreAtOnceThanAllowed_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void checksNoMoreAtOnceThanAllowed()
    {
        QFETCH(int, jobs);
        QList<TEngineToCheck> engines;
        for (int i = 0; i < 7; ++i) engines << engine(QStringLiteral("E%1").arg(i), m_server->base() + QStringLiteral("/slow%1?q=seekTerm").arg(i));
        TEngineCheck check(engines, jobs, 20000);
        // A page's request arrives after its load started, and its verdict
        // comes after the answer: requests received minus verdicts given is
        // never less than the pages loading at that moment.
        int mostAtOnce = 0;
        m_server->onRequest = [&](const TReceivedRequest&) {
            mostAtOnce = qMax(mostAtOnce, int(m_server->requests.size()) - check.CheckedCount());
        };
        m_server->answer = [](const TReceivedRequest&) {
            THttpAnswer a;
            a.body = "<html><body>slow</body></html>";
            a.delayMs = 300;
            return a;
        };
        QVERIFY(runToEnd(check));
        m_server->onRequest = nullptr;
        QCOMPARE(check.CheckedCount(), 7);
        QCOMPARE(m_server->requests.size(), 7);
        QVERIFY2(mostAtOnce <= jobs, qPrintable(QString::number(mostAtOnce)));
        // Not one after the other either, where more were allowed.
        QCOMPARE(mostAtOnce, jobs);
    }

    void verdictsArriveAsTheyComeAndStopEndsTheCheck()
    {
        // The first never answers; the second does at once and is reported
        // while the first is still loading.
        TEngineCheck check({engine(QStringLiteral("Slow"), m_server->base() + QStringLiteral("/hold")),
                            engine(QStringLiteral("Quick"), m_server->base() + QStringLiteral("/find?q=seekTerm")),
                            engine(QStringLiteral("Later"), m_server->base() + QStringLiteral("/hold2"))},
                           2, 60000);
        m_server->heldPrefixes << "/hold";
        QSignalSpy checked(&check, &TEngineCheck::Checked);
        QSignalSpy finished(&check, &TEngineCheck::Finished);
        check.Start();
        QVERIFY(checked.wait(30000));
        QCOMPARE(checked.at(0).at(0).toInt(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 3, 30000);
        QVERIFY(check.IsRunning());
        check.Stop();
        QCOMPARE(finished.count(), 1);
        QVERIFY(!check.IsRunning());
        QCOMPARE(checked.count(), 1);
        QVERIFY(!check.Result(0).has_value());
        QVERIFY(!check.Result(2).has_value());
    }

    void windowFillsInAsVerdictsArriveAndStops()
    {
        m_server->heldPrefixes << "/hold";
        TEngineToCheck missing = engine(QStringLiteral("Missing"), m_server->base() + QStringLiteral("/missing?q=seekTerm"));
        missing.Editable = true;
        TEngineToCheck quick = engine(QStringLiteral("Quick"), m_server->base() + QStringLiteral("/find?q=seekTerm"));
        quick.Editable = true;
        TfrmCheckEngines w({engine(QStringLiteral("Slow"), m_server->base() + QStringLiteral("/hold")), quick, missing}, 3, 60000);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* list = w.findChild<QTreeWidget*>(QStringLiteral("lvwResults"));
        auto* progress = w.findChild<QProgressBar*>(QStringLiteral("prgCheck"));
        auto* stop = w.findChild<QPushButton*>(QStringLiteral("btnStop"));
        auto* show = w.findChild<QPushButton*>(QStringLiteral("btnShowInTree"));
        auto* edit = w.findChild<QPushButton*>(QStringLiteral("btnEditDetails"));
        auto* label = w.findChild<QLabel*>(QStringLiteral("lblProgress"));
        QVERIFY(list && progress && stop && show && edit && label);
        QCOMPARE(progress->maximum(), 3);
        QVERIFY(stop->isEnabled());

        // Two verdicts come while the third engine still loads.
        QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItemCount(), 2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requestsTo("/hold").size(), 1, 30000);
        QCOMPARE(progress->value(), 2);
        QVERIFY(w.Check()->IsRunning());
        QVERIFY(stop->isEnabled());
        QMap<QString, QTreeWidgetItem*> rows;
        for (int i = 0; i < 2; ++i) rows[list->topLevelItem(i)->text(1)] = list->topLevelItem(i);
        QCOMPARE(rows.keys(), QStringList({"Missing", "Quick"}));
        QCOMPARE(rows["Quick"]->text(0), QStringLiteral("ok"));
        QCOMPARE(rows["Missing"]->text(0), QStringLiteral("http-error"));
        QVERIFY(rows["Missing"]->text(2).contains(QLatin1String("404")));
        QVERIFY(rows["Missing"]->text(3).endsWith(QLatin1String(" ms")));
        QVERIFY(!rows["Missing"]->icon(0).isNull());

        // "Edit Details…" only for an editable favourite that failed.
        QSignalSpy edits(&w, &TfrmCheckEngines::EditDetails);
        QSignalSpy shows(&w, &TfrmCheckEngines::ShowInTree);
        list->setCurrentItem(rows["Quick"]);
        QVERIFY(show->isEnabled());
        QVERIFY(!edit->isEnabled());
        QTest::mouseClick(show, Qt::LeftButton);
        QCOMPARE(shows.count(), 1);
        QCOMPARE(shows.at(0).at(0).value<TEngineToCheck>().Title, QStringLiteral("Quick"));
        list->setCurrentItem(rows["Missing"]);
        QVERIFY(edit->isEnabled());
        QTest::mouseClick(edit, Qt::LeftButton);
        QCOMPARE(edits.count(), 1);
        QCOMPARE(edits.at(0).at(0).value<TEngineToCheck>().Title, QStringLiteral("Missing"));

        QSignalSpy finished(w.Check(), &TEngineCheck::Finished);
        QTest::mouseClick(stop, Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!w.Check()->IsRunning());
        QVERIFY(!stop->isEnabled());
        QVERIFY2(label->text().startsWith(QLatin1String("Stopped")), qPrintable(label->text()));
        QCOMPARE(list->topLevelItemCount(), 2);
    }

    void closingTheWindowStopsTheCheck()
    {
        m_server->heldPrefixes << "/hold";
        TfrmCheckEngines w({engine(QStringLiteral("Slow"), m_server->base() + QStringLiteral("/hold"))}, 1, 60000);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), 1, 30000);
        QVERIFY(w.Check()->IsRunning());
        QSignalSpy finished(w.Check(), &TEngineCheck::Finished);
        QVERIFY(w.close());
        QCOMPARE(finished.count(), 1);
        QVERIFY(!w.Check()->IsRunning());
    }

    void emptyListFinishes()
    {
        TEngineCheck check({});
        QVERIFY(runToEnd(check, 5000));
        QCOMPARE(check.CheckedCount(), 0);
    }

private:
    std::unique_ptr<TempSettingsScope> m_scope;
    std::unique_ptr<TLocalHttpServer> m_server;
};

QTEST_MAIN(TestEngineCheck)
#include "tst_engineCheck.moc"
