#pragma once

#include <QList>
#include <QUrl>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

// A one-line notice above a page: how many windows the page tried to open
// without a click or a key from the user, with a button that opens them
// after all.
class TPopupNotice : public QWidget {
    Q_OBJECT
public:
    explicit TPopupNotice(QWidget* parent = nullptr);

    // One more window the page asked for on its own; `url` may be empty
    // (a window the page meant to fill itself).
    void Add(const QUrl& url);
    // The page went: what it tried is forgotten and the notice goes.
    void Reset();
    qsizetype Count() const { return m_urls.size(); }

signals:
    // "Open" was chosen: the addresses, in the order the page asked for
    // them. The notice is reset first.
    void openRequested(const QList<QUrl>& urls);

private:
    QLabel* m_text = nullptr;
    QPushButton* m_open = nullptr;
    QList<QUrl> m_urls;
};

// A question above a page: a site asks for a permission, "Allow" or
// "Deny".
class TPermissionBar : public QWidget {
    Q_OBJECT
public:
    explicit TPermissionBar(QWidget* parent = nullptr);

    // Shows "<site> wants to <what>".
    void Ask(const QString& site, const QString& what);

signals:
    void answered(bool allow);

private:
    QLabel* m_text = nullptr;
    QPushButton* m_allow = nullptr;
};
