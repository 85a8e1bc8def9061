#pragma once

#include "search/BrowserControl.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QWebEngineDownloadRequest;
class QWebEngineProfile;
class TDownloads;
class TPrivacyRules;

// The one web profile of the program: the banners and every result tab share
// it, and its cookies, local storage and cache are kept between runs under
// the per-user data and cache folders. Whoever owns it destroys every page
// that uses it first.
//
// Clearing hands out a fresh profile in folders of its own: the engine has
// no way to empty a profile in use, and switching a live profile's cache
// cuts off every load and download under way.
//
// Beside it: with Keep Engines Apart, one persistent profile per engine, in
// folders inside the one in use (so a clearing retires them with it); and
// for private search runs, off-the-record profiles that keep nothing on disk
// and go as soon as their pages and downloads have.
class TWebProfile : public QObject {
    Q_OBJECT
public:
    explicit TWebProfile(QObject* parent = nullptr);
    ~TWebProfile() override;

    // The profile every new page uses; another one after ClearBrowsingData.
    QWebEngineProfile* profile() const { return m_profile; }

    // Forgets cookies, cached pages, visited links and what sites stored
    // (local storage, IndexedDB, service workers, session storage): from now
    // on profile() is a new, empty profile, and the next start uses it too.
    // The pages on the old one must go or move (the caller's part);
    // downloads under way on it run to their end. The old folders go at the
    // next start.
    void ClearBrowsingData();

    // The privacy rules of the profile (and of every profile it hands out);
    // made from the settings store's options.
    TPrivacyRules* PrivacyRules() const { return m_privacyRules; }

    // The downloads of the profile's pages (see TDownloads).
    TDownloads* Downloads() const { return m_downloads; }
    // Where downloads are saved; the user's download folder unless set.
    QString DownloadDirectory() const;
    void SetDownloadDirectory(const QString& directory);

    // A file name from a server made safe to save (TDownloads::SafeFileName).
    static QString SafeFileName(const QString& suggested);
    // `name` in `directory`, or "name (1).ext", "name (2).ext" ... when a file
    // of that name exists or is being downloaded.
    QString FreeFilePath(const QString& directory, const QString& name) const;

    // ---- One profile per engine ----
    // Settings value (program key): "1" gives each engine a profile of its
    // own; off when not set.
    static inline const char* const KeepEnginesApartSetting = "KeepEnginesApart";
    static bool KeepEnginesApart();
    // Remembers the choice; raises ESettingsError when the store cannot be
    // written.
    static void SetKeepEnginesApart(bool on);
    // The name of the profile and folder of the engine with id `engineId`:
    // "engine-" and 32 lower-case hex digits of the id's SHA-256, so no id,
    // however odd, reaches a path or names another engine's folder.
    static QString EngineStorageName(const QString& engineId);
    // The persistent profile of that engine, made on first use and kept
    // until the program closes or browsing data is cleared.
    QWebEngineProfile* EngineProfile(const QString& engineId);
    // The engine profiles made so far (the current ones).
    QList<QWebEngineProfile*> EngineProfiles() const { return m_engines.values(); }

    // ---- Private search runs ----
    // A new off-the-record profile for one search run, with the privacy
    // rules on it and its downloads in Downloads(). Nothing of it reaches
    // the disk; none of the other profiles' cookies are sent from it.
    QWebEngineProfile* NewPrivateProfile();
    // Browsers on `profile` (any profile of this object). Pages made by it
    // on a private profile are counted, so the profile knows when its last
    // page has gone.
    TBrowserFactory BrowserFactory(QWebEngineProfile* profile);
    // Gives up a private profile: it is destroyed once its last page has
    // gone (always before the profile) and its downloads have ended.
    void DiscardPrivateProfile(QWebEngineProfile* profile);
    // Private profiles not destroyed yet, given up or not.
    int PrivateProfileCount() const { return int(m_private.size()); }

private:
    struct TPrivateProfile {
        QWebEngineProfile* profile = nullptr;
        int pages = 0;
        bool discarded = false;
        QList<QPointer<QWebEngineDownloadRequest>> downloads;
    };
    QWebEngineProfile* makeProfile(const QString& folder);
    QWebEngineProfile* makeEngineProfile(const QString& name);
    TPrivateProfile* privateRecord(const QWebEngineProfile* profile);
    // Soon, once the event that let go of a page is over: destroys the
    // discarded private profiles nothing uses any more.
    void scheduleRelease();
    void releaseDiscarded();

    QWebEngineProfile* m_profile = nullptr;
    // The web folder in use ("web" or "web-" and twelve hex digits).
    QString m_folder;
    // Engine profiles by storage name.
    QHash<QString, QWebEngineProfile*> m_engines;
    std::vector<TPrivateProfile> m_private;
    bool m_releaseScheduled = false;
    // Profiles given up by clearing, kept until the program closes for the
    // downloads still running on them.
    QList<QWebEngineProfile*> m_retired;
    TDownloads* m_downloads = nullptr;
    TPrivacyRules* m_privacyRules = nullptr;
};
