#include "search/PageNotices.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {
// The pale bar browsers use for what a page wants: set apart from the page
// without alarming.
void styleBar(QWidget* bar)
{
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, QColor(0xff, 0xf4, 0xce));
    pal.setColor(QPalette::WindowText, QColor(0x3a, 0x2e, 0x00));
    bar->setPalette(pal);
}

QHBoxLayout* barRow(QWidget* bar)
{
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 3, 4, 3);
    row->setSpacing(8);
    return row;
}
} // namespace

TPopupNotice::TPopupNotice(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PopupNotice"));
    setAccessibleName(QStringLiteral("Pop-up blocked"));
    styleBar(this);
    QHBoxLayout* row = barRow(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lblPopupBlocked"));
    m_text->setTextFormat(Qt::PlainText);
    m_open = new QPushButton(QStringLiteral("Open"), this);
    m_open->setObjectName(QStringLiteral("btnOpenPopups"));
    m_open->setAccessibleName(QStringLiteral("Open the blocked pop-ups"));
    m_open->setToolTip(QStringLiteral("Open the windows this page tried to open"));
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("btnClosePopupNotice"));
    close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close the pop-up notice"));
    close->setFocusPolicy(Qt::TabFocus);
    row->addWidget(icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_open);
    row->addWidget(close);
    setVisible(false);

    connect(m_open, &QPushButton::clicked, this, [this] {
        const QList<QUrl> urls = m_urls;
        Reset();
        emit openRequested(urls);
    });
    // Closing keeps the count: the next attempt shows it again.
    connect(close, &QToolButton::clicked, this, [this] { setVisible(false); });
}

void TPopupNotice::Add(const QUrl& url)
{
    m_urls << url;
    m_text->setText(m_urls.size() == 1
                        ? QStringLiteral("Pop-up blocked: this page tried to open a window.")
                        : QStringLiteral("Pop-up blocked: this page tried to open %1 windows.").arg(m_urls.size()));
    setVisible(true);
}

void TPopupNotice::Reset()
{
    m_urls.clear();
    m_text->clear();
    setVisible(false);
}

TPermissionBar::TPermissionBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PermissionBar"));
    setAccessibleName(QStringLiteral("Permission request"));
    styleBar(this);
    QHBoxLayout* row = barRow(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(16, 16));
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("lblPermission"));
    m_text->setTextFormat(Qt::PlainText);
    m_allow = new QPushButton(QStringLiteral("Allow"), this);
    m_allow->setObjectName(QStringLiteral("btnAllowPermission"));
    auto* deny = new QPushButton(QStringLiteral("Deny"), this);
    deny->setObjectName(QStringLiteral("btnDenyPermission"));
    row->addWidget(icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_allow);
    row->addWidget(deny);
    setVisible(false);
    connect(m_allow, &QPushButton::clicked, this, [this] { emit answered(true); });
    connect(deny, &QPushButton::clicked, this, [this] { emit answered(false); });
}

void TPermissionBar::Ask(const QString& site, const QString& what)
{
    const QString question = QStringLiteral("%1 wants to %2").arg(site, what);
    m_text->setText(question);
    m_allow->setAccessibleDescription(question);
    setVisible(true);
}
