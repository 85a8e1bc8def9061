#pragma once

#include "catalogue/CatalogueFiles.h"
#include "catalogue/Keywords.h"
#include "editing/ContextMenu.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolButton;
class QWidget;
class TBrowserControl;
class TCatalogueNode;
class TfmeBrowser;
class TCheckTree;
class TPageScroller;
class TSendMailMessage;
class TfrmAbout;
struct TStartRequest;
class QUrl;

// What the main window needs from outside; tests point it elsewhere.
struct TMainOptions {
    // Full path of the executable; the catalogue files and the history file
    // are looked up beside it. Empty: the running executable.
    QString executablePath;
    // Makes the page's browser controls (result tabs and banners). Empty:
    // the Qt WebEngine browser.
    std::function<TBrowserControl*(QWidget* parent)> browserFactory;
    // The folder of the catalogue files, as given on the command line.
    // Empty: the setting's folder, or the default one.
    QString catalogueFolder;
};

class TfrmMain : public QMainWindow, public TContextMenuItems {
    Q_OBJECT
public:
    explicit TfrmMain(const TMainOptions& options = {}, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The one main window of the application, for frames that need it.
    static TfrmMain* Instance();

    // Catalogue changed since start-up; decides whether closing offers to save.
    bool Modified = false;
    QString ExecutableDirectory() const { return m_exeDir; }
    QString ExecutablePath() const { return m_exePath; }
    QString VersionString() const { return m_version; }

    // Controls, named as in the rest of the program.
    QToolButton* btnFile = nullptr;
    QToolButton* btnSearchEngine = nullptr;
    QToolButton* btnView = nullptr;
    QToolButton* btnTools = nullptr;
    QToolButton* btnHelp = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuView = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Downloads1 = nullptr;
    QAction* ClearBrowsingData1 = nullptr;
    QAction* Exit1 = nullptr;
    QAction* ImportSearchEngines1 = nullptr;
    QAction* YourDetails1 = nullptr;
    QAction* SuggestaSearchEngine1 = nullptr;
    QAction* TellaFriend1 = nullptr;
    QAction* Options2 = nullptr;
    QAction* AdvertiseinSondera1 = nullptr;
    QAction* SuggestaSearchEngine2 = nullptr;
    QAction* AboutSondera1 = nullptr;

    QTabWidget* pagMain = nullptr;
    QWidget* TabSheet1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* pnlLeft = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* lblSearchFor = nullptr;
    QComboBox* cmbFind = nullptr;
    QLineEdit* txtFind = nullptr;
    QPushButton* btnGo = nullptr;
    QLabel* lblAdvertise = nullptr;
    QLabel* lblSelect = nullptr;
    TCheckTree* trvMain = nullptr;
    QWidget* pnlBanner = nullptr;   // holds the home-banner frame
    QLabel* lblStartPage = nullptr; // in pnlBanner instead of the banner when no vendor host is set
    QWidget* pnlSky = nullptr;
    QWidget* Panel3 = nullptr;
    QScrollArea* PageScroller1 = nullptr;
    QWidget* pnlAdBar = nullptr;
    QTimer* Timer1 = nullptr;

    // Start-up and shutdown.
    void FormCreate();
    void FormShow();
    // Runs the shutdown steps; false when a step failed and the window stays.
    bool FormClose();
    void Exit1Click();

    void Panel1Resize();

    // ---- Catalogue files (untMainCatalogue.cpp) ----
    void LoadCatalogues();
    // Asks "Save Changes?" when Modified and writes both files on Yes.
    // Raises on a write failure.
    void SaveCatalogues();
    // Writes both files, first merging what changed on disk unseen.
    void SaveCatalogueFiles();
    // The catalogue key (derived once at start-up) and the two files.
    TCatalogueFiles CatalogueFiles;
    // The folder the catalogue files live in, ending with a separator.
    QString CatalogueFolder() const;
    // File > "Catalogue Folder…" and "Use the Default Folder".
    QAction* CatalogueFolder1 = nullptr;
    QAction* UseDefaultCatalogueFolder1 = nullptr;
    void CatalogueFolder1Click();
    void UseDefaultCatalogueFolder1Click();
    // Saves (asking as at close), remembers `folder` (empty: the default)
    // and loads the catalogue from there.
    void SwitchCatalogueFolder(const QString& folder);
    // Picks a folder, starting at `current`; empty when cancelled. Tests
    // replace it.
    std::function<QString(const QString& current)> ChooseFolder;
    // Watches the catalogue files for changes made from outside.
    class TCatalogueWatcher* CatalogueWatcher = nullptr;
    // A catalogue file changed on disk and settled: reloads, or merges with
    // the unsaved changes here.
    void CatalogueChangedOnDisk();
    // The bar offering a sync tool's conflict copy: "Merge" or "Ignore".
    QWidget* ConflictBar = nullptr;
    QLabel* lblConflictCopy = nullptr;
    void ConflictCopyAnswered(bool merge);
    // A message in the status bar, for a while.
    void ShowStatus(const QString& text);

    // ---- Engine selection (untMainSelection.cpp) ----
    void trvMainStateChanging(TCheckTree* sender, TCatalogueNode* node, int newState, bool& allowChange);
    void trvMainMouseUp(TCheckTree* sender, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
    void AutoSelectClick();
    // Shows the ticked-engine count in the counter and as the tree's
    // description.
    void ShowSelectionCount();

    // ---- Keyboard (untMain.cpp) ----
    // F10: the File drop-down, as a menu bar's first menu.
    void OpenFirstMenu();
    // Ctrl+L, F6, Alt+D: the current result tab's address box, its text
    // selected. False on a tab without one.
    bool FocusAddressBox();

    // ---- Search run, result tabs and banners (untMainSearch.cpp) ----
    void btnGoClick();
    // Removes the result tabs, last first, stopping each browser first.
    void RemoveResultTabs();
    // The home banner at start-up; with no vendor host set, the start page
    // instead, and nothing is requested.
    void StartHomeBanner();
    void pagMainChange(int index);
    // Navigates the side banner, then the home banner, for a search; with no
    // vendor host set, nothing (the start page stays, the side banner hidden).
    void RefreshBanners(const QString& searchText);
    // Result pages next to each other (the View menu), and the rules that
    // keep hidden result pages light.
    class TSideBySide* SideBySide = nullptr;
    class TPageLifecycle* PageLifecycle = nullptr;
    TfmeBrowser* WebBrowser = nullptr;      // home banner, in pnlBanner
    TBrowserControl* WebBrowser1 = nullptr; // side banner, in pnlSky
    // "Clear Browsing Data…": asks, then clears cookies, cache and history
    // of the pages' web profile.
    void ClearBrowsingData1Click();
    // "Downloads…": the window listing this run's downloads.
    void Downloads1Click();
    // The pages' web profile; null when the browsers come from the options.
    class TWebProfile* WebProfile() const { return m_webProfile; }

    // ---- All Results: every engine's answers in one list (untMainResults.cpp) ----
    // Reads the result pages of each run and merges them.
    class TAllResults* AllResults = nullptr;
    // The list, on the right of the Search tab once a run has started.
    class TfmeAllResults* fmeAllResults = nullptr;
    QAction* AllResults1 = nullptr;        // View > "All Results"
    QAction* MarkSharedResults1 = nullptr; // View > "Mark Shared Results"
    QAction* ExportResults1 = nullptr;     // File > "Export Results…"
    void AllResults1Click();
    void MarkSharedResults1Click();
    // Asks for a file and writes the merged list to it, in the format its
    // name's extension asks for.
    void ExportResults1Click();
    // The right of the Search tab: the home banner (when there is one) and,
    // once a run has started and the list is on, the list below it;
    // otherwise the banner or the start page alone.
    void UpdateSearchSide();
    // The banner's height while the list shows below it.
    static constexpr int BannerAboveListHeight = 120;

    // ---- Privacy rules of the pages (untMainPrivacy.cpp) ----
    // The File menu's privacy group, each item a setting that applies at
    // once (see TPrivacyRules).
    QAction* BlockThirdPartyCookies1 = nullptr;   // "Block Third-Party Cookies"
    QAction* GlobalPrivacyControl1 = nullptr;     // "Global Privacy Control"
    QAction* RemoveTrackingParameters1 = nullptr; // "Remove Tracking Parameters"
    QAction* PrivateSearching1 = nullptr;         // "Private Searching" (Ctrl+Shift+P)
    QAction* KeepEnginesApart1 = nullptr;         // "Keep Engines Apart"
    void BlockThirdPartyCookies1Click();
    void GlobalPrivacyControl1Click();
    void RemoveTrackingParameters1Click();
    // While Private Searching is on, each search run's pages use a web
    // profile of their own that keeps nothing on disk and goes with the
    // run's tabs; searches are not remembered and no suggestions are
    // fetched. The mode lasts until turned off or the program ends.
    bool PrivateSearching() const;
    void SetPrivateSearching(bool on);
    void PrivateSearching1Click();
    // Each engine's pages in a persistent profile of their own (a setting).
    void KeepEnginesApart1Click();
    // The off-the-record profile of the private run whose tabs are open;
    // null when none is.
    class QWebEngineProfile* PrivateRunProfile() const { return m_privateProfile; }

    // ---- Catalogue editing (untMainEditing.cpp) ----
    // Pictures of the toolbar and its menus, by image index.
    class TImageList* imgToolbar = nullptr;
    // The items of PopupMenu1 (mnuNewEngine ... mnuDelete) come from
    // TContextMenuItems, which the menu rules are applied to.
    class TTreeMenuOpener* TreeMenuOpener = nullptr;
    void PopupMenu1Popup();
    void MoveUp1Click();
    void MoveDown1Click();
    void mnuNewEngineClick();
    void mnuNewCategoryClick();
    void mnuPropertiesClick();
    void mnuSetKeywordClick();
    void mnuDeleteClick();
    void AddtoFavourites1Click();
    void mnuImportOpenSearchClick();
    void ImportSearchEngines1Click();
    void mnuExportOpenSearchClick();
    // Opens a check of the engines at or below the selected node
    // (untMainCheck.cpp).
    void mnuCheckEnginesClick();

    // ---- The window's place between runs (untMainPlacement.cpp) ----
    // Keeps the window's place, size and state, the tree column's width and
    // the open categories for the next start; done when the window closes.
    void SavePlacement();

    // ---- Profile (untMainProfile.cpp) ----
    void Options1Click();

    // ---- Promotion surfaces and about box (untMainPromotion.cpp) ----
    void AboutSondera1Click();
    void AdvertiseinSondera1Click();
    void SuggestaSearchEngine2Click();
    // The hidden "Advertise Here" label: the advertising page, then the
    // label's own target on the second vendor host.
    void lblAdvertiseClick();
    void TellaFriend1Click();
    // One step of the advertisement bar.
    void Timer1Timer();
    // The advertisement bar's scroller (PageScroller1 as what it is).
    TPageScroller* AdScroller() const;
    // Makes the advertisement bar's page scroller; used by the layout.
    static QScrollArea* NewPageScroller(QWidget* parent);
    // The about box made, hidden, at start.
    TfrmAbout* frmAbout = nullptr;
    // Composes the Tell a Friend message.
    TSendMailMessage* emailMsg = nullptr;
    // Opens an information page in the user's browser; false when nothing
    // could be started. Tests replace it.
    std::function<bool(const QUrl&)> OpenUrl;

    // The search-history lines read at start-up.
    QStringList HistoryItems() const;

    // ---- Remembered searches and the completion list (untMainHistory.cpp) ----
    QAction* RememberSearchHistory1 = nullptr;
    class TSearchCompleter* SearchCompleter = nullptr;
    class TSearchHistory* SearchHistory() const { return m_searchHistory.get(); }
    // Remembers a search as typed, unless "Remember Search History" is off.
    void RememberSearch(const QString& typed);
    void RememberSearchHistory1Click();

    // ---- Searches from outside the window (untMainDesktop.cpp) ----
    // A start of the program or the desktop's search asked for this:
    // brings the window forward and acts as the search box would. With
    // engines, their entries are ticked together and the text is searched
    // at once; without, a text that begins with a keyword is searched, any
    // other text waits in the search box, selected.
    void SearchFromOutside(const TStartRequest& request);

    // ---- Suggestions from an engine (untMainSuggestions.cpp) ----
    QAction* SearchSuggestions1 = nullptr;
    QMenu* mnuSuggestionsFrom = nullptr;
    QAction* SuggestionsFrom1 = nullptr;  // the submenu's item in the File menu
    class TSuggestionFetcher* SuggestionFetcher = nullptr;
    void SearchSuggestions1Click();
    // Fills "Suggestions From" with the engines that offer suggestions.
    void mnuSuggestionsFromPopup();
    // The engines with a suggestion address, each address once, with it.
    std::vector<std::pair<TCatalogueNode*, QString>> SuggestionEngines() const;
    // The title and suggestion address of the engine suggestions come
    // from; empty when no engine offers any.
    std::pair<QString, QString> SuggestionEngine();

signals:
    // The catalogue now lives in `directory` (File > "Catalogue Folder…").
    void CatalogueFolderChanged(const QString& directory);
    // The tree was reloaded or merged from files changed on disk.
    void CatalogueReloaded();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void buildMenus();
    void setupKeyboard();
    // The drop-down buttons shown above the tabs, left to right.
    QList<QToolButton*> menuButtons() const;
    // Left/Right in an open drop-down: closes it and opens the neighbour's.
    bool stepMenu(QMenu* menu, int by);
    void openMenuOf(QToolButton* button);
    // The button whose drop-down the keyboard opened, while it is open.
    QToolButton* m_menuButton = nullptr;
    // Each part of the window wires its own controls; called once from the
    // constructor, after the layout exists and before FormCreate.
    void setupSelection();
    void setupSearch();
    // After setupSearch: the merged list, its menu items and the export.
    void setupResults();
    // After setupResults: the privacy group above the line that sets Exit
    // apart.
    void setupPrivacy();
    // Stores the privacy items' states and applies them to the pages.
    void privacyItemChanged();
    // The start page's text and the window title for the privacy items.
    void showPrivacyState();
    // Lets the private run's profile go; it goes once its pages have.
    void discardPrivateRun();
    void setupEditing();
    // Before FormCreate: the catalogue folder, its menu items, the watcher,
    // the status bar and the conflict bar.
    void setupCatalogue();
    void showConflictCopy();
    void reportUpdate(const TDiskUpdate& update, bool merged);
    void setupProfile();
    void setupPromotion();
    // After FormCreate: reads the old history file's lines.
    void setupHistory();
    // After setupHistory: the suggestion items and the fetcher.
    void setupSuggestions();
    // Last: the remembered place and open categories, or the first-start
    // size centred on the main screen.
    void setupPlacement();

    // The browsers for result tabs and banners.
    std::function<TBrowserControl*(QWidget* parent)> browserFactory() const;
    bool openExternally(const QUrl& url);
    // Destroys every page, then the web profile they use.
    void releaseWebPages();

    TMainOptions m_options;
    class TWebProfile* m_webProfile = nullptr;
    class QWebEngineProfile* m_privateProfile = nullptr;
    QString m_exePath;
    QString m_exeDir;
    QString m_version;
    bool m_shown = false;
    // The side banner was given a page: it shows on result tabs.
    bool m_skyBanner = false;
    // The home banner was given a page: it shows on the Search tab.
    bool m_homeBanner = false;
    std::shared_ptr<class TSearchHistory> m_searchHistory;
    std::vector<TKeywordTitle> m_keywords;
    bool m_keywordsValid = false;
    QString m_catalogueFolder;
    QStringList m_conflictCopies;
    bool m_saidByPosition = false;
    std::pair<QString, QString> m_suggestionEngine;
    bool m_suggestionEngineValid = false;
};
