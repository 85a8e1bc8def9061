#pragma once

class QBoxLayout;
class QDialog;
class QPushButton;

// Adds the dialogs' button row to `layout`: "OK" (the default button,
// accepting) and "Cancel" (rejecting), on the right.
void AddOkCancelButtons(QDialog* dialog, QBoxLayout* layout, QPushButton*& ok, QPushButton*& cancel);
