/*
 * Builds and runs the profile dialog: a details page whose fields and thirty-two interest boxes
 * are loaded from the settings store at creation and written back only by OK, a dates page whose
 * add, edit and delete each write the store at once, and a read-only privacy page. The constructor
 * builds all three pages before FormCreate, because loading fills widgets the builders create.
 * Interests travel as one number in which each checked box adds its bit, the bit kept as a
 * property on the box. Each date lives under its own subkey of DatesKey; its list row carries the
 * subkey name, so every date action can find its key and, after FillDates rebuilds the list,
 * reselect it.
 */
#include "profile/untDetails.h"

#include "core/ErrorReport.h"
#include "core/Settings.h"
#include "core/UserPrompt.h"
#include "core/VendorHost.h"
#include "catalogue/Attributes.h"
#include "profile/Countries.h"
#include "profile/SpinEdit.h"
#include "profile/WebPost.h"
#include "profile/untNewDate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// The name of the dynamic property on each interest check box that holds its bit; InterestBit
// reads it back.
const char* const BitProperty = "InterestBit";

// A stored number that does not read as one.
class EConvertError : public std::runtime_error {
public:
    // Thrown by the income step of loadValues when the stored text does not convert; the message
    // quotes the text, so "abc" gives "'abc' is not a valid integer value".
    explicit EConvertError(const QString& text)
        : std::runtime_error(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString())
    {
    }
};

// One interest: the bit it adds to the stored sum as 1 << bit, and its check-box caption.
struct TInterest {
    int bit;
    const char* caption;
};

// A group's own interest plus the members laid out beside it in two columns.
struct TInterestGroup {
    TInterest group;
    std::initializer_list<TInterest> members;
};

// The interests and the bit each one sets in the stored sum; the first of
// each group is the group's own interest. The long group names are broken
// over two lines so that the member columns keep their room.
const TInterestGroup InterestGroups[] = {
    {{1, "Entertainment"},
        {{2, "Books & Magazines"}, {3, "Music, DVDs & Videos"}, {4, "Sports & Outdoors"}, {5, "Toys & Games"},
            {6, "Travel"}}},
    {{7, "Electronics/\nComputers"},
        {{8, "Computer Software (games etc.)"}, {9, "Computer Hardware"}, {10, "Phone & Internet Services"},
            {11, "Mobile (phones, PDAs, audio/visual)"}, {12, "Photography (digital & more)"},
            {13, "Home Theatre (TVs, stereos)"}}},
    {{14, "Financial"}, {{15, "Financial & Insurance Services"}, {16, "Investing & Personal Finance"}}},
    {{17, "Home & Family"}, {{18, "Beauty/Health"}, {19, "Food & Drink"}, {20, "Home & Garden"}, {21, "Baby Care"}}},
    {{22, "Clothing &\nAccessories"},
        {{23, "Men's Apparel"}, {24, "Women's Apparel"}, {25, "Teen's Apparel"}, {26, "Children's Apparel"},
            {27, "Jewellery"}, {28, "Fashion"}}},
    {{29, "Other"}, {{30, "Automotive"}, {31, "Boats & Marine"}, {32, "Coupons"}}},
};

// A caption shown as written: "&" is not a mnemonic here.
QString literal(const char* text)
{
    // Doubling each "&" makes the check box show it literally, so "Toys & Games" appears as
    // written and gets no mnemonic.
    return QString::fromUtf8(text).replace(u'&', QStringLiteral("&&"));
}

