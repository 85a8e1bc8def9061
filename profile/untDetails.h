#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TSpinEdit;
class TWebPost;

// The user's profile: date of birth, gender, income band, location,
// interests and important dates, all kept in the settings store. The first
// page reaches the store through OK; each date operation is stored at once.
class TfrmDetails : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDetails(QWidget* parent = nullptr);

    // The interest bit a check box stands for, 1 to 32.
    static int InterestBit(const QCheckBox* box);

    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;   // "Details & Interests"
    QWidget* TabSheet2 = nullptr;   // "Important Dates"
    QWidget* TabSheet3 = nullptr;   // "Privacy"

    QComboBox* cmbMonth = nullptr;
    TSpinEdit* txtDay = nullptr;
    TSpinEdit* txtYear = nullptr;
    QRadioButton* optMale = nullptr;
    QRadioButton* optFemale = nullptr;
    QComboBox* cmbIncome = nullptr;
    QLineEdit* txtTownCity = nullptr;
    QLineEdit* txtStateProvince = nullptr;
    QComboBox* cmbCountry = nullptr;
    QLineEdit* txtGUID = nullptr;
    // The interest boxes in the order they are laid out.
    QList<QCheckBox*> InterestBoxes;

    QToolBar* ToolBar1 = nullptr;
    QToolButton* btnAdd = nullptr;
    QToolButton* btnEdit = nullptr;
    QToolButton* ToolButton9 = nullptr;
    QTreeWidget* lvwDates = nullptr;

    QPlainTextEdit* Memo1 = nullptr;

    QPushButton* Button2 = nullptr;   // OK
    QPushButton* Button1 = nullptr;   // Cancel

    TWebPost* WebPost1 = nullptr;

    // Loads every value from the settings store; run once at creation.
    void FormCreate();
    // OK: stores the first page and closes with OK.
    void Button2Click();
    void btnAddClick();
    void btnEditClick();
    void ToolButton9Click();
    // Refills the dates list from the store.
    void FillDates();

private:
    QWidget* buildDetailsPage();
    QWidget* buildDatesPage();
    QWidget* buildPrivacyPage();
    void loadValues();
    void storeValues();
    void showKeyError();
    QString dateKey(const QTreeWidgetItem* row) const;
};
