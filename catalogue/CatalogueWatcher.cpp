/*
 * Watches one folder and a list of files in it, and reports a change only after the files have
 * stopped changing. Each change notice does three things: it puts the watches back on, announces
 * any new conflict copies once, and restarts a single-shot settle timer against a fresh
 * size-and-time signature. When the timer fires and the signature has not moved, Settled is
 * emitted; otherwise the wait starts over. The reader then answers with Readable, NotReadable or
 * Later, and repeated NotReadable calls end in GaveUp once the give-up time has passed.
 */
#include "catalogue/CatalogueWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QTimer>

// Matched against the bare file name, anchored at both ends and case-insensitive:
// "Sites.sync-conflict-x.dat" matches, while "sites.dat" does not, since the middle part is
// required.
bool IsConflictCopyName(const QString& fileName)
{
    // Static, so the pattern is compiled once and shared by all calls.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(favourites|sites)(\.sync-conflict-[^/]+| \([^/]*(conflicted copy|case conflict)[^/]*\)[^/]*)\.dat$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(fileName).hasMatch();
}

QString MoveConflictCopy(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath() + QStringLiteral("/conflicts/");
    if (!QDir().mkpath(folder)) return {};
    // QFileInfo::exists follows links, so a link whose target is missing reads as absent; the
    // isSymLink test keeps such a name from being chosen. Taken names go on to "sites (conflicted
    // copy) (2).dat", then "(3)", and so on.
    QString target = folder + info.fileName();
    // Never over an earlier copy of the same name.
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = folder + info.completeBaseName() + QStringLiteral(" (%1).").arg(n) + info.suffix();
    return QFile::rename(path, target) ? target : QString();
}

TCatalogueWatcher::TCatalogueWatcher(QObject* parent)
    : QObject(parent)
    , m_watcher(new QFileSystemWatcher(this))
    , m_settle(new QTimer(this))
{
    // Fires once per start, and a start while running restarts the countdown; this is how a burst
    // of changes postpones Settled.
    m_settle->setSingleShot(true);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TCatalogueWatcher::somethingChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TCatalogueWatcher::somethingChanged);
    connect(m_settle, &QTimer::timeout, this, &TCatalogueWatcher::settleTimeout);
}

// Takes effect at the next timer start and the next NotReadable check.
void TCatalogueWatcher::SetDelays(int settleMs, int giveUpMs)
{
    m_settleMs = settleMs;
    m_giveUpMs = giveUpMs;
}

// The old watches, any pending timer and the give-up clock are cleared before the new folder is
// taken on, so nothing from the old folder can still emit.
void TCatalogueWatcher::Watch(const QString& directory, const QStringList& fileNames)
{
    if (!m_watcher->files().isEmpty()) m_watcher->removePaths(m_watcher->files());
    if (!m_watcher->directories().isEmpty()) m_watcher->removePaths(m_watcher->directories());
    m_settle->stop();
    m_waiting.invalidate();
    m_directory = QDir::cleanPath(directory);
    m_files = fileNames;
    m_announced.clear();
    rewatch();
    // Baseline for a timer started by Later or NotReadable before any change arrives.
    m_signature = signature();
    // Copies already present are marked as announced, so ConflictCopiesFound reports only those
    // that appear later.
    for (const QString& copy : ConflictCopies()) m_announced.insert(copy);
}

// Does nothing before Watch. A listed file that does not exist yet is skipped and is picked up by
// a later call once it appears.
void TCatalogueWatcher::rewatch()
{
    if (m_directory.isEmpty()) return;
    if (!m_watcher->directories().contains(m_directory) && QFileInfo(m_directory).isDir()) m_watcher->addPath(m_directory);
    // A file replaced by a rename is a new file: its watch went with the old one.
    for (const QString& name : std::as_const(m_files)) {
        const QString path = m_directory + u'/' + name;
        if (!m_watcher->files().contains(path) && QFileInfo::exists(path)) m_watcher->addPath(path);
    }
}

// One "name:size:mtime:ctime;" entry per listed file; a missing file gives "name:-1:0:0;", so a
// file appearing or vanishing also changes the text.
QString TCatalogueWatcher::signature() const
{
    QString text;
    for (const QString& name : m_files) {
        const QFileInfo info(m_directory + u'/' + name);
        text += name + u':' + QString::number(info.exists() ? info.size() : -1) + u':'
            + QString::number(info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0) + u':'
            + QString::number(info.exists() ? info.metadataChangeTime().toMSecsSinceEpoch() : 0) + u';';
    }
    return text;
}

// The watches are put back first, because a file replaced by a rename has lost its watch.
void TCatalogueWatcher::somethingChanged()
{
    rewatch();
    QStringList fresh;
    for (const QString& copy : ConflictCopies())
        if (!m_announced.contains(copy)) {
            m_announced.insert(copy);
            fresh << copy;
        }
    if (!fresh.isEmpty()) emit ConflictCopiesFound(fresh);
    // The files must keep still for a whole settle time from now.
    m_signature = signature();
    m_settle->start(m_settleMs);
}

// Settled is emitted only after a full settle time during which no size or time field moved.
void TCatalogueWatcher::settleTimeout()
{
    rewatch();
    const QString now = signature();
    if (now != m_signature) {
        m_signature = now;
        m_settle->start(m_settleMs);
        return;
    }
    emit Settled();
}

// The give-up clock starts at the first NotReadable after Watch or Readable. With the defaults,
// retries come about a second apart, and the first call at 30 s or later emits GaveUp and resets
// the clock.
void TCatalogueWatcher::NotReadable(const QString& path)
{
    if (!m_waiting.isValid()) m_waiting.start();
    if (m_waiting.elapsed() >= m_giveUpMs) {
        m_waiting.invalidate();
        emit GaveUp(path);
        return;
    }
    m_settle->start(m_settleMs);
}

// Leaves the give-up clock alone, so waiting on a dialog never leads to GaveUp.
void TCatalogueWatcher::Later()
{
    m_settle->start(m_settleMs);
}

void TCatalogueWatcher::Readable()
{
    m_waiting.invalidate();
}

// Returns full paths; empty before Watch. Hidden entries are listed too; directories are not.
QStringList TCatalogueWatcher::ConflictCopies() const
{
    QStringList copies;
    if (m_directory.isEmpty()) return copies;
    const QStringList names = QDir(m_directory).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (IsConflictCopyName(name)) copies << m_directory + u'/' + name;
    return copies;
}
