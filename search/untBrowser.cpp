/*
 * Builds a result frame: a 42 px strip of drawn navigation buttons and an address box above a
 * browser control made by the given factory, a find bar built on first use, and a status bar with
 * two hand-placed panels. Buttons and shortcuts reach the browser control through quietly, which
 * logs and swallows any exception. A typed address passes through TypedAddress, which keeps only
 * http or https with a host, before Navigate. Find requests carry a serial from m_findSerial so
 * late answers for older text are dropped. SetBannerMode hides the chrome, disables the shortcuts
 * and sets the control's Tag to -1, which stops status text updates.
 */
#include "search/untBrowser.h"

#include "catalogue/Attributes.h"
#include "core/UserPrompt.h"
#include "search/FocusChain.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

// Empty until assigned; SpeedButton4Click tests it before calling, so an unset hook makes New
// Search do nothing.
std::function<void()> TfmeBrowser::NewSearch;

namespace {

// The button pictures are drawn rather than shipped: 32 x 32 at 2x so they
// stay sharp on high-density screens.
enum class Picture { Back, Forward, Stop, Reload, NewSearch };

// Paints on the 64 x 64 canvas made by drawPicture; the polygon as listed points left, with its
// tip at (14, 32).
void drawArrow(QPainter& p, bool pointsLeft)
{
    // Green disc with a white arrow.
    QRadialGradient g(QPointF(26, 22), 36);
    g.setColorAt(0, QColor(0x5c, 0xc8, 0x5c));
    g.setColorAt(1, QColor(0x1f, 0x8a, 0x2e));
    p.setPen(QPen(QColor(0x17, 0x66, 0x22), 2));
    p.setBrush(g);
    p.drawEllipse(QRectF(4, 4, 56, 56));
    QPolygonF arrow;
    arrow << QPointF(14, 32) << QPointF(32, 15) << QPointF(32, 25) << QPointF(50, 25) << QPointF(50, 39)
          << QPointF(32, 39) << QPointF(32, 49);
    // Forward mirrors every point about x = 32 (x becomes 64 - x), so the tip (14, 32) moves to
    // (50, 32) and the arrow points right.
    if (!pointsLeft)
        for (QPointF& pt : arrow) pt.setX(64 - pt.x());
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
}

void drawStop(QPainter& p)
{
    QPolygonF octagon;
    // Eight corners on a circle of radius 29 round (32, 32), starting at 22.5 degrees and stepping
    // 45, so the edges lie flat at top, bottom and sides; i = 0 gives about (58.8, 43.1).
    for (int i = 0; i < 8; ++i) {
        const qreal a = qDegreesToRadians(22.5 + 45.0 * i);
        octagon << QPointF(32 + 29 * qCos(a), 32 + 29 * qSin(a));
    }
    QLinearGradient g(0, 4, 0, 60);
    g.setColorAt(0, QColor(0xf0, 0x5a, 0x4f));
    g.setColorAt(1, QColor(0xb8, 0x1d, 0x13));
    p.setPen(QPen(QColor(0x8a, 0x12, 0x0b), 2));
    p.setBrush(g);
    p.drawPolygon(octagon);
    // A white X drawn over the octagon from corner to corner of the square (22, 22)-(42, 42), with
    // round ends.
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(22, 22), QPointF(42, 42));
    p.drawLine(QPointF(42, 22), QPointF(22, 42));
}

void drawReload(QPainter& p)
{
    const QColor blue(0x1f, 0x6f, 0xc5);
    p.setPen(QPen(blue, 8, Qt::SolidLine, Qt::FlatCap));
    p.setBrush(Qt::NoBrush);
    // Open ring from about one o'clock round to eleven, arrow head at the end.
    p.drawArc(QRectF(12, 12, 40, 40), 60 * 16, 300 * 16);
    QPolygonF head;
    // A right-pointing triangle, base upright at x 33 and tip at (50, 14), painted after the ring
    // so it sits over the ring's top.
    head << QPointF(33, 4) << QPointF(50, 14) << QPointF(33, 26);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawPolygon(head);
}

