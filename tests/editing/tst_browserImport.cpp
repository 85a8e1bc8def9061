// File > "Import Search Engines from Browser…" in the main window, with a
// Firefox and a Chromium profile built under the test's own home folder
// from the browsers' real formats, the window driven by keys and clicks.
#include "catalogue/Keywords.h"
#include "editing/CheckTree.h"
#include "editing/untImportBrowser.h"

#include "support/BrowserStores.h"
#include "support/EditingFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

struct Window {
    TempSettingsScope scope;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    TCatalogueNode* fav = nullptr;

    explicit Window(bool withBrowsers = true)
    {
        if (withBrowsers) {
            const QString ff = scope.home() + QStringLiteral("/.mozilla/firefox");
            WriteBrowserFile(ff + QStringLiteral("/profiles.ini"),
                             "[Profile0]\nName=default-release\nIsRelative=1\nPath=x1.default-release\nDefault=1\n");
            WriteBrowserFile(ff + QStringLiteral("/x1.default-release/search.json.mozlz4"),
                             MozLz4(BrowserFixture(QStringLiteral("firefox-search-v13.json"))));
            const QString webData = scope.path() + QStringLiteral("/chromium/Default/Web Data");
            QDir().mkpath(QFileInfo(webData).path());
            MakeWebData(webData);
        }
        w = std::make_unique<TfrmMain>(mainOptions(dir.filePath("sondera")));
        fav = FirstTopLevelNode(w->trvMain);
        TCatalogueNode* mine = addNode(w->trvMain, fav, "Mine", false, rec("id={K};title=Mine;autoselect=T"));
        addNode(w->trvMain, mine, "Nix", true,
                rec("id={E1};title=Nix;autoselect=T;keyword=PF", "https://search.nixos.org/packages?channel=unstable&query=seekTerm"));
        w->Modified = false;
    }
};

// One engine row of the window as the user sees it.
struct TRowSeen {
    QString note;
    bool enabled = false;
    Qt::CheckState state = Qt::Unchecked;
};

struct TWindowSeen {
    bool came = false;
    QStringList profiles;
    QMap<QString, TRowSeen> rows;
    QString label;
    QStringList categories;
    QString category;
    bool importEnabled = false;
    bool accessible = true;
};

void look(QDialog* d, TWindowSeen& seen)
{
    seen.came = true;
    auto* tree = d->findChild<QTreeWidget*>(QStringLiteral("trvEngines"));
    auto* combo = d->findChild<QComboBox*>(QStringLiteral("cboCategory"));
    auto* import = d->findChild<QPushButton*>(QStringLiteral("btnImport"));
    auto* label = d->findChild<QLabel*>(QStringLiteral("lblEngines"));
    if (!tree || !combo || !import || !label) return;
    seen.label = label->text();
    seen.accessible = !tree->accessibleName().isEmpty() && !combo->accessibleName().isEmpty() && label->buddy() == tree;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        seen.profiles << top->text(0);
        for (int j = 0; j < top->childCount(); ++j) {
            QTreeWidgetItem* item = top->child(j);
            seen.rows[top->text(0) + u'/' + item->text(0)] =
                TRowSeen{item->text(2), bool(item->flags() & Qt::ItemIsEnabled), item->checkState(0)};
        }
    }
    for (int i = 0; i < combo->count(); ++i) seen.categories << combo->itemText(i);
    seen.category = combo->currentText();
    seen.importEnabled = import->isEnabled();
}

QTreeWidgetItem* rowItem(QTreeWidget* tree, const QString& profile, const QString& engine)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = tree->topLevelItem(i);
        if (top->text(0) != profile) continue;
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->text(0) == engine) return top->child(j);
    }
    return nullptr;
}

// Makes `engine` the current row with the arrow keys and toggles its tick
// with Space, as a keyboard user does.
void toggleWithKeys(QTreeWidget* tree, const QString& profile, const QString& engine)
{
    QTreeWidgetItem* target = rowItem(tree, profile, engine);
    if (!target) return;
    tree->setFocus();
    tree->setCurrentItem(tree->topLevelItem(0));
    for (int guard = 0; guard < 100 && tree->currentItem() != target; ++guard) QTest::keyClick(tree, Qt::Key_Down);
    QTest::keyClick(tree, Qt::Key_Space);
}

} // namespace

class TestBrowserImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { UseProgramNames(); }
    void menuItem();
    void importsWhatIsTicked();
    void secondImportOffersNothingNew();
    void noBrowsers();
    void savedAtCloseAfterTheQuestion();
};

