#include "search/untCheckEngines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
enum Column { VerdictColumn, TitleColumn, DetailColumn, TimeColumn };
} // namespace

TfrmCheckEngines::TfrmCheckEngines(QList<TEngineToCheck> engines, int jobs, int timeoutMs, QWidget* parent)
    : QDialog(parent)
    , m_check(new TEngineCheck(std::move(engines), jobs, timeoutMs, this))
{
    setObjectName(QStringLiteral("frmCheckEngines"));
    setWindowTitle(QStringLiteral("Check Engines"));
    setModal(false);
    resize(720, 420);

    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    prgCheck = new QProgressBar(this);
    prgCheck->setObjectName(QStringLiteral("prgCheck"));
    prgCheck->setAccessibleName(QStringLiteral("Progress"));
    prgCheck->setRange(0, int(m_check->Engines().size()));
    prgCheck->setValue(0);

    lvwResults = new QTreeWidget(this);
    lvwResults->setObjectName(QStringLiteral("lvwResults"));
    lvwResults->setAccessibleName(QStringLiteral("Checked engines"));
    lvwResults->setRootIsDecorated(false);
    lvwResults->setUniformRowHeights(true);
    lvwResults->setAllColumnsShowFocus(true);
    lvwResults->setHeaderLabels({QStringLiteral("Verdict"), QStringLiteral("Engine"), QStringLiteral("Detail"),
                                 QStringLiteral("Time")});
    lvwResults->header()->setStretchLastSection(false);
    lvwResults->header()->setSectionResizeMode(DetailColumn, QHeaderView::Stretch);
    lvwResults->setColumnWidth(VerdictColumn, 120);
    lvwResults->setColumnWidth(TitleColumn, 200);
    lvwResults->setColumnWidth(TimeColumn, 80);

    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    btnStop = button("btnStop", QStringLiteral("Stop"));
    btnShowInTree = button("btnShowInTree", QStringLiteral("Show in Tree"));
    btnEditDetails = button("btnEditDetails", QStringLiteral("Edit Details…"));
    btnClose = button("btnClose", QStringLiteral("Close"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnStop);
    buttons->addStretch();
    buttons->addWidget(btnShowInTree);
    buttons->addWidget(btnEditDetails);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblProgress);
    layout->addWidget(prgCheck);
    layout->addWidget(lvwResults, 1);
    layout->addLayout(buttons);

    connect(btnStop, &QPushButton::clicked, this, &TfrmCheckEngines::btnStopClick);
    connect(btnShowInTree, &QPushButton::clicked, this, &TfrmCheckEngines::btnShowInTreeClick);
    connect(btnEditDetails, &QPushButton::clicked, this, &TfrmCheckEngines::btnEditDetailsClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
    connect(lvwResults, &QTreeWidget::currentItemChanged, this, &TfrmCheckEngines::updateButtons);
    connect(lvwResults, &QTreeWidget::itemActivated, this, &TfrmCheckEngines::btnShowInTreeClick);
    connect(m_check, &TEngineCheck::Checked, this, &TfrmCheckEngines::checked);
    connect(m_check, &TEngineCheck::Finished, this, &TfrmCheckEngines::finished);

    lblProgress->setText(QStringLiteral("Checking %1 engines…").arg(m_check->Engines().size()));
    m_check->Start();
    updateButtons();
}

TfrmCheckEngines::~TfrmCheckEngines()
{
    m_check->disconnect(this);
}

QIcon TfrmCheckEngines::VerdictIcon(TEngineVerdict verdict)
{
    QStyle* style = QApplication::style();
    switch (verdict) {
    case TEngineVerdict::Ok: return style->standardIcon(QStyle::SP_DialogApplyButton);
    case TEngineVerdict::Moved: return style->standardIcon(QStyle::SP_ArrowForward);
    case TEngineVerdict::HttpError: return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case TEngineVerdict::Unreachable: return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case TEngineVerdict::Timeout: return style->standardIcon(QStyle::SP_BrowserStop);
    }
    return {};
}

void TfrmCheckEngines::checked(int index, const TEngineCheckResult& result)
{
    auto* item = new QTreeWidgetItem(lvwResults);
    item->setData(VerdictColumn, Qt::UserRole, index);
    item->setIcon(VerdictColumn, VerdictIcon(result.Verdict));
    item->setText(VerdictColumn, VerdictName(result.Verdict));
    item->setText(TitleColumn, m_check->Engines().at(index).Title);
    item->setText(DetailColumn, result.Detail);
    item->setToolTip(DetailColumn, result.Detail);
    item->setText(TimeColumn, QStringLiteral("%1 ms").arg(result.Ms));
    item->setTextAlignment(TimeColumn, Qt::AlignRight | Qt::AlignVCenter);
    prgCheck->setValue(m_check->CheckedCount());
    lblProgress->setText(QStringLiteral("Checked %1 of %2 engines…").arg(m_check->CheckedCount()).arg(m_check->Engines().size()));
    if (!lvwResults->currentItem()) lvwResults->setCurrentItem(item);
    updateButtons();
}

void TfrmCheckEngines::finished()
{
    int ok = 0;
    for (qsizetype i = 0; i < m_check->Engines().size(); ++i)
        if (const auto& r = m_check->Result(i); r && r->Verdict == TEngineVerdict::Ok) ++ok;
    const int checkedCount = m_check->CheckedCount();
    const qsizetype total = m_check->Engines().size();
    lblProgress->setText(checkedCount < total
                             ? QStringLiteral("Stopped: %1 of %2 engines checked, %3 ok.").arg(checkedCount).arg(total).arg(ok)
                             : QStringLiteral("Done: %1 engines checked, %2 ok, %3 not.").arg(total).arg(ok).arg(total - ok));
    updateButtons();
    if (btnStop->hasFocus()) lvwResults->setFocus();
}

int TfrmCheckEngines::currentIndex() const
{
    const QTreeWidgetItem* item = lvwResults->currentItem();
    return item ? item->data(VerdictColumn, Qt::UserRole).toInt() : -1;
}

void TfrmCheckEngines::updateButtons()
{
    btnStop->setEnabled(m_check->IsRunning());
    const int index = currentIndex();
    btnShowInTree->setEnabled(index >= 0);
    const auto& result = index >= 0 ? m_check->Result(index) : std::optional<TEngineCheckResult>();
    btnEditDetails->setEnabled(index >= 0 && m_check->Engines().at(index).Editable && result
                               && result->Verdict != TEngineVerdict::Ok);
}

void TfrmCheckEngines::btnStopClick()
{
    m_check->Stop();
}

void TfrmCheckEngines::btnShowInTreeClick()
{
    if (const int index = currentIndex(); index >= 0) emit ShowInTree(m_check->Engines().at(index));
}

void TfrmCheckEngines::btnEditDetailsClick()
{
    if (!btnEditDetails->isEnabled()) return;
    if (const int index = currentIndex(); index >= 0) emit EditDetails(m_check->Engines().at(index));
}

void TfrmCheckEngines::closeEvent(QCloseEvent* event)
{
    m_check->Stop();
    QDialog::closeEvent(event);
}

void TfrmCheckEngines::done(int result)
{
    // Escape and the window's close button both end up here or above.
    m_check->Stop();
    QDialog::done(result);
}
