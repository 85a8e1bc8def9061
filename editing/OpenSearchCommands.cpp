#include "editing/OpenSearchCommands.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueFiles.h"
#include "catalogue/CatalogueNode.h"
#include "catalogue/OpenSearch.h"
#include "catalogue/SuggestAddress.h"
#include "core/UserPrompt.h"
#include "editing/DialogButtons.h"
#include "editing/Entries.h"
#include "editing/untAddToFav.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("Sondera");

void showMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text)
{
    AskUser(parent, {icon, QStringLiteral("OpenSearchMessage"), Caption, text});
}

TDescriptionBytes failed(const QString& why)
{
    return {{}, why};
}

TDescriptionBytes readLocalFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("The file \"%1\" cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    // One byte more than allowed tells a file that is too large.
    QByteArray bytes = file.read(MaxOpenSearchDescriptionSize + 1);
    if (file.error() != QFileDevice::NoError)
        return failed(QStringLiteral("The file \"%1\" cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return {bytes, {}};
}

TDescriptionBytes download(QWidget* parent, const QUrl& url, int timeoutMs)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = manager.get(request);

    QEventLoop loop;
    bool tooLarge = false;
    bool cancelled = false;
    QByteArray bytes;
    // Only a slow download shows the box; its Cancel ends the wait.
    QProgressDialog progress(QStringLiteral("Reading the OpenSearch description…"), QStringLiteral("Cancel"), 0, 0, parent);
    progress.setObjectName(QStringLiteral("OpenSearchProgress"));
    progress.setWindowTitle(Caption);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(1000);
    QObject::connect(&progress, &QProgressDialog::canceled, reply, [&] {
        cancelled = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        bytes += reply->readAll();
        if (bytes.size() > MaxOpenSearchDescriptionSize) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    progress.reset();

    if (!tooLarge) bytes += reply->readAll();
    const QString address = url.toDisplayString();
    TDescriptionBytes result;
    if (cancelled) {
        result.error = QStringLiteral("Reading %1 was cancelled.").arg(address);
    } else if (const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); status >= 400) {
        const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().trimmed();
        result.error = QStringLiteral("%1 cannot be read: the server answered %2%3.")
                           .arg(address)
                           .arg(status)
                           .arg(reason.isEmpty() ? QString() : u' ' + reason.left(100));
    } else if (tooLarge || bytes.size() > MaxOpenSearchDescriptionSize) {
        result.bytes = bytes; // the reader refuses it with its own message
    } else if (reply->error() == QNetworkReply::OperationCanceledError) {
        // Nothing else aborts the reply: the transfer timed out.
        result.error = QStringLiteral("%1 cannot be read: the server sent nothing for %2 seconds.")
                           .arg(address, QString::number(timeoutMs / 1000.0));
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = QStringLiteral("%1 cannot be read: %2").arg(address, reply->errorString());
    } else {
        result.bytes = bytes;
    }
    reply->deleteLater();
    return result;
}

void collectEngines(TCatalogueNode* node, QList<TCatalogueNode*>& engines)
{
    if (!node) return;
    if (node->isSite() && node->hasAddress()) engines << node;
    for (int i = 0; i < node->childCount(); ++i) collectEngines(node->child(i), engines);
}

TOpenSearchEngine engineOf(const TCatalogueNode* node)
{
    const TMyRec* r = node->record();
    TOpenSearchEngine e;
    e.Title = ReadAttribute(r->Attributes, QStringLiteral("title"), QString());
    if (IsBlank(e.Title)) e.Title = node->caption();
    e.Address = r->Address;
    e.PostField = r->PostField;
    e.OtherFields = r->OtherFields;
    e.Suggest = NodeSuggest(node);
    return e;
}

} // namespace

TfrmImportOpenSearch::TfrmImportOpenSearch(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImportOpenSearch"));
    setWindowTitle(QStringLiteral("Import OpenSearch Description"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("Description file or web address (http or https):"), this);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    txtSource = new QLineEdit(this);
    txtSource->setObjectName(QStringLiteral("txtSource"));
    txtSource->setMinimumWidth(420);
    txtSource->setPlaceholderText(QStringLiteral("https://example.org/opensearch.xml"));
    label->setBuddy(txtSource);
    btnBrowse = new QPushButton(QStringLiteral("Browse…"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setAutoDefault(false);
    row->addWidget(txtSource, 1);
    row->addWidget(btnBrowse);
    layout->addLayout(row);
    AddOkCancelButtons(this, layout, btnOK, btnCancel);
    btnOK->setEnabled(false);
    connect(txtSource, &QLineEdit::textChanged, this, [this](const QString& t) { btnOK->setEnabled(!t.trimmed().isEmpty()); });
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmImportOpenSearch::btnBrowseClick);
    setFixedSize(sizeHint());
}

void TfrmImportOpenSearch::btnBrowseClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Import OpenSearch Description"), QString(),
                                                      QStringLiteral("OpenSearch descriptions (*.xml *.osdx);;All files (*)"));
    if (!file.isEmpty()) txtSource->setText(QDir::toNativeSeparators(file));
}

TDescriptionBytes FetchOpenSearchDescription(QWidget* parent, const QString& source, int timeoutMs)
{
    const QString text = source.trimmed();
    if (text.isEmpty()) return failed(QStringLiteral("No description was given."));
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch m = scheme.match(text);
    if (m.hasMatch()) {
        const QString s = m.captured(1).toLower();
        const QUrl url(text);
        if (s == u"http" || s == u"https") {
            if (!url.isValid() || url.host().isEmpty())
                return failed(QStringLiteral("\"%1\" is not a valid web address.").arg(text));
            return download(parent, url, timeoutMs);
        }
        if (s == u"file" && url.isLocalFile()) return readLocalFile(url.toLocalFile());
        return failed(QStringLiteral("Only a local file or an http or https address can be read, not \"%1\".").arg(text));
    }
    return readLocalFile(QDir::fromNativeSeparators(text));
}

TCatalogueNode* AddOpenSearchEngine(TCatalogueNode* node, const TOpenSearchEngine& engine)
{
    auto* site = new TCatalogueNode(node, engine.Title);
    site->ImageIndex = ImageSite;
    site->SelectedIndex = ImageSite;
    const bool post = !engine.PostField.isEmpty();
    TMyRec rec = EngineRecord(NewId(), engine.Title, engine.Address, post, engine.PostField, engine.OtherFields, true);
    if (IsSuggestAddress(engine.Suggest)) rec.Attributes = WithSuggest(rec.Attributes, engine.Suggest);
    site->setRecord(rec);
    return site;
}

bool ImportOpenSearchFrom(QWidget* parent, TCatalogueNode* node, const QString& source, int timeoutMs)
{
    if (!node) return false;
    // The node may go while the download runs.
    QTreeWidget* tree = node->treeWidget();
    const QString nodeId = ReadAttribute(NodeAttributes(node), QStringLiteral("id"), QString());
    const TDescriptionBytes fetched = FetchOpenSearchDescription(parent, source, timeoutMs);
    if (!fetched.error.isEmpty()) {
        showMessage(parent, QMessageBox::Warning, QStringLiteral("The description was not imported.\n\n") + fetched.error);
        return false;
    }
    const TOpenSearchReadResult read = ReadOpenSearchDescription(fetched.bytes);
    if (!read.ok) {
        showMessage(parent, QMessageBox::Warning, QStringLiteral("The description was not imported.\n\n") + read.refusal);
        return false;
    }
    TCatalogueNode* target = tree && !nodeId.isEmpty() ? FindNodeById(tree, nodeId) : node;
    if (!target) {
        showMessage(parent, QMessageBox::Warning, QStringLiteral("The description was not imported: its category is gone."));
        return false;
    }
    AddOpenSearchEngine(target, read.engine);
    if (!read.warnings.isEmpty())
        showMessage(parent, QMessageBox::Information,
                    QStringLiteral("\"%1\" was added.\n\n").arg(read.engine.Title) + read.warnings.join(u'\n'));
    return true;
}

bool AddSiteSearchCommand(QWidget* parent, QTreeWidget* tree, const QUrl& description)
{
    if (!tree) return false;
    const TDescriptionBytes fetched = FetchOpenSearchDescription(parent, description.toString());
    const TOpenSearchReadResult read = fetched.error.isEmpty() ? ReadOpenSearchDescription(fetched.bytes) : TOpenSearchReadResult{};
    if (!read.ok) {
        showMessage(parent, QMessageBox::Warning,
                    QStringLiteral("The description was not imported.\n\n") + (fetched.error.isEmpty() ? read.refusal : fetched.error));
        return false;
    }
    TfrmAddToFav dlg(parent);
    ListFavouriteCategories(dlg.trvFavourite, nullptr, FirstTopLevelNode(tree));
    dlg.trvFavourite->expandAll();
    dlg.txtTitle->setText(read.engine.Title);
    if (dlg.exec() != QDialog::Accepted) return false;
    const TCatalogueNode* chosen = dlg.ChosenNode();
    if (!chosen || !chosen->record()) return false;
    TCatalogueNode* target = FindNodeById(tree, chosen->record()->Attributes);
    if (!target) return false;
    TOpenSearchEngine engine = read.engine;
    engine.Title = dlg.txtTitle->text();
    AddOpenSearchEngine(target, engine);
    if (!read.warnings.isEmpty())
        showMessage(parent, QMessageBox::Information,
                    QStringLiteral("\"%1\" was added.\n\n").arg(engine.Title) + read.warnings.join(u'\n'));
    return true;
}

bool ImportOpenSearchCommand(QWidget* parent, TCatalogueNode* node)
{
    if (!node) return false;
    TfrmImportOpenSearch dlg(parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    return ImportOpenSearchFrom(parent, node, dlg.txtSource->text());
}

bool HasExportableEngine(const TCatalogueNode* node)
{
    QList<TCatalogueNode*> engines;
    collectEngines(const_cast<TCatalogueNode*>(node), engines);
    return !engines.isEmpty();
}

void ExportOpenSearchCommand(QWidget* parent, TCatalogueNode* node)
{
    QList<TCatalogueNode*> nodes;
    collectEngines(node, nodes);
    if (nodes.isEmpty()) {
        showMessage(parent, QMessageBox::Information, QStringLiteral("There is no search engine with an address to export."));
        return;
    }
    QFileDialog picker(parent, QStringLiteral("Export as OpenSearch"));
    picker.setObjectName(QStringLiteral("ExportFolderDialog"));
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly, true);
    picker.setAcceptMode(QFileDialog::AcceptOpen);
    if (picker.exec() != QDialog::Accepted) return;
    QString folder = picker.selectedFiles().value(0);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = picker.directory().absolutePath();

    QStringList titles;
    QList<TOpenSearchEngine> engines;
    for (TCatalogueNode* n : nodes) {
        engines << engineOf(n);
        titles << engines.last().Title;
    }
    const QStringList names = OpenSearchFileNames(titles);
    const QDir dir(folder);
    int written = 0;
    bool replaceAll = false;
    QStringList failures;
    for (qsizetype i = 0; i < engines.size(); ++i) {
        const QString path = dir.filePath(names[i]);
        if (QFileInfo::exists(path) && !replaceAll) {
            const QMessageBox::StandardButton answer = AskUser(
                parent, {QMessageBox::Question, QStringLiteral("ReplaceBox"), Caption,
                         QStringLiteral("\"%1\" already exists. Replace it?").arg(QDir::toNativeSeparators(path)),
                         QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel,
                         QMessageBox::No});
            if (answer == QMessageBox::Cancel) break;
            if (answer == QMessageBox::No) continue;
            if (answer == QMessageBox::YesToAll) replaceAll = true;
        }
        try {
            WriteFileAtomically(path, WriteOpenSearchDescription(engines[i]));
            ++written;
        } catch (const ECatalogueSaveError& e) {
            failures << QString::fromUtf8(e.what());
        }
    }
    QString report = QStringLiteral("%1 of %2 descriptions written to \"%3\".")
                         .arg(written)
                         .arg(engines.size())
                         .arg(QDir::toNativeSeparators(folder));
    if (!failures.isEmpty()) report += QStringLiteral("\n\n") + failures.join(u'\n');
    showMessage(parent, failures.isEmpty() ? QMessageBox::Information : QMessageBox::Warning, report);
}
