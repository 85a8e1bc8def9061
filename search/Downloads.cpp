/*
 * Decides for each download the web engine announces whether it may start, gives it a safe and
 * free file name, follows its progress and reports how it ends. Handle is the entry point: it adds
 * an Item row keyed by the engine's id through m_rowOfId, then starts it, blocks it, or cancels it
 * and holds it behind a per-frame Gate question. AnswerPage later requests held downloads again by
 * URL through m_reissued, so Handle can match the new request to its old row. start reserves a
 * path in m_pendingPaths, watch ties the request's signals to update, and update passes end states
 * to finish, which frees the path, reports and removes partial files. Rows are only ever appended,
 * so a row index stays valid for the object's life.
 */
#include "search/Downloads.h"

#include "search/WebEngineBrowser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <utility>

namespace {

// Counts the bytes the text takes once encoded as UTF-8, the unit every file name limit here is
// measured in.
qsizetype utf8Size(QStringView text) { return text.toUtf8().size(); }

// The ending kept when a name is cut or numbered: from the first dot
// (".tar.gz"), or from the last one when that is too long to be an ending;
// nothing when both are.
constexpr qsizetype MaxEndingBytes = 32;

qsizetype endingStart(const QString& name)
{
    // Searching from index 1 keeps a leading dot, as in ".profile", from being taken as an ending.
    // Example: "notes.v2.txt" has its first dot at 5, and ".v2.txt" is 7 bytes, so the ending
    // starts there.
    const qsizetype first = name.indexOf(u'.', 1);
    if (first > 0 && utf8Size(QStringView(name).mid(first)) <= MaxEndingBytes) return first;
    const qsizetype last = name.lastIndexOf(u'.');
    if (last > 0 && utf8Size(QStringView(name).mid(last)) <= MaxEndingBytes) return last;
    // Returning the size means an empty ending: callers then take the whole name as the stem.
    return name.size();
}

// The longest start of `text` that takes at most `maxBytes` bytes of UTF-8
// and ends between two characters as the user sees them; between two code
// points when not even the first such character fits.
QString cutToBytes(const QString& text, qsizetype maxBytes)
{
    // No room at all gives an empty result; FitFileName can pass a negative room when the ending
    // alone is over its limit.
    if (maxBytes <= 0) return QString();
    if (utf8Size(text) <= maxBytes) return text;
    qsizetype best = 0;
    qsizetype bytes = 0;
    qsizetype previous = 0;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // toNextBoundary returns -1 past the end, which ends the loop; `bytes` sums each grapheme's
    // UTF-8 size and `best` marks the end of the last one that still fit. Example: "aé" with room
    // 2 keeps "a", since "é" brings the sum to 3.
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        bytes += utf8Size(QStringView(text).mid(previous, at - previous));
        if (bytes > maxBytes) break;
        best = previous = at;
    }
    if (best > 0) return text.left(best);
    // One character longer than the room: cut between its code points, and
    // never inside a surrogate pair.
    bytes = 0;
    // Each step is one code point: two UTF-16 units for a valid surrogate pair, otherwise one.
    // Example: a first grapheme "e" plus a combining accent (3 bytes) with room 2 keeps just "e".
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype step = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate() ? 2 : 1;
        bytes += utf8Size(QStringView(text).mid(at, step));
        if (bytes > maxBytes) break;
        at += step;
        best = at;
    }
    return text.left(best);
}

// Resolves the folder through symbolic links when it exists, falling back to the plain absolute
// folder, then appends the file name as given, so two spellings of a program file compare equal
// whether or not the file exists.
QString cleanPath(const QString& path)
{
    const QFileInfo info(path);
    const QString dir = QFileInfo(info.absolutePath()).canonicalFilePath();
    return QDir::cleanPath((dir.isEmpty() ? info.absolutePath() : dir) + u'/' + info.fileName());
}

