#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QUrl;
class QWidget;
class TCatalogueNode;
struct TOpenSearchEngine;

// Asks where an OpenSearch description is: a local file (typed, pasted or
// picked with "Browse…") or an http/https address.
class TfrmImportOpenSearch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmImportOpenSearch(QWidget* parent = nullptr);

    QLineEdit* txtSource = nullptr;
    QPushButton* btnBrowse = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void btnBrowseClick();
};

// The bytes of a description, or why they could not be had.
struct TDescriptionBytes {
    QByteArray bytes;
    QString error;
};

// How long a download of a description may go without receiving a byte
// before it is given up.
constexpr int OpenSearchFetchTimeoutMs = 20000;

// Reads a description from a local file, a file: address or an http/https
// address. Anything else, and anything larger than the description size
// limit, is refused. Downloads keep the user interface running (a progress
// box with Cancel shows when they take long), give up after `timeoutMs`
// without a byte, and take only a successful answer (an error status is
// reported with its number, whatever its body).
TDescriptionBytes FetchOpenSearchDescription(QWidget* parent, const QString& source,
                                             int timeoutMs = OpenSearchFetchTimeoutMs);

// Adds `engine` as the last child of `node` the way "New Search Engine" does:
// a fresh id, auto-select "T", image 15. Returns the new node.
TCatalogueNode* AddOpenSearchEngine(TCatalogueNode* node, const TOpenSearchEngine& engine);

// Reads the description at `source` and adds its engine under `node`; a
// refusal is shown and adds nothing, warnings are shown after the engine was
// added. True when the tree changed.
bool ImportOpenSearchFrom(QWidget* parent, TCatalogueNode* node, const QString& source,
                          int timeoutMs = OpenSearchFetchTimeoutMs);

// The "Import OpenSearch Description…" command on `node`.
bool ImportOpenSearchCommand(QWidget* parent, TCatalogueNode* node);

// "Add This Site's Search to Favourites…": reads the description at
// `description`, then lets the user pick the Favourites category and the
// title in the Add to Favourites dialog, and adds the engine there. A
// refusal is shown and adds nothing. True when the tree changed.
bool AddSiteSearchCommand(QWidget* parent, QTreeWidget* tree, const QUrl& description);

// The "Export as OpenSearch…" command: one description for `node` (an
// engine) or for every engine below it, into a folder the user picks. An
// existing file is replaced only when the user agrees.
void ExportOpenSearchCommand(QWidget* parent, TCatalogueNode* node);

// Whether `node` or anything below it is an engine with an address, i.e.
// whether there is something to export.
bool HasExportableEngine(const TCatalogueNode* node);
