/*
 * Builds the main window. A toolbar of drop-down buttons stands in for a menu bar, and a tab
 * widget's first tab holds the search row, the selection counter and the engine tree beside a
 * banner area, with hidden side-banner and advertisement panels. The constructor runs the setup
 * steps in a fixed order, loads start-up data through FormCreate inside Guarded, and restores
 * placement last, once the catalogue exists. An event filter moves between drop-downs from the
 * keyboard through menuButtons, stepMenu and openMenuOf, and passes Panel1's resizes to
 * Panel1Resize. Closing runs the guarded shutdown steps and keeps the window open when they fail.
 */
#include "app/untMain.h"

#include "core/ErrorReport.h"
#include "core/FileLocations.h"
#include "core/Settings.h"
#include "core/Version.h"
#include "catalogue/Attributes.h"
#include "editing/CheckTree.h"
#include "search/untBrowser.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Holds the first main window constructed; Instance returns it. The destructor clears it only if
// it still points at that window.
TfrmMain* g_mainInstance = nullptr;

// The object name lets the action be found by name. A hidden action stays in the menu and keeps
// its place.
QAction* addItem(QMenu* menu, const QString& name, const QString& caption, bool visible = true)
{
    QAction* a = menu->addAction(caption);
    a->setObjectName(name);
    a->setVisible(visible);
    return a;
}

// InstantPopup opens the menu on a plain click with no separate arrow, so the button acts like a
// menu-bar title.
QToolButton* addMenuButton(QToolBar* bar, const QString& name, const QString& caption, QMenu* menu)
{
    auto* b = new QToolButton(bar);
    b->setObjectName(name);
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(true);
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(menu);
    bar->addWidget(b);
    return b;
}
} // namespace

TfrmMain* TfrmMain::Instance() { return g_mainInstance; }

TfrmMain::TfrmMain(const TMainOptions& options, QWidget* parent)
    : QMainWindow(parent)
    , m_options(options)
{
    // Only the first window becomes the instance; a later one leaves the pointer unchanged.
    if (!g_mainInstance) g_mainInstance = this;
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Sondera"));
    // The layout exists before the setup steps wire its controls. setupHistory and
    // setupSuggestions run after FormCreate, which loads the catalogue and reads the history file.
    buildMenus();
    buildLayout();
    setupSelection();
    setupSearch();
    setupKeyboard();
    setupResults();
    setupPrivacy();
    setupEditing();
    setupProfile();
    setupPromotion();
    setupCatalogue();
    FormCreate();
    setupHistory();
    setupSuggestions();
    // After the catalogue is loaded: the remembered categories open again.
    setupPlacement();
}

TfrmMain::~TfrmMain()
{
    // Pages and their web profile are destroyed while the window's other members still exist,
    // before the instance pointer is cleared.
    releaseWebPages();
    if (g_mainInstance == this) g_mainInstance = nullptr;
}

