#pragma once

#include <QDialog>
#include <QIcon>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The program's own icon: the main window, the about box and every other
// window of the program carry it.
QIcon SonderaIcon();

// The about box: the program's name and version, rights notice and a
// warning against copying the program.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget* parent = nullptr);

    // Fills the version label from the running executable.
    void FormCreate();

    QLabel* imgIcon = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblCopyright = nullptr;
    QFrame* bvlRule = nullptr;
    QPlainTextEdit* txtWarning = nullptr;
    QPushButton* btnClose = nullptr;
};
