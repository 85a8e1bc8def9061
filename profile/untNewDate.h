#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class TSpinEdit;

// The dialog for one important date, used both to add and to edit.
class TfrmNewDate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewDate(QWidget* parent = nullptr);

    QLabel* lblDate = nullptr;
    QComboBox* cmbMonth = nullptr;
    TSpinEdit* txtDay = nullptr;
    TSpinEdit* txtYear = nullptr;
    QLabel* lblType = nullptr;
    QComboBox* cmbType = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The month names offered by the month boxes.
QStringList MonthNames();
