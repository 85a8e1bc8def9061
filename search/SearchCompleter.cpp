/*
 * Runs a popup list of completions under a search line edit while the edit keeps the keyboard. The
 * constructor makes the list a frameless tool-tip window shown without activation, routes clicks
 * to take(), and filters the edit's events so that key presses in the edit move through the list.
 * Refresh fills the list from FilterCompletions over keywords and history, appends stored engine
 * suggestions not already listed, and positions it with place(); ShowSuggestions stores answers
 * that arrive late and refreshes. m_dismissed is set by Close, Escape, focus loss and hiding, and
 * cleared by a user edit or Down, so late suggestions do not reopen a list the user put away.
 */
#include "search/SearchCompleter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSet>

namespace {
// Items keep their kind and plain text in these roles; a keyword's shown text also carries its
// title, so the display text cannot be taken back as the search.
constexpr int KindRole = Qt::UserRole;
constexpr int TextRole = Qt::UserRole + 1;
constexpr int VisibleRows = 10;
} // namespace

// Parented to the edit, so the completer goes with it; the list window is deleted in the
// destructor.
TSearchCompleter::TSearchCompleter(QLineEdit* edit, TSearchHistory* history)
    : QObject(edit)
    , m_edit(edit)
    , m_history(history)
{
    // A window of its own that never takes the focus: typing stays in the
    // search box while the list is open.
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("lstCompletion"));
    m_list->setAccessibleName(QStringLiteral("Search completions"));
    m_list->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    m_list->setAttribute(Qt::WA_ShowWithoutActivating);
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideRight);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { take(m_list->row(item)); });
    // textEdited comes only from the user's typing, not from setText, so the text put in by take()
    // leaves m_dismissed and the kept suggestions alone. Example: with "wea" typed, the
    // suggestions weather and wea keep only weather, since a kept suggestion must be longer than
    // the text; an empty box keeps none.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_dismissed = false;
        // Suggestions for the text before stay while they still fit what
        // is typed, so the list does not flicker until the new ones come.
        QStringList still;
        for (const QString& s : std::as_const(m_suggestions))
            if (!text.isEmpty() && s.startsWith(text, Qt::CaseInsensitive) && s.size() > text.size()) still << s;
        m_suggestions = still;
        Refresh();
    });
    edit->installEventFilter(this);
}

TSearchCompleter::~TSearchCompleter()
{
    delete m_list;
}

bool TSearchCompleter::IsOpen() const { return m_list->isVisible(); }

void TSearchCompleter::Close()
{
    hideList(true);
}

void TSearchCompleter::hideList(bool dismissed)
{
    if (dismissed) m_dismissed = true;
    m_list->hide();
    // Clearing deletes the items, so after a hide there is no current line for ShowSuggestions to
    // restore.
    m_list->clear();
}

void TSearchCompleter::ShowSuggestions(const QString& typed, const QStringList& suggestions, const QString& source)
{
    // An answer for text that is no longer in the box is dropped unseen. One for the current text
    // is stored even while dismissed or unfocused, so a later Refresh or Down can show it.
    if (typed != m_edit->text()) return;
    m_suggestions = suggestions;
    m_suggestionSource = source;
    if (m_dismissed || !m_edit->hasFocus()) return;
    // The line the user has moved to stays chosen.
    const QListWidgetItem* current = m_list->currentItem();
    const QString chosen = current ? current->data(TextRole).toString() : QString();
    const int chosenKind = current ? current->data(KindRole).toInt() : -1;
    Refresh();
    for (int i = 0; current && i < m_list->count(); ++i) {
        if (m_list->item(i)->data(TextRole).toString() == chosen && m_list->item(i)->data(KindRole).toInt() == chosenKind) {
            m_list->setCurrentRow(i);
            break;
        }
    }
}

void TSearchCompleter::ClearSuggestions()
{
    if (m_suggestions.isEmpty()) return;
    m_suggestions.clear();
    if (IsOpen()) Refresh();
}

void TSearchCompleter::Refresh(bool evenWhenEmpty)
{
    const QString text = m_edit->text();
    // An empty box hides the list without marking it dismissed, so typing again brings it back.
    if (text.isEmpty() && !evenWhenEmpty) {
        hideList(false);
        return;
    }
    static const std::vector<TKeywordTitle> none;
    // With suggestions, the program's own lines leave them room in view.
    const int own = m_suggestions.isEmpty() ? Limit : VisibleRows / 2;
    std::vector<TCompletion> lines =
        FilterCompletions(text, Keywords ? Keywords() : none, m_history->Entries(), m_history->OlderEntries(), own);
    // Suggestions are compared case-folded with the searches already listed and skipped on a
    // match: a remembered Weather hides the suggestion weather. Keywords do not count, and an
    // empty box gets no suggestions.
    if (!text.isEmpty()) {
        QSet<QString> shown;
        for (const TCompletion& c : lines)
            if (c.kind != TCompletion::Keyword) shown.insert(c.text.toCaseFolded());
        for (const QString& s : std::as_const(m_suggestions))
            if (!shown.contains(s.toCaseFolded())) lines.push_back({TCompletion::Suggestion, s, m_suggestionSource});
    }
    m_list->clear();
    for (const TCompletion& c : lines) {
        auto* item = new QListWidgetItem(c.kind == TCompletion::Keyword ? QStringLiteral("%1 \u2014 %2").arg(c.text, c.detail) : c.text);
        item->setData(KindRole, int(c.kind));
        item->setData(TextRole, c.text);
        if (c.kind == TCompletion::Keyword) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setToolTip(QStringLiteral("Keyword of \"%1\"").arg(c.detail));
        } else if (c.kind == TCompletion::Suggestion) {
            QFont italic = item->font();
            italic.setItalic(true);
            item->setFont(italic);
            item->setForeground(m_list->palette().color(QPalette::PlaceholderText));
            const QString from = c.detail.isEmpty() ? QStringLiteral("Suggestion") : QStringLiteral("Suggestion from \"%1\"").arg(c.detail);
            item->setToolTip(from);
            item->setData(Qt::AccessibleDescriptionRole, from);
        }
        m_list->addItem(item);
    }
    // Hidden without dismissing, so suggestions arriving later may still open it.
    if (lines.empty() || !m_edit->isVisible()) {
        hideList(false);
        return;
    }
    place();
    m_list->show();
}

