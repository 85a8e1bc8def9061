#include "profile/SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

TSpinEdit::TSpinEdit(QWidget* parent)
    : QSpinBox(parent)
{
}

QString TSpinEdit::Text() const
{
    return lineEdit()->text();
}

void TSpinEdit::SetText(const QString& text)
{
    lineEdit()->setText(text);
}

QValidator::State TSpinEdit::validate(QString& input, int& pos) const
{
    if (input.isEmpty()) return QValidator::Acceptable;
    return QSpinBox::validate(input, pos);
}

int TSpinEdit::valueFromText(const QString& text) const
{
    if (text.isEmpty()) return value();
    return QSpinBox::valueFromText(text);
}

template <class F>
void TSpinEdit::keepingText(F&& step)
{
    const QString before = lineEdit()->text();
    bool numeric = false;
    const int number = before.toInt(&numeric);
    const bool expressible = numeric && number >= minimum() && number <= maximum()
        && textFromValue(number) == before;
    step();
    if (!expressible && lineEdit()->text() != before) {
        const QSignalBlocker block(lineEdit());
        lineEdit()->setText(before);
    }
}

void TSpinEdit::showEvent(QShowEvent* event)
{
    keepingText([&] { QSpinBox::showEvent(event); });
}

void TSpinEdit::focusOutEvent(QFocusEvent* event)
{
    // Only an empty box is kept on focus loss; anything else the user typed
    // is settled by the spin box as usual.
    if (lineEdit()->text().isEmpty())
        keepingText([&] { QSpinBox::focusOutEvent(event); });
    else
        QSpinBox::focusOutEvent(event);
}

void TSpinEdit::keyPressEvent(QKeyEvent* event)
{
    // Enter settles the text too, and also presses the dialog's default
    // button: an empty box must still be empty when that button reads it.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && lineEdit()->text().isEmpty())
        keepingText([&] { QSpinBox::keyPressEvent(event); });
    else
        QSpinBox::keyPressEvent(event);
}
