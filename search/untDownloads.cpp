#include "search/untDownloads.h"

#include "search/Downloads.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Draws the progress column as a bar, with the percentage in it.
class TProgressDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QVariant value = index.data(Qt::UserRole);
        if (!value.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionProgressBar bar;
        bar.rect = option.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = value.toInt() < 0 ? 0 : 100;
        bar.progress = qMax(0, value.toInt());
        bar.text = index.data(Qt::DisplayRole).toString();
        bar.textVisible = true;
        bar.state = option.state | QStyle::State_Horizontal;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
    }
};
} // namespace

TDownloadsModel::TDownloadsModel(TDownloads* downloads, QObject* parent)
    : QAbstractTableModel(parent)
    , m_downloads(downloads)
{
    connect(downloads, &TDownloads::entryAdded, this, [this](qsizetype row) {
        beginInsertRows(QModelIndex(), int(row), int(row));
        endInsertRows();
    });
    connect(downloads, &TDownloads::entryChanged, this, [this](qsizetype row) {
        emit dataChanged(index(int(row), 0), index(int(row), ColumnCount - 1));
    });
}

int TDownloadsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_downloads->Count());
}

int TDownloadsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

int TDownloadsModel::Percent(qint64 received, qint64 total)
{
    if (total <= 0) return -1;
    return int(qBound(qint64(0), received * 100 / total, qint64(100)));
}

QVariant TDownloadsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_downloads->Count()) return {};
    const TDownloadEntry entry = m_downloads->Entry(index.row());
    const bool running = entry.state == TDownloadEntry::State::Running;
    const QLocale locale;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
        switch (index.column()) {
        case NameColumn: return entry.name;
        case SizeColumn:
            if (entry.total > 0) return locale.formattedDataSize(entry.total);
            return entry.received > 0 ? locale.formattedDataSize(entry.received) : QString();
        case StateColumn: return TDownloads::StateText(entry);
        case ProgressColumn: {
            if (entry.state == TDownloadEntry::State::Saved) return QStringLiteral("100%");
            if (!running) return QString();
            const int percent = Percent(entry.received, entry.total);
            return percent < 0 ? locale.formattedDataSize(entry.received) : QStringLiteral("%1%").arg(percent);
        }
        }
    }
    if (role == Qt::ToolTipRole) {
        if (index.column() == NameColumn && !entry.path.isEmpty()) return entry.path;
        if (index.column() == StateColumn) return TDownloads::StateText(entry);
    }
    if (role == Qt::UserRole && index.column() == ProgressColumn) {
        if (entry.state == TDownloadEntry::State::Saved) return 100;
        if (running) return Percent(entry.received, entry.total);
    }
    return {};
}

QVariant TDownloadsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case NameColumn: return QStringLiteral("Name");
    case SizeColumn: return QStringLiteral("Size");
    case StateColumn: return QStringLiteral("State");
    case ProgressColumn: return QStringLiteral("Progress");
    }
    return {};
}

TfrmDownloads::TfrmDownloads(TDownloads* downloads, std::function<bool(const QUrl&)> openUrl, QWidget* parent)
    : QDialog(parent)
    , m_downloads(downloads)
    , m_openUrl(std::move(openUrl))
{
    setObjectName(QStringLiteral("frmDownloads"));
    setWindowTitle(QStringLiteral("Downloads"));
    resize(640, 300);
    auto* layout = new QVBoxLayout(this);

    m_model = new TDownloadsModel(downloads, this);
    lvDownloads = new QTreeView(this);
    lvDownloads->setObjectName(QStringLiteral("lvDownloads"));
    lvDownloads->setAccessibleName(QStringLiteral("Downloads"));
    lvDownloads->setRootIsDecorated(false);
    lvDownloads->setUniformRowHeights(true);
    lvDownloads->setAllColumnsShowFocus(true);
    lvDownloads->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvDownloads->setSelectionMode(QAbstractItemView::SingleSelection);
    lvDownloads->setModel(m_model);
    lvDownloads->setItemDelegateForColumn(TDownloadsModel::ProgressColumn, new TProgressDelegate(lvDownloads));
    lvDownloads->header()->setStretchLastSection(false);
    lvDownloads->header()->setSectionResizeMode(TDownloadsModel::NameColumn, QHeaderView::Stretch);
    lvDownloads->header()->resizeSection(TDownloadsModel::SizeColumn, 80);
    lvDownloads->header()->resizeSection(TDownloadsModel::StateColumn, 200);
    lvDownloads->header()->resizeSection(TDownloadsModel::ProgressColumn, 100);
    auto* caption = new QLabel(QStringLiteral("&Downloads of this session:"), this);
    caption->setBuddy(lvDownloads);
    layout->addWidget(caption);
    layout->addWidget(lvDownloads, 1);

    auto* buttons = new QDialogButtonBox(this);
    btnOpenFolder = buttons->addButton(QStringLiteral("Open Folder"), QDialogButtonBox::ActionRole);
    btnOpenFolder->setObjectName(QStringLiteral("btnOpenFolder"));
    btnOpenFolder->setAccessibleName(QStringLiteral("Open Folder"));
    btnCancelDownload = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::ActionRole);
    btnCancelDownload->setObjectName(QStringLiteral("btnCancelDownload"));
    btnCancelDownload->setAccessibleName(QStringLiteral("Cancel download"));
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton* b : {btnOpenFolder, btnCancelDownload, close}) b->setAutoDefault(false);
    layout->addWidget(buttons);

    connect(btnOpenFolder, &QPushButton::clicked, this, &TfrmDownloads::btnOpenFolderClick);
    connect(btnCancelDownload, &QPushButton::clicked, this, &TfrmDownloads::btnCancelDownloadClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    connect(lvDownloads->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TfrmDownloads::updateButtons);
    connect(m_model, &QAbstractItemModel::dataChanged, this, &TfrmDownloads::updateButtons);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        // The newest download is chosen while the user has chosen none.
        if (!lvDownloads->currentIndex().isValid())
            lvDownloads->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
        updateButtons();
    });
    if (m_model->rowCount() > 0) lvDownloads->setCurrentIndex(m_model->index(m_model->rowCount() - 1, 0));
    updateButtons();
    lvDownloads->setFocus();
}

int TfrmDownloads::currentRow() const
{
    const QModelIndex current = lvDownloads->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TfrmDownloads::updateButtons()
{
    const int row = currentRow();
    const bool stoppable = row >= 0
        && (m_downloads->Entry(row).state == TDownloadEntry::State::Running
            || m_downloads->Entry(row).state == TDownloadEntry::State::Asking);
    btnCancelDownload->setEnabled(stoppable);
}

void TfrmDownloads::btnOpenFolderClick()
{
    const int row = currentRow();
    const QString path = row >= 0 ? m_downloads->Entry(row).path : QString();
    const QString folder = path.isEmpty() ? m_downloads->Directory() : QFileInfo(path).absolutePath();
    if (m_openUrl) m_openUrl(QUrl::fromLocalFile(folder));
}

void TfrmDownloads::btnCancelDownloadClick()
{
    const int row = currentRow();
    if (row >= 0) m_downloads->Cancel(row);
    updateButtons();
}
