#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;

// True for the names sync tools give the copy they keep when a file was
// changed in two places at once: "favourites.sync-conflict-….dat"
// (Syncthing), "favourites (conflicted copy ….dat" (Nextcloud, ownCloud),
// "favourites (… conflicted copy ….dat" and "favourites (Case Conflict….dat"
// (Dropbox), and the same for sites.dat.
bool IsConflictCopyName(const QString& fileName);

// Moves the conflict copy at `path` into the "conflicts" folder beside it,
// under a free name. Returns the new path; empty when it could not be
// moved (the copy then stays where it is).
QString MoveConflictCopy(const QString& path);

// Watches the catalogue files of one folder, and the folder itself: sync
// tools replace a file by renaming a new one over it, which a watch on the
// file alone misses. A change is announced once the files have kept their
// size and time for the settle time, so a file still being written is not
// read. What reads the files says when a changed file does not read yet
// (NotReadable): the watcher asks again after each settle time and gives up
// after the give-up time.
class TCatalogueWatcher : public QObject {
    Q_OBJECT
public:
    explicit TCatalogueWatcher(QObject* parent = nullptr);

    static constexpr int DefaultSettleMs = 1000;
    static constexpr int DefaultGiveUpMs = 30000;
    void SetDelays(int settleMs, int giveUpMs);

    // Starts watching `fileNames` in `directory`; stops watching whatever
    // was watched before.
    void Watch(const QString& directory, const QStringList& fileNames);
    QString Directory() const { return m_directory; }

    // The changed file announced by Settled did not read: ask again later.
    void NotReadable(const QString& path);
    // It read (or nothing had changed): the next change starts afresh.
    void Readable();
    // The files cannot be taken in now (a dialog is open): ask again after
    // the settle time, without giving up.
    void Later();

    // The conflict copies in the folder now.
    QStringList ConflictCopies() const;

signals:
    // A watched file changed and has settled.
    void Settled();
    // `path` changed and has not read for the give-up time.
    void GaveUp(const QString& path);
    // Conflict copies appeared that were not announced before.
    void ConflictCopiesFound(const QStringList& paths);

private:
    void somethingChanged();
    void settleTimeout();
    void rewatch();
    QString signature() const;

    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_settle = nullptr;
    QString m_directory;
    QStringList m_files;
    QString m_signature;
    int m_settleMs = DefaultSettleMs;
    int m_giveUpMs = DefaultGiveUpMs;
    QElapsedTimer m_waiting;
    QSet<QString> m_announced;
};
