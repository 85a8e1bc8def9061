#pragma once

#include <QMainWindow>
#include <QStringList>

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
class TCatalogueNode;
class TCheckTree;

// What the main window needs from outside; tests point it elsewhere.
struct TMainOptions {
    // Full path of the executable; the catalogue files and the history file
    // are looked up beside it. Empty: the running executable.
    QString executablePath;
};

class TfrmMain : public QMainWindow {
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
    QToolButton* btnTools = nullptr;
    QToolButton* btnHelp = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuTools = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* Exit1 = nullptr;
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

    void LoadCatalogues();
    void Panel1Resize();

    // The search-history lines read at start-up.
    QStringList HistoryItems() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildLayout();
    void buildMenus();

    TMainOptions m_options;
    QString m_exePath;
    QString m_exeDir;
    QString m_version;
    bool m_shown = false;
};