void TfrmMain::buildMenus()
{
    mnuFile = new QMenu(this);
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    Downloads1 = addItem(mnuFile, QStringLiteral("Downloads1"), QStringLiteral("Downloads…"));
    connect(Downloads1, &QAction::triggered, this, &TfrmMain::Downloads1Click);
    ClearBrowsingData1 = addItem(mnuFile, QStringLiteral("ClearBrowsingData1"), QStringLiteral("Clear Browsing Data…"));
    connect(ClearBrowsingData1, &QAction::triggered, this, &TfrmMain::ClearBrowsingData1Click);
    mnuFile->addSeparator();
    Exit1 = addItem(mnuFile, QStringLiteral("Exit1"), QStringLiteral("Exit"));
    connect(Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);

    // Filled by the search part of the window (side by side).
    mnuView = new QMenu(this);
    mnuView->setObjectName(QStringLiteral("mnuView"));

    mnuTools = new QMenu(this);
    mnuTools->setObjectName(QStringLiteral("mnuTools"));
    YourDetails1 = addItem(mnuTools, QStringLiteral("YourDetails1"), QStringLiteral("Your Details"), false);
    SuggestaSearchEngine1 = addItem(mnuTools, QStringLiteral("SuggestaSearchEngine1"), QStringLiteral("Suggest a Search Engine"));
    // This separator is hidden along with the hidden items on either side of it.
    mnuTools->addSeparator()->setVisible(false);
    TellaFriend1 = addItem(mnuTools, QStringLiteral("TellaFriend1"), QStringLiteral("Tell a Friend"), false);
    Options2 = addItem(mnuTools, QStringLiteral("Options2"), QStringLiteral("Options"));

    mnuHelp = new QMenu(this);
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    AdvertiseinSondera1 = addItem(mnuHelp, QStringLiteral("AdvertiseinSondera1"), QStringLiteral("Advertise in Sondera"), false);
    SuggestaSearchEngine2 = addItem(mnuHelp, QStringLiteral("SuggestaSearchEngine2"), QStringLiteral("Suggest a Search Engine"), false);
    mnuHelp->addSeparator()->setVisible(false);
    AboutSondera1 = addItem(mnuHelp, QStringLiteral("AboutSondera1"), QStringLiteral("About Sondera"));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    bar->setMovable(false);
    bar->setFloatable(false);
    // Hiding the toggle action keeps the toolbar out of any toolbar list, so the user cannot
    // switch it off.
    bar->toggleViewAction()->setVisible(false);
    btnFile = addMenuButton(bar, QStringLiteral("btnFile"), QStringLiteral("File"), mnuFile);
    btnSearchEngine = addMenuButton(bar, QStringLiteral("btnSearchEngine"), QStringLiteral("Search Engine"), PopupMenu1);
    btnView = addMenuButton(bar, QStringLiteral("btnView"), QStringLiteral("View"), mnuView);
    btnView->setAccessibleName(QStringLiteral("View"));
    btnTools = addMenuButton(bar, QStringLiteral("btnTools"), QStringLiteral("Tools"), mnuTools);
    btnHelp = addMenuButton(bar, QStringLiteral("btnHelp"), QStringLiteral("Help"), mnuHelp);
    // The Tools button is not part of the shipped layout.
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == btnTools) a->setVisible(false);
    addToolBar(Qt::TopToolBarArea, bar);
    bar->setAccessibleName(QStringLiteral("Menus"));
    // The overflow button of a narrow window.
    if (auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More menus"));
    setContextMenuPolicy(Qt::NoContextMenu);
    // Left and Right go from one drop-down to the next, as in a menu bar.
    for (QMenu* menu : {mnuFile, PopupMenu1, mnuView, mnuTools, mnuHelp}) menu->installEventFilter(this);
}

QList<QToolButton*> TfrmMain::menuButtons() const
{
    QList<QToolButton*> shown;
    // A button counts when it would show whenever its toolbar shows and it is enabled. While
    // btnTools stays hidden and the others show, the list is File, Search Engine, View, Help.
    for (QToolButton* b : {btnFile, btnSearchEngine, btnView, btnTools, btnHelp})
        if (b && b->isVisibleTo(b->parentWidget()) && b->isEnabled()) shown << b;
    return shown;
}

void TfrmMain::OpenFirstMenu()
{
    const QList<QToolButton*> buttons = menuButtons();
    // Nothing opens when every button is hidden or disabled.
    if (buttons.isEmpty()) return;
    openMenuOf(buttons.first());
}

void TfrmMain::openMenuOf(QToolButton* button)
{
    // Deferred: the drop-down runs its own event loop, and the key that
    // opened it must finish first.
    QTimer::singleShot(0, button, [this, button] {
        // m_menuButton is set only while showMenu's own event loop runs, which is when the event
        // filter passes the menu's keys to stepMenu.
        m_menuButton = button;
        button->showMenu();
        m_menuButton = nullptr;
    });
}

bool TfrmMain::stepMenu(QMenu* menu, int by)
{
    const QList<QToolButton*> buttons = menuButtons();
    int at = -1;
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->menu() != menu) continue;
        // Opened from its button: by the keyboard here, or by a click, which
        // drops it down from the button's lower left corner.
        const QPoint corner = buttons[i]->mapToGlobal(QPoint(0, buttons[i]->height()));
        // The menu counts as opened from this button when the keyboard opened it, or when its
        // top-left corner lies within 4 pixels (Manhattan distance) of the button's lower-left
        // corner in global coordinates.
        if (m_menuButton == buttons[i] || (menu->pos() - corner).manhattanLength() <= 4) at = i;
    }
    // The same menu opened elsewhere (the tree's context menu) keeps its keys.
    if (at < 0 || buttons.size() < 2) return false;
    // This wraps around both ways. With 4 buttons, Left (by = -1) on the first gives (0 - 1 + 4) %
    // 4 = 3, the last button; Right on the last gives (3 + 1 + 4) % 4 = 0.
    QToolButton* next = buttons[(at + by + buttons.size()) % buttons.size()];
    // Closing ends the current drop-down before the deferred opening of the next one runs.
    menu->close();
    openMenuOf(next);
    return true;
}

