#pragma once

#include "search/SearchHistory.h"

#include <QObject>

#include <functional>
#include <vector>

class QLineEdit;
class QListWidget;

// The completion list under the search box. While the user types, it offers
// the keywords that start the first word and the remembered searches that
// hold the text (see FilterCompletions). The search box keeps the keyboard:
// Up and Down move through the list (Down also opens it), Enter takes the
// chosen line (a search is searched, a keyword is put in the box to be
// followed by the text), Escape closes it, Shift+Delete removes the chosen
// remembered search. Clicking a line takes it like Enter.
// An engine's suggestions for the text (ShowSuggestions) come last, set
// apart in italics; taking one searches it.
class TSearchCompleter : public QObject {
    Q_OBJECT
public:
    // At most this many lines are offered.
    static constexpr int Limit = 50;

    TSearchCompleter(QLineEdit* edit, TSearchHistory* history);
    ~TSearchCompleter() override;

    // The keywords and their entries' titles, asked whenever the list is
    // filled; the owner keeps them ready (see CollectKeywords).
    std::function<const std::vector<TKeywordTitle>&()> Keywords;

    // The list window ("lstCompletion"), shown under the search box.
    QListWidget* List() const { return m_list; }
    bool IsOpen() const;
    void Close();
    // Fills the list for the box's text and shows it, or hides it when
    // nothing matches. `evenWhenEmpty`: an empty box offers the newest
    // searches (Down in an empty box).
    void Refresh(bool evenWhenEmpty = false);

    // An engine's suggestions for `typed`, from `source` (its title). Taken
    // only while the box still holds `typed`; shown when the list is open
    // or may open (not after Escape, until the next change of the text).
    void ShowSuggestions(const QString& typed, const QStringList& suggestions, const QString& source);
    // Forgets the suggestions shown.
    void ClearSuggestions();
    // The suggestions kept for the box's text.
    const QStringList& Suggestions() const { return m_suggestions; }

signals:
    // A remembered search was chosen and is now the box's text.
    void SearchChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void take(int row);
    void moveBy(int step);
    void place();
    // Hides the list; `dismissed`: the user put it away, and answers that
    // come in later do not bring it back before the text changes.
    void hideList(bool dismissed);

    QLineEdit* m_edit;
    TSearchHistory* m_history;
    QListWidget* m_list;
    QStringList m_suggestions;
    QString m_suggestionSource;
    bool m_dismissed = false;
};
