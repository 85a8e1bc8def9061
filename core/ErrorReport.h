#pragma once

#include <QString>
#include <exception>
#include <utility>

class QWidget;

// The application's default error report: a modal message box with the
// error's own text.
void ShowErrorReport(QWidget* parent, const QString& text);

// Runs `step`; a failure it raises is shown through the default error report
// and ends the step. Returns false when the step failed.
template <class F>
bool Guarded(QWidget* parent, F&& step)
{
    try {
        std::forward<F>(step)();
        return true;
    } catch (const std::exception& e) {
        ShowErrorReport(parent, QString::fromUtf8(e.what()));
    }
    return false;
}
