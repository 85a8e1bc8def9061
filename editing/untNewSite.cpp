#include "editing/untNewSite.h"

#include "catalogue/Attributes.h"
#include "catalogue/Keywords.h"
#include "catalogue/SuggestAddress.h"
#include "core/UserPrompt.h"
#include "editing/DialogButtons.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
const char* const HelpText =
    "<p><b>Simple Search Engine, where the search text appears in the address.</b></p>"
    "<p>Most search engines put the words you search for into the address of their results page. "
    "To add such an engine, go to its web site and search for the word <b>seekTerm</b>. "
    "Copy the address of the results page into Address; Sondera puts your search text where "
    "seekTerm stands. For example:</p>"
    "<p><code>http://www.google.com/search?hl=en&amp;q=seekTerm</code></p>"
    "<p><b>Posted Search Engine, search text does not appear in the address.</b></p>"
    "<p>Some engines send the search text in a form instead. Tick \"Post Request to Search Engine\", "
    "enter the address the form is sent to, the name of the search field in Search Field and any "
    "further fields to send in Other Fields (name=value pairs joined by &amp;). You can find these "
    "names in the source of the engine's search page, or by capturing the search request with a "
    "packet sniffer.</p>";

QPlainTextEdit* makeMemo(QWidget* parent, const QString& name)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(name);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, so the dialog works from the keyboard.
    memo->setTabChangesFocus(true);
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    return memo;
}
} // namespace

QString MemoToStored(const QString& memo)
{
    QString s = memo;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(u'\n', QStringLiteral("\r\n"));
    return s;
}

