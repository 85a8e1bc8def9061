#pragma once

#include "app/untMain.h"

#include <QMessageBox>
#include <QString>
#include <QTemporaryDir>
#include <functional>

class QWidget;

// Points the program's settings store at a fresh temporary directory for the
// life of the object, so tests never see or touch the user's own settings.
// The vendor host settings ("VendorHost", "VendorHost2") start out pointing
// at a closed loopback port. The per-user data and cache folders (where the
// web profile keeps cookies and cache) point into the same directory.
class TempSettingsScope {
public:
    TempSettingsScope();
    ~TempSettingsScope();
    QString path() const { return m_dir.path(); }
    // The settings file the store writes.
    QString file() const;

private:
    QTemporaryDir m_dir;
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
void OnNextModal(std::function<void(QWidget*)> action, int timeoutMs = 10000);

// Answers the next message box with `button`; stores its text in *text.
void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr);

// Main-window options for a test: the executable sits at `executablePath`
// (its directory holds the catalogue and history files) and every browser is
// a recording one, so nothing is loaded.
TMainOptions TestMainOptions(const QString& executablePath);

// Sets the application's names as the program does.
void UseProgramNames();
