#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWebEngineDownloadRequest;
class TWebEngineBrowser;

// One download of this run, as the Downloads window lists it.
struct TDownloadEntry {
    enum class State {
        Asking,    // held until the user answers the page's download question
        Running,
        Saved,
        Failed,    // interrupted; `reason` says why
        Cancelled,
        Blocked,   // never started: a banner, an unknown page, or the user said Block
    };
    quint32 id = 0;
    QString name;      // the file name it is (or would be) saved under
    QString path;      // the full path; empty until a name is reserved
    qint64 received = 0;
    qint64 total = -1; // -1: not known
    State state = State::Asking;
    QString reason;

    bool Ended() const { return state != State::Asking && state != State::Running; }
};

// Every download of the program's pages: where it is saved, whether the page
// may start it, how it goes, and how it ends.
//
// A page may start one download for each act of the user on it (a Go, a
// click, a key); any further download from it is held behind a question in
// its frame until the user allows or blocks downloads for that page.
// Banners never download. Each download gets a name of its own in the
// download folder, never one a running download holds and never one of the
// program's own files, and keeps it when the engine resumes it. Every end
// (saved, failed with its reason, cancelled) is reported in the frame's
// status bar and leaves no partial file behind.
class TDownloads : public QObject {
    Q_OBJECT
public:
    // Linux allows 255 bytes in one file name, and the engine writes a
    // download to "<name>.download" until it is complete: that name has to
    // fit as well.
    static constexpr int MaxNameBytes = 255 - 9;

    explicit TDownloads(QObject* parent = nullptr);
    ~TDownloads() override;

    // Where downloads are saved; the user's download folder unless set.
    QString Directory() const;
    void SetDirectory(const QString& directory) { m_directory = directory; }

    // The files the program reads itself (catalogue, history): no download
    // is saved under one of their paths, whether or not the file exists.
    void SetProgramFiles(const QStringList& paths);

    // A file name from a server made safe to save: no folders, no control
    // characters, no leading dots, at most MaxNameBytes bytes of UTF-8;
    // "download" when nothing is left.
    static QString SafeFileName(const QString& suggested);
    // `name` cut to at most `maxBytes` bytes of UTF-8 between two
    // characters, keeping its ending (".pdf", ".tar.gz").
    static QString FitFileName(const QString& name, int maxBytes = MaxNameBytes);
    // `name` in `directory`, or "name (1).ext", "name (2).ext" ... when a
    // file of that name exists, is being downloaded or is one of the
    // program's own; never longer than MaxNameBytes.
    QString FreeFilePath(const QString& directory, const QString& name) const;

    // Takes a download the web profile announces (new or resumed).
    void Handle(QWebEngineDownloadRequest* download);

    // This run's downloads, oldest first.
    qsizetype Count() const { return m_items.size(); }
    TDownloadEntry Entry(qsizetype row) const { return m_items.at(row).entry; }
    // Stops a running or held download.
    void Cancel(qsizetype row);
    // "Saved", "Failed: <reason>" ... as the Downloads window shows it.
    static QString StateText(const TDownloadEntry& entry);

    // Answers the download question of the page shown by `browser`: its held
    // downloads start (allow) or are dropped (block), and so do its later
    // ones until it shows another page.
    void AnswerPage(TWebEngineBrowser* browser, bool allow);

    // A download of the page shown by `browser` runs or waits for the
    // user's answer.
    bool HasActivity(const TWebEngineBrowser* browser) const;

signals:
    void entryAdded(qsizetype row);
    void entryChanged(qsizetype row);

private:
    struct Item {
        TDownloadEntry entry;
        QPointer<QWebEngineDownloadRequest> request;
        QPointer<TWebEngineBrowser> frame;
        // Where a held download came from: it is asked for again once the
        // user allows it.
        QUrl url;
    };
    // What the user allowed for one result page.
    struct Gate {
        quint64 usedAct = 0;
        enum class Policy { Ask, Allow, Block } policy = Policy::Ask;
        QUrl policyPage;
        QList<quint32> held;
        QPointer<QWidget> bar;
    };

    qsizetype addItem(QWebEngineDownloadRequest* download, TWebEngineBrowser* frame, TDownloadEntry::State state,
                      const QString& reason = QString());
    void start(qsizetype row);
    void block(qsizetype row, const QString& reason);
    void watch(qsizetype row);
    void update(qsizetype row);
    void finish(qsizetype row, TDownloadEntry::State state, const QString& reason = QString());
    void report(qsizetype row, const QString& text);
    void askPage(TWebEngineBrowser* browser);
    void removePartialFiles(const QString& path) const;

    QString m_directory;
    QList<Item> m_items;
    QHash<quint32, qsizetype> m_rowOfId;
    QSet<QString> m_pendingPaths;
    QStringList m_programFiles;
    QHash<TWebEngineBrowser*, Gate> m_gates;
    // Allowed downloads asked for again, by address: their rows.
    QHash<QUrl, qsizetype> m_reissued;
};
