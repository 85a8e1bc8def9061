// Importing OpenSearch descriptions into Favourites and exporting engines,
// through the main window's context menu.
#include "catalogue/OpenSearch.h"
#include "editing/CheckTree.h"
#include "editing/OpenSearchCommands.h"

#include "support/BuiltInCatalogue.h"
#include "support/EditingFixture.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {
// A freshly imported engine's Attributes are exactly a brace-wrapped uppercase GUID id, the title
// and autoselect=T, with no other pair; group 1 captures the title.
const QRegularExpression FreshEngine(
    R"(^id=\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\};title=(.*);autoselect=T$)");

// A POST engine. The self Url has the description's own type and is not the one taken; the
// text/html Url gives the address, the Param holding {searchTerms} names the post field, and the
// other Param becomes the remaining fields: all &amp; more arrives as all & more and is
// form-encoded to scope=all+%26+more.
const QByteArray PostDescription =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<OpenSearchDescription xmlns=\"" + QByteArray(OpenSearchNamespace) + "\">\n"
    "  <ShortName>Form Search</ShortName>\n"
    "  <Url type=\"application/opensearchdescription+xml\" rel=\"self\" template=\"https://form.example/os.xml\"/>\n"
    "  <Url type=\"text/html\" method=\"POST\" template=\"https://form.example/find\">\n"
    "    <Param name=\"terms\" value=\"{searchTerms}\"/>\n"
    "    <Param name=\"scope\" value=\"all &amp; more\"/>\n"
    "  </Url>\n"
    "</OpenSearchDescription>\n";

// A description any import would take.
const QByteArray ValidDescription = "<OpenSearchDescription xmlns=\"" + QByteArray(OpenSearchNamespace) + "\">"
                                    "<ShortName>Valid</ShortName>"
                                    "<Url type=\"text/html\" template=\"https://valid.example/?q={searchTerms}\"/>"
                                    "</OpenSearchDescription>";

// Any failure to write stops the whole run with qFatal, instead of letting a test go on with a
// missing or short file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

// An unreadable file gives an empty array, which a comparison with the expected contents then
// reports.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Window {
    TempSettingsScope scope;
    QTemporaryDir dir;
    // dir comes before w, since w's initializer uses dir.filePath and members are built in
    // declaration order.
    TfrmMain w{mainOptions(dir.filePath("sondera"))};
    TCatalogueNode* fav = nullptr;
    TCatalogueNode* cat = nullptr;

    Window()
    {
        // The window's own tree is kept; Mine and its one engine are added as the last child of
        // its first top-level node.
        fav = FirstTopLevelNode(w.trvMain);
        cat = addNode(w.trvMain, fav, "Mine", false, rec("id={K};title=Mine;autoselect=T"));
        addNode(w.trvMain, cat, "Existing", true, rec("id={E1};title=Existing;autoselect=F", "https://e.example/?q=seekTerm"));
        w.Modified = false;
    }

    // Opens the context menu's rules on `node` and picks `item`, as the
    // menu would after a right-click.
    bool choose(TCatalogueNode* node, QAction* item)
    {
        w.trvMain->SetSelected(node);
        emit w.PopupMenu1->aboutToShow();
        // A hidden or disabled item is not triggered and false comes back, so tests can assert
        // that a command is not offered for a node.
        if (!item->isVisible() || !item->isEnabled()) return false;
        item->trigger();
        return true;
    }
};

// What an answered dialog showed; checked once exec() has returned.
struct DialogSeen {
    QString expectedClass;
    QString shownClass; // empty: no dialog came
    QString caption;
    QString problem;    // what the handler found wrong, if anything

    // Empty when the expected dialog came and looked right.
    QString fault() const
    {
        // When no modal came at all, shownClass is still empty and the mismatch is reported as got
        // ''.
        if (shownClass != expectedClass) return "expected " + expectedClass + ", got '" + shownClass + "'";
        return problem;
    }
};