void drawNewSearch(QPainter& p)
{
    // The handle is painted first so the lens and its 5 px rim, painted after, cover the handle's
    // inner end at (38, 38).
    p.setPen(QPen(QColor(0x5a, 0x3a, 0x1a), 9, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(38, 38), QPointF(56, 56));
    QRadialGradient lens(QPointF(21, 21), 26);
    lens.setColorAt(0, QColor(0xe8, 0xf4, 0xff));
    lens.setColorAt(1, QColor(0x9c, 0xc8, 0xf0));
    p.setPen(QPen(QColor(0x2b, 0x4f, 0x80), 5));
    p.setBrush(lens);
    p.drawEllipse(QRectF(6, 6, 36, 36));
}

// Draws at 64 x 64 device pixels and then sets a ratio of 2, so the icon is 32 x 32 in logical
// pixels, matching the buttons' icon size.
QIcon drawPicture(Picture which)
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in its own scope so painting ends before the pixmap's ratio is changed
        // and it is copied into the icon.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        switch (which) {
        case Picture::Back: drawArrow(p, true); break;
        case Picture::Forward: drawArrow(p, false); break;
        case Picture::Stop: drawStop(p); break;
        case Picture::Reload: drawReload(p); break;
        case Picture::NewSearch: drawNewSearch(p); break;
        }
    }
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

// Drawn once; a search makes a frame per engine.
QIcon picture(Picture which)
{
    // Keyed by the enum's int value and filled on first request, so each picture is drawn at most
    // once however many frames ask for it.
    static QHash<int, QIcon> cache;
    auto it = cache.find(int(which));
    if (it == cache.end()) it = cache.insert(int(which), drawPicture(which));
    return *it;
}

// Places the button by absolute geometry inside Panel6, which has no layout: 3 px from the top and
// 37 px high within the 42 px strip.
QToolButton* makeButton(QWidget* parent, const char* name, int left, int width, Picture which, const QString& tip,
                        const QString& caption = QString())
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIcon(picture(which));
    b->setIconSize(QSize(32, 32));
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    // Reachable by Tab, in the order shown; a click leaves the focus where
    // it was.
    b->setFocusPolicy(Qt::TabFocus);
    // With a caption the text sits beside the icon; of the buttons made here only Back gets one.
    if (!caption.isEmpty()) {
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    } else {
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
    b->setGeometry(left, 3, width, 37);
    return b;
}

// Failures of the frame's buttons are swallowed: Back with no earlier page
// simply does nothing.
template <class F>
void quietly(F&& f)
{
    // No exception leaves the lambda: std::exception is logged with its message, anything else
    // with a fixed line.
    try {
        f();
    } catch (const std::exception& e) {
        qWarning("Result frame button: %s", e.what());
    } catch (...) {
        qWarning("Result frame button failed");
    }
}

} // namespace

