#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <memory>

class QWebEngineProfile;
class TPrivacyInterceptor;

// What the privacy rules do; everything is on unless the user turns it off.
struct TPrivacyOptions {
    // Cookies of a third party (a frame or a picture from another site) are
    // neither stored nor sent; a site's own cookies work as always.
    bool blockThirdPartyCookies = true;
    // Every request says "Sec-GPC: 1" and pages see
    // navigator.globalPrivacyControl === true.
    bool globalPrivacyControl = true;
    // Links the user opens (a new tab, the default browser, Copy Link) lose
    // their tracking parameters. The engines' own search requests never do.
    bool removeTrackingParameters = true;

    bool operator==(const TPrivacyOptions&) const = default;
};

// Settings values (program key): "1" on, "0" off; on when not set.
inline constexpr const char* BlockThirdPartyCookiesSetting = "BlockThirdPartyCookies";
inline constexpr const char* GlobalPrivacyControlSetting = "GlobalPrivacyControl";
inline constexpr const char* RemoveTrackingParametersSetting = "RemoveTrackingParameters";

// The options as the settings store holds them now; a store that cannot be
// read gives the defaults.
TPrivacyOptions ReadPrivacyOptions();
// Remembers `options` in the settings store. Raises ESettingsError when the
// store cannot be written.
void WritePrivacyOptions(const TPrivacyOptions& options);

// The address to open for a link the user opens from a page or a list:
// without tracking parameters while the setting says so (read afresh).
QUrl LinkToOpen(const QUrl& url);

// The program's privacy rules for web profiles: the cookie filter, the
// Global Privacy Control header and the script that tells pages. One set of
// rules serves any number of profiles (the pages' profile, one made for a
// check); a change of the options applies at once to every one of them,
// for the requests and documents that follow. The rules must outlive the
// profiles they were applied to (the owner of both deletes the profiles
// first).
class TPrivacyRules : public QObject {
    Q_OBJECT
public:
    explicit TPrivacyRules(const TPrivacyOptions& options = {}, QObject* parent = nullptr);
    ~TPrivacyRules() override;

    // Puts the rules on `profile`. The profile must have no request
    // interceptor of its own: it gets the rules' one.
    void Apply(QWebEngineProfile* profile);

    TPrivacyOptions Options() const { return m_options; }
    void SetOptions(const TPrivacyOptions& options);

    // The script that gives pages navigator.globalPrivacyControl; its name
    // in a profile's script collection.
    static QString GpcScriptSource();
    static inline const char* const GpcScriptName = "sondera-global-privacy-control";

private:
    void applyScript(QWebEngineProfile* profile) const;

    TPrivacyOptions m_options;
    // Read by the engine's cookie and request callbacks, which may run on
    // its own threads.
    std::shared_ptr<std::atomic<bool>> m_blockThirdParty;
    std::shared_ptr<std::atomic<bool>> m_sendGpc;
    TPrivacyInterceptor* m_interceptor = nullptr;
    QList<QPointer<QWebEngineProfile>> m_profiles;
};
