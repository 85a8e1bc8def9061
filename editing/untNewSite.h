#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTextBrowser;

// The entry dialog for a search engine: its title, address template and, for
// engines that take a form post, the search field and the other fields.
class TfrmNewSite : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewSite(QWidget* parent = nullptr);

    QTabWidget* PageControl1 = nullptr;
    QWidget* tsDetails = nullptr;
    QWidget* tsHelp = nullptr;
    QLabel* lblTitle = nullptr;
    QLineEdit* txtTitle = nullptr;
    QLabel* lblKeyword = nullptr;
    QLineEdit* txtKeyword = nullptr;
    QLabel* lblSuggest = nullptr;
    QLineEdit* txtSuggest = nullptr;
    QLabel* lblAddress = nullptr;
    QPlainTextEdit* txtAddress = nullptr;
    QCheckBox* chkPost = nullptr;
    QLabel* lblPost = nullptr;
    QLineEdit* txtPost = nullptr;
    QLabel* lblOther = nullptr;
    QPlainTextEdit* txtOther = nullptr;
    QCheckBox* chkAutoSelect = nullptr;
    QTextBrowser* rtfHelp = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Enables the post fields exactly when "Post Request" is ticked; their
    // texts stay while disabled.
    void chkPostClick();

    // Memo texts with lines joined by CR LF, as stored in the catalogue.
    QString AddressText() const;
    QString OtherText() const;
    void SetAddressText(const QString& text);
    void SetOtherText(const QString& text);

    // The keyword typed, without surrounding blanks; empty for none.
    QString KeywordText() const;
    // Asked on OK with KeywordText(); false keeps the dialog open (the check
    // has told the user why). Unset: any keyword is taken.
    std::function<bool(const QString& keyword)> KeywordCheck;

    // The suggestion address typed, without surrounding blanks; empty for
    // none. On OK a changed address must be one an imported description
    // could bring (SuggestAddressRefusal), or the dialog says why and stays
    // open; the address the dialog was opened with stays acceptable as it is.
    QString SuggestText() const;
    void SetSuggestText(const QString& text);

    void accept() override;

private:
    QString m_openedSuggest;
};

// Memo text (lines joined by "\n") to stored text (lines joined by CR LF).
QString MemoToStored(const QString& memo);
QString StoredToMemo(const QString& stored);