TfmeBrowser::TfmeBrowser(const TBrowserFactory& browserFactory, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("fmeBrowser"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The strip's height is fixed so the button geometry below, made for a 42 px strip, stays
    // valid.
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(42);
    auto* strip = new QHBoxLayout(Panel2);
    strip->setContentsMargins(3, 0, 4, 0);
    strip->setSpacing(0);

    Panel6 = new QWidget(Panel2);
    Panel6->setObjectName(QStringLiteral("Panel6"));
    // Each button starts 1 px after the one before: Back 0 to 67, Forward at 68 (68 + 34 = 102),
    // Stop at 103, Reload at 138; New Search starts at 176 and is 37 wide, ending at 213, which is
    // Panel6's fixed width.
    SpeedButton1 = makeButton(Panel6, "SpeedButton1", 0, 67, Picture::Back, QStringLiteral("Back"), QStringLiteral("Back"));
    SpeedButton2 = makeButton(Panel6, "SpeedButton2", 68, 34, Picture::Forward, QStringLiteral("Forward"));
    SpeedButton3 = makeButton(Panel6, "SpeedButton3", 103, 34, Picture::Stop, QStringLiteral("Stop"));
    SpeedButton5 = makeButton(Panel6, "SpeedButton5", 138, 34, Picture::Reload, QStringLiteral("Reload"));
    SpeedButton4 = makeButton(Panel6, "SpeedButton4", 176, 37, Picture::NewSearch, QStringLiteral("New Search"));
    Panel6->setFixedWidth(176 + 37);
    strip->addWidget(Panel6);

    lblAddress = new QLabel(QStringLiteral("Address"), Panel2);
    lblAddress->setObjectName(QStringLiteral("lblAddress"));
    // A 46 px column, wider only when the font needs it.
    lblAddress->setFixedWidth(qMax(46, lblAddress->fontMetrics().horizontalAdvance(lblAddress->text()) + 6));
    strip->addWidget(lblAddress);

    auto* addressColumn = new QVBoxLayout;
    addressColumn->setContentsMargins(0, 8, 0, 0);
    txtAddress = new QLineEdit(Panel2);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    txtAddress->setAccessibleName(QStringLiteral("Address"));
    lblAddress->setBuddy(txtAddress);
    txtAddress->setFixedHeight(24);
    txtAddress->setFrame(true);
    {
        // The address box takes its palette's button colour as its background.
        QPalette pal = txtAddress->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        txtAddress->setPalette(pal);
    }
    addressColumn->addWidget(txtAddress);
    addressColumn->addStretch(); // 8 px above, 10 below in the 42 px strip
    strip->addLayout(addressColumn, 1);
    outer->addWidget(Panel2);

    // The factory gets this frame as parent; Tag 0 marks a normal frame, and SetBannerMode
    // switches it to -1.
    WebBrowser = browserFactory(this);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    WebBrowser->Tag = 0;
    outer->addWidget(WebBrowser, 1);

    // The find bar is made on first use (Ctrl+F), between the page and the
    // status bar: most result tabs are never searched in.

    stsStatus = new QStatusBar(this);
    stsStatus->setObjectName(QStringLiteral("stsStatus"));
    stsStatus->setSizeGripEnabled(false);
    stsStatus->setFixedHeight(20);
    // The panels are placed by hand rather than through the status bar's
    // layout, so their fixed widths never force the window wider: a narrow
    // window simply cuts them off.
    for (int i = 0; i < 2; ++i) {
        m_statusPanels[i] = new QLabel(stsStatus);
        m_statusPanels[i]->setObjectName(QStringLiteral("stsStatusPanel%1").arg(i));
        // Panel 0 spans x 0 to 600 and panel 1 x 602 to 652, both 18 px high at y 1 in the 20 px
        // bar.
        m_statusPanels[i]->setGeometry(i == 0 ? 0 : 602, 1, i == 0 ? 600 : 50, 18);
        m_statusPanels[i]->setFrameShape(QFrame::Panel);
        m_statusPanels[i]->setFrameShadow(QFrame::Sunken);
        // Status text comes from the page, so it is shown as plain text and never read as rich
        // text.
        m_statusPanels[i]->setTextFormat(Qt::PlainText);
    }
    outer->addWidget(stsStatus);

    connect(SpeedButton1, &QToolButton::clicked, this, &TfmeBrowser::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfmeBrowser::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TfmeBrowser::SpeedButton3Click);
    connect(SpeedButton5, &QToolButton::clicked, this, &TfmeBrowser::SpeedButton5Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TfmeBrowser::SpeedButton4Click);
    connect(txtAddress, &QLineEdit::returnPressed, this, &TfmeBrowser::OpenTypedAddress);

    WebBrowser->OnBeforeNavigate2 = [this](const QString& url) { WebBrowserBeforeNavigate2(url); };
    WebBrowser->OnStatusTextChange = [this](const QString& text) { WebBrowserStatusTextChange(text); };
    connect(WebBrowser, &TBrowserControl::pageMenuAboutToShow, this, &TfmeBrowser::pageMenuAboutToShow);
    // The find bar counts the page it was opened on; the next page closes
    // it.
    connect(WebBrowser, &TBrowserControl::loadStateChanged, this, [this](TBrowserControl::LoadState state) {
        // Only a visible find bar is closed; CloseFindBar also clears the highlights and bumps the
        // serial so pending counts are dropped.
        if (state == TBrowserControl::LoadState::Loading && FindBar && !FindBar->isHidden()) CloseFindBar();
    });
    addKeys();
}

void TfmeBrowser::buildFindBar()
{
    // Returns at once once the bar exists, so ShowFindBar can call this every time.
    if (FindBar) return;
    FindBar = new QWidget(this);
    FindBar->setObjectName(QStringLiteral("FindBar"));
    auto* row = new QHBoxLayout(FindBar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(6);
    auto* label = new QLabel(QStringLiteral("Find:"), FindBar);
    txtFindInPage = new QLineEdit(FindBar);
    txtFindInPage->setObjectName(QStringLiteral("txtFindInPage"));
    txtFindInPage->setMaximumWidth(260);
    label->setBuddy(txtFindInPage);
    // Routes the box's key presses through eventFilter for Enter, Shift+Enter and Escape.
    txtFindInPage->installEventFilter(this);
    lblMatches = new QLabel(FindBar);
    lblMatches->setObjectName(QStringLiteral("lblMatches"));
    auto* close = new QToolButton(FindBar);
    close->setObjectName(QStringLiteral("btnCloseFind"));
    close->setText(QStringLiteral("Close"));
    close->setToolTip(QStringLiteral("Close (Escape)"));
    close->setAutoRaise(true);
    row->addWidget(label);
    row->addWidget(txtFindInPage, 1);
    row->addWidget(lblMatches);
    row->addStretch();
    row->addWidget(close);
    FindBar->setVisible(false);
    connect(close, &QToolButton::clicked, this, &TfmeBrowser::CloseFindBar);
    // Finding as the user types.
    connect(txtFindInPage, &QLineEdit::textEdited, this, [this] { FindNext(false); });

    // Where it stood when every frame made it at once: below the page, and
    // in the focus chain after the page and the bars above it.
    auto* outer = static_cast<QVBoxLayout*>(layout());
    // The cast relies on the frame's layout being the QVBoxLayout made in the constructor; the bar
    // goes just before the status bar.
    outer->insertWidget(outer->indexOf(stsStatus), FindBar);
    PlaceInFocusChainAfter(FindBar, WebBrowser);
}

void TfmeBrowser::addKeys()
{
    // WidgetWithChildrenShortcut keeps each key to the frame holding the focus, so frames in
    // several tabs do not clash; m_keys lets banner mode switch them all off.
    const auto key = [this](const QKeySequence& sequence, auto slot) {
        auto* shortcut = new QShortcut(sequence, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
        m_keys << shortcut;
    };
    key(QKeySequence::Find, &TfmeBrowser::ShowFindBar);
    key(QKeySequence(Qt::CTRL | Qt::Key_Plus), &TfmeBrowser::ZoomIn);
    // Ctrl+= also zooms in, since plus needs Shift on many keyboards.
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), &TfmeBrowser::ZoomIn);
    key(QKeySequence(Qt::CTRL | Qt::Key_Minus), &TfmeBrowser::ZoomOut);
    key(QKeySequence(Qt::CTRL | Qt::Key_0), &TfmeBrowser::ZoomReset);
    key(QKeySequence(Qt::ALT | Qt::Key_Left), &TfmeBrowser::SpeedButton1Click);
    key(QKeySequence(Qt::ALT | Qt::Key_Right), &TfmeBrowser::SpeedButton2Click);
    key(QKeySequence(Qt::Key_F5), &TfmeBrowser::SpeedButton5Click);
    key(QKeySequence(Qt::Key_Escape), &TfmeBrowser::escapePressed);
}

void TfmeBrowser::escapePressed()
{
    // Escape closes the find bar only when it is visible and holds the focus; anywhere else in the
    // frame it stops loading.
    if (FindBar && FindBar->isVisible() && FindBar->isAncestorOf(QApplication::focusWidget())) CloseFindBar();
    else SpeedButton3Click();
}

void TfmeBrowser::FocusAddress()
{
    txtAddress->setFocus(Qt::ShortcutFocusReason);
    txtAddress->selectAll();
}

QUrl TfmeBrowser::TypedAddress(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty()) return {};
    // A bare host ("example.org/page") is read as http; an explicit scheme
    // stays as typed, so "file:" or "javascript:" are refused, not guessed.
    QUrl url = QUrl::fromUserInput(text);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return {};
    return url;
}

