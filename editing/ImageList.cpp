#include "editing/ImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

void TImageList::Set(int index, const QIcon& icon)
{
    if (index < 0) return;
    while (m_images.size() <= index) m_images.append(QIcon());
    m_images[index] = icon;
}

namespace {

QPixmap canvas()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    return pm;
}

QIcon arrow(bool up)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (up) {
        path.moveTo(8, 1.5);
        path.lineTo(14.5, 8);
        path.lineTo(10.5, 8);
        path.lineTo(10.5, 14.5);
        path.lineTo(5.5, 14.5);
        path.lineTo(5.5, 8);
        path.lineTo(1.5, 8);
    } else {
        path.moveTo(8, 14.5);
        path.lineTo(14.5, 8);
        path.lineTo(10.5, 8);
        path.lineTo(10.5, 1.5);
        path.lineTo(5.5, 1.5);
        path.lineTo(5.5, 8);
        path.lineTo(1.5, 8);
    }
    path.closeSubpath();
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x9c), 1));
    p.setBrush(QColor(0x4a, 0x86, 0xe0));
    p.drawPath(path);
    return QIcon(pm);
}

QIcon cross()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    return QIcon(pm);
}

} // namespace

TImageList* CreateToolbarImages(QObject* parent)
{
    auto* list = new TImageList(parent);
    list->setObjectName(QStringLiteral("imgToolbar"));
    list->Set(ImgDelete, cross());
    list->Set(ImgMoveUp, arrow(true));
    list->Set(ImgMoveDown, arrow(false));
    return list;
}
