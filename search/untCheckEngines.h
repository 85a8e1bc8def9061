#pragma once

#include "search/EngineCheck.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The tree's "Check Engines…": checks engines (TEngineCheck) and lists them
// as their verdicts arrive, each with an icon for its verdict, its title,
// the detail and the time it took. Not modal: searching goes on meanwhile.
// "Stop" ends the check, and so does closing the window. "Show in Tree" and,
// for a favourite that did not pass, "Edit Details…" are announced by
// signals; the window knows nothing of the tree.
class TfrmCheckEngines : public QDialog {
    Q_OBJECT
public:
    TfrmCheckEngines(QList<TEngineToCheck> engines, int jobs = TEngineCheck::DefaultJobs,
                     int timeoutMs = TEngineCheck::DefaultTimeoutSeconds * 1000, QWidget* parent = nullptr);
    ~TfrmCheckEngines() override;

    TEngineCheck* Check() const { return m_check; }
    // The icon the list shows for `verdict`.
    static QIcon VerdictIcon(TEngineVerdict verdict);

    void btnStopClick();
    void btnShowInTreeClick();
    void btnEditDetailsClick();

signals:
    // The user asks to see `engine` in the tree.
    void ShowInTree(const TEngineToCheck& engine);
    // The user asks to edit the favourite `engine`.
    void EditDetails(const TEngineToCheck& engine);

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void checked(int index, const TEngineCheckResult& result);
    void finished();
    void updateButtons();
    int currentIndex() const;

    TEngineCheck* m_check;
    QLabel* lblProgress;
    QProgressBar* prgCheck;
    QTreeWidget* lvwResults;
    QPushButton* btnStop;
    QPushButton* btnShowInTree;
    QPushButton* btnEditDetails;
    QPushButton* btnClose;
};