// The page address without its #fragment, so moving within one page does not count as showing
// another page; empty when there is no frame.
QUrl pageOf(TWebEngineBrowser* browser)
{
    return browser ? browser->view()->page()->url().adjusted(QUrl::RemoveFragment) : QUrl();
}

} // namespace

TDownloads::TDownloads(QObject* parent)
    : QObject(parent)
{
}

TDownloads::~TDownloads()
{
    // Question bars still shown are deleted here; the Gate's QPointer is null for a bar already
    // destroyed, making its delete a no-op.
    for (Gate& gate : m_gates) delete gate.bar;
}

QString TDownloads::Directory() const
{
    // An empty m_directory means unset, and the standard download location is asked for on each
    // call.
    if (!m_directory.isEmpty()) return m_directory;
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

void TDownloads::SetProgramFiles(const QStringList& paths)
{
    m_programFiles.clear();
    // Paths are stored in the cleaned form FreeFilePath compares against, so a match does not
    // depend on how the caller spelled them.
    for (const QString& path : paths) m_programFiles << cleanPath(path);
}

QString TDownloads::SafeFileName(const QString& suggested)
{
    // Only the last part of a path counts, whichever separator it uses.
    QString name = suggested;
    // The later of the two separator positions wins; -1 from both means there is no folder part.
    // Example: "a/b\c.txt" leaves "c.txt".
    const qsizetype cut = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    if (cut >= 0) name = name.mid(cut + 1);
    QString safe;
    for (QChar c : name) {
        // Control characters are dropped; characters some file systems refuse become underscores,
        // so "a:b?.pdf" becomes "a_b_.pdf".
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) continue;
        if (c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') safe += u'_';
        else safe += c;
    }
    safe = safe.trimmed();
    while (safe.startsWith(u'.')) safe.remove(0, 1);
    // Trimmed again after the dots go, as ". x" leaves " x", and after fitting, as a cut stem with
    // no ending can end in a space.
    safe = FitFileName(safe.trimmed()).trimmed();
    // When nothing is left, as with "..." or a suggestion ending in a slash, the fixed name
    // "download" is used.
    return safe.isEmpty() ? QStringLiteral("download") : safe;
}

QString TDownloads::FitFileName(const QString& name, int maxBytes)
{
    // A name that fits is returned unchanged; otherwise only the stem is cut, to the room left
    // after the ending. Example: a 300-byte ASCII name ending ".pdf" with maxBytes 246 keeps
    // ".pdf" and a 242-byte stem.
    if (utf8Size(name) <= maxBytes) return name;
    const qsizetype dot = endingStart(name);
    const QString ending = name.mid(dot);
    return cutToBytes(name.left(dot), maxBytes - utf8Size(ending)) + ending;
}

QString TDownloads::FreeFilePath(const QString& directory, const QString& name) const
{
    const QDir dir(directory);
    const QString fitted = FitFileName(name);
    // The number goes before the whole ending: "archive (1).tar.gz".
    const qsizetype dot = endingStart(fitted);
    const QString stem = fitted.left(dot);
    const QString ending = fitted.mid(dot);
    // A path is taken when a file exists there, another download has reserved it, or it cleans to
    // one of the program's own files, compared without regard to case.
    const auto taken = [this](const QString& path) {
        return QFileInfo::exists(path) || m_pendingPaths.contains(path) || m_programFiles.contains(cleanPath(path), Qt::CaseInsensitive);
    };
    QString candidate = dir.filePath(fitted);
    // Numbers start at 1 and rise until a free path is found; the stem is cut anew for each number
    // so the name stays within MaxNameBytes. Example: with "report.pdf" and "report (1).pdf"
    // taken, the result is "report (2).pdf".
    for (int n = 1; taken(candidate); ++n) {
        const QString number = QStringLiteral(" (%1)").arg(n);
        candidate = dir.filePath(cutToBytes(stem, MaxNameBytes - utf8Size(number) - utf8Size(ending)) + number + ending);
    }
    return candidate;
}

// Appends a row with the cleaned suggested name and the engine's id, maps the id to that row and
// announces it; the path stays empty until start reserves one.
qsizetype TDownloads::addItem(QWebEngineDownloadRequest* download, TWebEngineBrowser* frame, TDownloadEntry::State state,
                              const QString& reason)
{
    Item item;
    item.entry.id = download->id();
    item.entry.name = SafeFileName(download->suggestedFileName());
    item.entry.total = download->totalBytes();
    item.entry.state = state;
    item.entry.reason = reason;
    item.request = download;
    item.frame = frame;
    m_items << item;
    const qsizetype row = m_items.size() - 1;
    m_rowOfId.insert(item.entry.id, row);
    emit entryAdded(row);
    return row;
}

void TDownloads::Handle(QWebEngineDownloadRequest* download)
{
    if (const auto known = m_rowOfId.constFind(download->id()); known != m_rowOfId.cend()) {
        // The engine announces a download it resumes once more: it keeps its
        // one path and its one set of handlers.
        const qsizetype row = *known;
        Item& item = m_items[row];
        // A new request object for a known id replaces the old one, whose signals to this object
        // are cut first, so only the current request drives update.
        if (item.request != download) {
            if (item.request) item.request->disconnect(this);
            item.request = download;
            watch(row);
        }
        // Only a running row is accepted again, under the path it already reserved; a row still
        // Asking is left waiting, and any other is cancelled.
        if (item.entry.state != TDownloadEntry::State::Running) {
            if (item.entry.state != TDownloadEntry::State::Asking) download->cancel();
            return;
        }
        const QFileInfo target(item.entry.path);
        download->setDownloadDirectory(target.absolutePath());
        download->setDownloadFileName(target.fileName());
        download->accept();
        return;
    }

    TWebEngineBrowser* frame = TWebEngineBrowser::OwnerOf(download->page());
    // A URL found in m_reissued marks the request AnswerPage made for a held row: the row swaps
    // its old id for the new one in m_rowOfId and starts at once without passing the gate again.
    if (frame && m_reissued.contains(download->url())) {
        // A held download the user allowed, asked for again: it takes the
        // place of the one that waited.
        const qsizetype row = m_reissued.take(download->url());
        Item& item = m_items[row];
        m_rowOfId.remove(item.entry.id);
        item.entry.id = download->id();
        m_rowOfId.insert(item.entry.id, row);
        item.request = download;
        watch(row);
        start(row);
        return;
    }
    // A request with no frame, or from a frame tagged -1, is still recorded so it shows in the
    // list, then blocked at once with its reason.
    if (!frame || frame->Tag == -1) {
        const qsizetype row = addItem(download, frame, TDownloadEntry::State::Asking);
        block(row, frame ? QStringLiteral("Banners may not download files") : QStringLiteral("Not started by a result page"));
        return;
    }
    const qsizetype row = addItem(download, frame, TDownloadEntry::State::Asking);
    watch(row);

    // The destroyed handler is connected only when the frame gets its first Gate; it takes the
    // Gate away and blocks every download still held for that frame.
    if (!m_gates.contains(frame))
        connect(frame, &QObject::destroyed, this, [this, frame] {
            // Downloads still waiting for an answer go with their frame.
            const Gate gate = m_gates.take(frame);
            for (quint32 id : gate.held) block(m_rowOfId.value(id), QStringLiteral("The page was closed"));
        });
    Gate& gate = m_gates[frame];
    const QUrl page = pageOf(frame);
    // An answer holds only for the page it was given on; once the frame shows another address the
    // policy falls back to Ask.
    if (gate.policyPage != page) gate.policy = Gate::Policy::Ask;
    const quint64 acts = frame->UserActs();
    // Comparing with the act count last used lets one download through per act. Example: acts 3
    // and usedAct 2 starts this download and sets usedAct to 3; a second download before another
    // act goes to the policy.
    if (acts > gate.usedAct) {
        // The first download since the user last acted on the page.
        gate.usedAct = acts;
        start(row);
    } else if (gate.policy == Gate::Policy::Allow) {
        start(row);
    } else if (gate.policy == Gate::Policy::Block) {
        block(row, QStringLiteral("Blocked"));
    } else {
        // The engine cannot keep a download waiting for an answer: it is let
        // go now and asked for again if the user allows it.
        Item& item = m_items[row];
        item.url = download->url();
        // Signals are cut before cancelling, so the cancel never reaches update to end the row as
        // Cancelled; it stays Asking with its URL kept for the repeat.
        item.request->disconnect(this);
        item.request->cancel();
        gate.held << item.entry.id;
        askPage(frame);
    }
}

void TDownloads::askPage(TWebEngineBrowser* browser)
{
    Gate& gate = m_gates[browser];
    // One bar per frame: while it is shown, further held downloads only join gate.held.
    if (gate.bar) return;
    QString host = pageOf(browser).host();
    if (host.isEmpty()) host = QStringLiteral("This page");
    // The bar is made without a parent and handed to ShowBar; AnswerPage and the destructor delete
    // it through the Gate's QPointer.
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("DownloadQuestion"));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xc8));
    palette.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
    bar->setPalette(palette);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    auto* text = new QLabel(QStringLiteral("%1 wants to download several files").arg(host), bar);
    text->setObjectName(QStringLiteral("lblDownloadQuestion"));
    // Plain text keeps a host name from being read as markup.
    text->setTextFormat(Qt::PlainText);
    auto* allow = new QPushButton(QStringLiteral("Allow"), bar);
    allow->setObjectName(QStringLiteral("btnAllowDownloads"));
    allow->setAccessibleName(QStringLiteral("Allow downloads from %1").arg(host));
    auto* deny = new QPushButton(QStringLiteral("Block"), bar);
    deny->setObjectName(QStringLiteral("btnBlockDownloads"));
    deny->setAccessibleName(QStringLiteral("Block downloads from %1").arg(host));
    bar->setAccessibleName(text->text());
    row->addWidget(text, 1);
    row->addWidget(allow);
    row->addWidget(deny);
    // The buttons keep a QPointer, so a click after the frame is destroyed does nothing.
    QPointer<TWebEngineBrowser> target(browser);
    connect(allow, &QPushButton::clicked, this, [this, target] {
        if (target) AnswerPage(target, true);
    });
    connect(deny, &QPushButton::clicked, this, [this, target] {
        if (target) AnswerPage(target, false);
    });
    gate.bar = bar;
    browser->ShowBar(bar);
}

