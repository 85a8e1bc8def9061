#pragma once

#include "search/BrowserControl.h"

#include <QUrl>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QShortcut;
class QStatusBar;
class QToolButton;

// A small browser: navigation buttons and an address box above the browser
// control, a status bar below it. Every result tab holds one; the Search tab
// holds one in banner mode for the home banner.
class TfmeBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TfmeBrowser(const TBrowserFactory& browserFactory, QWidget* parent = nullptr);

    QWidget* Panel2 = nullptr;           // toolbar strip
    QWidget* Panel6 = nullptr;           // button group
    QToolButton* SpeedButton1 = nullptr; // Back
    QToolButton* SpeedButton2 = nullptr; // Forward
    QToolButton* SpeedButton3 = nullptr; // Stop
    QToolButton* SpeedButton5 = nullptr; // Reload
    QToolButton* SpeedButton4 = nullptr; // New Search
    QLabel* lblAddress = nullptr;
    QLineEdit* txtAddress = nullptr;
    TBrowserControl* WebBrowser = nullptr;
    QStatusBar* stsStatus = nullptr;

    // Banner mode: only the page shows, and the browser carries the banner
    // marker (tag -1).
    void SetBannerMode(bool banner);
    bool BannerMode() const { return m_banner; }

    // Text of status bar panel 0 or 1.
    QString StatusPanelText(int panel) const;

    // The find bar below the page (Ctrl+F): Enter finds the next match,
    // Shift+Enter the previous one, Escape closes it. Made when first
    // shown; null until then.
    QWidget* FindBar = nullptr;
    QLineEdit* txtFindInPage = nullptr;
    QLabel* lblMatches = nullptr; // "3 of 12"
    void ShowFindBar();
    void CloseFindBar();
    void FindNext(bool backward);

    // Puts the caret in the address box with its text selected (Ctrl+L, F6,
    // Alt+D through the main window).
    void FocusAddress();
    // Return in the address box: loads the typed address in this frame.
    // Only http and https addresses load; anything else is refused with a
    // message and nothing is loaded. False when refused.
    bool OpenTypedAddress();
    // The address typed, as it would be loaded (a bare host gets http://);
    // empty when it is not an http or https address.
    static QUrl TypedAddress(const QString& typed);

    // Page zoom steps (Ctrl+plus, Ctrl+minus, Ctrl+0).
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();

signals:
    // The page's context menu is about to show; add items to extend it.
    void pageMenuAboutToShow(QMenu* menu, const QUrl& pageUrl);

public:
    // What New Search does: show the Search tab and put the caret in the
    // search box. The main window sets it once for all frames.
    static std::function<void()> NewSearch;

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton5Click();
    void SpeedButton4Click();

private:
    void WebBrowserBeforeNavigate2(const QString& url);
    void WebBrowserStatusTextChange(const QString& text);

    void buildFindBar();
    // Escape: closes the find bar when it has the focus, else stops loading.
    void escapePressed();
    void addKeys();
    bool eventFilter(QObject* watched, QEvent* event) override;

    QLabel* m_statusPanels[2] = {nullptr, nullptr};
    bool m_banner = false;
    QList<QShortcut*> m_keys;
    // Answers to an earlier text are dropped.
    int m_findSerial = 0;
};
