#pragma once

#include "results/ResultFusion.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class TAllResults;

// The merged list as rows: one per distinct result, best first.
class TAllResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        UrlRole = Qt::UserRole + 1, // QUrl: shown and opened
        ShortAddressRole,           // the address as the row shows it
        SnippetRole,
        BadgesRole,                 // "Wikipedia 2 · Mojeek 5"
        EngineCountRole,            // int
        RowRole,                    // int: the row in the merged list
    };

    explicit TAllResultsModel(QObject* parent = nullptr);

    void SetRows(const QList<TFusedResult>& rows);
    const QList<TFusedResult>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // "Wikipedia 2 · Mojeek 5": each engine's title and the rank it gave.
    static QString BadgeText(const TFusedResult& row);
    // "3 engines" for a result two or more engines returned; empty else.
    static QString EngineCountText(const TFusedResult& row);

private:
    QList<TFusedResult> m_rows;
};

// Rows holding every word of the filter text (any case) in their title,
// address or snippet.
class TAllResultsFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetWords(const QString& text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QStringList m_words;
};

// Draws a row: the title in bold, the shortened address, the snippet when
// there is one, and the engines' badges. Everything is drawn as plain text.
class TAllResultsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Tooltips (the full address) are shown as plain text too.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// The All Results frame: a filter box above the merged list and a one-line
// footer naming the engines whose pages gave nothing. Enter or a double
// click opens a row in a new result tab and shows it, a middle click opens
// it in the background; the context menu (also on the menu key and
// Shift+F10) opens, copies or shows the row in an engine's page.
class TfmeAllResults : public QWidget {
    Q_OBJECT
public:
    // Shows the list of `results`; `openUrl` opens an address in the user's
    // own browser.
    TfmeAllResults(TAllResults* results, std::function<bool(const QUrl& url)> openUrl, QWidget* parent = nullptr);

    // Rows shown now (after the filter), for the window and tests.
    int VisibleRows() const;
    // The footer's text: "no results read: A, B"; empty when every engine
    // that answered gave results.
    static QString NoResultsText(const QList<TResultEngine>& engines);

    // The row under the current item of the list; null when none.
    const TFusedResult* CurrentRow() const;
    // Opens the context menu for the current row at its place in the list.
    void ShowRowMenu();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    const TFusedResult* rowAt(const QModelIndex& index) const;
    void openRow(const QModelIndex& index, bool current);
    void showMenu(const QModelIndex& index, const QPoint& globalPos);

    QPointer<TAllResults> m_results;
    std::function<bool(const QUrl& url)> m_openUrl;
    QLineEdit* m_filter = nullptr;
    QListView* m_list = nullptr;
    QLabel* m_footer = nullptr;
    TAllResultsModel* m_model = nullptr;
    TAllResultsFilter* m_proxy = nullptr;
};