void TfrmMain::setupKeyboard()
{
    // F10 opens the first drop-down. All three address shortcuts call FocusAddressBox, and its
    // result is not used here.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    f10->setObjectName(QStringLiteral("keyMenus"));
    connect(f10, &QShortcut::activated, this, &TfrmMain::OpenFirstMenu);
    for (const QKeySequence& sequence :
         {QKeySequence(Qt::CTRL | Qt::Key_L), QKeySequence(Qt::Key_F6), QKeySequence(Qt::ALT | Qt::Key_D)}) {
        auto* key = new QShortcut(sequence, this);
        connect(key, &QShortcut::activated, this, &TfrmMain::FocusAddressBox);
    }
}

bool TfrmMain::FocusAddressBox()
{
    QWidget* page = pagMain->currentWidget();
    // The Search tab has no address box, so only result tabs qualify.
    if (!page || page == TabSheet1) return false;
    // Side by side, the pane that holds the focus; otherwise the tab's own
    // frame.
    TfmeBrowser* frame = nullptr;
    // Walks up from the focused widget to the nearest non-banner browser frame inside the current
    // tab, so with pages side by side the focused pane wins.
    for (QWidget* w = QApplication::focusWidget(); w && !frame; w = w->parentWidget())
        if (auto* f = qobject_cast<TfmeBrowser*>(w); f && page->isAncestorOf(f) && !f->BannerMode()) frame = f;
    if (!frame) {
        // When the focus is elsewhere, the first visible non-banner frame in child order is used.
        const QList<TfmeBrowser*> frames = page->findChildren<TfmeBrowser*>();
        for (TfmeBrowser* f : frames)
            if (!f->BannerMode() && f->isVisible()) {
                frame = f;
                break;
            }
    }
    if (!frame) return false;
    frame->FocusAddress();
    return true;
}