QFrame* horizontalRule(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The buddy lets the label's "&" mnemonic move focus to the field.
QLabel* fieldLabel(const QString& caption, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

const QString PrivacyText = QStringLiteral(
    "Your privacy\n"
    "\n"
    "The details you give on this form are your date of birth, your gender, your income level, "
    "your town or city, your state or province, your country, your interests and the important "
    "dates you choose to add. Together with the type of your web browser and of your operating "
    "system, this is all the information Sondera collects about you.\n"
    "\n"
    "None of it identifies you personally: there is no name, address, e-mail address or telephone "
    "number among it. It is used only to choose the banner advertisements that Sondera shows you, "
    "so that they match your interests better.\n"
    "\n"
    "Every field is optional. You can change or clear your details at any time on this form.\n"
    "\n"
    "If you have a question or a problem with the way your information is used, please write to "
    "us through the contact page of the Veltrana web site, telling us what happened, and we will "
    "look into it and reply to you.");

} // namespace

// Builds the pages in tab order, then the buttons, then fixes and centres the size; FormCreate
// comes last since it fills widgets the page builders create.
TfrmDetails::TfrmDetails(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmDetails"));
    setWindowTitle(QStringLiteral(" Your Details"));
    // Thirty-two interests share a fixed-size page: a point smaller than the
    // desktop's text keeps every caption whole.
    QFont small = font();
    // A font given in pixels reports a point size of -1, so only a point-sized font is shrunk;
    // otherwise the inherited font stays.
    if (small.pointSizeF() > 0) {
        small.setPointSizeF(small.pointSizeF() - 1);
        setFont(small);
    }

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    outer->setSpacing(8);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setAccessibleName(QStringLiteral("Your details"));
    outer->addWidget(PageControl1, 1);
    // "&&" in a tab title shows a single "&" instead of marking a mnemonic.
    PageControl1->addTab(buildDetailsPage(), QStringLiteral("Details && Interests"));
    PageControl1->addTab(buildDatesPage(), QStringLiteral("Important Dates"));
    PageControl1->addTab(buildPrivacyPage(), QStringLiteral("Privacy"));

    Button2 = new QPushButton(QStringLiteral("OK"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Enter in the dialog presses OK, which stores the first page.
    Button2->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Cancel"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button2, &QPushButton::clicked, this, &TfrmDetails::Button2Click);
    // Cancel stores nothing from the first page; dates already added, edited or deleted stay in
    // the store.
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    outer->addLayout(buttons);

    // The profile-update page of the vendor; nothing sends to it yet. With
    // no second vendor host set the server stays empty, and a send reports
    // that nothing was sent.
    WebPost1 = new TWebPost(this);
    WebPost1->setObjectName(QStringLiteral("WebPost1"));
    WebPost1->Agent = QStringLiteral("WebPost");
    WebPost1->Port = 0;
    WebPost1->Server = VendorHost2();
    WebPost1->Action = QStringLiteral("/sondera/user_update.asp");

    // The move puts the dialog's centre on the centre of the primary screen's available area.
    setFixedSize(615, 504);
    if (const QScreen* screen = QApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

QWidget* TfrmDetails::buildDetailsPage()
{
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* page = new QVBoxLayout(TabSheet1);
    page->setContentsMargins(8, 6, 8, 4);
    page->setSpacing(3);

    auto* top = new QGridLayout;
    top->setHorizontalSpacing(8);
    top->setVerticalSpacing(4);
    page->addLayout(top);

    cmbMonth = new QComboBox(TabSheet1);
    cmbMonth->setObjectName(QStringLiteral("cmbMonth"));
    cmbMonth->setEditable(true);
    cmbMonth->setInsertPolicy(QComboBox::NoInsert);
    cmbMonth->addItems(MonthNames());
    // No month selected and an empty edit text, so an unset birth month shows blank until
    // loadValues fills it.
    cmbMonth->setCurrentIndex(-1);
    cmbMonth->setEditText(QString());
    txtDay = new TSpinEdit(TabSheet1);
    txtDay->setObjectName(QStringLiteral("txtDay"));
    txtDay->setRange(1, 31);
    txtYear = new TSpinEdit(TabSheet1);
    txtYear->setObjectName(QStringLiteral("txtYear"));
    // Years run from 1880 to the current year; loadValues sets the maximum again when loading.
    txtYear->setRange(1880, QDate::currentDate().year());
    auto* dob = new QHBoxLayout;
    dob->setSpacing(4);
    dob->addWidget(cmbMonth, 4);
    dob->addWidget(txtDay, 3);
    dob->addWidget(txtYear, 4);
    top->addWidget(fieldLabel(QStringLiteral("Date of &Birth:"), cmbMonth, TabSheet1), 0, 0);
    top->addLayout(dob, 0, 1);

    optMale = new QRadioButton(QStringLiteral("&Male"), TabSheet1);
    optMale->setObjectName(QStringLiteral("optMale"));
    optFemale = new QRadioButton(QStringLiteral("&Female"), TabSheet1);
    optFemale->setObjectName(QStringLiteral("optFemale"));
    auto* gender = new QHBoxLayout;
    gender->addWidget(optMale);
    gender->addWidget(optFemale);
    gender->addStretch(1);
    top->addWidget(new QLabel(QStringLiteral("Gender:"), TabSheet1), 0, 2);
    top->addLayout(gender, 0, 3);

    cmbIncome = new QComboBox(TabSheet1);
    cmbIncome->setObjectName(QStringLiteral("cmbIncome"));
    cmbIncome->addItems({QStringLiteral("Less than $25,000"), QStringLiteral("$25,000 - $49,999"),
        QStringLiteral("$50,000 - $74,999"), QStringLiteral("$75,000 - $99,999"), QStringLiteral("$100,000 - $124,999"),
        QStringLiteral("$125,000 - $149,999"), QStringLiteral("$150,000 or more")});
    cmbIncome->setCurrentIndex(-1);
    top->addWidget(fieldLabel(QStringLiteral("&Income Level:"), cmbIncome, TabSheet1), 1, 0);
    top->addWidget(cmbIncome, 1, 1);

    txtTownCity = new QLineEdit(TabSheet1);
    txtTownCity->setObjectName(QStringLiteral("txtTownCity"));
    top->addWidget(fieldLabel(QStringLiteral("&Town/City:"), txtTownCity, TabSheet1), 1, 2);
    top->addWidget(txtTownCity, 1, 3);

    txtStateProvince = new QLineEdit(TabSheet1);
    txtStateProvince->setObjectName(QStringLiteral("txtStateProvince"));
    top->addWidget(fieldLabel(QStringLiteral("&State/Province:"), txtStateProvince, TabSheet1), 2, 0);
    top->addWidget(txtStateProvince, 2, 1);

    cmbCountry = new QComboBox(TabSheet1);
    cmbCountry->setObjectName(QStringLiteral("cmbCountry"));
    cmbCountry->setEditable(true);
    cmbCountry->setInsertPolicy(QComboBox::NoInsert);
    cmbCountry->setMaxVisibleItems(16);
    cmbCountry->addItems(CountryNames());
    cmbCountry->setCurrentIndex(-1);
    // A hint in the edit text, not an item; loadValues replaces it with the stored country.
    cmbCountry->setEditText(QStringLiteral("Select Country"));
    top->addWidget(fieldLabel(QStringLiteral("C&ountry:"), cmbCountry, TabSheet1), 2, 2);
    top->addWidget(cmbCountry, 2, 3);
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);

    // Hidden: carries the installation identifier through the form.
    txtGUID = new QLineEdit(TabSheet1);
    // Never shown or laid out; loadValues puts the stored or new identifier here and storeValues
    // writes it back as UID.
    txtGUID->setObjectName(QStringLiteral("txtGUID"));
    txtGUID->setVisible(false);

    page->addSpacing(2);
    page->addWidget(horizontalRule(TabSheet1));
    auto* interestsCaption = new QLabel(QStringLiteral("Your interests:"), TabSheet1);
    page->addWidget(interestsCaption);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(1);
    page->addLayout(grid);
    // The next free grid row; each group after the first takes one separator row, then one row per
    // pair of members.
    int row = 0;
    bool first = true;
    for (const TInterestGroup& group : InterestGroups) {
        if (!first) grid->addWidget(horizontalRule(TabSheet1), row++, 0, 1, 3);
        first = false;
        // Each box records its bit in a property and joins InterestBoxes in layout order, which is
        // how loadValues and storeValues reach every interest.
        auto makeBox = [this](const TInterest& interest) {
            auto* box = new QCheckBox(literal(interest.caption), TabSheet1);
            box->setObjectName(QStringLiteral("chkInterest%1").arg(interest.bit));
            box->setProperty(BitProperty, interest.bit);
            InterestBoxes.append(box);
            return box;
        };
        QCheckBox* groupBox = makeBox(group.group);
        QFont bold = groupBox->font();
        bold.setBold(true);
        groupBox->setFont(bold);
        // The group box sits in column 0 of its first row, aligned to the top so it stays beside
        // the first pair of members when the group spans several rows.
        grid->addWidget(groupBox, row, 0, Qt::AlignTop);
        int index = 0;
        for (const TInterest& member : group.members) {
            // Members fill columns 1 and 2 left to right: in a five-member group, index 0 to 4
            // lands at (row,1), (row,2), (row+1,1), (row+1,2), (row+2,1).
            grid->addWidget(makeBox(member), row + index / 2, 1 + index % 2);
            ++index;
        }
        // Rounds up to whole rows: five members take (5+1)/2 = 3 rows, two members take 1.
        row += (index + 1) / 2;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    // The stretch below keeps the interest rows packed at the top of the fixed-size page.
    page->addStretch(1);
    return TabSheet1;
}

QWidget* TfrmDetails::buildDatesPage()
{
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* page = new QVBoxLayout(TabSheet2);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    ToolBar1 = new QToolBar(TabSheet2);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Text-only, auto-raised buttons that take focus only by Tab, so clicking one does not pull
    // focus from the list.
    auto addButton = [this](const QString& name, const QString& caption) {
        auto* button = new QToolButton(ToolBar1);
        button->setObjectName(name);
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::TabFocus);
        ToolBar1->addWidget(button);
        return button;
    };
    btnAdd = addButton(QStringLiteral("btnAdd"), QStringLiteral("&New"));
    btnEdit = addButton(QStringLiteral("btnEdit"), QStringLiteral("&Edit"));
    ToolBar1->addSeparator();
    ToolButton9 = addButton(QStringLiteral("ToolButton9"), QStringLiteral("&Delete"));
    page->addWidget(ToolBar1);

    lvwDates = new QTreeWidget(TabSheet2);
    lvwDates->setObjectName(QStringLiteral("lvwDates"));
    lvwDates->setColumnCount(2);
    lvwDates->setHeaderLabels({QStringLiteral("Type"), QStringLiteral("Date")});
    lvwDates->setRootIsDecorated(false);
    lvwDates->setItemsExpandable(false);
    lvwDates->setUniformRowHeights(true);
    lvwDates->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwDates->setSelectionBehavior(QAbstractItemView::SelectRows);
    // No in-place editing: every change goes through TfrmNewDate and the store.
    lvwDates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwDates->header()->setStretchLastSection(false);
    lvwDates->header()->setSectionsMovable(false);
    lvwDates->setColumnWidth(0, 300);
    lvwDates->setColumnWidth(1, 286);
    page->addWidget(lvwDates, 1);

    connect(btnAdd, &QToolButton::clicked, this, &TfrmDetails::btnAddClick);
    connect(btnEdit, &QToolButton::clicked, this, &TfrmDetails::btnEditClick);
    connect(ToolButton9, &QToolButton::clicked, this, &TfrmDetails::ToolButton9Click);
    // A double click edits the row, as the Edit button does; btnEditClick acts on the selected
    // row, which the click has selected.
    connect(lvwDates, &QTreeWidget::itemDoubleClicked, this, [this] { btnEditClick(); });
    // WidgetShortcut: the key acts only while the list itself has focus.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, lvwDates, nullptr, nullptr, Qt::WidgetShortcut);
    // The key presses the "Delete" button itself, so both always do the same.
    connect(deleteKey, &QShortcut::activated, ToolButton9, &QToolButton::click);
    return TabSheet2;
}

QWidget* TfrmDetails::buildPrivacyPage()
{
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    auto* page = new QVBoxLayout(TabSheet3);
    page->setContentsMargins(0, 0, 0, 0);
    Memo1 = new QPlainTextEdit(TabSheet3);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setPlainText(PrivacyText);
    // Read-only, but the text stays selectable for copying, and Tab moves focus on instead of
    // being taken as input.
    Memo1->setReadOnly(true);
    Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Memo1->setTabChangesFocus(true);
    page->addWidget(Memo1);
    return TabSheet3;
}

// A box without the property gives 0.
int TfrmDetails::InterestBit(const QCheckBox* box)
{
    return box->property(BitProperty).toInt();
}

void TfrmDetails::FormCreate()
{
    // A failing step ends the loading there; the form still opens.
    Guarded(this, [this] { loadValues(); });
}

// Fills the first page from SettingsKey and then the dates list; a failing step ends the method
// there, so later fields and the list stay as the builders left them.
void TfrmDetails::loadValues()
{
    const int thisYear = QDate::currentDate().year();
    txtYear->setMaximum(thisYear);
    // The year default, twenty years back, is set before any reading so it is in place even if a
    // later step fails.
    txtYear->SetText(QString::number(thisYear - 20));

    QString uid = ReadSetting(SettingsKey, QStringLiteral("UID"));
    // A new identifier made here reaches the store only when OK writes UID.
    if (IsBlank(uid)) uid = NewId();
    txtGUID->setText(uid);

    cmbMonth->setEditText(ReadSetting(SettingsKey, QStringLiteral("DOBMonth")));
    txtDay->SetText(ReadSetting(SettingsKey, QStringLiteral("DOBDay")));
    txtYear->SetText(ReadSetting(SettingsKey, QStringLiteral("DOBYear")));

    const QString gender = ReadSetting(SettingsKey, QStringLiteral("Gender"));
    // Any other stored text leaves both buttons unchecked.
    if (gender == QLatin1String("Male")) optMale->setChecked(true);
    else if (gender == QLatin1String("Female")) optFemale->setChecked(true);

    // A stored income that is not a number is reported, and the loading goes
    // on: OK writes back every box, so a box left unloaded here would
    // overwrite a stored value the user never saw.
    const QString income = ReadSetting(SettingsKey, QStringLiteral("Income"));
    Guarded(this, [&] {
        if (IsBlank(income)) return;
        bool ok = false;
        const int index = Trim32(income).toInt(&ok);
        if (!ok) throw EConvertError(income);
        // The stored value is the combo index written by storeValues; -1, written when no band was
        // chosen, leaves no band selected.
        cmbIncome->setCurrentIndex(index);
    });

    txtTownCity->setText(ReadSetting(SettingsKey, QStringLiteral("TownCity")));
    txtStateProvince->setText(ReadSetting(SettingsKey, QStringLiteral("StateProvince")));
    cmbCountry->setEditText(ReadSetting(SettingsKey, QStringLiteral("Country")));

    bool ok = false;
    // A missing or unreadable sum counts as no interests.
    qint64 interests = Trim32(ReadSetting(SettingsKey, QStringLiteral("Interests"))).toLongLong(&ok);
    if (!ok) interests = 0;
    for (QCheckBox* box : std::as_const(InterestBoxes)) {
        // Bit n is tested with mask 1 << n: a stored 10 (8 + 2) checks the boxes for bits 1 and 3
        // and leaves bit 2 (mask 4) unchecked. Bits reach 32, past the range of an int, hence the
        // 64-bit mask.
        const qint64 mask = qint64(1) << InterestBit(box);
        if ((interests & mask) == mask) box->setChecked(true);
    }

    // If the stored year left the box blank, the default is put back.
    if (IsBlank(txtYear->Text())) txtYear->SetText(QString::number(thisYear - 20));

    // Runs only if every step before it succeeded.
    FillDates();
}

void TfrmDetails::Button2Click()
{
    // The form closes with OK even when storing fails part way; the failure
    // has been reported by then.
    Guarded(this, [this] { storeValues(); });
    accept();
}

void TfrmDetails::storeValues()
{
    // Every field is written, empty or not, so clearing a field on the form clears its stored
    // value.
    WriteSetting(SettingsKey, QStringLiteral("DOBMonth"), cmbMonth->currentText());
    WriteSetting(SettingsKey, QStringLiteral("DOBDay"), txtDay->Text());
    WriteSetting(SettingsKey, QStringLiteral("DOBYear"), txtYear->Text());
    // With neither button checked the stored gender stays as it was.
    if (optMale->isChecked()) WriteSetting(SettingsKey, QStringLiteral("Gender"), QStringLiteral("Male"));
    else if (optFemale->isChecked()) WriteSetting(SettingsKey, QStringLiteral("Gender"), QStringLiteral("Female"));
    // The index of the chosen band, -1 when none, which loadValues turns back into a selection.
    WriteSetting(SettingsKey, QStringLiteral("Income"), QString::number(cmbIncome->currentIndex()));
    WriteSetting(SettingsKey, QStringLiteral("TownCity"), txtTownCity->text());
    WriteSetting(SettingsKey, QStringLiteral("StateProvince"), txtStateProvince->text());
    WriteSetting(SettingsKey, QStringLiteral("Country"), cmbCountry->currentText());
    // Persists the identifier, including one newly made by loadValues.
    WriteSetting(SettingsKey, QStringLiteral("UID"), txtGUID->text());
    qint64 interests = 0;
    for (const QCheckBox* box : std::as_const(InterestBoxes))
        if (box->isChecked()) interests += qint64(1) << InterestBit(box);
    WriteSetting(SettingsKey, QStringLiteral("Interests"), QString::number(interests));
}

void TfrmDetails::showKeyError()
{
    AskUser(this, {QMessageBox::Warning, QStringLiteral("KeyErrorBox"), QApplication::applicationName(),
                   QStringLiteral("Error opening key")});
}

QString TfrmDetails::dateKey(const QTreeWidgetItem* row) const
{
    // The full settings key of a row's date: DatesKey, a backslash, then the subkey name kept in
    // the row's column 0 data.
    return DatesKey + u'\\' + row->data(0, Qt::UserRole).toString();
}

void TfrmDetails::FillDates()
{
    // Cleared first, so a missing key leaves an empty list rather than stale rows.
    lvwDates->clear();
    if (!SettingsKeyExists(DatesKey)) {
        // Normal until the first date is added.
        showKeyError();
        return;
    }
    // One row per subkey, in the order SettingsSubKeys returns them; the date column joins month,
    // day and year with single spaces.
    for (const QString& name : SettingsSubKeys(DatesKey)) {
        const QString key = DatesKey + u'\\' + name;
        const QString date = ReadSetting(key, QStringLiteral("Month")) + u' ' + ReadSetting(key, QStringLiteral("Day"))
            + u' ' + ReadSetting(key, QStringLiteral("Year"));
        auto* row = new QTreeWidgetItem(lvwDates, {ReadSetting(key, QStringLiteral("Type")), date});
        // The subkey name rides on the row so edit and delete can rebuild its key and selectDate
        // can find it after a refill.
        row->setData(0, Qt::UserRole, name);
    }
}

namespace {

// Writes all four values of the dialog under one date key; add and edit share it, so both store
// the same fields.
void storeDate(const QString& key, const TfrmNewDate& dialog)
{
    WriteSetting(key, QStringLiteral("Type"), dialog.cmbType->currentText());
    WriteSetting(key, QStringLiteral("Month"), dialog.cmbMonth->currentText());
    WriteSetting(key, QStringLiteral("Day"), dialog.txtDay->Text());
    WriteSetting(key, QStringLiteral("Year"), dialog.txtYear->Text());
}

// The first selected row, or null when none; the list allows only one.
QTreeWidgetItem* selectedRow(QTreeWidget* list)
{
    const QList<QTreeWidgetItem*> rows = list->selectedItems();
    return rows.isEmpty() ? nullptr : rows.first();
}

// Selects the row of the date stored under `name`, if it is listed.
void selectDate(QTreeWidget* list, const QString& name)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        if (row->data(0, Qt::UserRole).toString() == name) {
            // In single-selection mode this also selects the row.
            list->setCurrentItem(row);
            return;
        }
    }
}

} // namespace

// Opens a TfrmNewDate with its defaults; on OK the date is stored under a fresh subkey, then the
// list is refilled and the new row selected. On Cancel the list is still refilled, and nothing is
// selected because name stays empty.
void TfrmDetails::btnAddClick()
{
    Guarded(this, [this] {
        QString name;
        {
            // Scoped so the dialog is destroyed before the list is refilled.
            TfrmNewDate dialog(this);
            if (dialog.exec() == QDialog::Accepted) {
                name = NewId();
                storeDate(DatesKey + u'\\' + name, dialog);
            }
        }
        FillDates();
        if (!name.isEmpty()) selectDate(lvwDates, name);
    });
}

void TfrmDetails::btnEditClick()
{
    // With nothing selected there is nothing to edit, for the button and the double click alike.
    QTreeWidgetItem* row = selectedRow(lvwDates);
    if (!row) return;
    // Name and key are copied before the dialog runs, because FillDates deletes every row, this
    // one included, before selectDate needs the name.
    const QString name = row->data(0, Qt::UserRole).toString();
    const QString key = dateKey(row);
    Guarded(this, [&] {
        {
            TfrmNewDate dialog(this);
            // The dialog's defaults give way to the stored values; setEditText shows them even
            // when they match no item.
            dialog.cmbType->setEditText(ReadSetting(key, QStringLiteral("Type")));
            dialog.cmbMonth->setEditText(ReadSetting(key, QStringLiteral("Month")));
            dialog.txtDay->SetText(ReadSetting(key, QStringLiteral("Day")));
            dialog.txtYear->SetText(ReadSetting(key, QStringLiteral("Year")));
            // Cancel leaves the stored date untouched, but the list is still refilled and the row
            // reselected.
            if (dialog.exec() == QDialog::Accepted) storeDate(key, dialog);
        }
        FillDates();
        selectDate(lvwDates, name);
    });
}

void TfrmDetails::ToolButton9Click()
{
    QTreeWidgetItem* row = selectedRow(lvwDates);
    if (!row) return;
    Guarded(this, [&] {
        if (!SettingsKeyExists(DatesKey)) {
            showKeyError();
            return;
        }
        // The key is built from the row before the row is deleted; deleting the item also takes it
        // out of the list.
        DeleteSettingsKey(dateKey(row));
        delete row;
        // The list would otherwise move the selection on to the next date,
        // and a second Delete would remove that one too without a word.
        lvwDates->setCurrentItem(nullptr);
        lvwDates->clearSelection();
    });
}
