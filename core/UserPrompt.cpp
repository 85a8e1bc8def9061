#include "core/UserPrompt.h"

#include <QInputDialog>
#include <QLabel>

namespace {
TPromptAnswerer& answerer()
{
    static TPromptAnswerer instance;
    return instance;
}
TTextPromptAnswerer& textAnswerer()
{
    static TTextPromptAnswerer instance;
    return instance;
}
} // namespace

void SetPromptAnswerers(TPromptAnswerer promptAnswerer, TTextPromptAnswerer textPromptAnswerer)
{
    answerer() = std::move(promptAnswerer);
    textAnswerer() = std::move(textPromptAnswerer);
}

void NameMessageBoxIcon(QMessageBox* box)
{
    // The icon says what kind of message this is; a screen reader says it too.
    auto* icon = box->findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
    if (!icon) return;
    switch (box->icon()) {
    case QMessageBox::Information: icon->setAccessibleName(QStringLiteral("Information")); break;
    case QMessageBox::Warning: icon->setAccessibleName(QStringLiteral("Warning")); break;
    case QMessageBox::Critical: icon->setAccessibleName(QStringLiteral("Error")); break;
    case QMessageBox::Question: icon->setAccessibleName(QStringLiteral("Question")); break;
    default: break;
    }
}

QMessageBox::StandardButton AskUser(QWidget* parent, const TPrompt& prompt)
{
    if (answerer()) return answerer()(prompt);
    QMessageBox box(prompt.icon, prompt.title, prompt.text, prompt.buttons, parent);
    if (!prompt.objectName.isEmpty()) box.setObjectName(prompt.objectName);
    if (prompt.defaultButton != QMessageBox::NoButton) box.setDefaultButton(prompt.defaultButton);
    NameMessageBoxIcon(&box);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> AskText(QWidget* parent, const TTextPrompt& prompt)
{
    if (textAnswerer()) return textAnswerer()(prompt);
    QInputDialog box(parent);
    if (!prompt.objectName.isEmpty()) box.setObjectName(prompt.objectName);
    box.setWindowTitle(prompt.title);
    box.setLabelText(prompt.label);
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(prompt.initial);
    if (box.exec() != QDialog::Accepted) return std::nullopt;
    return box.textValue();
}
