#include "app/WindowPlacement.h"

#include "catalogue/Attributes.h"
#include "catalogue/CatalogueNode.h"

#include <QSet>
#include <QTreeWidget>
#include <QUrl>

namespace {
// The smallest first size worth having, and the share of a large screen a
// first window takes.
constexpr QSize SmallestFirstSize{1000, 700};
constexpr int LargeScreenShare = 60; // percent

// How much of the window's top must lie on a screen for it to be reachable.
constexpr int TopStripHeight = 32;
constexpr int GrabbableWidth = 100;

QSize roomFor(const QSize& available)
{
    return (available - FrameAllowance).expandedTo(QSize(1, 1));
}

QString escaped(const QString& id)
{
    QString out = id;
    out.replace(u'%', QStringLiteral("%25"));
    out.replace(u';', QStringLiteral("%3B"));
    return out;
}

QString unescaped(const QString& text)
{
    // Only "%" and ";" were escaped, and every "%" starts an escape.
    return QUrl::fromPercentEncoding(text.toUtf8());
}
} // namespace

QSize FirstStartSize(const QSize& available)
{
    const QSize share(available.width() * LargeScreenShare / 100, available.height() * LargeScreenShare / 100);
    return SmallestFirstSize.expandedTo(share).boundedTo(roomFor(available));
}

QString GeometryText(const QRect& geometry)
{
    return QStringLiteral("%1,%2,%3,%4").arg(geometry.x()).arg(geometry.y()).arg(geometry.width()).arg(geometry.height());
}

std::optional<QRect> ParseGeometry(const QString& text)
{
    const QStringList parts = text.split(u',');
    if (parts.size() != 4) return std::nullopt;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    // Far beyond any screen: refused before it can overflow anything.
    constexpr int Limit = 1 << 20;
    for (int v : values)
        if (v < -Limit || v > Limit) return std::nullopt;
    if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

bool IsOnScreen(const QRect& geometry, const QList<QRect>& availableAreas)
{
    const QRect top(geometry.x(), geometry.y(), geometry.width(), qMin(geometry.height(), TopStripHeight));
    const int needed = qMin(geometry.width(), GrabbableWidth);
    for (const QRect& area : availableAreas) {
        const QRect shared = top.intersected(area);
        if (!shared.isEmpty() && shared.width() >= needed) return true;
    }
    return false;
}

QRect FitOnto(const QRect& geometry, const QRect& available)
{
    QRect fitted(geometry.topLeft(), geometry.size().boundedTo(roomFor(available.size())));
    // The frame's borders (half the allowance's width on each side, as much
    // below) and its title bar (the rest of the allowance's height, above)
    // stay on the screen too.
    const int frameSide = FrameAllowance.width() / 2;
    const int titleBar = FrameAllowance.height() - frameSide;
    const int left = available.left() + frameSide;
    const int top = available.top() + titleBar;
    fitted.moveLeft(qBound(left, fitted.left(), qMax(left, available.right() - frameSide - fitted.width() + 1)));
    fitted.moveTop(qBound(top, fitted.top(), qMax(top, available.bottom() - frameSide - fitted.height() + 1)));
    return fitted;
}

QStringList ExpandedNodeIds(const QTreeWidget* tree)
{
    QStringList ids;
    ForEachNode(tree, [&](TCatalogueNode* node) {
        if (!node->isSite() && node->isExpanded()) {
            const QString id = ReadAttribute(NodeAttributes(node), QStringLiteral("id"), QString());
            if (!id.isEmpty()) ids << id;
        }
        return true;
    });
    return ids;
}

void ExpandNodes(QTreeWidget* tree, const QStringList& ids)
{
    const QSet<QString> wanted(ids.cbegin(), ids.cend());
    ForEachNode(tree, [&](TCatalogueNode* node) {
        if (!node->isSite())
            node->setExpanded(wanted.contains(ReadAttribute(NodeAttributes(node), QStringLiteral("id"), QString())));
        return true;
    });
}

QString IdListText(const QStringList& ids)
{
    QStringList parts;
    parts.reserve(ids.size());
    for (const QString& id : ids) parts << escaped(id);
    return parts.join(u';');
}

QStringList ParseIdList(const QString& text)
{
    QStringList ids;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) ids << unescaped(part);
    return ids;
}