void TfrmMain::buildLayout()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlClient"));
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Stretch 1 gives this row all the spare height; Panel3, added below it later, keeps its fixed
    // 70 pixels.
    outer->addLayout(row, 1);

    pagMain = new QTabWidget(central);
    pagMain->setObjectName(QStringLiteral("pagMain"));
    pagMain->setTabsClosable(false);
    pagMain->setAccessibleName(QStringLiteral("Search and results"));
    row->addWidget(pagMain, 1);

    // The page is created without a parent; addTab reparents it to the tab widget, which then owns
    // it.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    pagMain->addTab(TabSheet1, QStringLiteral("Search"));
    auto* sheetLayout = new QHBoxLayout(TabSheet1);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, TabSheet1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(2);
    Splitter1->setChildrenCollapsible(false);
    sheetLayout->addWidget(Splitter1);

    // Left column: the search row, the selection counter and the tree.
    pnlLeft = new QWidget(Splitter1);
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(3, 3, 0, 0);
    left->setSpacing(3);

    Panel1 = new QWidget(pnlLeft);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(48);
    // Panel1's children are placed by geometry, not by a layout, so the window filters Panel1's
    // resize events to lay them out in Panel1Resize.
    Panel1->installEventFilter(this);
    lblSearchFor = new QLabel(QStringLiteral("Search For"), Panel1);
    lblSearchFor->setObjectName(QStringLiteral("lblSearchFor"));
    lblSearchFor->move(0, 2);
    cmbFind = new QComboBox(Panel1);
    cmbFind->setObjectName(QStringLiteral("cmbFind"));
    // The hidden combo box only holds the history lines that FormCreate reads and HistoryItems
    // returns.
    cmbFind->setVisible(false);
    txtFind = new QLineEdit(Panel1);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    txtFind->setAccessibleName(QStringLiteral("Search For"));
    lblSearchFor->setBuddy(txtFind);
    cmbFind->setAccessibleName(QStringLiteral("Search For"));
    btnGo = new QPushButton(QStringLiteral("Go"), Panel1);
    btnGo->setObjectName(QStringLiteral("btnGo"));
    btnGo->setAccessibleName(QStringLiteral("Go"));
    btnGo->setDefault(true);
    btnGo->setAutoDefault(true);
    lblAdvertise = new QLabel(QStringLiteral("Advertise Here"), Panel1);
    lblAdvertise->setObjectName(QStringLiteral("lblAdvertise"));
    lblAdvertise->setVisible(false);
    left->addWidget(Panel1);
    // The window has no dialog default-button handling, so Enter in the
    // search box presses Go explicitly.
    connect(txtFind, &QLineEdit::returnPressed, btnGo, &QPushButton::click);

    lblSelect = new QLabel(QStringLiteral("Select Search Engines - 0 selected"), pnlLeft);
    lblSelect->setObjectName(QStringLiteral("lblSelect"));
    left->addWidget(lblSelect);

    trvMain = new TCheckTree(pnlLeft);
    trvMain->setObjectName(QStringLiteral("trvMain"));
    trvMain->setAccessibleName(QStringLiteral("Search engines"));
    trvMain->setAccessibleDescription(lblSelect->text());
    lblSelect->setBuddy(trvMain);
    left->addWidget(trvMain, 1);

    pnlBanner = new QWidget(Splitter1);
    pnlBanner->setObjectName(QStringLiteral("pnlBanner"));
    auto* bannerLayout = new QVBoxLayout(pnlBanner);
    bannerLayout->setContentsMargins(0, 0, 0, 0);
    Splitter1->addWidget(pnlLeft);
    Splitter1->addWidget(pnlBanner);
    // When the window resizes, the left column keeps its width and the banner side takes the
    // change. The columns start at 239 and 561 pixels.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({239, 561});

    // Side banner column at the right edge, shown only on result tabs.
    pnlSky = new QWidget(central);
    pnlSky->setObjectName(QStringLiteral("pnlSky"));
    pnlSky->setFixedWidth(152);
    auto* skyLayout = new QVBoxLayout(pnlSky);
    skyLayout->setContentsMargins(0, 0, 0, 0);
    pnlSky->setVisible(false);
    row->addWidget(pnlSky);

    // Advertisement bar, not part of the shipped layout.
    Panel3 = new QWidget(central);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(70);
    auto* adLayout = new QHBoxLayout(Panel3);
    adLayout->setContentsMargins(0, 0, 0, 0);
    // The strip inside this scroller is sized by hand; it is not resizable, so the scroller leaves
    // the strip's size alone.
    PageScroller1 = NewPageScroller(Panel3);
    PageScroller1->setObjectName(QStringLiteral("PageScroller1"));
    PageScroller1->setWidgetResizable(false);
    PageScroller1->setFrameShape(QFrame::NoFrame);
    PageScroller1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PageScroller1->setProperty("Tag", 1);
    pnlAdBar = new QWidget;
    pnlAdBar->setObjectName(QStringLiteral("pnlAdBar"));
    // The strip starts at 993 by 60 pixels, and FormCreate later widens it by 125.
    pnlAdBar->resize(993, 60);
    PageScroller1->setWidget(pnlAdBar);
    adLayout->addWidget(PageScroller1);
    Panel3->setVisible(false);
    outer->addWidget(Panel3);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The interval is 60000 ms, one minute; the timer is not started here.
    Timer1->setInterval(60000);

    setCentralWidget(central);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    // Panel1's resize is handled but not consumed, so the event still goes on to the base filter
    // below.
    if (watched == Panel1 && event->type() == QEvent::Resize) Panel1Resize();
    if (event->type() == QEvent::KeyPress) {
        if (auto* menu = qobject_cast<QMenu*>(watched)) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QAction* active = menu->activeAction();
            // Right on an item with a submenu opens the submenu.
            const bool intoSubmenu = active && active->menu();
            // Only Left or Right with no modifier is taken, and only when stepMenu moves to a
            // neighbour. Returning true keeps the menu from also handling the key.
            if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Left && stepMenu(menu, -1)) return true;
            if (key->modifiers() == Qt::NoModifier && key->key() == Qt::Key_Right && !intoSubmenu && stepMenu(menu, 1))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::Panel1Resize()
{
    const int w = Panel1->width();
    const int rowTop = 20;
    // For a Panel1 240 pixels wide, the combo box is 205 wide and the edit box 210. Go sits at x
    // 212, 26 pixels square and one pixel above the row, so it spans the 24-pixel edit's height.
    cmbFind->setGeometry(0, rowTop, w - 35, 24);
    txtFind->setGeometry(0, rowTop, w - 30, 24);
    btnGo->setGeometry(w - 28, rowTop - 1, 26, 26);
    lblAdvertise->adjustSize();
    // The label is right-aligned 4 pixels from Panel1's right edge, on the same line as the Search
    // For label.
    lblAdvertise->move(w - lblAdvertise->width() - 4, 2);
}

