#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QUrl>
#include <functional>

class QPushButton;
class QTreeView;
class TDownloads;

// This run's downloads as a table: name, size, state (or why it failed),
// progress.
class TDownloadsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, StateColumn, ProgressColumn, ColumnCount };
    explicit TDownloadsModel(TDownloads* downloads, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The progress in percent; -1 while the size is not known.
    static int Percent(qint64 received, qint64 total);

private:
    TDownloads* m_downloads;
};

// File > "Downloads…": lists this run's downloads, whatever became of the
// tab that started them. "Open Folder" shows the folder of the chosen
// download (the download folder when none is chosen); "Cancel" stops the
// chosen download while it runs or waits for an answer.
class TfrmDownloads : public QDialog {
    Q_OBJECT
public:
    // `openUrl` opens a folder in the user's file manager.
    TfrmDownloads(TDownloads* downloads, std::function<bool(const QUrl&)> openUrl, QWidget* parent = nullptr);

    void btnOpenFolderClick();
    void btnCancelDownloadClick();

private:
    int currentRow() const;
    void updateButtons();

    TDownloads* m_downloads;
    std::function<bool(const QUrl&)> m_openUrl;
    TDownloadsModel* m_model;
    QTreeView* lvDownloads;
    QPushButton* btnOpenFolder;
    QPushButton* btnCancelDownload;
};