void TDownloads::AnswerPage(TWebEngineBrowser* browser, bool allow)
{
    // An answer for a frame with no Gate is ignored, so a late click cannot create one.
    if (!m_gates.contains(browser)) return;
    Gate& gate = m_gates[browser];
    gate.policy = allow ? Gate::Policy::Allow : Gate::Policy::Block;
    // The page the answer was given on is kept so Handle can drop the policy when the frame moves
    // on.
    gate.policyPage = pageOf(browser);
    if (gate.bar) gate.bar->deleteLater();
    gate.bar = nullptr;
    // The held list is swapped out, leaving the Gate with nothing held whatever each row's
    // outcome.
    const QList<quint32> held = std::exchange(gate.held, {});
    for (quint32 id : held) {
        const qsizetype row = m_rowOfId.value(id, -1);
        // Rows the user cancelled while held, or blocked when the frame closed, are no longer
        // Asking and are skipped.
        if (row < 0 || m_items.at(row).entry.state != TDownloadEntry::State::Asking) continue;
        if (allow) {
            // The URL is recorded before the page is asked to download it again, so Handle can
            // recognise the new request and give it this row.
            m_reissued.insert(m_items.at(row).url, row);
            browser->view()->page()->download(m_items.at(row).url, m_items.at(row).entry.name);
        } else {
            block(row, QStringLiteral("Blocked"));
            report(row, QStringLiteral("Download of %1 blocked").arg(m_items.at(row).entry.name));
        }
    }
}

