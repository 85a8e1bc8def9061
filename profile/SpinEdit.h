#pragma once

#include <QSpinBox>

// A spin box whose text is what the user or the program put there, not only
// a number: it may be empty (nothing chosen yet) and keeps a stored text as
// it was stored. The arrows and typing work as in any spin box.
class TSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    // The text as shown.
    QString Text() const;
    void SetText(const QString& text);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    void showEvent(QShowEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // QAbstractSpinBox rewrites its text from the value on show and focus
    // loss; these bring a text the value cannot express back afterwards.
    template <class F>
    void keepingText(F&& step);
};
