#include "app/StartPage.h"

#include <QLabel>
#include <QStringList>
#include <QTextDocumentFragment>

QString StartPageText(bool blockThirdPartyCookies, bool globalPrivacyControl, bool privateSearching, bool keepEnginesApart)
{
    // What the result pages keep to themselves, as far as it is on.
    QStringList rules;
    if (blockThirdPartyCookies) rules << QStringLiteral("third-party cookies are blocked");
    if (globalPrivacyControl) rules << QStringLiteral("every site is told by Global Privacy Control not to sell or share your data");
    if (keepEnginesApart) rules << QStringLiteral("each engine keeps its cookies and site data to itself");
    if (privateSearching)
        rules << QStringLiteral("private searching is on: each search keeps no cookies, cache or site data once its tabs "
                                "close, and is not remembered");
    QString privacy;
    if (!rules.isEmpty())
        privacy = QStringLiteral(" In the result pages, %1 (see the File menu).").arg(rules.join(QStringLiteral(", and ")));
    return QStringLiteral(
        "<h1>Sondera</h1>"
        "<p>Search many sites at once.</p>"
        "<h3>How to search</h3>"
        "<ol>"
        "<li>Tick the search engines to ask in the list on the left. Ticking a folder ticks the engines in it.</li>"
        "<li>Type what you are looking for in the <b>Search For</b> box.</li>"
        "<li>Press <b>Go</b> or Enter. Each engine's answers open in a tab of their own.</li>"
        "</ol>"
        "<p>Or start with a keyword: <b>w dark matter</b> asks Wikipedia alone, <b>ref dark matter</b> every engine "
        "under Reference. An entry's tooltip shows its keyword; <b>Set Keyword…</b> in the list's menu gives a "
        "favourite one of your own.</p>"
        "<p>Nothing is sent anywhere until you search, and then only to the engines you ticked. (With "
        "<b>Search Suggestions</b> turned on in the File menu, what you type also goes to the engine you chose "
        "there.)%1</p>").arg(privacy);
}

QLabel* NewStartPage(QWidget* parent)
{
    auto* page = new QLabel(parent);
    page->setObjectName(QStringLiteral("lblStartPage"));
    page->setAccessibleName(QStringLiteral("Start page"));
    page->setTextFormat(Qt::RichText);
    ShowStartPageText(page, StartPageText());
    // Reachable by Tab and readable line by line, like a document.
    page->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    page->setFocusPolicy(Qt::TabFocus);
    page->setWordWrap(true);
    page->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    page->setContentsMargins(16, 8, 16, 8);
    page->setAutoFillBackground(true);
    page->setBackgroundRole(QPalette::Base);
    page->setForegroundRole(QPalette::Text);
    return page;
}

void ShowStartPageText(QLabel* page, const QString& html)
{
    page->setText(html);
    // A label with a name reads only the name: the instructions go into its
    // description, as plain text.
    page->setAccessibleDescription(QTextDocumentFragment::fromHtml(html).toPlainText());
}