void TestBrowserImport::menuItem()
{
    Window win(false);
    QAction* item = win.w->findChild<QAction*>(QStringLiteral("ImportSearchEngines1"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Import Search Engines from Browser…"));
    QMenu* file = win.w->findChild<QMenu*>(QStringLiteral("mnuFile"));
    // First, in a group of its own; then the catalogue folder's group and
    // the other items where they were.
    const QList<QAction*> items = file->actions();
    QCOMPARE(items.value(0), item);
    QVERIFY(items.value(1) && items.value(1)->isSeparator());
    QCOMPARE(items.value(2)->objectName(), QStringLiteral("CatalogueFolder1"));
    QCOMPARE(items.value(3)->objectName(), QStringLiteral("UseDefaultCatalogueFolder1"));
    QVERIFY(items.value(4) && items.value(4)->isSeparator());
    QCOMPARE(items.value(5)->objectName(), QStringLiteral("Downloads1"));
}

void TestBrowserImport::importsWhatIsTicked()
{
    Window win;
    TWindowSeen seen;
    OnNextModal([&](QWidget* modal) {
        auto* d = qobject_cast<QDialog*>(modal);
        if (!d || d->objectName() != u"frmImportBrowser") {
            modal->close();
            return;
        }
        look(d, seen);
        auto* tree = d->findChild<QTreeWidget*>(QStringLiteral("trvEngines"));
        // Leave the wiki out, take the hidden archive.
        toggleWithKeys(tree, QStringLiteral("Firefox: default-release"), QStringLiteral("Example Wiki"));
        toggleWithKeys(tree, QStringLiteral("Firefox: default-release"), QStringLiteral("Hidden Archive"));
        // A new category, typed.
        auto* combo = d->findChild<QComboBox*>(QStringLiteral("cboCategory"));
        combo->setFocus();
        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("From Browsers"));
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("btnImport")), Qt::LeftButton);
    });
    QString summary;
    AnswerNextMessageBox(QMessageBox::Ok, &summary);
    win.w->ImportSearchEngines1->trigger();

    QVERIFY(seen.came);
    QVERIFY(seen.accessible);
    QCOMPARE(seen.profiles, (QStringList{QStringLiteral("Firefox: default-release"), QStringLiteral("Chromium: Default")}));
    const auto row = [&](const char* key) { return seen.rows.value(QString::fromUtf8(key)); };
    QVERIFY(row("Firefox: default-release/Google").note.contains(QLatin1String("Firefox ships")));
    QVERIFY(!row("Firefox: default-release/Google").enabled);
    QVERIFY(row("Firefox: default-release/Nix Packages").note.contains(QLatin1String("already in the catalogue")));
    QVERIFY(!row("Firefox: default-release/Nix Packages").enabled);
    QCOMPARE(row("Firefox: default-release/Example Wiki").state, Qt::Checked);
    QVERIFY(row("Firefox: default-release/Example Wiki").enabled);
    QCOMPARE(row("Firefox: default-release/Hidden Archive").state, Qt::Unchecked);
    QVERIFY(row("Firefox: default-release/Hidden Archive").enabled);
    QVERIFY(row("Firefox: default-release/Post Finder").note.contains(QLatin1String("another favourite has it")));
    QVERIFY(!row("Chromium: Default/History").enabled);
    QVERIFY(row("Chromium: Default/Old Shop").note.contains(QLatin1String("inactive")));
    QCOMPARE(seen.categories, (QStringList{QStringLiteral("Favourites"), QStringLiteral("Search Engines"), QStringLiteral("Mine")}));
    QVERIFY(seen.importEnabled);

    TCatalogueNode* target = findCaption(win.w->trvMain, QStringLiteral("From Browsers"));
    QVERIFY(target);
    QCOMPARE(target->parent(), win.fav);
    QStringList added;
    for (int i = 0; i < target->childCount(); ++i) {
        auto* n = asNode(target->child(i));
        added << n->caption() + u'|' + NodeKeyword(n) + u'|' + NodeAddress(n) + u'|' + n->record()->PostField;
    }
    QCOMPARE(added, (QStringList{
                        QStringLiteral("Post Finder||https://post.example.net/find|query"),
                        QStringLiteral("Hidden Archive|ha|https://archive.example.com/search?q=seekTerm|"),
                        QStringLiteral("Bücher & Wörter – 日本語|bw|https://buecher.example.de/suche?q=seekTerm&ie=utf-8|"),
                        QStringLiteral("Add-on Search||https://addon.example/search?s=seekTerm&src=firefox|"),
                        QStringLiteral("Google|google.com|https://www.google.com/search?q=seekTerm&ie=UTF-8|"),
                        QStringLiteral("Arch Wiki|aw|https://wiki.archlinux.org/index.php?search=seekTerm&title=Wiki%3ASearch|"),
                        QStringLiteral("Example Client|ex|https://example.com/s?q=seekTerm&x=1|"),
                        QStringLiteral("Post Search|ps|https://post.example.org/search|q"),
                        QStringLiteral("Yandex Encoded|ye|https://yandex.example/search/?text=seekTerm&ie=UTF-8|"),
                        QStringLiteral("Ünïcode Suche|uni|https://suche.example.de/?q=seekTerm|"),
                    }));
    QVERIFY2(summary.startsWith(QLatin1String("10 search engines were added to \"From Browsers\".")), qPrintable(summary));
    QVERIFY(summary.contains(QLatin1String("\"Post Finder\": its keyword \"pf\" is left out")));
    QVERIFY(win.w->Modified);
}