void TDownloads::start(qsizetype row)
{
    Item& item = m_items[row];
    // A request the engine has already deleted ends the row as Failed instead of starting it.
    if (!item.request) {
        finish(row, TDownloadEntry::State::Failed, QStringLiteral("The download went away"));
        return;
    }
    const QString directory = Directory();
    QDir().mkpath(directory);
    // The name is taken afresh from the request, made free in the folder and reserved in
    // m_pendingPaths, so a download starting meanwhile gets another number.
    const QString path = FreeFilePath(directory, SafeFileName(item.request->suggestedFileName()));
    m_pendingPaths.insert(path);
    item.entry.path = path;
    item.entry.name = QFileInfo(path).fileName();
    item.entry.state = TDownloadEntry::State::Running;
    // Folder and file name both come from the reserved path and are set before accept, since the
    // engine writes where they say once accepted.
    item.request->setDownloadDirectory(QFileInfo(path).absolutePath());
    item.request->setDownloadFileName(item.entry.name);
    emit entryChanged(row);
    report(row, QStringLiteral("Downloading %1").arg(item.entry.name));
    item.request->accept();
}

void TDownloads::block(qsizetype row, const QString& reason)
{
    Item& item = m_items[row];
    // The state is set first and the request's signals cut before its cancel, so the cancel cannot
    // end the row a second time as Cancelled.
    item.entry.state = TDownloadEntry::State::Blocked;
    item.entry.reason = reason;
    if (item.request) {
        item.request->disconnect(this);
        item.request->cancel();
    }
    emit entryChanged(row);
}