// Types `source` into the import dialog and presses OK.
std::shared_ptr<DialogSeen> answerImportDialog(const QString& source)
{
    // Held by shared_ptr because the handler runs later, inside the command's exec(), and the test
    // reads the result after the command returns; the lambda's copy keeps it alive.
    auto seen = std::make_shared<DialogSeen>(DialogSeen{"TfrmImportOpenSearch", {}, {}, {}});
    OnNextModal([=](QWidget* w) {
        // Recorded before the type check, so that a wrong dialog, though closed unanswered, shows
        // up in fault().
        seen->shownClass = QString::fromLatin1(w->metaObject()->className());
        auto* d = qobject_cast<TfrmImportOpenSearch*>(w);
        if (!d) {
            w->close();
            return;
        }
        seen->caption = d->windowTitle();
        // OK must start disabled while the source box is empty.
        if (d->btnOK->isEnabled()) seen->problem = "OK enabled before anything was typed";
        // Typed key by key, as a user would, before OK is pressed.
        QTest::keyClicks(d->txtSource, source);
        QTest::mouseClick(d->btnOK, Qt::LeftButton);
    });
    return seen;
}

// Types `folder` into the folder picker and confirms it.
std::shared_ptr<DialogSeen> answerFolderDialog(const QString& folder)
{
    auto seen = std::make_shared<DialogSeen>(DialogSeen{"QFileDialog", {}, {}, {}});
    OnNextModal([=](QWidget* w) {
        seen->shownClass = QString::fromLatin1(w->metaObject()->className());
        auto* d = qobject_cast<QFileDialog*>(w);
        // The name box is looked up by its object name; without it the dialog is closed, and a
        // problem is recorded only when the dialog was a QFileDialog, since the class mismatch
        // already covers the other case.
        auto* edit = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!edit) {
            if (d) seen->problem = "no name box";
            w->close();
            return;
        }
        // Typed into the name box and confirmed, as a user picks a folder.
        edit->setText(folder);
        // Return in the name box accepts the dialog with the typed folder.
        QTest::keyClick(edit, Qt::Key_Return);
    });
    return seen;
}
} // namespace

