// All Results: the merged list on the Search tab, the marks in the pages and
// the export.
#include "app/untMain.h"

#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "results/ResultExport.h"
#include "search/AllResults.h"
#include "search/untAllResults.h"
#include "search/untBrowser.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
const QString AllResultsSetting = QString::fromLatin1(TAllResults::AllResultsSetting);
const QString MarkSharedSetting = QString::fromLatin1(TAllResults::MarkSharedSetting);

const QString CsvFilter = QStringLiteral("CSV (*.csv)");
const QString JsonFilter = QStringLiteral("JSON (*.json)");
const QString MarkdownFilter = QStringLiteral("Markdown (*.md)");

// The extension a filter of the save dialog stands for.
QString extensionOf(const QString& filter)
{
    if (filter == JsonFilter) return QStringLiteral(".json");
    if (filter == MarkdownFilter) return QStringLiteral(".md");
    return QStringLiteral(".csv");
}

// A file name offered for the list of `query`: its words, without anything
// a file name cannot hold.
QString suggestedName(const QString& query)
{
    static const QRegularExpression unfit(QStringLiteral("[^\\w\\- ]+"));
    QString name = query;
    name.replace(unfit, QStringLiteral(" "));
    name = name.simplified().left(60).trimmed();
    return name.isEmpty() ? QStringLiteral("Results") : QStringLiteral("Results - %1").arg(name);
}
} // namespace

void TfrmMain::setupResults()
{
    AllResults = new TAllResults(pagMain, this);

    fmeAllResults = new TfmeAllResults(AllResults, [this](const QUrl& url) { return openExternally(url); }, pnlBanner);
    fmeAllResults->setAccessibleName(QStringLiteral("All Results"));
    static_cast<QVBoxLayout*>(pnlBanner->layout())->addWidget(fmeAllResults, 1);
    fmeAllResults->setVisible(false);

    mnuView->addSeparator();
    AllResults1 = mnuView->addAction(QStringLiteral("All Results"));
    AllResults1->setObjectName(QStringLiteral("AllResults1"));
    AllResults1->setCheckable(true);
    AllResults1->setChecked(SettingOrDefault(AllResultsSetting, QStringLiteral("1")) != u"0");
    connect(AllResults1, &QAction::triggered, this, &TfrmMain::AllResults1Click);
    MarkSharedResults1 = mnuView->addAction(QStringLiteral("Mark Shared Results"));
    MarkSharedResults1->setObjectName(QStringLiteral("MarkSharedResults1"));
    MarkSharedResults1->setCheckable(true);
    MarkSharedResults1->setChecked(SettingOrDefault(MarkSharedSetting, QStringLiteral("0")) == u"1");
    connect(MarkSharedResults1, &QAction::triggered, this, &TfrmMain::MarkSharedResults1Click);
    AllResults->SetMarkShared(MarkSharedResults1->isChecked());

    // Above the line that sets Exit apart.
    ExportResults1 = new QAction(QStringLiteral("Export Results…"), this);
    ExportResults1->setObjectName(QStringLiteral("ExportResults1"));
    QAction* before = Exit1;
    const QList<QAction*> items = mnuFile->actions();
    const qsizetype exit = items.indexOf(Exit1);
    if (exit > 0 && items.at(exit - 1)->isSeparator()) before = items.at(exit - 1);
    mnuFile->insertAction(before, ExportResults1);
    ExportResults1->setEnabled(false);
    connect(ExportResults1, &QAction::triggered, this, &TfrmMain::ExportResults1Click);
    connect(AllResults, &TAllResults::changed, this, [this] { ExportResults1->setEnabled(!AllResults->Rows().isEmpty()); });
}

void TfrmMain::UpdateSearchSide()
{
    if (!WebBrowser || !lblStartPage) return;
    const bool list = fmeAllResults && AllResults1 && AllResults1->isChecked() && AllResults && AllResults->Started();
    WebBrowser->setVisible(m_homeBanner);
    // Above the list the banner keeps a strip of its own; alone it fills
    // the side as it always has.
    WebBrowser->setMaximumHeight(list ? BannerAboveListHeight : QWIDGETSIZE_MAX);
    WebBrowser->setMinimumHeight(list ? BannerAboveListHeight : 0);
    lblStartPage->setVisible(!m_homeBanner && !list);
    if (fmeAllResults) fmeAllResults->setVisible(list);
}

void TfrmMain::AllResults1Click()
{
    UpdateSearchSide();
    Guarded(this, [&] { WriteSetting(SettingsKey, AllResultsSetting, AllResults1->isChecked() ? QStringLiteral("1") : QStringLiteral("0")); });
}

void TfrmMain::MarkSharedResults1Click()
{
    AllResults->SetMarkShared(MarkSharedResults1->isChecked());
    Guarded(this, [&] { WriteSetting(SettingsKey, MarkSharedSetting, MarkSharedResults1->isChecked() ? QStringLiteral("1") : QStringLiteral("0")); });
}

void TfrmMain::ExportResults1Click()
{
    const QList<TFusedResult> rows = AllResults->Rows();
    const QString query = AllResults->Query();
    if (rows.isEmpty()) return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    QString filter = CsvFilter;
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Export Results"),
                                                QDir(folder).filePath(suggestedName(query) + QStringLiteral(".csv")),
                                                QStringList{CsvFilter, JsonFilter, MarkdownFilter}.join(QStringLiteral(";;")),
                                                &filter);
    if (file.isEmpty()) return;
    std::optional<TResultFormat> format = ResultFormatForFileName(file);
    if (!format) {
        // A name without a known extension takes the chosen type's; the
        // dialog did not see that name, so a file already there is asked
        // about here.
        file += extensionOf(filter);
        format = ResultFormatForFileName(file);
        if (QFileInfo::exists(file)
            && AskUser(this, {QMessageBox::Question, QStringLiteral("ExportReplaceBox"), QStringLiteral("Export Results"),
                              QStringLiteral("\"%1\" already exists. Replace it?").arg(QDir::toNativeSeparators(file)),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No})
                != QMessageBox::Yes)
            return;
    }
    if (!format) return;
    const QByteArray bytes = ResultFileText(rows, *format, query, QDateTime::currentDateTime());
    // Written whole or not at all: a failed write leaves any earlier file as
    // it was.
    QSaveFile out(file);
    QString problem;
    if (!out.open(QIODevice::WriteOnly)) problem = out.errorString();
    else if (out.write(bytes) != bytes.size()) problem = out.errorString();
    else if (!out.commit()) problem = out.errorString();
    if (problem.isEmpty()) return;
    out.cancelWriting();
    AskUser(this, {QMessageBox::Warning, QStringLiteral("ExportFailedBox"), QStringLiteral("Export Results"),
                   QStringLiteral("The results could not be written to \"%1\": %2").arg(QDir::toNativeSeparators(file), problem)});
}