void TDownloads::watch(qsizetype row)
{
    QWebEngineDownloadRequest* download = m_items.at(row).request;
    const quint32 id = m_items.at(row).entry.id;
    // The id is captured rather than the row, and looked up in m_rowOfId each time a signal fires.
    const auto changed = [this, id] { update(m_rowOfId.value(id)); };
    connect(download, &QWebEngineDownloadRequest::stateChanged, this, changed);
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, changed);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, changed);
    connect(download, &QWebEngineDownloadRequest::isFinishedChanged, this, changed);
    connect(download, &QWebEngineDownloadRequest::interruptReasonChanged, this, changed);
}

void TDownloads::update(qsizetype row)
{
    Item& item = m_items[row];
    // Ended rows and rows whose request is gone ignore later signals, so a download ends only
    // once.
    if (!item.request || item.entry.Ended()) return;
    QWebEngineDownloadRequest* download = item.request;
    item.entry.received = download->receivedBytes();
    item.entry.total = download->totalBytes();
    switch (download->state()) {
    case QWebEngineDownloadRequest::DownloadRequested:
        break;
    case QWebEngineDownloadRequest::DownloadInProgress: {
        // Progress is reported only for a running row; a held row stays quiet.
        if (item.entry.state != TDownloadEntry::State::Running) break;
        const QLocale locale;
        const QString received = locale.formattedDataSize(item.entry.received);
        // A total of 0 or -1 (not known) leaves the "of" part out.
        report(row, item.entry.total > 0
                   ? QStringLiteral("Downloading %1: %2 of %3").arg(item.entry.name, received, locale.formattedDataSize(item.entry.total))
                   : QStringLiteral("Downloading %1: %2").arg(item.entry.name, received));
        break;
    }
    case QWebEngineDownloadRequest::DownloadCompleted:
        finish(row, TDownloadEntry::State::Saved);
        return;
    case QWebEngineDownloadRequest::DownloadCancelled:
        finish(row, TDownloadEntry::State::Cancelled);
        return;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        // Qt never calls an interrupted download finished: it could be
        // resumed. Nothing here resumes it, so it ends now.
        finish(row, TDownloadEntry::State::Failed, download->interruptReasonString());
        return;
    }
    // End states return before this line because finish emits the change itself.
    emit entryChanged(row);
}