class TestOpenSearchCommands : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void importFromLocalFileAddsEngineUnderCategory()
    {
        Window win;
        // The description is written into the window's temporary folder, and this path is what
        // gets typed into the dialog.
        const QString file = win.dir.filePath("form.xml");
        writeFile(file, PostDescription);
        const auto dialog = answerImportDialog(file);
        QVERIFY(win.choose(win.cat, win.w.mnuImportOpenSearch));
        QCOMPARE(dialog->fault(), QString());
        QCOMPARE(dialog->caption, QStringLiteral("Import OpenSearch Description"));

        // The new engine goes after Existing, at the end of the chosen category.
        QCOMPARE(shape(win.cat), QStringLiteral("Mine[Existing,Form Search]"));
        TCatalogueNode* added = win.cat->child(1);
        QCOMPARE(added->ImageIndex, int(ImageSite));
        QCOMPARE(added->SelectedIndex, int(ImageSite));
        const TMyRec* r = added->record();
        const QRegularExpressionMatch m = FreshEngine.match(r->Attributes);
        QVERIFY2(m.hasMatch(), qPrintable(r->Attributes));
        QCOMPARE(m.captured(1), QStringLiteral("Form Search"));
        QCOMPARE(r->Address, QStringLiteral("https://form.example/find"));
        QCOMPARE(r->PostField, QStringLiteral("terms"));
        QCOMPARE(r->OtherFields, QStringLiteral("scope=all+%26+more"));
        QCOMPARE(r->Link, QString());
        QVERIFY(win.w.Modified);
        // New nodes start unticked, as New Search Engine's do.
        QVERIFY(added->StateIndex != StateChecked);
    }

    void importFromLoopbackServer()
    {
        Window win;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        const QByteArray get = "<OpenSearchDescription xmlns=\"" + QByteArray(OpenSearchNamespace) + "\"><ShortName>Loop</ShortName>"
                               "<InputEncoding>Shift_JIS</InputEncoding>"
                               "<Url type=\"text/html\" template=\"" + server.base().toUtf8() + "/s?q={searchTerms}&amp;n={count}\"/>"
                               "</OpenSearchDescription>";
        // Every request gets the same description; its template also uses {count} and an &amp;
        // entity.
        server.page = [&](const TReceivedRequest&) { return get; };
        const auto dialog = answerImportDialog(server.base() + "/opensearch.xml");
        // The warning about the encoding comes after the engine was added.
        TPromptLog log;
        // Answers the encoding warning with Ok; TPromptLog, created first, collects its text for
        // the checks below.
        AnswerNextMessageBox(QMessageBox::Ok);
        QVERIFY(win.choose(win.fav, win.w.mnuImportOpenSearch));
        QCOMPARE(dialog->fault(), QString());
        const QString warning = log.texts().join(u'\n');
        QCOMPARE(server.requestsTo("/opensearch.xml").size(), 1);
        QVERIFY2(warning.contains("Shift_JIS") && warning.contains("UTF-8"), qPrintable(warning));
        // chopped(1) removes the closing bracket of the built-in Favourites shape so the expected
        // ending can be appended: Mine, then the imported Loop last.
        QCOMPARE(shape(win.fav), BuiltinFavouritesShape().chopped(1) + ",Mine[Existing],Loop]");
        // Worked through: {searchTerms} becomes seekTerm, {count} becomes 20, and &amp; is read as
        // &, giving base/s?q=seekTerm&n=20.
        QCOMPARE(win.fav->child(2)->record()->Address, server.base() + "/s?q=seekTerm&n=20");
        QVERIFY(win.w.Modified);
    }

    void refusalAddsNothing_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no such file
        QTest::addColumn<QString>("source");     // empty: the written file
        QTest::addColumn<QString>("message");
        QTest::newRow("javascript template")
            << QByteArray("<OpenSearchDescription><ShortName>J</ShortName>"
                          "<Url type=\"text/html\" template=\"javascript:alert('{searchTerms}')\"/></OpenSearchDescription>")
            << "" << "not an http or https address";
        QTest::newRow("no text/html Url")
            << QByteArray("<OpenSearchDescription><ShortName>J</ShortName>"
                          "<Url type=\"application/json\" template=\"https://x.example/?q={searchTerms}\"/></OpenSearchDescription>")
            << "" << "no Url of type text/html";
        // An empty content writes no file, so the default source, d.xml, does not exist.
        QTest::newRow("missing file") << QByteArray() << "" << "cannot be read";
        QTest::newRow("other scheme") << QByteArray() << "ftp://127.0.0.1/os.xml" << "Only a local file or an http or https address";
        // Ten bytes over the limit, all blanks, so the refusal rests on size alone.
        QTest::newRow("file too large") << QByteArray(MaxOpenSearchDescriptionSize + 10, ' ') << "" << "larger than 1 MiB";
    }
    void refusalAddsNothing()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, source);
        QFETCH(QString, message);
        Window win;
        const QString file = win.dir.filePath("d.xml");
        if (!content.isEmpty()) writeFile(file, content);
        // The whole tree's shape is taken first, so a node added anywhere would show.
        const QString before = shape(win.w.trvMain);
        const auto dialog = answerImportDialog(source.isEmpty() ? file : source);
        QString text;
        AnswerNextMessageBox(QMessageBox::Ok, &text);
        QVERIFY(win.choose(win.cat, win.w.mnuImportOpenSearch));
        QCOMPARE(dialog->fault(), QString());
        // Every refusal message says the engine was not imported and names the reason.
        QVERIFY2(text.contains("was not imported") && text.contains(message), qPrintable(text));
        QCOMPARE(shape(win.w.trvMain), before);
        QVERIFY(!win.w.Modified);
    }

    // A server that sends more than a description may hold is cut off and
    // the import refused; an error status is reported as such.
    void downloadRefusals_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("too large") << QByteArray("/huge.xml") << "larger than 1 MiB";
        // No path means the address of a server already gone; see below.
        QTest::newRow("nothing listening") << QByteArray() << "cannot be read";
        QTest::newRow("not found") << QByteArray("/missing.xml") << "cannot be read: the server answered 404 Not Found.";
        // An error page is not taken even when it is a description.
        QTest::newRow("server error with a description as its body") << QByteArray("/failing.xml")
                                                                      << "cannot be read: the server answered 500 Internal Server Error.";
        QTest::newRow("connection cut off in the body") << QByteArray("/cut.xml") << "cannot be read";
    }
    void downloadRefusals()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, message);
        Window win;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        // Every path gets a valid description unless one of the cases below changes the body, the
        // status or how the answer ends.
        server.answer = [](const TReceivedRequest& r) {
            THttpAnswer a;
            a.contentType = "application/opensearchdescription+xml";
            a.body = ValidDescription;
            // The comment padding alone is as long as the limit, so the body is over it while the
            // XML stays well formed.
            if (r.path() == "/huge.xml")
                a.body = "<OpenSearchDescription><ShortName>Big</ShortName><!--" + QByteArray(MaxOpenSearchDescriptionSize, 'x')
                    + "--><Url type=\"text/html\" template=\"https://x.example/?q={searchTerms}\"/></OpenSearchDescription>";
            else if (r.path() == "/missing.xml")
                a.status = 404;
            else if (r.path() == "/failing.xml")
                a.status = 500;
            else if (r.path() == "/cut.xml")
                a.fate = THttpAnswer::Fate::BreakOffInBody;
            return a;
        };
        QString address = server.base() + QString::fromLatin1(path);
        // gone is destroyed at the end of this block, so its port, which did listen, is closed by
        // the time the import connects.
        if (path.isEmpty()) {
            // A port that answered once and is closed now.
            TLocalHttpServer gone;
            QVERIFY(gone.listen());
            address = gone.base() + "/os.xml";
        }
        const QString before = shape(win.w.trvMain);
        const auto dialog = answerImportDialog(address);
        QString text;
        AnswerNextMessageBox(QMessageBox::Ok, &text);
        QVERIFY(win.choose(win.cat, win.w.mnuImportOpenSearch));
        QCOMPARE(dialog->fault(), QString());
        QVERIFY2(text.contains("was not imported") && text.contains(message), qPrintable(text));
        QCOMPARE(shape(win.w.trvMain), before);
        QVERIFY(!win.w.Modified);
    }

    // A server that never answers: the import gives up after the time
    // allowed, or when the user presses Cancel in the progress box that a
    // slow download shows.
    void slowServer_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("message");
        QTest::newRow("time-out") << false << "cannot be read: the server sent nothing for 0.5 seconds.";
        QTest::newRow("Cancel") << true << "was cancelled.";
    }
    void slowServer()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, message);
        Window win;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        // Hold keeps the connection open with no answer, so only the time-out or Cancel can end
        // the import.
        server.answer = [](const TReceivedRequest&) {
            THttpAnswer a;
            a.body = ValidDescription;
            a.fate = THttpAnswer::Fate::Hold;
            return a;
        };
        QString progressSeen;
        // Only the Cancel row expects the progress box; the handler clicks its push button, or
        // closes any other widget.
        if (cancel) {
            OnNextModal([&](QWidget* w) {
                progressSeen = w->objectName();
                auto* progress = qobject_cast<QProgressDialog*>(w);
                auto* button = progress ? progress->findChild<QPushButton*>() : nullptr;
                if (button) QTest::mouseClick(button, Qt::LeftButton);
                else w->close();
            });
        }
        const QString before = shape(win.w.trvMain);
        QString text;
        AnswerNextMessageBox(QMessageBox::Ok, &text);
        // The time-out is shorter than the progress box takes to show.
        QVERIFY(!ImportOpenSearchFrom(&win.w, win.cat, server.base() + "/slow.xml", cancel ? 60000 : 500));
        if (cancel) QCOMPARE(progressSeen, QStringLiteral("OpenSearchProgress"));
        // The server saw exactly one request, so giving up sends no second one.
        QCOMPARE(server.requestsTo("/slow.xml").size(), 1);
        QVERIFY2(text.contains("was not imported") && text.contains(message), qPrintable(text));
        QCOMPARE(shape(win.w.trvMain), before);
        QVERIFY(!win.w.Modified);
    }

    void cancelAddsNothing()
    {
        Window win;
        const QString before = shape(win.w.trvMain);
        QString shown;
        OnNextModal([&shown](QWidget* w) {
            shown = QString::fromLatin1(w->metaObject()->className());
            auto* d = qobject_cast<TfrmImportOpenSearch*>(w);
            if (!d) {
                w->close();
                return;
            }
            QTest::keyClicks(d->txtSource, "/tmp/whatever.xml");
            // Cancel is pressed with a source already typed, so the outcome does not hinge on an
            // empty box.
            QTest::mouseClick(d->btnCancel, Qt::LeftButton);
        });
        QVERIFY(win.choose(win.cat, win.w.mnuImportOpenSearch));
        QCOMPARE(shown, QStringLiteral("TfrmImportOpenSearch"));
        QCOMPARE(shape(win.w.trvMain), before);
        QVERIFY(!win.w.Modified);
    }

    void importNotOfferedOutsideFavourites()
    {
        Window win;
        // The second top-level node is the catalogue section; Import is hidden on its engine while
        // Export stays offered.
        TCatalogueNode* se = asNode(win.w.trvMain->topLevelItem(1));
        win.w.trvMain->SetSelected(se->child(0));
        emit win.w.PopupMenu1->aboutToShow();
        QVERIFY(!win.w.mnuImportOpenSearch->isVisible());
        QVERIFY(win.w.mnuExportOpenSearch->isVisible() && win.w.mnuExportOpenSearch->isEnabled());
    }

    void exportWritesOneDescriptionPerEngine()
    {
        Window win;
        addNode(win.w.trvMain, win.cat, "Poster", true,
                TMyRec{"id={P};title=Poster;autoselect=T", "https://p.example/find", "q", "lang=en&x=a+b", {}});
        // An address of blanks only: this engine writes no file and is not counted, so the report
        // reads 3 of 3.
        addNode(win.w.trvMain, win.cat, "Blank", true, rec("id={B};title=Blank;autoselect=T", "  "));
        // A second Existing: the two titles would share a file name, so one gets Existing (2).xml,
        // and the address check below shows it is this one.
        addNode(win.w.trvMain, win.cat, "Existing", true, rec("id={E2};title=Existing;autoselect=T", "https://twin.example/?s=seekTerm"));
        win.w.Modified = false; // the nodes added above are the test's own edits
        QTemporaryDir out;
        const auto folderDialog = answerFolderDialog(out.path());
        QString report;
        AnswerNextMessageBox(QMessageBox::Ok, &report);
        QVERIFY(win.choose(win.cat, win.w.mnuExportOpenSearch));
        QCOMPARE(folderDialog->fault(), QString());
        QVERIFY2(report.startsWith("3 of 3"), qPrintable(report));
        // entryList sorts by name, which puts Existing (2).xml before Existing.xml.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList({"Existing (2).xml", "Existing.xml", "Poster.xml"}));
        const TOpenSearchReadResult poster = ReadOpenSearchDescription(readFile(QDir(out.path()).filePath("Poster.xml")));
        QVERIFY(poster.ok);
        QCOMPARE(poster.engine, (TOpenSearchEngine{"Poster", "https://p.example/find", "q", "lang=en&x=a+b", ""}));
        QCOMPARE(ReadOpenSearchDescription(readFile(QDir(out.path()).filePath("Existing (2).xml"))).engine.Address,
                 QStringLiteral("https://twin.example/?s=seekTerm"));
        // Exporting writes files only; the catalogue stays unmodified.
        QVERIFY(!win.w.Modified);
    }

    void exportAsksBeforeReplacing_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("No keeps the file") << int(QMessageBox::No) << false;
        QTest::newRow("Yes replaces it") << int(QMessageBox::Yes) << true;
        QTest::newRow("Cancel stops") << int(QMessageBox::Cancel) << false;
    }
    void exportAsksBeforeReplacing()
    {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        Window win;
        TCatalogueNode* engine = win.cat->child(0);
        QTemporaryDir out;
        const QString file = QDir(out.path()).filePath("Existing.xml");
        // A file with the engine's name is already in the folder, so the export asks before
        // writing.
        writeFile(file, "mine");
        const auto folderDialog = answerFolderDialog(out.path());
        QString question;
        // Two answers queued in order: the first for the replace question, the second, Ok, for the
        // report that follows.
        AnswerNextMessageBox(QMessageBox::StandardButton(answer), &question);
        AnswerNextMessageBox(QMessageBox::Ok);
        QVERIFY(win.choose(engine, win.w.mnuExportOpenSearch));
        QCOMPARE(folderDialog->fault(), QString());
        QVERIFY2(question.contains("already exists"), qPrintable(question));
        // The file's contents change only when Yes was given.
        QCOMPARE(readFile(file) != "mine", replaced);
        if (replaced) QCOMPARE(ReadOpenSearchDescription(readFile(file)).engine.Title, QStringLiteral("Existing"));
    }

    void exportDisabledWithoutEngines()
    {
        Window win;
        TCatalogueNode* empty = addNode(win.w.trvMain, win.fav, "Empty", false, rec("id={Y};title=Empty;autoselect=T"));
        // Export stays visible on an engineless category but is disabled, so choose() returns
        // false.
        QVERIFY(!win.choose(empty, win.w.mnuExportOpenSearch));
        QVERIFY(win.w.mnuExportOpenSearch->isVisible());
    }
};

QTEST_MAIN(TestOpenSearchCommands)
#include "tst_openSearchCommands.moc"
