#include "core/ErrorReport.h"

#include "core/UserPrompt.h"

#include <QApplication>
#include <QMessageBox>

void ShowErrorReport(QWidget* parent, const QString& text)
{
    AskUser(parent, {QMessageBox::Critical, QStringLiteral("ErrorReport"), QApplication::applicationName(), text});
}