void TDownloads::finish(qsizetype row, TDownloadEntry::State state, const QString& reason)
{
    Item& item = m_items[row];
    if (item.entry.Ended()) return;
    item.entry.state = state;
    item.entry.reason = reason;
    const QString name = item.entry.name;
    const QString path = item.entry.path;
    // The reservation is freed even for a saved file, since the existing file already marks that
    // path as taken.
    if (!path.isEmpty()) m_pendingPaths.remove(path);
    switch (state) {
    case TDownloadEntry::State::Saved:
        // Raising received to total makes a completed download show full even if its last progress
        // signal was missed.
        item.entry.received = qMax(item.entry.received, item.entry.total);
        report(row, QStringLiteral("Saved %1").arg(QDir::toNativeSeparators(path)));
        break;
    case TDownloadEntry::State::Cancelled:
        report(row, QStringLiteral("Download of %1 cancelled").arg(name));
        break;
    default:
        report(row, QStringLiteral("Download of %1 failed: %2").arg(name, reason));
        break;
    }
    if (state != TDownloadEntry::State::Saved) {
        // Cancelling an interrupted download makes the engine let go of its
        // partial file; whatever is left under the reserved name is ours.
        if (item.request && item.request->state() != QWebEngineDownloadRequest::DownloadCancelled) item.request->cancel();
        removePartialFiles(path);
    }
    emit entryChanged(row);
}

void TDownloads::removePartialFiles(const QString& path) const
{
    if (path.isEmpty()) return;
    // The final name and the two partial names are each removed only when they are plain files; a
    // missing one is skipped.
    for (const QString& partial : {path, path + QStringLiteral(".download"), path + QStringLiteral(".crdownload")})
        if (QFileInfo(partial).isFile()) QFile::remove(partial);
}

void TDownloads::Cancel(qsizetype row)
{
    if (row < 0 || row >= m_items.size()) return;
    Item& item = m_items[row];
    if (item.entry.state == TDownloadEntry::State::Asking) {
        // A held row is also taken off every Gate's list, so a later Allow does not ask for it
        // again.
        for (Gate& gate : m_gates) gate.held.removeAll(item.entry.id);
        finish(row, TDownloadEntry::State::Cancelled);
        return;
    }
    // Blocked and ended rows ignore Cancel.
    if (item.entry.state != TDownloadEntry::State::Running) return;
    if (item.request) item.request->cancel();
    // The engine reports the cancel; a download it already let go of ends
    // here.
    finish(row, TDownloadEntry::State::Cancelled);
}

void TDownloads::report(qsizetype row, const QString& text)
{
    // Status goes to the row's own frame; once that frame is destroyed the text is dropped.
    if (TWebEngineBrowser* frame = m_items.at(row).frame) frame->ReportStatus(text);
}

QString TDownloads::StateText(const TDownloadEntry& entry)
{
    switch (entry.state) {
    case TDownloadEntry::State::Asking: return QStringLiteral("Waiting for your answer");
    case TDownloadEntry::State::Running: return QStringLiteral("Downloading");
    case TDownloadEntry::State::Saved: return QStringLiteral("Saved");
    case TDownloadEntry::State::Failed: return QStringLiteral("Failed: %1").arg(entry.reason);
    case TDownloadEntry::State::Cancelled: return QStringLiteral("Cancelled");
    case TDownloadEntry::State::Blocked:
        // A reason that only repeats "Blocked" is not shown twice.
        return entry.reason.isEmpty() || entry.reason == QLatin1String("Blocked") ? QStringLiteral("Blocked")
                                                                                 : QStringLiteral("Blocked: %1").arg(entry.reason);
    }
    return QString();
}

bool TDownloads::HasActivity(const TWebEngineBrowser* browser) const
{
    for (const Item& item : m_items)
        if (item.frame.data() == browser && !item.entry.Ended()) return true;
    return false;
}
