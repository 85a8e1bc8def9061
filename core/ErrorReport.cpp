#include "core/ErrorReport.h"

#include <QApplication>
#include <QMessageBox>

void ShowErrorReport(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorReport"));
    box.exec();
}
