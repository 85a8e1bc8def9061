// Remembered searches and the completion list under the search box, driven
// with real key events in the main window.
#include "support/EditingFixture.h"
#include "support/RecordingBrowser.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/Keywords.h"
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/SearchCompleter.h"
#include "search/SearchHistory.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <memory>

namespace {
void writeRaw(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
} // namespace

class TestSearchCompletion : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private:
    std::unique_ptr<TempSettingsScope> scope;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<TfrmMain> w;

    QString exe() const { return dir->filePath("sondera"); }
    QString historyFile() const { return TFileLocations(exe()).SearchHistoryFilePath(); }

    // A window over the catalogue: one engine, ticked, keyword "wk".
    void open()
    {
        w = std::make_unique<TfrmMain>(mainOptions(exe()));
        TCatalogueNode* fav = FirstTopLevelNode(w->trvMain);
        TCatalogueNode* engine = addNode(w->trvMain, fav, "Wiki Engine", true,
                                         rec("id={E};title=Wiki Engine;autoselect=T;keyword=wk", "http://e/?q=seekTerm"));
        w->trvMain->SetStateIndex(engine, StateChecked);
        w->Modified = false;
        w->resize(900, 600);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->activateWindow();
        w->txtFind->setFocus();
    }
    void close()
    {
        // Nothing to save: the catalogue is left as it was loaded.
        w->Modified = false;
        w.reset();
    }
    void type(const QString& text)
    {
        w->txtFind->setFocus();
        QTest::keyClicks(w->txtFind, text);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(w->txtFind, k, mods); }
    void search(const QString& text)
    {
        w->txtFind->clear();
        type(text);
        key(Qt::Key_Escape);
        key(Qt::Key_Return);
    }
    QListWidget* list() const { return w->SearchCompleter->List(); }
    QStringList shown() const
    {
        QStringList lines;
        if (!list()->isVisible()) return lines;
        for (int i = 0; i < list()->count(); ++i) lines << list()->item(i)->text();
        return lines;
    }
    // The address the last result page was sent to.
    QString lastSearched() const
    {
        for (qsizetype i = TRecordingBrowser::Journal.size() - 1; i >= 0; --i)
            if (TRecordingBrowser::Journal.at(i).contains(" Navigate http://e/")) return TRecordingBrowser::Journal.at(i).section(' ', 2);
        return {};
    }

private slots:
    void init()
    {
        scope = std::make_unique<TempSettingsScope>();
        dir = std::make_unique<QTemporaryDir>();
        TRecordingBrowser::Journal.clear();
        open();
    }
    void cleanup()
    {
        close();
        dir.reset();
        scope.reset();
    }

    void searchesRememberedAcrossRuns()
    {
        search("dark matter");
        search("wk quantum field");
        QCOMPARE(w->txtFind->text(), QStringLiteral("quantum field"));
        search("dark matter");
        // As typed, keyword included; newest first, each once.
        QCOMPARE(w->SearchHistory()->Entries(), QStringList({"dark matter", "wk quantum field"}));
        QCOMPARE(readAll(historyFile()), QByteArray("dark matter\nwk quantum field\n"));
        close();
        open();
        QCOMPARE(w->SearchHistory()->Entries(), QStringList({"dark matter", "wk quantum field"}));
    }

    void typingOffersKeywordsAndSearches()
    {
        search("quantum wave");
        search("dark matter");
        w->txtFind->clear();
        type("w");
        QCOMPARE(shown(), QStringList({QString::fromUtf8("wk \u2014 Wiki Engine"), "quantum wave"}));
        type("a");
        QCOMPARE(shown(), QStringList({"quantum wave"}));
        key(Qt::Key_Escape);
        QVERIFY(!list()->isVisible());
        QCOMPARE(w->txtFind->text(), QStringLiteral("wa"));
        // The list is reachable by name for assistive tools.
        QVERIFY(!list()->accessibleName().isEmpty());
    }

