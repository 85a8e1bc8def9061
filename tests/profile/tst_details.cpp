#include "core/Settings.h"
#include "app/untMain.h"
#include "profile/Countries.h"
#include "profile/SpinEdit.h"
#include "profile/WebPost.h"
#include "profile/untDetails.h"
#include "profile/untNewDate.h"

#include "support/LayoutChecks.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

namespace {

const int DefaultYear = QDate::currentDate().year() - 20;

// Records the message boxes asked while it lives.
using MessageBoxLog = TPromptLog;

// Whether the settings hold the Important Dates key when the form opens.
enum class Dates { NoneStored, Stored };

// Opens the profile form. Until a date is stored the form says "Error
// opening key" as it opens; that message is acknowledged with OK.
std::unique_ptr<TfrmDetails> openForm(Dates dates = Dates::NoneStored, QStringList* messages = nullptr)
{
    MessageBoxLog log;
    if (dates == Dates::NoneStored) AnswerNextMessageBox(QMessageBox::Ok);
    auto form = std::make_unique<TfrmDetails>();
    if (messages) *messages = log.texts();
    form->show();
    if (!QTest::qWaitForWindowActive(form.get())) qWarning("profile form not active");
    return form;
}

QString setting(const QString& name)
{
    return ReadSetting(SettingsKey, name);
}

void clickOK(TfrmDetails& form)
{
    QTest::mouseClick(form.Button2, Qt::LeftButton);
}

QCheckBox* interestBox(TfrmDetails& form, int bit)
{
    for (QCheckBox* box : form.InterestBoxes)
        if (TfrmDetails::InterestBit(box) == bit) return box;
    return nullptr;
}

QList<int> checkedBits(TfrmDetails& form)
{
    QList<int> bits;
    for (QCheckBox* box : form.InterestBoxes)
        if (box->isChecked()) bits << TfrmDetails::InterestBit(box);
    std::sort(bits.begin(), bits.end());
    return bits;
}

void typeInto(QWidget* box, const QString& text)
{
    box->setFocus();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(box)) spin->selectAll();
    if (auto* combo = qobject_cast<QComboBox*>(box)) combo->lineEdit()->selectAll();
    if (auto* edit = qobject_cast<QLineEdit*>(box)) edit->selectAll();
    QTest::keyClicks(box, text);
}

// A check box's caption as the user reads it: "&&" shows as "&", and a
// caption broken over two lines reads as one.
QString shownCaption(const QAbstractButton* box)
{
    QString text = box->text();
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    text.replace(QStringLiteral("/\n"), QStringLiteral("/"));
    text.replace(u'\n', u' ');
    return text;
}

QStringList rowTexts(QTreeWidget* list)
{
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + u'|' + list->topLevelItem(i)->text(1);
    return rows;
}

// Fills the date dialog the way a user does and presses one of its buttons.
void answerDateDialog(const QString& type, const QString& month, const QString& day, const QString& year,
    bool ok, QStringList* seen = nullptr)
{
    OnNextDialog<TfrmNewDate>([=](TfrmNewDate* dialog) {
        if (seen)
            *seen = {dialog->cmbType->currentText(), dialog->cmbMonth->currentText(), dialog->txtDay->Text(),
                dialog->txtYear->Text()};
        typeInto(dialog->cmbType, type);
        typeInto(dialog->cmbMonth, month);
        typeInto(dialog->txtDay, day);
        typeInto(dialog->txtYear, year);
        QTest::mouseClick(ok ? dialog->btnOK : dialog->btnCancel, Qt::LeftButton);
    });
}

} // namespace

