#pragma once

#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include "app/untMain.h"
#include "catalogue/CatalogueNode.h"
#include "editing/CheckTree.h"
#include "search/untBrowser.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QPair>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <memory>

// The widget Tab moves to from `widget`: the next one in the focus chain,
// outside `widget`, that takes focus by Tab and would be shown. (The page's
// own render widget joins the chain when the page is made, wherever that
// leaves it, so everything inside `widget` is passed over.)
inline QWidget* nextTabStopAfter(QWidget* widget)
{
    for (QWidget* w = widget->nextInFocusChain(); w != widget; w = w->nextInFocusChain())
        if (!widget->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w->window()))
            return w;
    return nullptr;
}

// The main window with the real web engine, shown and active as a user has
// it, for tests of what result pages do. The test class derives from it and
// sets up `scope`, `server` and the window in its own init().
class TBrowsingFixture : public QObject {
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

protected:
    QTemporaryDir home;
    TempSettingsScope* scope = nullptr;
    TLocalHttpServer* server = nullptr;
    std::unique_ptr<TfrmMain> w;
    // What the window handed to the desktop's browser.
    QList<QUrl> opened;

    // For init(): a fresh settings scope and loopback server, then the
    // window. With downloadsInHome the user's download folder is named as
    // home/Downloads in the config folder the scope gives.
    void startBrowsing(bool downloadsInHome = false)
    {
        scope = new TempSettingsScope;
        if (downloadsInHome) {
            QFile dirs(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + "/user-dirs.dirs");
            QVERIFY(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_DOWNLOAD_DIR=\"" + home.filePath("Downloads").toUtf8() + "\"\n");
        }
        server = new TLocalHttpServer;
        QVERIFY(server->listen());
        opened.clear();
        openWindow();
    }
    // For cleanup(): the window first, while the scope's folders still exist.
    void stopBrowsing()
    {
        w.reset();
        delete server;
        server = nullptr;
        delete scope;
        scope = nullptr;
    }
    void openWindow()
    {
        TMainOptions options;
        options.executablePath = home.filePath("bin/sondera");
        w = std::make_unique<TfrmMain>(options);
        w->OpenUrl = [this](const QUrl& url) {
            opened << url;
            return true;
        };
        w->resize(1000, 700);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Keys go to the active window only.
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
    }
    // Ticks only the engines given (title, address), in a fresh tree, and
    // presses Go.
    void search(const QList<QPair<QString, QString>>& engines, const QString& text = QStringLiteral("x"))
    {
        w->trvMain->clear();
        auto* section = new TCatalogueNode(w->trvMain, QStringLiteral("Engines"));
        for (const auto& e : engines) w->trvMain->SetStateIndex(AddTestSite(section, e.first, e.second), StateChecked);
        w->txtFind->setText(text);
        QTest::mouseClick(w->btnGo, Qt::LeftButton);
    }
    TfmeBrowser* frameAt(int tab) { return w->pagMain->widget(tab)->findChild<TfmeBrowser*>(); }
    // The load state a result tab shows (TBrowserControl::LoadState).
    int tabState(int tab) { return w->pagMain->tabBar()->tabData(tab).toInt(); }
};
