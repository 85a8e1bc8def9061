#include "search/SearchHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace {
QString oneLine(const QString& text)
{
    QString line = text;
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r') c = u' ';
    return line;
}

bool isBlank(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace()) return false;
    return true;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber(); }

// -1: `needle` is not in `hay`; 0: only inside words; 1: it starts a word.
int matchRank(QStringView hay, QStringView needle)
{
    qsizetype at = hay.indexOf(needle, 0, Qt::CaseInsensitive);
    if (at < 0) return -1;
    while (at >= 0) {
        if (at == 0 || !isWordChar(hay.at(at - 1))) return 1;
        at = hay.indexOf(needle, at + 1, Qt::CaseInsensitive);
    }
    return 0;
}
} // namespace

TSearchHistory::TSearchHistory(const QString& path, const QStringList& older)
    : m_path(path)
{
    QSet<QString> seen;
    for (const QString& line : older) {
        if (isBlank(line) || seen.contains(line)) continue;
        seen.insert(line);
        m_older << line;
    }
}

void TSearchHistory::Load()
{
    m_entries.clear();
    QFile file(m_path);
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Cannot read the search history %s: %s", qPrintable(m_path), qPrintable(file.errorString()));
        return;
    }
    QSet<QString> seen;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r')) line.chop(1);
        if (isBlank(line) || seen.contains(line)) continue;
        seen.insert(line);
        m_entries << line;
        if (m_entries.size() >= MaxEntries) break;
    }
}

void TSearchHistory::Remember(const QString& text)
{
    const QString line = oneLine(text);
    if (isBlank(line)) return;
    if (!m_entries.isEmpty() && m_entries.first() == line) return;
    m_entries.removeAll(line);
    m_entries.prepend(line);
    while (m_entries.size() > MaxEntries) m_entries.removeLast();
    save();
}

bool TSearchHistory::Remove(const QString& text)
{
    if (m_entries.removeAll(text) == 0) return false;
    save();
    return true;
}

void TSearchHistory::Clear()
{
    m_entries.clear();
    if (QFileInfo::exists(m_path) && !QFile::remove(m_path))
        qWarning("Cannot remove the search history %s", qPrintable(m_path));
}

QStringList TSearchHistory::OlderEntries() const
{
    if (m_entries.isEmpty()) return m_older;
    const QSet<QString> own(m_entries.begin(), m_entries.end());
    QStringList out;
    for (const QString& line : m_older)
        if (!own.contains(line)) out << line;
    return out;
}

void TSearchHistory::save() const
{
    // Saved whole through a temporary file: a crash never leaves half a
    // history. A failure is logged; searching goes on.
    const QString dir = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(dir)) {
        qWarning("Cannot create %s for the search history", qPrintable(dir));
        return;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning("Cannot write the search history %s: %s", qPrintable(m_path), qPrintable(file.errorString()));
        return;
    }
    QByteArray bytes;
    for (const QString& line : m_entries) bytes += line.toUtf8() + '\n';
    file.write(bytes);
    if (!file.commit())
        qWarning("Cannot write the search history %s: %s", qPrintable(m_path), qPrintable(file.errorString()));
}

std::vector<TCompletion> FilterCompletions(const QString& typed, const std::vector<TKeywordTitle>& keywords,
                                           const QStringList& remembered, const QStringList& older, int limit)
{
    std::vector<TCompletion> out;
    if (limit <= 0) return out;
    const QStringView text(typed);
    if (isBlank(typed)) {
        for (const QString& line : remembered) {
            if (int(out.size()) >= limit) break;
            out.push_back({TCompletion::Remembered, line, {}});
        }
        for (const QString& line : older) {
            if (int(out.size()) >= limit) break;
            out.push_back({TCompletion::Older, line, {}});
        }
        return out;
    }

    // Keywords while the first word is being typed.
    qsizetype first = 0;
    while (first < text.size() && text.at(first).isSpace()) ++first;
    QStringView word = text.mid(first);
    if (!word.isEmpty() && !std::any_of(word.begin(), word.end(), [](QChar c) { return c.isSpace(); })) {
        if (word.startsWith(u'!')) word = word.mid(1);
        if (!word.isEmpty())
            for (const TKeywordTitle& k : keywords) {
                if (int(out.size()) >= limit) return out;
                if (QStringView(k.keyword).startsWith(word, Qt::CaseInsensitive))
                    out.push_back({TCompletion::Keyword, k.keyword, k.title});
            }
    }

    // Searches: word-start matches first, own lines before the old file's.
    std::vector<TCompletion> inside;
    const auto scan = [&](const QStringList& lines, TCompletion::Kind kind) {
        for (const QString& line : lines) {
            if (int(out.size()) >= limit) return;
            const int rank = matchRank(line, text);
            if (rank == 1) out.push_back({kind, line, {}});
            else if (rank == 0 && int(inside.size()) < limit) inside.push_back({kind, line, {}});
        }
    };
    scan(remembered, TCompletion::Remembered);
    scan(older, TCompletion::Older);
    for (TCompletion& c : inside) {
        if (int(out.size()) >= limit) break;
        out.push_back(std::move(c));
    }
    return out;
}