QString StoredToMemo(const QString& stored)
{
    QString s = stored;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

TfrmNewSite::TfrmNewSite(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmNewSite"));
    setWindowTitle(QStringLiteral("New Search Engine"));

    auto* outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setAccessibleName(QStringLiteral("Search engine details"));
    outer->addWidget(PageControl1);

    tsDetails = new QWidget;
    tsDetails->setObjectName(QStringLiteral("tsDetails"));
    auto* grid = new QGridLayout(tsDetails);
    lblTitle = new QLabel(QStringLiteral("Title"), tsDetails);
    txtTitle = new QLineEdit(tsDetails);
    txtTitle->setObjectName(QStringLiteral("txtTitle"));
    lblTitle->setBuddy(txtTitle);
    lblKeyword = new QLabel(QStringLiteral("Keyword"), tsDetails);
    lblKeyword->setObjectName(QStringLiteral("lblKeyword"));
    txtKeyword = new QLineEdit(tsDetails);
    txtKeyword->setObjectName(QStringLiteral("txtKeyword"));
    txtKeyword->setAccessibleName(QStringLiteral("Keyword"));
    txtKeyword->setMaxLength(MaxKeywordLength + 8);
    txtKeyword->setPlaceholderText(QStringLiteral("optional, e.g. w: then \"w dark matter\" searches this engine"));
    lblKeyword->setBuddy(txtKeyword);
    lblSuggest = new QLabel(QStringLiteral("Su&ggestion Address"), tsDetails);
    lblSuggest->setObjectName(QStringLiteral("lblSuggest"));
    txtSuggest = new QLineEdit(tsDetails);
    txtSuggest->setObjectName(QStringLiteral("txtSuggest"));
    txtSuggest->setAccessibleName(QStringLiteral("Suggestion Address"));
    txtSuggest->setPlaceholderText(QStringLiteral("optional, e.g. https://example.org/suggest?q=seekTerm"));
    txtSuggest->setToolTip(QStringLiteral("Where the engine suggests searches while you type; seekTerm stands for "
                                          "the text typed so far. Empty: no suggestions from this engine."));
    lblSuggest->setBuddy(txtSuggest);
    lblAddress = new QLabel(QStringLiteral("Address"), tsDetails);
    txtAddress = makeMemo(tsDetails, QStringLiteral("txtAddress"));
    lblAddress->setBuddy(txtAddress);
    chkPost = new QCheckBox(QStringLiteral("Post Request to Search Engine"), tsDetails);
    chkPost->setObjectName(QStringLiteral("chkPost"));
    lblPost = new QLabel(QStringLiteral("Search Field"), tsDetails);
    lblPost->setObjectName(QStringLiteral("lblPost"));
    txtPost = new QLineEdit(tsDetails);
    txtPost->setObjectName(QStringLiteral("txtPost"));
    lblPost->setBuddy(txtPost);
    lblOther = new QLabel(QStringLiteral("Other Fields"), tsDetails);
    lblOther->setObjectName(QStringLiteral("lblOther"));
    txtOther = makeMemo(tsDetails, QStringLiteral("txtOther"));
    lblOther->setBuddy(txtOther);
    chkAutoSelect = new QCheckBox(QStringLiteral("Auto Select"), tsDetails);
    chkAutoSelect->setObjectName(QStringLiteral("chkAutoSelect"));
    chkAutoSelect->setChecked(true);

    grid->addWidget(lblTitle, 0, 0);
    grid->addWidget(txtTitle, 0, 1);
    grid->addWidget(lblAddress, 1, 0, Qt::AlignTop);
    grid->addWidget(txtAddress, 1, 1);
    grid->addWidget(chkPost, 2, 1);
    grid->addWidget(lblPost, 3, 0);
    grid->addWidget(txtPost, 3, 1);
    grid->addWidget(lblOther, 4, 0, Qt::AlignTop);
    grid->addWidget(txtOther, 4, 1);
    grid->addWidget(chkAutoSelect, 5, 1);
    grid->addWidget(lblKeyword, 6, 0);
    grid->addWidget(txtKeyword, 6, 1);
    grid->addWidget(lblSuggest, 7, 0);
    grid->addWidget(txtSuggest, 7, 1);
    txtAddress->setFixedHeight(64);
    txtOther->setFixedHeight(64);
    PageControl1->addTab(tsDetails, QStringLiteral("Site Details"));

    tsHelp = new QWidget;
    tsHelp->setObjectName(QStringLiteral("tsHelp"));
    auto* helpLayout = new QVBoxLayout(tsHelp);
    rtfHelp = new QTextBrowser(tsHelp);
    rtfHelp->setObjectName(QStringLiteral("rtfHelp"));
    rtfHelp->setReadOnly(true);
    rtfHelp->setOpenLinks(false);
    rtfHelp->setHtml(QString::fromUtf8(HelpText));
    helpLayout->addWidget(rtfHelp);
    PageControl1->addTab(tsHelp, QStringLiteral("Help"));
    PageControl1->setCurrentIndex(0);

    AddOkCancelButtons(this, outer, btnOK, btnCancel);
    connect(chkPost, &QCheckBox::toggled, this, &TfrmNewSite::chkPostClick);

    setTabOrder(txtTitle, txtAddress);
    setTabOrder(txtAddress, chkPost);
    setTabOrder(chkPost, txtPost);
    setTabOrder(txtPost, txtOther);
    setTabOrder(txtOther, chkAutoSelect);
    setTabOrder(chkAutoSelect, txtKeyword);
    setTabOrder(txtKeyword, txtSuggest);
    setTabOrder(txtSuggest, btnOK);
    setTabOrder(btnOK, btnCancel);
    txtTitle->setFocus();

    chkPostClick();

    // A fixed-size dialog in the middle of the screen.
    setFixedSize(sizeHint().expandedTo(QSize(460, 360)));
    if (const QScreen* screen = parent ? parent->screen() : QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmNewSite::chkPostClick()
{
    const bool on = chkPost->isChecked();
    lblPost->setEnabled(on);
    txtPost->setEnabled(on);
    lblOther->setEnabled(on);
    txtOther->setEnabled(on);
}

QString TfrmNewSite::AddressText() const { return MemoToStored(txtAddress->toPlainText()); }
QString TfrmNewSite::OtherText() const { return MemoToStored(txtOther->toPlainText()); }
void TfrmNewSite::SetAddressText(const QString& text) { txtAddress->setPlainText(StoredToMemo(text)); }
void TfrmNewSite::SetOtherText(const QString& text) { txtOther->setPlainText(StoredToMemo(text)); }

QString TfrmNewSite::KeywordText() const { return Trim32(txtKeyword->text()); }

QString TfrmNewSite::SuggestText() const { return Trim32(txtSuggest->text()); }

void TfrmNewSite::SetSuggestText(const QString& text)
{
    txtSuggest->setText(text);
    m_openedSuggest = SuggestText();
}

void TfrmNewSite::accept()
{
    if (KeywordCheck && !KeywordCheck(KeywordText())) {
        txtKeyword->setFocus();
        txtKeyword->selectAll();
        return;
    }
    const QString suggest = SuggestText();
    if (!suggest.isEmpty() && suggest != m_openedSuggest) {
        const QString refusal = SuggestAddressRefusal(suggest);
        if (!refusal.isEmpty()) {
            AskUser(this, {QMessageBox::Warning, QStringLiteral("SuggestRefusedBox"), QApplication::applicationName(), refusal});
            PageControl1->setCurrentWidget(tsDetails);
            txtSuggest->setFocus();
            txtSuggest->selectAll();
            return;
        }
    }
    QDialog::accept();
}
