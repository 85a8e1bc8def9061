#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QActionGroup;
class QGridLayout;
class QLabel;
class QMenu;
class QTabWidget;
class QWidget;
class TfmeBrowser;

// Shows the current result tab's page and the next ones next to each other
// in equal panes over the result area of `pages`: two left and right, three
// in columns, four two by two. The pages are moved there from their tabs,
// never reloaded, and go back when the mode ends or the set moves on. The
// Search tab (page 0) is never a pane; while it is current the panes wait
// hidden.
class TSideBySide : public QObject {
    Q_OBJECT
public:
    // Settings value (program key) holding the pane count: 2, 3 or 4.
    static inline const char* const PanesSetting = "SideBySidePanes";
    static constexpr int DefaultPanes = 2;

    explicit TSideBySide(QTabWidget* pages);
    ~TSideBySide() override;

    // The View menu's items: "Side by Side" (Ctrl+\) and the pane counts.
    // Their keys work anywhere in `window`.
    void AddMenuItems(QMenu* menu, QWidget* window);
    QAction* SideBySide1 = nullptr;
    QAction* TwoPanes1 = nullptr;
    QAction* ThreePanes1 = nullptr;
    QAction* FourPanes1 = nullptr;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    // 2, 3 or 4; kept in the settings store.
    int PaneCount() const { return m_paneCount; }
    void SetPaneCount(int count);

    // Tab indexes shown in panes, in pane order; empty while none shows.
    QList<int> ShownTabs() const;
    // The pane widgets (headers and pages), in pane order; for tests and
    // screenshots.
    QWidget* PaneArea() const { return m_area; }

    // Ctrl+Tab (+1) and Ctrl+Shift+Tab (-1) while panes show: the set
    // moves by one tab, past the last one to the Search tab. False when
    // the keys keep their usual meaning.
    bool Step(int by);

    // The result frame of tab `index`, in its tab or in a pane.
    static TfmeBrowser* FrameOf(QTabWidget* pages, int index);

    // While one lives, every page is in its own tab and the panes wait;
    // for code that takes tabs apart.
    class THold {
    public:
        explicit THold(QTabWidget* pages);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

    private:
        QPointer<TSideBySide> m_owner;
    };

signals:
    // The panes show another set of pages (or none).
    void arrangementChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Pane {
        QWidget* box = nullptr;
        QWidget* header = nullptr;
        QLabel* mark = nullptr;
        QLabel* title = nullptr;
        QWidget* body = nullptr;
        QPointer<QWidget> home;      // the tab page the frame belongs to
        QPointer<TfmeBrowser> frame; // the frame on show
    };

    void currentChanged(int index);
    void focusChanged(QWidget* old, QWidget* now);
    // Puts the wanted pages into the panes (or all of them home).
    void arrange();
    QList<QWidget*> wantedHomes() const;
    void sendHome(Pane& pane);
    void placeArea();
    void refreshHeaders();
    void watchFrame(TfmeBrowser* frame);
    void focusFrame(TfmeBrowser* frame);

    QTabWidget* m_pages;
    QWidget* m_stack = nullptr;
    QWidget* m_area = nullptr;
    QGridLayout* m_grid = nullptr;
    QList<Pane> m_panes;
    QActionGroup* m_counts = nullptr;
    QPointer<QWidget> m_anchor;
    bool m_enabled = false;
    int m_paneCount = DefaultPanes;
    int m_holds = 0;
    bool m_arranging = false;
};
