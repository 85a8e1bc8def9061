#pragma once

// A main window whose result pages are recording browsers that answer the
// page reader from pages the test lays out: the All Results list is driven
// as the real pages would drive it, without loading anything.

#include "app/untMain.h"
#include "catalogue/CatalogueNode.h"
#include "core/Settings.h"
#include "editing/CheckTree.h"
#include "search/AllResults.h"
#include "search/ResultReader.h"
#include "search/untAllResults.h"
#include "search/untBrowser.h"
#include "support/RecordingBrowser.h"
#include "support/TestSupport.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <memory>

// One result link as a page shows it.
struct TTestResult {
    QString title;
    QString href;
    QString snippet = {};
};

// What the page reader's script gives back for these links.
inline QVariant ReaderAnswer(const QList<TTestResult>& results)
{
    QVariantList list;
    for (const TTestResult& r : results)
        list << QVariantMap{{QStringLiteral("t"), r.title}, {QStringLiteral("u"), r.href}, {QStringLiteral("s"), r.snippet}};
    return list;
}

struct TResultsWindow {
    TempSettingsScope scope;
    QTemporaryDir dir;
    std::unique_ptr<TfrmMain> w;
    TCatalogueNode* section = nullptr;
    // Page address -> what the reader finds there; a page not listed gives
    // nothing.
    QHash<QString, QVariant> pages;
    // The page each result browser shows now.
    QHash<const TRecordingBrowser*, QString> shown;
    // Addresses handed to the user's own browser.
    QList<QUrl> opened;

    // An empty vendor host: no banners, the start page until a search.
    explicit TResultsWindow(const QString& vendorHost = QString(), const std::function<void()>& beforeWindow = {})
    {
        WriteSetting(SettingsKey, QStringLiteral("VendorHost"), vendorHost);
        if (beforeWindow) beforeWindow();
        TMainOptions options;
        options.executablePath = dir.filePath(QStringLiteral("sondera"));
        options.browserFactory = RecordingBrowserFactory([this](TRecordingBrowser* b) {
            b->ScriptAnswer = [this, b](const QString& script) -> QVariant {
                if (script == ResultReaderScript(TResultSelectors{})) return pages.value(shown.value(b));
                if (script.contains(QStringLiteral("scrollIntoView"))) return true;
                return {};
            };
        });
        w = std::make_unique<TfrmMain>(options);
        w->OpenUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        w->trvMain->clear();
        section = new TCatalogueNode(w->trvMain, QStringLiteral("Engines"));
        w->Modified = false;
    }
    ~TResultsWindow()
    {
        if (w) {
            w->Modified = false;
            w->close();
        }
    }

    TCatalogueNode* engine(const QString& title, const QString& address)
    {
        TCatalogueNode* node = AddTestSite(section, title, address);
        w->trvMain->SetStateIndex(node, StateChecked);
        w->Modified = false;
        return node;
    }
    void go(const QString& text)
    {
        shown.clear();
        w->txtFind->setText(text);
        QTest::mouseClick(w->btnGo, Qt::LeftButton);
    }

    TfmeBrowser* frame(int tab) const
    {
        QWidget* sheet = w->pagMain->widget(tab);
        return sheet ? sheet->findChild<TfmeBrowser*>() : nullptr;
    }
    TRecordingBrowser* result(int tab) const
    {
        TfmeBrowser* f = frame(tab);
        return f ? qobject_cast<TRecordingBrowser*>(f->WebBrowser) : nullptr;
    }
    // Tab `tab` shows `url`, reported as a real browser reports a load.
    void load(int tab, const QString& url, TBrowserControl::LoadState end = TBrowserControl::LoadState::Loaded)
    {
        TRecordingBrowser* b = result(tab);
        QVERIFY(b);
        shown[b] = url;
        emit b->loadStateChanged(TBrowserControl::LoadState::Loading);
        emit b->urlChanged(QUrl(url));
        emit b->loadStateChanged(end);
    }
    // Waits for the list's next change.
    bool settle() const
    {
        QSignalSpy spy(w->AllResults, &TAllResults::changed);
        return spy.wait(5000);
    }

    TfmeAllResults* list() const { return w->findChild<TfmeAllResults*>(QStringLiteral("fmeAllResults")); }
    QListView* view() const { return w->findChild<QListView*>(QStringLiteral("lvwAllResults")); }
    QLineEdit* filter() const { return w->findChild<QLineEdit*>(QStringLiteral("txtFilterResults")); }
    QLabel* footer() const { return w->findChild<QLabel*>(QStringLiteral("lblNoResults")); }

    // The rows shown, as "title | badges" and " | N engines" when shared.
    QStringList rows() const
    {
        QStringList out;
        QAbstractItemModel* model = view()->model();
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i, 0);
            QString row = index.data(Qt::DisplayRole).toString() + QStringLiteral(" | ")
                + index.data(TAllResultsModel::BadgesRole).toString();
            const int engines = index.data(TAllResultsModel::EngineCountRole).toInt();
            if (engines >= 2) row += QStringLiteral(" | %1 engines").arg(engines);
            out << row;
        }
        return out;
    }
    QStringList titles() const
    {
        QStringList out;
        QAbstractItemModel* model = view()->model();
        for (int i = 0; i < model->rowCount(); ++i) out << model->index(i, 0).data().toString();
        return out;
    }
    QModelIndex rowIndex(const QString& title) const
    {
        QAbstractItemModel* model = view()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->index(i, 0).data().toString() == title) return model->index(i, 0);
        return {};
    }
    QStringList captions() const
    {
        QStringList c;
        for (int i = 0; i < w->pagMain->count(); ++i) c << w->pagMain->tabText(i);
        return c;
    }
};