bool TfmeBrowser::OpenTypedAddress()
{
    const QUrl url = TypedAddress(txtAddress->text());
    // An empty QUrl is the refusal marker from TypedAddress.
    if (url.isEmpty()) {
        AskUser(this, {QMessageBox::Warning, QStringLiteral("AddressRefusedBox"), QApplication::applicationName(),
                       QStringLiteral("Only web addresses (http or https) can be opened here."), QMessageBox::Ok,
                       QMessageBox::Ok});
        txtAddress->setFocus(Qt::OtherFocusReason);
        return false;
    }
    // The address is passed fully encoded; a throw from Navigate is only logged, and the call
    // still counts as opened.
    quietly([this, &url] { WebBrowser->Navigate(url.toString(QUrl::FullyEncoded)); });
    return true;
}

bool TfmeBrowser::eventFilter(QObject* watched, QEvent* event)
{
    // Enter finds again, backward with Shift; returning true keeps the key from the line edit.
    // Escape here closes the bar before the frame's Escape shortcut can stop loading.
    if (watched == txtFindInPage && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            FindNext(key->modifiers() & Qt::ShiftModifier);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            CloseFindBar();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TfmeBrowser::ShowFindBar()
{
    buildFindBar();
    FindBar->setVisible(true);
    txtFindInPage->setFocus(Qt::ShortcutFocusReason);
    txtFindInPage->selectAll();
}

void TfmeBrowser::CloseFindBar()
{
    if (!FindBar) return;
    // Read before hiding, since hiding the bar moves the focus away from it.
    const bool hadFocus = FindBar->isAncestorOf(QApplication::focusWidget());
    // A new serial makes every count still on its way for the old text fail the check in FindNext.
    ++m_findSerial;
    // An empty search text clears the page's highlights.
    WebBrowser->FindText(QString(), false, {});
    lblMatches->clear();
    FindBar->setVisible(false);
    if (hadFocus) WebBrowser->setFocus(Qt::OtherFocusReason);
}

void TfmeBrowser::FindNext(bool backward)
{
    // Each search takes a fresh serial. Example: typing "a" then "ab" takes 5 then 6; a late count
    // for 5 no longer matches m_findSerial and is dropped.
    const int serial = ++m_findSerial;
    const QString text = txtFindInPage->text();
    // Clearing the box clears highlights and the count instead of searching for nothing.
    if (text.isEmpty()) {
        WebBrowser->FindText(QString(), false, {});
        lblMatches->clear();
        return;
    }
    // The guard turns a count arriving after the frame is destroyed into a no-op.
    QPointer<TfmeBrowser> self(this);
    WebBrowser->FindText(text, backward, [self, serial](int active, int total) {
        if (!self || serial != self->m_findSerial) return;
        self->lblMatches->setText(QStringLiteral("%1 of %2").arg(active).arg(total));
    });
}

// Steps multiply: 1.0 becomes 1.1, then 1.21; ZoomOut divides by the same factor, so one step in
// and one out return to 1.0, give or take rounding.
void TfmeBrowser::ZoomIn() { WebBrowser->SetZoom(WebBrowser->Zoom() * 1.1); }
void TfmeBrowser::ZoomOut() { WebBrowser->SetZoom(WebBrowser->Zoom() / 1.1); }
void TfmeBrowser::ZoomReset() { WebBrowser->SetZoom(1.0); }

void TfmeBrowser::SetBannerMode(bool banner)
{
    m_banner = banner;
    // Hides the toolbar strip and the status bar so only the page shows; the find bar is hidden
    // too if it was built.
    Panel2->setVisible(!banner);
    SpeedButton4->setVisible(!banner);
    stsStatus->setVisible(!banner);
    if (banner && FindBar) FindBar->setVisible(false);
    // With the shortcuts off, Ctrl+F, zoom, Back, Forward, F5 and Escape do nothing in banner
    // mode.
    for (QShortcut* shortcut : m_keys) shortcut->setEnabled(!banner);
    WebBrowser->Tag = banner ? -1 : 0;
}

QString TfmeBrowser::StatusPanelText(int panel) const
{
    // Out-of-range panel numbers give an empty string.
    return panel >= 0 && panel < 2 ? m_statusPanels[panel]->text() : QString();
}

void TfmeBrowser::WebBrowserBeforeNavigate2(const QString& url)
{
    // Blank pages come and go around real navigations; they would only
    // overwrite the address the user wants to see.
    if (Trim32(url).toLower() == QLatin1String("about:blank")) return;
    // The caret goes to the start so a long address shows its beginning.
    txtAddress->setText(url);
    txtAddress->setCursorPosition(0);
}

void TfmeBrowser::WebBrowserStatusTextChange(const QString& text)
{
    // A banner-mode control (Tag -1) leaves the status panel unchanged.
    if (WebBrowser->Tag == -1) return;
    m_statusPanels[0]->setText(text);
}

// Each button hands its action to the browser control; a failure is logged and otherwise ignored.
void TfmeBrowser::SpeedButton1Click() { quietly([this] { WebBrowser->GoBack(); }); }
void TfmeBrowser::SpeedButton2Click() { quietly([this] { WebBrowser->GoForward(); }); }
void TfmeBrowser::SpeedButton3Click() { quietly([this] { WebBrowser->Stop(); }); }
void TfmeBrowser::SpeedButton5Click() { quietly([this] { WebBrowser->Refresh(); }); }

void TfmeBrowser::SpeedButton4Click()
{
    quietly([] {
        // Checked at click time, so the main window may set the hook after the frames are built.
        if (NewSearch) NewSearch();
    });
}
