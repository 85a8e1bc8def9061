#pragma once

#include <QList>
#include <QObject>
#include <QString>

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

private:
    QWebEngineProfile* makeProfile(const QString& folder);

    QWebEngineProfile* m_profile = nullptr;
    // Profiles given up by clearing, kept until the program closes for the
    // downloads still running on them.
    QList<QWebEngineProfile*> m_retired;
    TDownloads* m_downloads = nullptr;
    TPrivacyRules* m_privacyRules = nullptr;
};
