// The privacy rules of the pages, with the real web engine and two sites on
// loopback (127.0.0.1 and 127.0.0.2): third-party cookies neither stored nor
// sent, Global Privacy Control in every request and in the page, and both
// following the options at once.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "search/PrivacyRules.h"

#include <QNetworkCookie>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScriptCollection>

#include <memory>

namespace {
constexpr int LoadTimeout = 60000;

QByteArray html(const QByteArray& title, const QByteArray& body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body
        + "</body></html>";
}
} // namespace

class TestPrivacyRules : public QObject {
    Q_OBJECT

    std::unique_ptr<TLocalHttpServer> a;
    std::unique_ptr<TLocalHttpServer> b;
    // Off the record: every test starts with an empty cookie jar.
    std::unique_ptr<QWebEngineProfile> profile;
    std::unique_ptr<TPrivacyRules> rules;
    std::unique_ptr<QWebEnginePage> page;
    QList<QNetworkCookie> added;

    bool load(const QString& url)
    {
        QSignalSpy done(page.get(), &QWebEnginePage::loadFinished);
        page->load(QUrl(url));
        return done.wait(LoadTimeout) && done.first().first().toBool();
    }
    // Every request B received for a path starting with `prefix`.
    QList<TReceivedRequest> requestsOfB(const QByteArray& prefix) const
    {
        QList<TReceivedRequest> found;
        for (const TReceivedRequest& r : b->requests)
            if (r.path().startsWith(prefix)) found << r;
        return found;
    }
    bool cookieAddedFor(const QString& host) const
    {
        for (const QNetworkCookie& c : added)
            if (c.domain() == host || c.domain() == u'.' + host) return true;
        return false;
    }
    QString pageTitle() const { return page->title(); }

private slots:
    void init()
    {
        a = std::make_unique<TLocalHttpServer>();
        b = std::make_unique<TLocalHttpServer>();
        QVERIFY(a->listen());
        QVERIFY(b->listen(QHostAddress(QStringLiteral("127.0.0.2"))));
        const QByteArray other = b->base().toUtf8();
        // Site A: two pages that each show a frame and a picture of site B,
        // and set a cookie of A's own.
        a->answer = [other](const TReceivedRequest& r) {
            THttpAnswer answer;
            const QByteArray n = r.path().endsWith("second") ? "2" : "1";
            answer.headers = "Set-Cookie: own=a" + n + "; Path=/\r\n";
            answer.body = html("A" + n, "<iframe src=\"" + other + "/frame" + n + "\"></iframe><img src=\"" + other
                                            + "/pixel" + n + ".png\">");
            if (r.path() == "/gpc")
                answer.body = html("?", "<script>document.title = String(navigator.globalPrivacyControl) + ' '"
                                        " + Object.keys(Object.getOwnPropertyDescriptor(Navigator.prototype,"
                                        " 'globalPrivacyControl') || {}).sort().join(',');</script>"
                                        "<iframe src=\"" + other + "/gpcframe\"></iframe>");
            return answer;
        };
        // Site B sets a cookie with everything it answers; as a third party it
        // has to say SameSite=None for the engine to keep it at all.
        b->answer = [](const TReceivedRequest& r) {
            THttpAnswer answer;
            answer.headers = "Set-Cookie: tracker=" + r.path().mid(1) + "; Path=/; SameSite=None; Secure\r\n";
            if (r.path().startsWith("/pixel")) {
                answer.contentType = "image/png";
                answer.body = QByteArray::fromBase64(
                    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=");
            } else {
                answer.body = html("B", "<p>frame</p>");
            }
            return answer;
        };
        profile = std::make_unique<QWebEngineProfile>();
        added.clear();
        connect(profile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this,
                [this](const QNetworkCookie& cookie) { added << cookie; });
    }
    void cleanup()
    {
        page.reset();
        profile.reset();
        rules.reset();
        a.reset();
        b.reset();
    }

    void thirdPartyCookies_data()
    {
        QTest::addColumn<bool>("block");
        QTest::newRow("blocked") << true;
        QTest::newRow("allowed") << false;
    }
    void thirdPartyCookies()
    {
        QFETCH(bool, block);
        TPrivacyOptions options;
        options.blockThirdPartyCookies = block;
        rules = std::make_unique<TPrivacyRules>(options);
        rules->Apply(profile.get());
        page = std::make_unique<QWebEnginePage>(profile.get());

        QVERIFY(load(a->base() + "/first"));
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOfB("/frame1").isEmpty() && !requestsOfB("/pixel1").isEmpty(), LoadTimeout);
        QVERIFY(load(a->base() + "/second"));
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOfB("/frame2").isEmpty() && !requestsOfB("/pixel2").isEmpty(), LoadTimeout);

