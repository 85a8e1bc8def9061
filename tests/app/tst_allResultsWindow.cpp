#include "support/AllResultsFixture.h"

#include "results/ResultExport.h"
#include "results/ResultFusion.h"
#include "support/LayoutChecks.h"
#include "support/ReadOnlyFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QSettings>
#include <QToolButton>

namespace {
const QString AlphaPage = QStringLiteral("http://alpha.test/search?q=qt%20widgets");
const QString BetaPage = QStringLiteral("http://beta.test/find?q=qt%20widgets");

// Two engines searched for "qt widgets"; Alpha's page has three results,
// Beta's two, one of them shared.
struct Searched : TResultsWindow {
    explicit Searched(const QString& vendorHost = QString(), const std::function<void()>& beforeWindow = {})
        : TResultsWindow(vendorHost, beforeWindow)
    {
        engine(QStringLiteral("Alpha"), QStringLiteral("http://alpha.test/search?q=seekTerm"));
        engine(QStringLiteral("Beta"), QStringLiteral("http://beta.test/find?q=seekTerm"));
        pages[AlphaPage] = ReaderAnswer({{"Qt Widgets", "https://doc.qt.io/qt-6/qtwidgets-index.html", "Classic controls, \"quoted\""},
                                         {"=cmd|' /C calc'!A0", "https://evil.example/", ""},
                                         {"Qt Forum", "https://forum.qt.io/", "Questions | answers"}});
        pages[BetaPage] = ReaderAnswer({{"Qt Widgets 6", "https://doc.qt.io/qt-6/qtwidgets-index.html", ""},
                                        {"Widgets tutorial", "https://tutorial.example/widgets", "Step by step"}});
    }
    void searchAndLoad()
    {
        go(QStringLiteral("qt widgets"));
        load(1, AlphaPage);
        load(2, BetaPage);
        QTRY_COMPARE(titles().size(), 4);
    }
};

// Answers the save dialog: `name` typed into its name box (relative to
// `folder`), with the type `filter` chosen, and confirmed.
void answerSaveDialog(const QString& folder, const QString& name, const QString& filter, QStringList* seenFilters = nullptr)
{
    OnNextDialog<QFileDialog>([=](QFileDialog* d) {
        if (seenFilters) *seenFilters = d->nameFilters();
        d->setDirectory(folder);
        d->selectNameFilter(filter);
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            d->reject();
            return;
        }
        edit->setText(name);
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void openFileMenuItem(TfrmMain* w, QAction* item)
{
    QVERIFY(w->mnuFile->actions().contains(item));
    QVERIFY(item->isVisible());
    QVERIFY(item->isEnabled());
    item->trigger();
}
} // namespace

class TestAllResultsWindow : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void startPageUntilTheFirstSearchThenTheList()
    {
        Searched f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        QVERIFY(f.w->lblStartPage->isVisible());
        QVERIFY(!f.list()->isVisible());
        QVERIFY(!f.w->WebBrowser->isVisible());

        f.searchAndLoad();
        // The run shows the Search tab, and on it the list.
        QCOMPARE(f.w->pagMain->currentIndex(), 0);
        QVERIFY(f.list()->isVisible());
        QVERIFY(!f.w->lblStartPage->isVisible());
        QCOMPARE(f.captions(), (QStringList{"Search", "Alpha", "Beta"}));
        QCOMPARE(LayoutFaults(f.w.get()), QStringList());
        QVERIFY(f.list()->width() > 300);
    }

    void listReachedByTab()
    {
        Searched f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowActive(f.w.get()));
        f.searchAndLoad();
        // From the search box on, Tab comes to the filter, then the list.
        f.w->txtFind->setFocus();
        for (int i = 0; i < 10 && QApplication::focusWidget() != f.filter(); ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.filter());
        QTest::keyClick(f.filter(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.view());
        // Enter opens the current row and shows it.
        QTest::keyClick(f.view(), Qt::Key_Down);
        QTest::keyClick(f.view(), Qt::Key_Return);
        QCOMPARE(f.w->pagMain->count(), 4);
        QVERIFY(f.w->pagMain->currentIndex() > 0);
    }

    void viewItemsToggleAndPersist()
    {
        {
            Searched f;
            QCOMPARE(f.w->AllResults1->text(), QString("All Results"));
            QCOMPARE(f.w->MarkSharedResults1->text(), QString("Mark Shared Results"));
            QVERIFY(f.w->mnuView->actions().contains(f.w->AllResults1));
            QVERIFY(f.w->mnuView->actions().contains(f.w->MarkSharedResults1));
            // Defaults: the list on, the marks off; nothing written for them.
            QVERIFY(f.w->AllResults1->isChecked());
            QVERIFY(!f.w->MarkSharedResults1->isChecked());
            QVERIFY(!QSettings().contains("AllResults"));
            f.w->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
            f.searchAndLoad();
            QVERIFY(f.list()->isVisible());

            // Off: the side shows what it showed before the list.
            f.w->AllResults1->trigger();
            QVERIFY(!f.w->AllResults1->isChecked());
            QVERIFY(!f.list()->isVisible());
            QVERIFY(f.w->lblStartPage->isVisible());
            QCOMPARE(ReadSetting(SettingsKey, "AllResults"), QString("0"));
            f.w->MarkSharedResults1->trigger();
            QCOMPARE(ReadSetting(SettingsKey, "MarkSharedResults"), QString("1"));
            // A new search keeps it off.
            f.searchAndLoad();
            QVERIFY(!f.list()->isVisible());
            QVERIFY(f.w->lblStartPage->isVisible());
            // On again: the list of the run as it stands.
            f.w->AllResults1->trigger();
            QVERIFY(f.list()->isVisible());
            QCOMPARE(f.titles().size(), 4);
        }
        {
            // The next start reads both back.
            Searched f(QString(), [] {
                WriteSetting(SettingsKey, "AllResults", "0");
                WriteSetting(SettingsKey, "MarkSharedResults", "1");
            });
            QVERIFY(!f.w->AllResults1->isChecked());
            QVERIFY(f.w->MarkSharedResults1->isChecked());
            QVERIFY(f.w->AllResults->MarkShared());
        }
    }

    void bannerKeepsItsPlaceAboveTheList()
    {
        Searched f(QStringLiteral("vendor.test"));
        f.w->resize(1000, 700);
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        QVERIFY(f.w->WebBrowser->isVisible());
        const int fullHeight = f.w->WebBrowser->height();
        f.searchAndLoad();
        QVERIFY(f.w->WebBrowser->isVisible());
        QVERIFY(f.list()->isVisible());
        QVERIFY(!f.w->lblStartPage->isVisible());
        QTRY_COMPARE(f.w->WebBrowser->height(), int(TfrmMain::BannerAboveListHeight));
        QVERIFY(Above(f.w->WebBrowser, f.list()));
        QCOMPARE(LayoutFaults(f.w.get()), QStringList());
        // Without the list the banner fills the side again.
        f.w->AllResults1->trigger();
        QTRY_COMPARE(f.w->WebBrowser->height(), f.w->pnlBanner->height());
        QVERIFY(f.w->WebBrowser->height() > fullHeight - 10);
        QVERIFY(!f.list()->isVisible());
    }

    void marksFollowTheSharedResults()
    {
        Searched f;
        f.searchAndLoad();
        TRecordingBrowser* alpha = f.result(1);
        TRecordingBrowser* beta = f.result(2);
        // Off by default: no page is touched.
        for (const QString& s : alpha->Scripts + beta->Scripts) QVERIFY(!s.contains("outline"));
        QCOMPARE(alpha->Scripts, QStringList{ResultReaderScript(TResultSelectors{})});

        // On: both pages outline the shared result, each by its own link.
        f.w->MarkSharedResults1->trigger();
        const QString marks = SharedMarksScript({"https://doc.qt.io/qt-6/qtwidgets-index.html"});
        QCOMPARE(alpha->Scripts.last(), marks);
        QCOMPARE(beta->Scripts.last(), marks);
        QCOMPARE(beta->Scripts.count(marks), 1);

        // A reload gets them again; a page of another site gets none.
        f.load(2, BetaPage);
        QTRY_COMPARE(beta->Scripts.count(marks), 2);
        const qsizetype alphaScripts = alpha->Scripts.size();
        f.load(1, "https://doc.qt.io/qt-6/qtwidgets-index.html");
        QVERIFY(f.settle());
        QCOMPARE(alpha->Scripts.size(), alphaScripts);

        // Shown again, a page (perhaps frozen meanwhile) is given them again.
        f.w->pagMain->setCurrentIndex(2);
        QCOMPARE(beta->Scripts.count(marks), 3);

        // Off: the outlines go.
        f.w->MarkSharedResults1->trigger();
        QCOMPARE(beta->Scripts.last(), SharedMarksScript({}));
        QCOMPARE(alpha->Scripts.size(), alphaScripts);
    }

    void exportFormats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("format");
        QTest::newRow("csv") << "list.csv" << "CSV (*.csv)" << "list.csv" << int(TResultFormat::Csv);
        QTest::newRow("json") << "list.json" << "CSV (*.csv)" << "list.json" << int(TResultFormat::Json);
        QTest::newRow("markdown") << "list.md" << "CSV (*.csv)" << "list.md" << int(TResultFormat::Markdown);
        QTest::newRow("extension wins over the type") << "list.CSV" << "JSON (*.json)" << "list.CSV" << int(TResultFormat::Csv);
        QTest::newRow("no extension: the type's") << "list" << "JSON (*.json)" << "list.json" << int(TResultFormat::Json);
        QTest::newRow("unknown extension: the type's") << "list.txt" << "Markdown (*.md)" << "list.txt.md" << int(TResultFormat::Markdown);
    }
    void exportFormats()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, written);
        QFETCH(int, format);
        Searched f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        QCOMPARE(f.w->ExportResults1->text(), QString("Export Results…"));
        // Nothing to export before a search.
        QVERIFY(!f.w->ExportResults1->isEnabled());
        // After Downloads; the privacy group and the line before Exit follow
        // further down.
        const QList<QAction*> items = f.w->mnuFile->actions();
        QCOMPARE(items.indexOf(f.w->ExportResults1), items.indexOf(f.w->Downloads1) + 1);
        QVERIFY(items.indexOf(f.w->ExportResults1) < items.indexOf(f.w->BlockThirdPartyCookies1));
        QVERIFY(items.at(items.indexOf(f.w->Exit1) - 1)->isSeparator());
        f.searchAndLoad();
        QTRY_VERIFY(f.w->ExportResults1->isEnabled());

        QTemporaryDir out;
        QStringList filters;
        answerSaveDialog(out.path(), name, filter, &filters);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        openFileMenuItem(f.w.get(), f.w->ExportResults1);
        QTRY_VERIFY(QFile::exists(out.filePath(written)));
        QCOMPARE(filters, (QStringList{"CSV (*.csv)", "JSON (*.json)", "Markdown (*.md)"}));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
        const QByteArray bytes = readFile(out.filePath(written));
        const QList<TFusedResult> rows = f.w->AllResults->Rows();
        QCOMPARE(rows.size(), 4);
        // The whole list (whatever the filter shows) with its search; the
        // time is the export's.
        QString timeText;
        switch (TResultFormat(format)) {
        case TResultFormat::Json: {
            const QJsonObject o = QJsonDocument::fromJson(bytes).object();
            QCOMPARE(o.value("query").toString(), QString("qt widgets"));
            QCOMPARE(o.value("results").toArray().size(), 4);
            QCOMPARE(o.value("results").toArray().at(0).toObject().value("title").toString(), rows.first().title);
            timeText = o.value("time").toString();
            break;
        }
        default: {
            QVERIFY(bytes.contains("qt widgets"));
            for (const TFusedResult& row : rows) QVERIFY2(bytes.contains(row.url.toEncoded()), row.url.toEncoded().constData());
            break;
        }
        }
        if (!timeText.isEmpty()) {
            const QDateTime time = QDateTime::fromString(timeText, Qt::ISODate);
            QVERIFY(time >= before && time <= QDateTime::currentDateTime().addSecs(1));
        }
        // Byte for byte the list's own format, but for the time.
        const QByteArray expectedStart = ResultFileText(rows, TResultFormat(format), "qt widgets", QDateTime()).left(5);
        QCOMPARE(bytes.left(5), expectedStart);
    }

    void exportFailureIsReportedAndWritesNothing()
    {
        Searched f;
        f.w->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
        f.searchAndLoad();
        QTemporaryDir out;
        QFile old(out.filePath("list.csv"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier list\n");
        old.close();
        TReadOnlyFolder readOnly(out.path());
        if (!readOnly.isReadOnly()) QSKIP("This file system cannot refuse new files here.");

        // "list" with the CSV type is the file already there: asked about,
        // replaced, and the write fails.
        AnswerNextMessageBox(QMessageBox::Yes);
        QString text;
        AnswerNextMessageBox(QMessageBox::Ok, &text);
        TPromptLog log;
        OnNextDialog<QFileDialog>([&](QFileDialog* d) {
            d->setDirectory(out.path());
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            edit->setText("list");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        openFileMenuItem(f.w.get(), f.w->ExportResults1);
        QCOMPARE(log.names(), (QStringList{"ExportReplaceBox", "ExportFailedBox"}));
        QVERIFY2(text.contains("list.csv") && text.contains("could not be written"), qPrintable(text));
        // The earlier file is as it was, and nothing else was left behind.
        QCOMPARE(readFile(out.filePath("list.csv")), QByteArray("earlier list\n"));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.csv"});
    }
};

QTEST_MAIN(TestAllResultsWindow)
#include "tst_allResultsWindow.moc"