class TestDetails : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void formLayout()
    {
        TempSettingsScope scope;
        auto form = openForm();
        QCOMPARE(form->windowTitle(), QString(" Your Details"));
        QCOMPARE(form->size(), QSize(615, 504));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QCOMPARE(form->PageControl1->count(), 3);
        QCOMPARE(form->PageControl1->tabText(0), QString("Details && Interests"));
        QCOMPARE(form->PageControl1->tabText(1), QString("Important Dates"));
        QCOMPARE(form->PageControl1->tabText(2), QString("Privacy"));
        QVERIFY(form->Button2->isDefault());
        QCOMPARE(form->Button2->text(), QString("OK"));
        QCOMPARE(form->Button1->text(), QString("Cancel"));
        QVERIFY(!form->txtGUID->isVisible());
        QCOMPARE(form->cmbIncome->count(), 7);
        QCOMPARE(form->cmbIncome->itemText(0), QString("Less than $25,000"));
        QCOMPARE(form->cmbIncome->itemText(6), QString("$150,000 or more"));
        QCOMPARE(form->lvwDates->headerItem()->text(0), QString("Type"));
        QCOMPARE(form->lvwDates->headerItem()->text(1), QString("Date"));
        QCOMPARE(form->lvwDates->columnWidth(0), 300);
        QCOMPARE(form->lvwDates->columnWidth(1), 286);
        QCOMPARE(form->btnAdd->text(), QString("&New"));
        QCOMPARE(form->btnEdit->text(), QString("&Edit"));
        QCOMPARE(form->ToolButton9->text(), QString("&Delete"));
        // On every page everything shown fits and nothing overlaps; the pages
        // come above the buttons, OK before Cancel.
        for (int page = 0; page < form->PageControl1->count(); ++page) {
            form->PageControl1->setCurrentIndex(page);
            QCOMPARE(LayoutFaults(form.get()), QStringList());
        }
        QVERIFY(Above(form->PageControl1, form->Button2));
        QVERIFY(LeftOf(form->Button2, form->Button1));
        QVERIFY(form->Memo1->toPlainText().contains("banner advertisements"));
        QVERIFY(form->Memo1->toPlainText().contains("operating system"));

        // Every bit from 1 to 32 has exactly one box, and the captions keep
        // their ampersands.
        QList<int> bits;
        for (QCheckBox* box : form->InterestBoxes) bits << TfrmDetails::InterestBit(box);
        std::sort(bits.begin(), bits.end());
        QList<int> expected;
        for (int b = 1; b <= 32; ++b) expected << b;
        QCOMPARE(bits, expected);
        QCOMPARE(interestBox(*form, 2)->text(), QString("Books && Magazines"));
        QCOMPARE(interestBox(*form, 32)->text(), QString("Coupons"));

        QCOMPARE(form->WebPost1->Agent, QString("WebPost"));
        QCOMPARE(form->WebPost1->Port, 0);
        QCOMPARE(form->WebPost1->Action, QString("/sondera/user_update.asp"));
        QVERIFY(!form->WebPost1->Server.isEmpty());
        QCOMPARE(form->WebPost1->Items.Count(), 0);
        QVERIFY(!form->WebPost1->OnError);
    }

    void webPostServerFollowsSetting()
    {
        TempSettingsScope scope;
        WriteSetting(SettingsKey, "VendorHost2", "profiles.example.test");
        auto form = openForm();
        QCOMPARE(form->WebPost1->Server, QString("profiles.example.test"));
    }

    void profileUploadNeedsTheSecondHost_data()
    {
        QTest::addColumn<bool>("hostSet");
        QTest::newRow("second host set") << true;
        QTest::newRow("no second host") << false;
    }

    void profileUploadNeedsTheSecondHost()
    {
        QFETCH(bool, hostSet);
        TempSettingsScope scope;
        TLocalHttpServer server;
        QVERIFY(server.listen());
        if (hostSet) WriteSetting(SettingsKey, "VendorHost2", server.hostAndPort());
        else QSettings().remove("VendorHost2");
        auto form = openForm();
        // The form's client is used as it is configured, only pointed at the
        // loopback port when a host is set.
        if (hostSet) {
            QCOMPARE(form->WebPost1->Server, server.hostAndPort());
            form->WebPost1->Server = "127.0.0.1";
            form->WebPost1->Port = server.port();
        }
        form->WebPost1->Items.Add() = {"town", "Springfield"};
        TPromptLog log;
        QString message;
        if (!hostSet) AnswerNextMessageBox(QMessageBox::Ok, &message);
        QCOMPARE(form->WebPost1->Submit(), hostSet);
        if (hostSet) {
            QCOMPARE(server.requestsTo("/sondera/user_update.asp").size(), 1);
            QCOMPARE(server.requests.first().body, QByteArray("town=Springfield"));
            QVERIFY(log.prompts.isEmpty());
        } else {
            QVERIFY(form->WebPost1->Server.isEmpty());
            QVERIFY(server.requests.isEmpty());
            QCOMPARE(message, QString("No server is set for this form, so nothing was sent"));
        }
    }

    void countryList()
    {
        const QStringList& names = CountryNames();
        QCOMPARE(names.size(), 237);
        QCOMPARE(names.first(), QString("Afghanistan"));
        QCOMPARE(names.last(), QString("Zimbabwe"));
        for (int i = 1; i < names.size(); ++i)
            QVERIFY2(names[i - 1].compare(names[i], Qt::CaseInsensitive) < 0, qPrintable(names[i]));

        TempSettingsScope scope;
        auto form = openForm();
        QCOMPARE(form->cmbCountry->count(), 237);
        QVERIFY(form->cmbCountry->isEditable());
    }

    void firstOpening()
    {
        TempSettingsScope scope;
        QString message;
        AnswerNextMessageBox(QMessageBox::Ok, &message);
        TfrmDetails form;
        QCOMPARE(message, QString("Error opening key"));
        QCOMPARE(form.cmbMonth->currentText(), QString());
        QCOMPARE(form.txtDay->Text(), QString());
        QCOMPARE(form.txtYear->Text(), QString::number(DefaultYear));
        QVERIFY(!form.optMale->isChecked());
        QVERIFY(!form.optFemale->isChecked());
        QCOMPARE(form.cmbIncome->currentIndex(), -1);
        QCOMPARE(form.cmbCountry->currentText(), QString());
        QCOMPARE(form.txtTownCity->text(), QString());
        QCOMPARE(checkedBits(form), QList<int>());
        QCOMPARE(form.lvwDates->topLevelItemCount(), 0);
        // A fresh identifier is made for the form but not stored yet.
        QVERIFY(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
                    .match(form.txtGUID->text())
                    .hasMatch());
        QCOMPARE(setting("UID"), QString());

        // The empty boxes survive being shown.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.txtDay->Text(), QString());
        QCOMPARE(form.cmbMonth->currentText(), QString());
    }

    void storedIdentifierIsKept()
    {
        TempSettingsScope scope;
        WriteSetting(SettingsKey, "UID", " {ABC} ");
        auto form = openForm();
        QCOMPARE(form->txtGUID->text(), QString(" {ABC} "));
        clickOK(*form);
        QCOMPARE(setting("UID"), QString(" {ABC} "));
    }

    void storesInterests_data()
    {
        QTest::addColumn<QList<int>>("bits");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Entertainment and Travel") << QList<int>{1, 6} << "66";
        QTest::newRow("Entertainment and Coupons") << QList<int>{1, 32} << "4294967298";
        QList<int> all;
        for (int b = 1; b <= 32; ++b) all << b;
        QTest::newRow("all 32") << all << "8589934590";
        QTest::newRow("none") << QList<int>{} << "0";
    }
    void storesInterests()
    {
        QFETCH(QList<int>, bits);
        QFETCH(QString, stored);
        TempSettingsScope scope;
        {
            auto form = openForm();
            for (int bit : bits) {
                QCheckBox* box = interestBox(*form, bit);
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
                QVERIFY(box->isChecked());
            }
            clickOK(*form);
            QCOMPARE(form->result(), int(QDialog::Accepted));
        }
        QCOMPARE(setting("Interests"), stored);
        auto again = openForm();
        QCOMPARE(checkedBits(*again), bits);
    }

    void loadsInterests_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QList<int>>("bits");
        QTest::newRow("66") << "66" << QList<int>{1, 6};
        QTest::newRow("2 + 2^32") << "4294967298" << QList<int>{1, 32};
        QTest::newRow("bit 0 is not a box") << "67" << QList<int>{1, 6};
        QTest::newRow("bits above 32 are ignored") << "8589934594" << QList<int>{1};
        QTest::newRow("not a number reads as 0") << "lots" << QList<int>{};
        QTest::newRow("empty") << "" << QList<int>{};
    }
    void loadsInterests()
    {
        QFETCH(QString, stored);
        QFETCH(QList<int>, bits);
        TempSettingsScope scope;
        WriteSetting(SettingsKey, "Interests", stored);
        WriteSetting(SettingsKey, "TownCity", "Leeds");
        QStringList messages;
        auto form = openForm(Dates::NoneStored, &messages);
        QCOMPARE(checkedBits(*form), bits);
        // Nothing stops the loading: the later steps ran too.
        QCOMPARE(form->txtTownCity->text(), QString("Leeds"));
        QCOMPARE(messages, QStringList{"Error opening key"});
    }

    void incomeNotChosenStoresMinusOne()
    {
        TempSettingsScope scope;
        {
            auto form = openForm();
            clickOK(*form);
        }
        QCOMPARE(setting("Income"), QString("-1"));
        auto again = openForm();
        QCOMPARE(again->cmbIncome->currentIndex(), -1);
    }

    void nonNumericIncomeIsReportedAndLoadingGoesOn_data()
    {
        QTest::addColumn<QString>("income");
        QTest::newRow("a word") << "plenty";
        QTest::newRow("a fraction") << "2.5";
        QTest::newRow("too large") << "99999999999";
    }
    void nonNumericIncomeIsReportedAndLoadingGoesOn()
    {
        QFETCH(QString, income);
        TempSettingsScope scope;
        WriteSetting(SettingsKey, "DOBMonth", "Mar");
        WriteSetting(SettingsKey, "Gender", "Female");
        WriteSetting(SettingsKey, "Income", income);
        WriteSetting(SettingsKey, "TownCity", "Leeds");
        WriteSetting(SettingsKey, "StateProvince", "West Yorkshire");
        WriteSetting(SettingsKey, "Country", "United Kingdom");
        WriteSetting(SettingsKey, "Interests", "66");
        WriteSetting(DatesKey + "\\{00000000-0000-0000-0000-000000000001}", "Type", "Other Birthday");

        std::unique_ptr<TfrmDetails> form;
        {
            MessageBoxLog log;
            AnswerNextMessageBox(QMessageBox::Ok);
            form = std::make_unique<TfrmDetails>();
            QCOMPARE(log.texts().size(), 1);
            QVERIFY2(log.texts()[0].contains(income), qPrintable(log.texts()[0]));
            QCOMPARE(log.names()[0], QString("ErrorReport"));
        }
        // Every other value is loaded, before and after the bad one.
        QCOMPARE(form->cmbMonth->currentText(), QString("Mar"));
        QVERIFY(form->optFemale->isChecked());
        QCOMPARE(form->cmbIncome->currentIndex(), -1);
        QCOMPARE(form->txtTownCity->text(), QString("Leeds"));
        QCOMPARE(form->txtStateProvince->text(), QString("West Yorkshire"));
        QCOMPARE(form->cmbCountry->currentText(), QString("United Kingdom"));
        QCOMPARE(checkedBits(*form), (QList<int>{1, 6}));
        QCOMPARE(rowTexts(form->lvwDates), QStringList{"Other Birthday|  "});

        // OK writes back what the form shows: nothing stored is lost.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        clickOK(*form);
        QCOMPARE(setting("TownCity"), QString("Leeds"));
        QCOMPARE(setting("StateProvince"), QString("West Yorkshire"));
        QCOMPARE(setting("Country"), QString("United Kingdom"));
        QCOMPARE(setting("Interests"), QString("66"));
        QCOMPARE(setting("Gender"), QString("Female"));
        QCOMPARE(setting("Income"), QString("-1"));
    }

    void genderRoundTrip_data()
    {
        QTest::addColumn<QString>("gender");
        QTest::newRow("Male") << "Male";
        QTest::newRow("Female") << "Female";
    }
    void genderRoundTrip()
    {
        QFETCH(QString, gender);
        TempSettingsScope scope;
        {
            auto form = openForm();
            QRadioButton* button = gender == "Male" ? form->optMale : form->optFemale;
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
            QVERIFY(button->isChecked());
            clickOK(*form);
        }
        QCOMPARE(setting("Gender"), gender);
        auto again = openForm();
        QCOMPARE(again->optMale->isChecked(), gender == "Male");
        QCOMPARE(again->optFemale->isChecked(), gender == "Female");
    }

    void interestCaptionsAndBits_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("bit");
        const std::pair<const char*, int> interests[] = {{"Entertainment", 1}, {"Books & Magazines", 2},
            {"Music, DVDs & Videos", 3}, {"Sports & Outdoors", 4}, {"Toys & Games", 5}, {"Travel", 6},
            {"Electronics/Computers", 7}, {"Computer Software (games etc.)", 8}, {"Computer Hardware", 9},
            {"Phone & Internet Services", 10}, {"Mobile (phones, PDAs, audio/visual)", 11},
            {"Photography (digital & more)", 12}, {"Home Theatre (TVs, stereos)", 13}, {"Financial", 14},
            {"Financial & Insurance Services", 15}, {"Investing & Personal Finance", 16}, {"Home & Family", 17},
            {"Beauty/Health", 18}, {"Food & Drink", 19}, {"Home & Garden", 20}, {"Baby Care", 21},
            {"Clothing & Accessories", 22}, {"Men's Apparel", 23}, {"Women's Apparel", 24},
            {"Teen's Apparel", 25}, {"Children's Apparel", 26}, {"Jewellery", 27}, {"Fashion", 28},
            {"Other", 29}, {"Automotive", 30}, {"Boats & Marine", 31}, {"Coupons", 32}};
        for (const auto& [caption, bit] : interests) QTest::newRow(caption) << QString(caption) << bit;
    }
    void interestCaptionsAndBits()
    {
        QFETCH(QString, caption);
        QFETCH(int, bit);
        TempSettingsScope scope;
        {
            auto form = openForm();
            // The box the user reads the caption on, as shown on screen.
            QCheckBox* box = nullptr;
            for (QCheckBox* candidate : form->findChildren<QCheckBox*>())
                if (shownCaption(candidate) == caption) {
                    QVERIFY2(!box, "two boxes with one caption");
                    box = candidate;
                }
            QVERIFY(box);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            clickOK(*form);
        }
        QCOMPARE(setting("Interests"), QString::number(qint64(1) << bit));
    }

    // Each box of the first page, what the user types into it, and the value
    // stored under its key; the form shows the stored value when it opens again.
    void firstPageRoundTrip_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::newRow("month") << "cmbMonth" << "Aug" << "DOBMonth" << "Aug";
        QTest::newRow("day") << "txtDay" << "17" << "DOBDay" << "17";
        QTest::newRow("year") << "txtYear" << "1971" << "DOBYear" << "1971";
        QTest::newRow("income, three steps down") << "cmbIncome" << "" << "Income" << "2";
        QTest::newRow("town or city") << "txtTownCity" << "Bad Ems & Co" << "TownCity" << "Bad Ems & Co";
        QTest::newRow("state or province") << "txtStateProvince" << "Rhineland-Palatinate" << "StateProvince"
                                           << "Rhineland-Palatinate";
        QTest::newRow("country") << "cmbCountry" << "Germany" << "Country" << "Germany";
        QTest::newRow("gender") << "optMale" << "" << "Gender" << "Male";
    }
    void firstPageRoundTrip()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, stored);
        TempSettingsScope scope;
        {
            auto form = openForm();
            // Every box is filled, so each row also shows that the others do
            // not disturb it.
            typeInto(form->cmbMonth, "Aug");
            typeInto(form->txtDay, "17");
            typeInto(form->txtYear, "1971");
            QTest::mouseClick(form->optMale, Qt::LeftButton, {}, QPoint(8, form->optMale->height() / 2));
            form->cmbIncome->setFocus();
            QTest::keyClick(form->cmbIncome, Qt::Key_Down);
            QTest::keyClick(form->cmbIncome, Qt::Key_Down);
            QTest::keyClick(form->cmbIncome, Qt::Key_Down);
            typeInto(form->txtTownCity, "Bad Ems & Co");
            typeInto(form->txtStateProvince, "Rhineland-Palatinate");
            typeInto(form->cmbCountry, "Germany");
            QTest::keyClick(form.get(), Qt::Key_Return);
            QCOMPARE(form->result(), int(QDialog::Accepted));
        }
        QCOMPARE(setting(key), stored);
        QVERIFY(!setting("UID").isEmpty());

        auto again = openForm();
        QWidget* shown = again->findChild<QWidget*>(box);
        QVERIFY(shown);
        if (auto* spin = qobject_cast<TSpinEdit*>(shown)) QCOMPARE(spin->Text(), typed);
        else if (auto* combo = qobject_cast<QComboBox*>(shown); combo && combo->isEditable()) QCOMPARE(combo->currentText(), typed);
        else if (combo) QCOMPARE(combo->currentIndex(), stored.toInt());
        else if (auto* edit = qobject_cast<QLineEdit*>(shown)) QCOMPARE(edit->text(), typed);
        else if (auto* radio = qobject_cast<QRadioButton*>(shown)) QVERIFY(radio->isChecked());
        else QFAIL(qPrintable("no such box: " + box));
        QCOMPARE(again->txtGUID->text(), setting("UID"));
    }

    void emptyDayAndMonthStayEmpty()
    {
        TempSettingsScope scope;
        {
            auto form = openForm();
            // Tab through the empty boxes and confirm with Enter.
            form->cmbMonth->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(form->txtDay));
            QTest::keyClick(form->txtDay, Qt::Key_Tab);
            QTest::keyClick(form->txtYear, Qt::Key_Return);
            QCOMPARE(form->result(), int(QDialog::Accepted));
        }
        QCOMPARE(setting("DOBMonth"), QString());
        QCOMPARE(setting("DOBDay"), QString());
        QCOMPARE(setting("DOBYear"), QString::number(DefaultYear));
    }

    void tabOrderFollowsTheLayout()
    {
        TempSettingsScope scope;
        auto form = openForm();
        form->cmbMonth->setFocus();
        QStringList visited{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 44 && QApplication::focusWidget() != form->Button1; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QStringList expected{"cmbMonth", "txtDay", "txtYear", "optMale", "cmbIncome", "txtTownCity",
            "txtStateProvince", "cmbCountry"};
        for (const char* group : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15",
                 "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32"})
            expected << QString("chkInterest") + group;
        expected << "Button2" << "Button1";
        QCOMPARE(visited, expected);

        // The dates page: the tool buttons, then the list.
        form->PageControl1->setCurrentIndex(1);
        form->btnAdd->setFocus();
        visited = QStringList{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(visited, (QStringList{"btnAdd", "btnEdit", "ToolButton9", "lvwDates"}));
    }

    void genderUntouchedWhenNoneChecked()
    {
        TempSettingsScope scope;
        WriteSetting(SettingsKey, "Gender", "Unspecified");
        {
            auto form = openForm();
            QVERIFY(!form->optMale->isChecked());
            QVERIFY(!form->optFemale->isChecked());
            clickOK(*form);
        }
        QCOMPARE(setting("Gender"), QString("Unspecified"));

        WriteSetting(SettingsKey, "Gender", "Female");
        auto form = openForm();
        QVERIFY(form->optFemale->isChecked());
        QVERIFY(!form->optMale->isChecked());
    }

    void storeFailureIsReportedAndFormCloses()
    {
        TempSettingsScope scope;
        auto form = openForm();
        // A directory where the settings file belongs: nothing can be saved.
        QFile::remove(scope.file());
        QVERIFY(QDir().mkpath(scope.file()));
        MessageBoxLog log;
        AnswerNextMessageBox(QMessageBox::Ok);
        clickOK(*form);
        QCOMPARE(log.names(), QStringList{"ErrorReport"});
        QVERIFY2(log.texts()[0].contains("DOBMonth"), qPrintable(log.texts()[0]));
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(!form->isVisible());
    }

    void cancelWritesNothing()
    {
        TempSettingsScope scope;
        WriteSetting(SettingsKey, "TownCity", "York");
        auto form = openForm();
        typeInto(form->txtTownCity, "Hull");
        QTest::mouseClick(interestBox(*form, 1), Qt::LeftButton, {}, QPoint(8, 8));
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QCOMPARE(form->result(), int(QDialog::Rejected));
        QCOMPARE(setting("TownCity"), QString("York"));
        QCOMPARE(setting("Interests"), QString());
        QCOMPARE(setting("Income"), QString());
    }

    void dateDialogDefaults()
    {
        TfrmNewDate dialog;
        QCOMPARE(dialog.windowTitle(), QString("New Important Date"));
        QCOMPARE(dialog.size(), QSize(208, 107));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        QCOMPARE(dialog.cmbMonth->currentText(), QString("Jan"));
        QCOMPARE(dialog.cmbMonth->count(), 12);
        QCOMPARE(dialog.cmbMonth->itemText(11), QString("Dec"));
        QCOMPARE(dialog.txtDay->Text(), QString("1"));
        QCOMPARE(dialog.txtDay->maximum(), 31);
        QCOMPARE(dialog.txtYear->Text(), QString::number(DefaultYear));
        QCOMPARE(dialog.txtYear->minimum(), 1880);
        QCOMPARE(dialog.txtYear->maximum(), QDate::currentDate().year());
        QCOMPARE(dialog.cmbType->currentText(), QString("Select Type"));
        QCOMPARE(dialog.cmbType->count(), 8);
        QCOMPARE(dialog.cmbType->itemText(0), QString("Daughters Birthday"));
        QCOMPARE(dialog.cmbType->itemText(7), QString("Wedding Anniversary"));
        QVERIFY(dialog.btnOK->isDefault());
    }

    void addEditDeleteDates()
    {
        TempSettingsScope scope;
        auto form = openForm();
        form->PageControl1->setCurrentIndex(1);

        // New, then the profile form is cancelled: the date stays.
        answerDateDialog("Fathers Birthday", "Mar", "5", "1950", true);
        QTest::mouseClick(form->btnAdd, Qt::LeftButton);
        QCOMPARE(rowTexts(form->lvwDates), QStringList{"Fathers Birthday|Mar 5 1950"});
        const QStringList names = SettingsSubKeys(DatesKey);
        QCOMPARE(names.size(), 1);
        QVERIFY(QRegularExpression("^\\{[0-9A-F-]{36}\\}$").match(names[0]).hasMatch());
        const QString key = DatesKey + "\\" + names[0];
        QCOMPARE(ReadSetting(key, "Type"), QString("Fathers Birthday"));
        QCOMPARE(ReadSetting(key, "Month"), QString("Mar"));
        QCOMPARE(ReadSetting(key, "Day"), QString("5"));
        QCOMPARE(ReadSetting(key, "Year"), QString("1950"));
        form->reject();
        form.reset();

        // A cancelled date dialog stores nothing.
        QStringList messages;
        form = openForm(Dates::Stored, &messages);
        QCOMPARE(messages, QStringList());
        QCOMPARE(rowTexts(form->lvwDates), QStringList{"Fathers Birthday|Mar 5 1950"});
        form->PageControl1->setCurrentIndex(1);
        answerDateDialog("Sons Birthday", "Apr", "9", "2001", false);
        QTest::mouseClick(form->btnAdd, Qt::LeftButton);
        QCOMPARE(SettingsSubKeys(DatesKey).size(), 1);
        QCOMPARE(form->lvwDates->topLevelItemCount(), 1);

        // Edit by double click: the dialog starts from the stored values and
        // writes back into the same subkey.
        QTreeWidgetItem* row = form->lvwDates->topLevelItem(0);
        const QPoint at = form->lvwDates->visualItemRect(row).center();
        QTest::mouseClick(form->lvwDates->viewport(), Qt::LeftButton, {}, at);
        QStringList seen;
        answerDateDialog("Wedding Anniversary", "Jun", "21", "1975", true, &seen);
        QTest::mouseDClick(form->lvwDates->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(seen, (QStringList{"Fathers Birthday", "Mar", "5", "1950"}));
        QCOMPARE(SettingsSubKeys(DatesKey), names);
        QCOMPARE(ReadSetting(key, "Type"), QString("Wedding Anniversary"));
        QCOMPARE(rowTexts(form->lvwDates), QStringList{"Wedding Anniversary|Jun 21 1975"});

        // Edit button with Cancel changes nothing.
        answerDateDialog("Other Birthday", "Jan", "1", "1990", false);
        QTest::mouseClick(form->btnEdit, Qt::LeftButton);
        QCOMPARE(ReadSetting(key, "Type"), QString("Wedding Anniversary"));

        // Delete the last date: the empty Dates key stays, so the next
        // opening has nothing to complain about.
        row = form->lvwDates->topLevelItem(0);
        form->lvwDates->setCurrentItem(row);
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        QCOMPARE(form->lvwDates->topLevelItemCount(), 0);
        QCOMPARE(SettingsSubKeys(DatesKey), QStringList());
        QVERIFY(SettingsKeyExists(DatesKey));
        form.reset();

        form = openForm(Dates::Stored, &messages);
        QCOMPARE(messages, QStringList());
        QCOMPARE(form->lvwDates->topLevelItemCount(), 0);
    }

    void editAndDeleteNeedASelection()
    {
        TempSettingsScope scope;
        WriteSetting(DatesKey + "\\{00000000-0000-0000-0000-000000000001}", "Type", "Other Birthday");
        auto form = openForm(Dates::Stored);
        form->PageControl1->setCurrentIndex(1);
        form->lvwDates->clearSelection();
        QTest::mouseClick(form->btnEdit, Qt::LeftButton);
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        QCOMPARE(form->lvwDates->topLevelItemCount(), 1);
        QCOMPARE(SettingsSubKeys(DatesKey).size(), 1);
    }

    void deleteLeavesNothingSelected_data()
    {
        QTest::addColumn<bool>("firstByKey");
        QTest::addColumn<bool>("secondByKey");
        QTest::newRow("button, button") << false << false;
        QTest::newRow("button, key") << false << true;
        QTest::newRow("key, button") << true << false;
        QTest::newRow("key, key") << true << true;
    }
    void deleteLeavesNothingSelected()
    {
        QFETCH(bool, firstByKey);
        QFETCH(bool, secondByKey);
        TempSettingsScope scope;
        for (int i = 1; i <= 3; ++i)
            WriteSetting(DatesKey + QString("\\{00000000-0000-0000-0000-00000000000%1}").arg(i), "Type",
                QString("Date %1").arg(i));
        auto form = openForm(Dates::Stored);
        form->PageControl1->setCurrentIndex(1);
        QTreeWidget* list = form->lvwDates;
        auto press = [&](bool byKey) {
            if (byKey) QTest::keyClick(list, Qt::Key_Delete);
            else QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        };
        auto clickRow = [&](int index) {
            const QPoint at = list->visualItemRect(list->topLevelItem(index)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem*>{list->topLevelItem(index)});
        };

        clickRow(0);
        const QString gone = list->topLevelItem(0)->text(0);
        QVERIFY(list->hasFocus());
        press(firstByKey);
        QCOMPARE(list->topLevelItemCount(), 2);
        QVERIFY(!rowTexts(list).join(',').contains(gone));
        QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem*>());

        // A second press has nothing to delete.
        const QStringList left = rowTexts(list);
        press(secondByKey);
        QCOMPARE(rowTexts(list), left);
        QCOMPARE(SettingsSubKeys(DatesKey).size(), 2);

        // Once the user picks a row again, the second way deletes just that one.
        clickRow(1);
        press(secondByKey);
        QCOMPARE(rowTexts(list), QStringList{left[0]});
        QCOMPARE(SettingsSubKeys(DatesKey).size(), 1);
        QCOMPARE(list->selectedItems(), QList<QTreeWidgetItem*>());
    }

    void deleteKeyOnTheList()
    {
        TempSettingsScope scope;
        WriteSetting(DatesKey + "\\{00000000-0000-0000-0000-000000000001}", "Type", "Other Birthday");
        WriteSetting(DatesKey + "\\{00000000-0000-0000-0000-000000000002}", "Type", "Sons Birthday");
        auto form = openForm(Dates::Stored);
        form->PageControl1->setCurrentIndex(1);
        form->lvwDates->setFocus();
        form->lvwDates->setCurrentItem(form->lvwDates->topLevelItem(0));
        const QString gone = form->lvwDates->topLevelItem(0)->text(0);
        QTest::keyClick(form->lvwDates, Qt::Key_Delete);
        QCOMPARE(form->lvwDates->topLevelItemCount(), 1);
        QCOMPARE(SettingsSubKeys(DatesKey).size(), 1);
        QVERIFY(form->lvwDates->topLevelItem(0)->text(0) != gone);
    }

    void deleteWithoutDatesKey()
    {
        TempSettingsScope scope;
        WriteSetting(DatesKey + "\\{00000000-0000-0000-0000-000000000001}", "Type", "Other Birthday");
        auto form = openForm(Dates::Stored);
        form->PageControl1->setCurrentIndex(1);
        form->lvwDates->setCurrentItem(form->lvwDates->topLevelItem(0));
        QVERIFY(DeleteSettingsKey(DatesKey));
        QString message;
        AnswerNextMessageBox(QMessageBox::Ok, &message);
        QTest::mouseClick(form->ToolButton9, Qt::LeftButton);
        QCOMPARE(message, QString("Error opening key"));
        QCOMPARE(form->lvwDates->topLevelItemCount(), 1);
        QVERIFY(!SettingsKeyExists(DatesKey));
    }

    void yourDetailsOpensTheForm()
    {
        TempSettingsScope scope;
        QTemporaryDir dir;
        TfrmMain w(TestMainOptions(dir.filePath("sondera")));
        QString message;
        QPointer<TfrmDetails> shown;
        AnswerNextMessageBox(QMessageBox::Ok, &message);
        OnNextModal([&](QWidget* form) {
            shown = qobject_cast<TfrmDetails*>(form);
            if (shown) QTest::mouseClick(shown->Button1, Qt::LeftButton);
            else form->close();
        });
        w.YourDetails1->trigger();
        QCOMPARE(message, QString("Error opening key"));
        QVERIFY(shown);
        QCOMPARE(shown->parent(), &w);
        QVERIFY(!shown->isVisible());
    }
};

QTEST_MAIN(TestDetails)
#include "tst_details.moc"