        // A's own cookie works either way.
        QCOMPARE(a->requestsTo("/second").value(0).header("Cookie"), QByteArray("own=a1"));
        QVERIFY(cookieAddedFor(QStringLiteral("127.0.0.1")));
        // B's, set from inside A's pages, is neither kept nor sent when blocked.
        QCOMPARE(cookieAddedFor(QStringLiteral("127.0.0.2")), !block);
        for (const QByteArray path : {"/frame2", "/pixel2"}) {
            const QByteArray cookie = requestsOfB(path).value(0).header("Cookie");
            if (block) QVERIFY2(cookie.isEmpty(), cookie.constData());
            else QVERIFY2(cookie.contains("tracker="), path.constData());
        }
    }

    // The rule follows the option for the cookies that come after.
    void thirdPartyCookiesFollowTheOption()
    {
        rules = std::make_unique<TPrivacyRules>();
        rules->Apply(profile.get());
        page = std::make_unique<QWebEnginePage>(profile.get());
        QVERIFY(load(a->base() + "/first"));
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOfB("/pixel1").isEmpty(), LoadTimeout);
        QVERIFY(!cookieAddedFor(QStringLiteral("127.0.0.2")));

        TPrivacyOptions off;
        off.blockThirdPartyCookies = false;
        rules->SetOptions(off);
        QVERIFY(load(a->base() + "/second"));
        QTRY_VERIFY_WITH_TIMEOUT(cookieAddedFor(QStringLiteral("127.0.0.2")), LoadTimeout);
    }

    void globalPrivacyControl_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void globalPrivacyControl()
    {
        QFETCH(bool, on);
        TPrivacyOptions options;
        options.globalPrivacyControl = on;
        rules = std::make_unique<TPrivacyRules>(options);
        rules->Apply(profile.get());
        page = std::make_unique<QWebEnginePage>(profile.get());

        QVERIFY(load(a->base() + "/first"));
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOfB("/frame1").isEmpty() && !requestsOfB("/pixel1").isEmpty(), LoadTimeout);
        QVERIFY(load(a->base() + "/gpc"));
        QTRY_VERIFY_WITH_TIMEOUT(!requestsOfB("/gpcframe").isEmpty(), LoadTimeout);
        // Pages and what they embed, on either site.
        const QList<TReceivedRequest> all = a->requests + b->requests;
        QVERIFY(all.size() >= 5);
        for (const TReceivedRequest& r : all)
            QVERIFY2(r.header("Sec-GPC") == (on ? QByteArray("1") : QByteArray()), r.target.constData());
        // What the page's own script sees: a getter of Navigator.prototype,
        // as browsers that send the signal define it, or nothing at all.
        QTRY_COMPARE_WITH_TIMEOUT(pageTitle(), on ? QStringLiteral("true configurable,enumerable,get,set")
                                                  : QStringLiteral("undefined"),
                                  LoadTimeout);
    }

    // Turned off, later requests and documents go without it; on again, with.
    void globalPrivacyControlFollowsTheOption()
    {
        rules = std::make_unique<TPrivacyRules>();
        rules->Apply(profile.get());
        page = std::make_unique<QWebEnginePage>(profile.get());
        QVERIFY(load(a->base() + "/gpc"));
        QTRY_VERIFY_WITH_TIMEOUT(pageTitle().startsWith(QLatin1String("true")), LoadTimeout);
        QCOMPARE(a->requestsTo("/gpc").last().header("Sec-GPC"), QByteArray("1"));

        TPrivacyOptions off;
        off.globalPrivacyControl = false;
        rules->SetOptions(off);
        QVERIFY(load(a->base() + "/gpc"));
        QTRY_VERIFY_WITH_TIMEOUT(pageTitle().startsWith(QLatin1String("undefined")), LoadTimeout);
        QCOMPARE(a->requestsTo("/gpc").last().header("Sec-GPC"), QByteArray());

        rules->SetOptions(TPrivacyOptions{});
        QVERIFY(load(a->base() + "/gpc"));
        QTRY_VERIFY_WITH_TIMEOUT(pageTitle().startsWith(QLatin1String("true")), LoadTimeout);
        QCOMPARE(a->requestsTo("/gpc").last().header("Sec-GPC"), QByteArray("1"));
        // The script is there once, however often the option changes.
        QCOMPARE(profile->scripts()->find(QString::fromLatin1(TPrivacyRules::GpcScriptName)).size(), 1);
    }
};

QTEST_MAIN(TestPrivacyRules)
#include "tst_privacyRules.moc"
