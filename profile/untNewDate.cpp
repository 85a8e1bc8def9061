/*
 * Builds the small fixed-size dialog for one important date: month, day and year on the first row,
 * an editable type on the second, OK and Cancel below. It only collects values; the caller reads
 * cmbType, cmbMonth, txtDay and txtYear after exec and stores them, and for an edit it overwrites
 * the defaults set here before exec. MonthNames also fills the birth-date month box of the profile
 * form.
 */
#include "profile/untNewDate.h"

#include "profile/SpinEdit.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

// Three-letter names; callers store the month as this text, not as a number.
QStringList MonthNames()
{
    return {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
}

TfrmNewDate::TfrmNewDate(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewDate"));
    setWindowTitle(QStringLiteral("New Important Date"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);

    lblDate = new QLabel(QStringLiteral("D&ate:"), this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    cmbMonth = new QComboBox(this);
    cmbMonth->setObjectName(QStringLiteral("cmbMonth"));
    cmbMonth->setEditable(true);
    cmbMonth->setInsertPolicy(QComboBox::NoInsert);
    cmbMonth->addItems(MonthNames());
    // A new date starts at Jan 1, twenty years before the current year.
    cmbMonth->setCurrentText(QStringLiteral("Jan"));
    cmbMonth->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Sizing by minimum contents length keeps the combo from widening to its longest item inside
    // the fixed-size dialog; three characters fit a month name.
    cmbMonth->setMinimumContentsLength(3);
    lblDate->setBuddy(cmbMonth);

    txtDay = new TSpinEdit(this);
    txtDay->setObjectName(QStringLiteral("txtDay"));
    txtDay->setRange(1, 31);
    txtDay->setValue(1);

    const int thisYear = QDate::currentDate().year();
    txtYear = new TSpinEdit(this);
    txtYear->setObjectName(QStringLiteral("txtYear"));
    txtYear->setRange(1880, thisYear);
    txtYear->setValue(thisYear - 20);

    auto* dateRow = new QHBoxLayout;
    dateRow->setSpacing(4);
    dateRow->addWidget(cmbMonth, 3);
    dateRow->addWidget(txtDay, 2);
    dateRow->addWidget(txtYear, 3);
    grid->addWidget(lblDate, 0, 0);
    grid->addLayout(dateRow, 0, 1);

    lblType = new QLabel(QStringLiteral("&Type:"), this);
    lblType->setObjectName(QStringLiteral("lblType"));
    cmbType = new QComboBox(this);
    cmbType->setObjectName(QStringLiteral("cmbType"));
    cmbType->setEditable(true);
    cmbType->setInsertPolicy(QComboBox::NoInsert);
    cmbType->addItems({QStringLiteral("Daughters Birthday"), QStringLiteral("Fathers Birthday"),
        QStringLiteral("Mothers Birthday"), QStringLiteral("Other Anniversary"), QStringLiteral("Other Birthday"),
        QStringLiteral("Partners Birthday"), QStringLiteral("Sons Birthday"), QStringLiteral("Wedding Anniversary")});
    // "Select Type" matches no item, so on this editable combo it is only edit text, and
    // currentText returns it until the user types or picks a type.
    cmbType->setCurrentText(QStringLiteral("Select Type"));
    cmbType->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbType->setMinimumContentsLength(8);
    lblType->setBuddy(cmbType);
    grid->addWidget(lblType, 1, 0);
    grid->addWidget(cmbType, 1, 1);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    // The empty row 2 takes any spare height, keeping the buttons at the bottom.
    grid->setRowStretch(2, 1);
    grid->addLayout(buttons, 3, 0, 1, 2);

    setFixedSize(208, 107);
    // Centred on the parent's screen when there is a parent, otherwise on the primary screen.
    if (const QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}
