#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

// Every message box and question the program shows goes through here, so a
// question is asked one way everywhere and tests can answer it without
// hunting for modal windows.

// A message box: icon, caption, text, the buttons offered and the default.
struct TPrompt {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString objectName; // the box's Qt object name, for tests and styling
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// A one-line input box.
struct TTextPrompt {
    QString objectName;
    QString title;
    QString label;
    QString initial;
};

// Shows the box modally over `parent` and returns the button pressed
// (Escape or closing the box gives the escape button Qt picks).
QMessageBox::StandardButton AskUser(QWidget* parent, const TPrompt& prompt);

// Names the box's icon for screen readers after its kind ("Warning", ...).
void NameMessageBoxIcon(QMessageBox* box);

// Shows the input box modally; the text typed on OK, nothing on Cancel.
std::optional<QString> AskText(QWidget* parent, const TTextPrompt& prompt);

// Test seam: while an answerer is set, it answers every prompt instead of a
// window. Passing empty functions restores the real windows.
using TPromptAnswerer = std::function<QMessageBox::StandardButton(const TPrompt&)>;
using TTextPromptAnswerer = std::function<std::optional<QString>(const TTextPrompt&)>;
void SetPromptAnswerers(TPromptAnswerer answerer, TTextPromptAnswerer textAnswerer);