void TestBrowserImport::secondImportOffersNothingNew()
{
    Window win;
    // Everything the first import can take, taken.
    OnNextModal([](QWidget* modal) {
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnImport")), Qt::LeftButton);
    });
    AnswerNextMessageBox(QMessageBox::Ok);
    win.w->ImportSearchEngines1->trigger();
    const int before = NodeCount(win.w->trvMain);
    win.w->Modified = false;

    TWindowSeen seen;
    TPromptLog prompts;
    OnNextModal([&](QWidget* modal) {
        look(qobject_cast<QDialog*>(modal), seen);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    win.w->ImportSearchEngines1->trigger();
    QVERIFY(seen.came);
    QVERIFY(!seen.rows.isEmpty());
    for (auto it = seen.rows.cbegin(); it != seen.rows.cend(); ++it) {
        QVERIFY2(it.value().state == Qt::Unchecked, qPrintable(it.key()));
        // Only the hidden engine, which the first import left, is offered.
        QCOMPARE(it.value().enabled, it.key().endsWith(QLatin1String("/Hidden Archive")));
    }
    QVERIFY(seen.rows.value(QStringLiteral("Firefox: default-release/Example Wiki")).note.contains(QLatin1String("already in the catalogue")));
    QVERIFY(!seen.importEnabled);
    QCOMPARE(NodeCount(win.w->trvMain), before);
    QVERIFY(prompts.prompts.isEmpty());
    QVERIFY(!win.w->Modified);
}

void TestBrowserImport::noBrowsers()
{
    Window win(false);
    TWindowSeen seen;
    TPromptLog prompts;
    OnNextModal([&](QWidget* modal) {
        look(qobject_cast<QDialog*>(modal), seen);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    win.w->ImportSearchEngines1->trigger();
    QVERIFY(seen.came);
    QVERIFY(seen.profiles.isEmpty());
    QCOMPARE(seen.label, QStringLiteral("No browser profiles with search engines were found."));
    QVERIFY(!seen.importEnabled);
    QVERIFY(prompts.prompts.isEmpty());
    QVERIFY(!win.w->Modified);
}

void TestBrowserImport::savedAtCloseAfterTheQuestion()
{
    Window win;
    OnNextModal([](QWidget* modal) {
        QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("btnImport")), Qt::LeftButton);
    });
    AnswerNextMessageBox(QMessageBox::Ok);
    win.w->ImportSearchEngines1->trigger();
    QVERIFY(win.w->Modified);

    QString question;
    AnswerNextMessageBox(QMessageBox::Yes, &question);
    win.w->close();
    QCOMPARE(question, QStringLiteral("Save Changes?"));
    // The next start finds the engines.
    TfrmMain again(mainOptions(win.dir.filePath("sondera")));
    TCatalogueNode* wiki = findCaption(again.trvMain, QStringLiteral("Example Wiki"));
    QVERIFY(wiki);
    QCOMPARE(NodeAddress(wiki), QStringLiteral("https://wiki.example.org/w/index.php?q=seekTerm&fulltext=1"));
    QVERIFY(findCaption(again.trvMain, QStringLiteral("Arch Wiki")));
}

QTEST_MAIN(TestBrowserImport)
#include "tst_browserImport.moc"