    void enterSearchesTheChosenLine()
    {
        search("dark matter");
        search("dark energy");
        w->txtFind->clear();
        TRecordingBrowser::Journal.clear();
        type("dark");
        QCOMPARE(shown(), QStringList({"dark energy", "dark matter"}));
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Up);
        key(Qt::Key_Down);
        QCOMPARE(list()->currentRow(), 1);
        key(Qt::Key_Return);
        QVERIFY(!list()->isVisible());
        QCOMPARE(w->txtFind->text(), QStringLiteral("dark matter"));
        QCOMPARE(lastSearched(), QStringLiteral("http://e/?q=dark%20matter"));
        QCOMPARE(w->SearchHistory()->Entries().first(), QStringLiteral("dark matter"));
    }

    void choosingAKeywordWaitsForTheText()
    {
        w->txtFind->clear();
        TRecordingBrowser::Journal.clear();
        type("!w");
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QCOMPARE(w->txtFind->text(), QStringLiteral("!wk "));
        QCOMPARE(lastSearched(), QString());
        type("dark");
        key(Qt::Key_Escape);
        key(Qt::Key_Return);
        QCOMPARE(lastSearched(), QStringLiteral("http://e/?q=dark"));
    }

    void downInAnEmptyBoxOpensTheNewest()
    {
        search("one");
        search("two");
        w->txtFind->clear();
        key(Qt::Key_Down);
        QCOMPARE(shown(), QStringList({"two", "one"}));
        key(Qt::Key_Escape);
        QVERIFY(!list()->isVisible());
    }

    void shiftDeleteRemovesTheHighlightedSearch()
    {
        search("dark matter");
        search("dark energy");
        w->txtFind->clear();
        type("dark");
        key(Qt::Key_Down);
        key(Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(shown(), QStringList({"dark matter"}));
        QCOMPARE(w->txtFind->text(), QStringLiteral("dark"));
        QCOMPARE(w->SearchHistory()->Entries(), QStringList({"dark matter"}));
        QCOMPARE(readAll(historyFile()), QByteArray("dark matter\n"));
        // The last one goes too, and the list with it.
        key(Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(!list()->isVisible());
        QVERIFY(w->SearchHistory()->Entries().isEmpty());
        close();
        open();
        QVERIFY(w->SearchHistory()->Entries().isEmpty());
    }

    void olderHistoryOfferedAfterOwnAndKept()
    {
        close();
        writeRaw(TFileLocations(exe()).HistoryFilePath(), "older dark\r\nolder light\r\n");
        open();
        search("dark matter");
        w->txtFind->clear();
        type("dark");
        QCOMPARE(shown(), QStringList({"dark matter", "older dark"}));
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        // A line of the old file cannot be removed: that file is only read.
        key(Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(readAll(TFileLocations(exe()).HistoryFilePath()), QByteArray("older dark\r\nolder light\r\n"));
    }

    void clearBrowsingDataClearsTheSearches()
    {
        search("dark matter");
        QVERIFY(QFile::exists(historyFile()));
        QString question;
        AnswerNextMessageBox(QMessageBox::Yes, &question);
        w->ClearBrowsingData1->trigger();
        QVERIFY(question.contains("remembered searches"));
        QVERIFY(w->SearchHistory()->Entries().isEmpty());
        QVERIFY(!QFile::exists(historyFile()));
        w->txtFind->clear();
        type("dark");
        QVERIFY(!list()->isVisible());
    }

    void clearBrowsingDataNoKeepsThem()
    {
        search("dark matter");
        AnswerNextMessageBox(QMessageBox::No);
        w->ClearBrowsingData1->trigger();
        QCOMPARE(w->SearchHistory()->Entries(), QStringList({"dark matter"}));
    }

    void rememberingCanBeTurnedOff()
    {
        QAction* item = w->RememberSearchHistory1;
        QCOMPARE(item->text(), QStringLiteral("Remember Search History"));
        QVERIFY(item->isCheckable());
        QVERIFY(item->isChecked());
        QVERIFY(w->mnuFile->actions().contains(item));
        search("kept");
        item->trigger();
        QVERIFY(!item->isChecked());
        search("not kept");
        QCOMPARE(w->SearchHistory()->Entries(), QStringList({"kept"}));
        // The choice holds for the next run.
        close();
        open();
        QVERIFY(!w->RememberSearchHistory1->isChecked());
        search("still not kept");
        QCOMPARE(w->SearchHistory()->Entries(), QStringList({"kept"}));
        w->RememberSearchHistory1->trigger();
        search("kept again");
        QCOMPARE(w->SearchHistory()->Entries(), QStringList({"kept again", "kept"}));
    }
};

QTEST_MAIN(TestSearchCompletion)
#include "tst_searchCompletion.moc"