void TfrmMain::FormCreate()
{
    // A throw from any step skips every later step in this lambda. For example, a history file
    // that cannot be opened leaves the installation identifier, the version string and the home
    // banner unset.
    Guarded(this, [&] {
        // Scratch buffers for reading the catalogue files live inside the
        // loader and go when it returns.
        // The advertisement strip is one picture wider than its pictures.
        pnlAdBar->resize(pnlAdBar->width() + 125, pnlAdBar->height());
        // Nothing edited yet.
        Modified = false;
        // The executable's directory, always ending in a separator.
        m_exePath = m_options.executablePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.executablePath;
        m_exeDir = QFileInfo(m_exePath).absolutePath();
        // For example, the path /opt/app/bin/run gives /opt/app/bin/; the check stops a root
        // directory from gaining a second slash.
        if (!m_exeDir.endsWith(u'/')) m_exeDir += u'/';
        // The catalogue: key, files (or the built-in documents), tree.
        LoadCatalogues();
        // Search history list, read only.
        const QString historyPath = TFileLocations(m_exePath).HistoryFilePath();
        // A missing history file is not an error; only a file that exists but cannot be opened
        // throws.
        if (QFile::exists(historyPath)) {
            QFile history(historyPath);
            if (!history.open(QIODevice::ReadOnly))
                throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2").arg(historyPath, history.errorString()).toStdString());
            QStringList lines = QString::fromUtf8(history.readAll()).split(u'\n');
            // Splitting gives an empty last element after a final newline. For example,
            // "a\r\nb\r\n" splits into a\r, b\r and an empty string, and ends as a and b. Empty
            // lines in the middle are kept.
            if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
            for (QString& line : lines)
                if (line.endsWith(u'\r')) line.chop(1);
            cmbFind->addItems(lines);
        }
        // Installation identifier, made once.
        if (IsBlank(ReadSetting(SettingsKey, QStringLiteral("UID"))))
            WriteSetting(SettingsKey, QStringLiteral("UID"), NewId());
        // Version string shown in the about box and sent with the banners.
        m_version = GetVersionString(m_exePath);
        // Home banner.
        StartHomeBanner();
        // The loader's scratch buffers are already gone: nothing to release.
    });
}

QStringList TfrmMain::HistoryItems() const
{
    QStringList items;
    // The items are read back from the hidden combo box, so the list is whatever FormCreate
    // loaded, in file order.
    for (int i = 0; i < cmbFind->count(); ++i) items << cmbFind->itemText(i);
    return items;
}

void TfrmMain::FormShow()
{
    txtFind->setFocus();
}

void TfrmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // FormShow runs only on the first show; showing the window again after hiding it leaves the
    // focus alone.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TfrmMain::FormClose()
{
    // The catalogue is saved before the result tabs are removed. Guarded's result decides whether
    // the close goes ahead.
    return Guarded(this, [&] {
        SaveCatalogues();
        RemoveResultTabs();
    });
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // When a shutdown step fails, the close is ignored and the window stays open. The placement is
    // saved only when the close goes through.
    if (!FormClose()) {
        event->ignore();
        return;
    }
    SavePlacement();
    event->accept();
}

void TfrmMain::Exit1Click()
{
    // Closing goes through closeEvent, so File > Exit also runs the shutdown steps and saves the
    // placement.
    close();
}
