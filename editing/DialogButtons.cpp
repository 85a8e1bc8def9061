/*
 * Builds the dialogs' OK/Cancel row: a stretch pushes both buttons to the right, OK is the default
 * button so Enter accepts, and the buttons close the dialog through accept and reject. Both
 * buttons are parented to the dialog and handed back through the reference arguments.
 */
#include "editing/DialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

void AddOkCancelButtons(QDialog* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}
