#pragma once

#include <QObject>
#include <QPointer>

class QTabWidget;
class QTimer;
class TDownloads;
class TfmeBrowser;

// Keeps many result tabs from weighing like as many running browsers. A
// result page that is hidden and done loading is frozen (after a moment, so
// that scripts filling it in finish); one that shows again is active at
// once. Beyond a number of live pages, hidden pages are
// discarded, least recently shown first, and load again when shown. Never
// discarded: the current tab, a page in a side-by-side pane, a page showing
// the answer of a form (loading it again would send the form again), a
// page with a download or a question to the user in progress, and a page
// the engine does not recommend discarding (the user typed into its form,
// it plays sound, it is a PDF ...). The engine recommends discarding every
// frozen page it can, so its word alone discards nothing: it would empty
// every hidden tab at once.
class TPageLifecycle : public QObject {
    Q_OBJECT
public:
    // Settings value (program key) holding the number of live pages.
    static inline const char* const LivePagesSetting = "LivePages";
    static constexpr int DefaultLivePages = 12;

    // Looks after the result pages of `pages`; downloads of `downloads`
    // (may be null) keep their pages.
    explicit TPageLifecycle(QTabWidget* pages, TDownloads* downloads = nullptr);

    // The number of result pages kept live, from the settings store.
    static int LivePagesLimit();

    // Starts looking after a new result frame of `pages`, if `pages` has a
    // lifecycle.
    static void Watch(QTabWidget* pages, TfmeBrowser* frame);

    // Applies the rules now; they also run a moment after every change.
    void Apply();

private:
    void watch(TfmeBrowser* frame);
    void schedule();

    QTabWidget* m_pages;
    QPointer<TDownloads> m_downloads;
    QTimer* m_timer = nullptr;
    QTimer* m_retry = nullptr;
    quint64 m_clock = 0;
};
