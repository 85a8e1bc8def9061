/*
 * Paints the program's icon at several pixel sizes and builds the about dialog with fixed pixel
 * positions. drawIcon draws on a 64-unit canvas scaled to the requested size, and the exported
 * icon function gathers eight such pixmaps into one QIcon. The dialog's constructor asks that icon
 * for a 36-pixel image. It then creates every child widget, centres itself on the primary screen
 * and calls FormCreate, which fills and sizes the version label.
 */
#include "app/untAbout.h"

#include "core/Version.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadialGradient>
#include <QScreen>

namespace {
// Drawn rather than shipped as a file, so it stays sharp at every size.
QPixmap drawIcon(int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // All drawing below uses 64-unit coordinates, and this scale maps them to the pixmap. For size
    // 16 the factor is 0.25, so the tile's 60-unit side becomes 15 pixels.
    p.scale(size / 64.0, size / 64.0);

    // Tile: a deep blue rounded square.
    QLinearGradient tile(0, 0, 0, 64);
    tile.setColorAt(0, QColor(0x2f, 0x7d, 0xd1));
    tile.setColorAt(1, QColor(0x12, 0x3f, 0x8a));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);

    // The lens: several coloured results seen through one glass.
    const QPointF centre(27, 27);
    QRadialGradient glass(centre, 17);
    glass.setColorAt(0, QColor(255, 255, 255, 235));
    glass.setColorAt(1, QColor(0xd8, 0xe8, 0xfb, 235));
    p.setBrush(glass);
    // The glass fill has radius 16, one unit inside the rim drawn later at 17, so the rim's 5-unit
    // pen covers the fill's edge.
    p.drawEllipse(centre, 16, 16);
    const QColor dots[] = {QColor(0xe8, 0x4a, 0x3c), QColor(0xf5, 0xb7, 0x1d), QColor(0x2e, 0xa8, 0x4f)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(dots[i]);
        // Dot centres fall at x = 19, 27 and 35: the middle one sits on the lens centre, the
        // others 8 units either side, all inside the 16-unit glass.
        p.drawEllipse(QPointF(19 + 8 * i, 27), 3.4, 3.4);
    }

    // Rim and handle.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(centre, 17, 17);
    p.setPen(QPen(Qt::white, 8, Qt::SolidLine, Qt::RoundCap));
    // The handle starts at (40,40), just past the rim, which reaches about 27 + 17/√2 ≈ 39 on the
    // diagonal.
    p.drawLine(QPointF(40, 40), QPointF(52, 52));
    return pm;
}

// The parent owns the new label. For bold, the label's current font is copied and only its weight
// is changed, so the inherited family and size stay.
QLabel* makeLabel(const QString& text, const QString& name, QWidget* parent, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}
} // namespace

QIcon SonderaIcon()
{
    QIcon icon;
    // Each size is added as its own pixmap, so QIcon can pick the closest match for a requested
    // size rather than scaling one image.
    for (int size : {16, 24, 32, 36, 48, 64, 128, 256}) icon.addPixmap(drawIcon(size));
    return icon;
}

TfrmAbout::TfrmAbout(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Sondera"));
    // Every child below is placed by absolute geometry inside these 387 by 150 pixels, and no
    // layout manager adjusts them.
    setFixedSize(387, 150);

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setGeometry(10, 10, 36, 36);
    imgIcon->setPixmap(SonderaIcon().pixmap(36, 36));
    imgIcon->setAccessibleName(QStringLiteral("Sondera icon"));

    lblTitle = makeLabel(QStringLiteral("Sondera "), QStringLiteral("lblTitle"), this, true);
    // This label is sized before the version label is placed, because that label's x position
    // comes from this label's width.
    lblTitle->adjustSize();
    lblTitle->move(58, 10);
    lblVersion = makeLabel(QString(), QStringLiteral("lblVersion"), this, true);
    // The trailing space in the title text separates the two labels.
    lblVersion->move(lblTitle->x() + lblTitle->width(), lblTitle->y());
    lblCopyright = makeLabel(QStringLiteral("Copyright \u00a9 Veltrana. All rights reserved."), QStringLiteral("lblCopyright"), this);
    lblCopyright->adjustSize();
    lblCopyright->move(58, 30);

    bvlRule = new QFrame(this);
    bvlRule->setObjectName(QStringLiteral("bvlRule"));
    bvlRule->setFrameShape(QFrame::HLine);
    bvlRule->setFrameShadow(QFrame::Sunken);
    bvlRule->setGeometry(10, 54, 367, 2);

    txtWarning = new QPlainTextEdit(this);
    txtWarning->setObjectName(QStringLiteral("txtWarning"));
    txtWarning->setReadOnly(true);
    txtWarning->setFrameShape(QFrame::NoFrame);
    txtWarning->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtWarning->setFocusPolicy(Qt::NoFocus);
    // The transparent viewport, the style sheet and the zero document margin together let the
    // read-only text sit flush on the dialog like a label.
    txtWarning->viewport()->setAutoFillBackground(false);
    txtWarning->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    txtWarning->document()->setDocumentMargin(0);
    txtWarning->setPlainText(QStringLiteral(
        "Warning: this computer program is protected by copyright law and international treaties. "
        "Unauthorized reproduction or distribution of this program, or any portion of it, may result "
        "in severe civil and criminal penalties."));
    txtWarning->setGeometry(10, 64, 282, 78);

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(302, 117, 75, 25);
    btnClose->setDefault(true);
    // Close accepts the dialog, and as the default button it is also pressed by Enter.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

    // The dialog is centred in the available area of the primary screen; it keeps its position
    // when there is no primary screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    FormCreate();
}

void TfrmAbout::FormCreate()
{
    lblVersion->setText(GetVersionString(QCoreApplication::applicationFilePath()));
    // The label is resized after its text is set, because its width depends on the length of the
    // version string.
    lblVersion->adjustSize();
}
