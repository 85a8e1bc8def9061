#include "search/PrivacyRules.h"

#include "core/Settings.h"
#include "results/ResultAddress.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

// Adds "Sec-GPC: 1" to every request of the profiles it serves while the
// flag is up.
class TPrivacyInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    TPrivacyInterceptor(std::shared_ptr<std::atomic<bool>> sendGpc, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent)
        , m_sendGpc(std::move(sendGpc))
    {
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (m_sendGpc->load()) info.setHttpHeader(QByteArrayLiteral("Sec-GPC"), QByteArrayLiteral("1"));
    }

private:
    std::shared_ptr<std::atomic<bool>> m_sendGpc;
};

namespace {
bool settingOn(const char* name)
{
    try {
        return SettingOrDefault(QString::fromLatin1(name), QStringLiteral("1")) != u"0";
    } catch (const std::exception& e) {
        qWarning("Reading the setting %s: %s", name, e.what());
        return true;
    }
}

QString onOff(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }
} // namespace

TPrivacyOptions ReadPrivacyOptions()
{
    TPrivacyOptions options;
    options.blockThirdPartyCookies = settingOn(BlockThirdPartyCookiesSetting);
    options.globalPrivacyControl = settingOn(GlobalPrivacyControlSetting);
    options.removeTrackingParameters = settingOn(RemoveTrackingParametersSetting);
    return options;
}

void WritePrivacyOptions(const TPrivacyOptions& options)
{
    WriteSetting(SettingsKey, QString::fromLatin1(BlockThirdPartyCookiesSetting), onOff(options.blockThirdPartyCookies));
    WriteSetting(SettingsKey, QString::fromLatin1(GlobalPrivacyControlSetting), onOff(options.globalPrivacyControl));
    WriteSetting(SettingsKey, QString::fromLatin1(RemoveTrackingParametersSetting), onOff(options.removeTrackingParameters));
}

QUrl LinkToOpen(const QUrl& url)
{
    return settingOn(RemoveTrackingParametersSetting) ? WithoutTrackingParameters(url) : url;
}

TPrivacyRules::TPrivacyRules(const TPrivacyOptions& options, QObject* parent)
    : QObject(parent)
    , m_options(options)
    , m_blockThirdParty(std::make_shared<std::atomic<bool>>(options.blockThirdPartyCookies))
    , m_sendGpc(std::make_shared<std::atomic<bool>>(options.globalPrivacyControl))
{
    m_interceptor = new TPrivacyInterceptor(m_sendGpc, this);
}

TPrivacyRules::~TPrivacyRules()
{
    // A profile still alive must not call into what goes now.
    for (const QPointer<QWebEngineProfile>& profile : std::as_const(m_profiles)) {
        if (!profile) continue;
        profile->setUrlRequestInterceptor(nullptr);
        profile->cookieStore()->setCookieFilter(nullptr);
    }
}

void TPrivacyRules::Apply(QWebEngineProfile* profile)
{
    if (!profile) return;
    m_profiles.removeAll(nullptr);
    if (!m_profiles.contains(profile)) m_profiles << profile;
    profile->setUrlRequestInterceptor(m_interceptor);
    // The flag is read for each cookie, so a change needs no new filter.
    profile->cookieStore()->setCookieFilter([block = m_blockThirdParty](const QWebEngineCookieStore::FilterRequest& request) {
        return !(request.thirdParty && block->load());
    });
    applyScript(profile);
}

void TPrivacyRules::SetOptions(const TPrivacyOptions& options)
{
    m_options = options;
    m_blockThirdParty->store(options.blockThirdPartyCookies);
    m_sendGpc->store(options.globalPrivacyControl);
    m_profiles.removeAll(nullptr);
    for (const QPointer<QWebEngineProfile>& profile : std::as_const(m_profiles)) applyScript(profile);
}

void TPrivacyRules::applyScript(QWebEngineProfile* profile) const
{
    QWebEngineScriptCollection* scripts = profile->scripts();
    const QString name = QString::fromLatin1(GpcScriptName);
    const QList<QWebEngineScript> present = scripts->find(name);
    if (!m_options.globalPrivacyControl) {
        for (const QWebEngineScript& script : present) scripts->remove(script);
        return;
    }
    if (!present.isEmpty()) return;
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(GpcScriptSource());
    // Before any script of the page runs, in the page's own world (that is
    // where its scripts look), in every frame.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    scripts->insert(script);
}

QString TPrivacyRules::GpcScriptSource()
{
    // As browsers that send the signal have it: a read-only, enumerable,
    // configurable attribute of Navigator.prototype whose getter answers
    // true. Nothing else of the page is touched.
    return QStringLiteral(
        "(function () {\n"
        "  'use strict';\n"
        "  if (typeof Navigator === 'undefined' || 'globalPrivacyControl' in Navigator.prototype) return;\n"
        "  Object.defineProperty(Navigator.prototype, 'globalPrivacyControl', {\n"
        "    get: function globalPrivacyControl() { return true; },\n"
        "    enumerable: true,\n"
        "    configurable: true\n"
        "  });\n"
        "})();\n");
}
