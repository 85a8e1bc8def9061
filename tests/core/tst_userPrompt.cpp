#include "core/UserPrompt.h"

#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>

// The prompt helper shows real windows when no answerer is set: the box a
// user sees carries exactly what the caller asked for.
class TestUserPrompt : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetPromptAnswerers({}, {}); }

    void messageBoxShowsWhatWasAsked_data()
    {
        QTest::addColumn<int>("press");
        QTest::newRow("Yes") << int(QMessageBox::Yes);
        QTest::newRow("No") << int(QMessageBox::No);
    }
    void messageBoxShowsWhatWasAsked()
    {
        QFETCH(int, press);
        QWidget owner;
        QString title, text, name;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool ownedAndModal = false;
        QAbstractButton* defaultButton = nullptr;
        QAbstractButton* noButton = nullptr;
        OnNextDialog<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            name = box->objectName();
            icon = box->icon();
            buttons = box->standardButtons();
            ownedAndModal = box->parentWidget() == &owner && box->isModal();
            defaultButton = box->defaultButton();
            noButton = box->button(QMessageBox::No);
            box->button(QMessageBox::StandardButton(press))->click();
        });
        const QMessageBox::StandardButton answer =
            AskUser(&owner, {QMessageBox::Question, "ConfirmBox", "Confirm", "Delete current item?",
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::No});
        QCOMPARE(int(answer), press);
        QCOMPARE(title, QString("Confirm"));
        QCOMPARE(text, QString("Delete current item?"));
        QCOMPARE(name, QString("ConfirmBox"));
        QCOMPARE(icon, QMessageBox::Question);
        QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
        QVERIFY(ownedAndModal);
        QCOMPARE(defaultButton, noButton);
    }

    void inputBoxGivesTheTypedTextOrNothing_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("OK") << false;
        QTest::newRow("Cancel") << true;
    }
    void inputBoxGivesTheTypedTextOrNothing()
    {
        QFETCH(bool, cancel);
        QString title, label, initial;
        OnNextDialog<QInputDialog>([&](QInputDialog* box) {
            title = box->windowTitle();
            label = box->labelText();
            initial = box->textValue();
            auto* edit = box->findChild<QLineEdit*>();
            if (cancel) {
                QTest::keyClick(edit, Qt::Key_Escape);
                return;
            }
            edit->selectAll();
            QTest::keyClicks(edit, "Typed");
            QTest::keyClick(edit, Qt::Key_Return);
        });
        const std::optional<QString> answer = AskText(nullptr, {"InputBox", "Sondera", "Category", "Old"});
        QCOMPARE(title, QString("Sondera"));
        QCOMPARE(label, QString("Category"));
        QCOMPARE(initial, QString("Old"));
        QCOMPARE(answer.has_value(), !cancel);
        if (answer) QCOMPARE(*answer, QString("Typed"));
    }
};

QTEST_MAIN(TestUserPrompt)
#include "tst_userPrompt.moc"
