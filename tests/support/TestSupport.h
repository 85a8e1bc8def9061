#pragma once

#include "app/untMain.h"
#include "core/UserPrompt.h"

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>

class QTreeWidgetItem;
class QWidget;

// Points the program's settings store at a fresh temporary directory for the
// life of the object, so tests never see or touch the user's own settings.
// The vendor host settings ("VendorHost", "VendorHost2") start out pointing
// at a closed loopback port. HOME, the XDG config, data and cache folders
// (where the web profile keeps cookies and cache, and downloads land) and
// TMPDIR point into the same directory while the scope lives, and are put
// back after. The directory itself stays until the test program ends: the
// web engine may still write into it after the window using it is gone.
class TempSettingsScope {
public:
    TempSettingsScope();
    ~TempSettingsScope();
    TempSettingsScope(const TempSettingsScope&) = delete;
    TempSettingsScope& operator=(const TempSettingsScope&) = delete;
    QString path() const { return m_dir->path(); }
    // The settings file the store writes.
    QString file() const;
    // The home folder set while the scope lives.
    QString home() const { return path() + QStringLiteral("/home"); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    struct SavedVariable {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<SavedVariable> m_savedEnvironment;
};

// Waits (processing events) for the next modal widget to appear and hands it
// to `action`. Must be called before the code that opens the modal widget;
// the action runs from the event loop of that modal widget.
// The running test function fails when no modal widget appears within
// `timeoutMs`, or when it ends before one appears. A handler records what it
// sees and closes the dialog; checks belong after exec() returns. Should a
// check inside the handler fail anyway, the dialog is closed (rejected) as
// soon as the handler returns, so the test goes on to fail instead of
// hanging; a dialog its handler left open is closed, failing the test,
// `timeoutMs` later.
void OnNextModal(std::function<void(QWidget*)> action, int timeoutMs = 10000,
                 std::source_location where = std::source_location::current());

// OnNextModal for a dialog of class `Dialog`: `action` gets it. Any other
// modal widget is closed and fails the running test function.
void FailUnexpectedModal(QWidget* modal, const char* expectedClass, const std::source_location& where);
template <typename Dialog>
void OnNextDialog(std::function<void(Dialog*)> action, std::source_location where = std::source_location::current())
{
    OnNextModal(
        [action, where](QWidget* modal) {
            if (auto* dialog = qobject_cast<Dialog*>(modal)) action(dialog);
            else FailUnexpectedModal(modal, Dialog::staticMetaObject.className(), where);
        },
        10000, where);
}

// The program's questions (message boxes and input boxes) are answered
// without windows in every test: from the answers queued below, in order.
// A question with no answer queued fails the running test function (and is
// given its safest button: Cancel, else No, else OK; an input box is
// cancelled); an answer still queued when the test function ends fails it
// too. Answering is immediate, so "nothing was asked" is checked with a
// TPromptLog, never by waiting.

// Queues `button` as the answer to the next message box; stores its text in
// *text when it is asked.
void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr,
                          std::source_location where = std::source_location::current());

// Queues the answer to the next input box: `answer` sees what the box shows
// and returns the text typed and OK, or nothing for Cancel.
void AnswerNextInputBox(std::function<std::optional<QString>(const TTextPrompt&)> answer,
                        std::source_location where = std::source_location::current());

// Records every modal dialog shown while it lives and closes it at once, so
// "no dialog opened" is checked right after the action, without waiting.
class TDialogLog : public QObject {
public:
    TDialogLog();
    ~TDialogLog() override;
    // The class names of the dialogs shown, in order.
    QStringList shown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Records every prompt asked while it lives (nested logs all record).
class TPromptLog {
public:
    TPromptLog();
    ~TPromptLog();
    TPromptLog(const TPromptLog&) = delete;
    TPromptLog& operator=(const TPromptLog&) = delete;

    QList<TPrompt> prompts;
    QList<TTextPrompt> textPrompts;
    // The texts and object names of the message boxes asked, in order.
    QStringList texts() const;
    QStringList names() const;
};

// Main-window options for a test: the executable sits at `executablePath`
// (its directory holds the catalogue and history files) and every browser is
// a recording one, so nothing is loaded.
TMainOptions TestMainOptions(const QString& executablePath);

// Appends a search engine node (Auto Select off) under `parent`.
TCatalogueNode* AddTestSite(QTreeWidgetItem* parent, const QString& title, const QString& address,
                            const QString& postField = {}, const QString& otherFields = {});

// Sets the application's names as the program does.
void UseProgramNames();
