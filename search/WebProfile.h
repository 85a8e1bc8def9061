#pragma once

#include <QObject>
#include <QString>

class QWebEngineProfile;
class TDownloads;

// The one web profile of the program: the banners and every result tab share
// it, and its cookies, local storage and cache are kept between runs under
// the per-user data and cache folders. Whoever owns it destroys every page
// that uses it first.
class TWebProfile : public QObject {
    Q_OBJECT
public:
    explicit TWebProfile(QObject* parent = nullptr);
    ~TWebProfile() override;

    QWebEngineProfile* profile() const { return m_profile; }

    // Forgets cookies, cached pages and visited links.
    void ClearBrowsingData();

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
    QWebEngineProfile* m_profile = nullptr;
    TDownloads* m_downloads = nullptr;
};