// The height fits up to VisibleRows rows plus the frame: 3 rows of 20 pixels with a 1-pixel frame
// give 62. The width is the box's, and at least 260.
void TSearchCompleter::place()
{
    const int rows = qMin(m_list->count(), VisibleRows);
    const int rowHeight = qMax(m_list->sizeHintForRow(0), m_edit->fontMetrics().height() + 4);
    const int height = rows * rowHeight + 2 * m_list->frameWidth();
    QPoint at = m_edit->mapToGlobal(QPoint(0, m_edit->height()));
    const int width = qMax(m_edit->width(), 260);
    // Above the box when there is no room below it.
    if (const QScreen* screen = m_edit->screen()) {
        const QRect room = screen->availableGeometry();
        // Moved only when the list overflows the bottom and fits above; it then goes from the
        // box's bottom edge up past the box and the list's own height. When neither fits it stays
        // below.
        if (at.y() + height > room.bottom() && at.y() - m_edit->height() - height >= room.top())
            at.ry() -= m_edit->height() + height;
    }
    m_list->setGeometry(QRect(at, QSize(width, height)));
}

// Row -1 means no line is chosen. With 5 lines, Up from row 0 gives -1 and clears the choice, and
// Up again gives -2, which wraps to row 4. Down from row 4 gives 5 and stays on 4, and PageDown
// from row 2 also ends on row 4.
void TSearchCompleter::moveBy(int step)
{
    const int n = m_list->count();
    if (n == 0) return;
    int row = m_list->currentRow() + step;
    if (row < -1) row = n - 1;
    if (row >= n) row = n - 1;
    if (row < 0) {
        m_list->setCurrentRow(-1);
        m_list->clearSelection();
        return;
    }
    m_list->setCurrentRow(row);
    m_list->scrollToItem(m_list->item(row));
}

void TSearchCompleter::take(int row)
{
    QListWidgetItem* item = m_list->item(row);
    if (!item) return;
    // Kind and text are read before Close, which clears the list and deletes the item.
    const auto kind = TCompletion::Kind(item->data(KindRole).toInt());
    const QString text = item->data(TextRole).toString();
    Close();
    // Example: the box "!w" with keyword wiki becomes "!wiki " and focus returns to the box. No
    // SearchChosen is emitted, and since setText is not an edit, the list stays dismissed until
    // the next keystroke.
    if (kind == TCompletion::Keyword) {
        // The keyword starts the search; the user types what follows.
        const bool bang = m_edit->text().trimmed().startsWith(u'!');
        m_edit->setText((bang ? QStringLiteral("!") : QString()) + text + u' ');
        m_edit->setFocus();
        return;
    }
    m_edit->setText(text);
    emit SearchChosen();
}

bool TSearchCompleter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_edit) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked so keypad arrows and Enter count as plain keys.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (!IsOpen()) {
            if (key->key() == Qt::Key_Down && mods == Qt::NoModifier) {
                m_dismissed = false;
                Refresh(true);
                // Down is consumed only when the list really opened; with nothing to offer it
                // reaches the box.
                return IsOpen();
            }
            // Escape with the list closed still means no list: suggestions
            // that come in later do not open it.
            if (key->key() == Qt::Key_Escape) m_dismissed = true;
            break;
        }
        switch (key->key()) {
        case Qt::Key_Down:
            moveBy(1);
            return true;
        case Qt::Key_Up:
            moveBy(-1);
            return true;
        case Qt::Key_PageDown:
            moveBy(VisibleRows);
            return true;
        case Qt::Key_PageUp:
            moveBy(-VisibleRows);
            return true;
        case Qt::Key_Escape:
            Close();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // With no line chosen, Enter closes the list and is passed on, so the box still gets
            // its own Enter.
            if (m_list->currentRow() >= 0) {
                take(m_list->currentRow());
                return true;
            }
            Close();
            break;
        case Qt::Key_Delete:
            // Only remembered searches are removed; on any other line Shift+Delete goes on to the
            // box. After a removal the choice stays on the same row, or on the last one when the
            // removed line was last.
            if (mods == Qt::ShiftModifier) {
                QListWidgetItem* item = m_list->currentItem();
                if (item && TCompletion::Kind(item->data(KindRole).toInt()) == TCompletion::Remembered) {
                    const int row = m_list->currentRow();
                    m_history->Remove(item->data(TextRole).toString());
                    Refresh(true);
                    if (IsOpen()) m_list->setCurrentRow(qMin(row, m_list->count() - 1));
                    return true;
                }
            }
            break;
        default:
            break;
        }
        break;
    }
    // Losing focus or being hidden closes the list as dismissed, so suggestions arriving
    // afterwards stay out of view.
    case QEvent::FocusOut:
    case QEvent::Hide:
        Close();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
