#pragma once

#include "catalogue/Keywords.h"

#include <QString>
#include <QStringList>

#include <vector>

// The searches the program remembers: newest first, each text once, at most
// MaxEntries, in a UTF-8 text file of their own (one search a line). The
// history file of earlier versions is only read: its lines are offered
// after the program's own.
class TSearchHistory {
public:
    static constexpr int MaxEntries = 1000;

    // `path`: the file the searches are kept in. `older`: lines of the old,
    // read-only history file.
    TSearchHistory(const QString& path, const QStringList& older);

    // Reads the file; a missing file is an empty history. A line that cannot
    // be a search (blank) is skipped, repeats and lines past the limit too.
    void Load();

    // Puts `text` first (taking it out where it stood) and saves. Blank
    // texts are not remembered. Line breaks become blanks: a search is one
    // line of the file.
    void Remember(const QString& text);
    // Takes `text` out of the remembered searches and saves; false when it
    // was not one of them (the old file's lines cannot be removed).
    bool Remove(const QString& text);
    // Forgets every remembered search and removes the file.
    void Clear();

    // The program's own searches, newest first.
    const QStringList& Entries() const { return m_entries; }
    // The old file's lines that are not among the program's own.
    QStringList OlderEntries() const;
    QString FilePath() const { return m_path; }

private:
    void save() const;

    QString m_path;
    QStringList m_entries;
    QStringList m_older;
};

// One line of the completion list.
struct TCompletion {
    enum Kind { Keyword, Remembered, Older, Suggestion };
    Kind kind = Remembered;
    QString text;    // the keyword, or the search
    QString detail;  // a keyword's entry title
};

// What the completion list offers for `typed`, at most `limit` lines:
// - while the first word is being typed (no blank yet), the keywords that
//   start with it (letter case ignored, a leading "!" set aside), in the
//   order given;
// - the remembered searches that contain the typed text (letter case
//   ignored), those where it starts a word first, then the rest; each group
//   newest first, the program's own before the old file's lines.
// An empty or blank text offers the newest remembered searches.
std::vector<TCompletion> FilterCompletions(const QString& typed, const std::vector<TKeywordTitle>& keywords,
                                           const QStringList& remembered, const QStringList& older, int limit);
