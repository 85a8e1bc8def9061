#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

class QTreeWidget;

// Where the main window was, kept in the settings store between runs, and the
// rules that decide whether a remembered place can be used again.

// Settings values of the program's key.
inline const QString WindowGeometrySetting = QStringLiteral("WindowGeometry");     // "x,y,width,height"
inline const QString WindowMaximizedSetting = QStringLiteral("WindowMaximized");   // "1" or "0"
inline const QString TreeColumnWidthSetting = QStringLiteral("TreeColumnWidth");   // pixels
inline const QString ExpandedCategoriesSetting = QStringLiteral("ExpandedCategories"); // ids joined by ";"

// The window's size before anything is remembered: at least 1000 × 700 where
// the screen's available area has room for that and a window frame, larger
// on large screens, and never larger than the area leaves room for.
QSize FirstStartSize(const QSize& available);

// Room kept around the window's client area for the window manager's frame
// and title bar, which are not known before the window first shows.
inline constexpr QSize FrameAllowance{16, 40};

// A geometry as stored ("x,y,width,height"), and back. Nothing for text that
// is not four integers with a positive width and height.
QString GeometryText(const QRect& geometry);
std::optional<QRect> ParseGeometry(const QString& text);

// Whether a window at `geometry` (its client area) can be reached on one of
// the screens whose available areas are given: the top strip of the window,
// where its title bar is, lies on one of them for a grabbable stretch.
bool IsOnScreen(const QRect& geometry, const QList<QRect>& availableAreas);

// `geometry` fitted onto `available`: made no larger than the area leaves
// room for, then moved inside it where it stuck out.
QRect FitOnto(const QRect& geometry, const QRect& available);

// The ids of the expanded sections and categories of `tree`, in tree order;
// nodes without an id are left out.
QStringList ExpandedNodeIds(const QTreeWidget* tree);
// Expands exactly the sections and categories whose id is in `ids`.
void ExpandNodes(QTreeWidget* tree, const QStringList& ids);

// The stored list of ids and back: joined by ";", with "%" and ";" inside an
// id escaped as in attribute strings.
QString IdListText(const QStringList& ids);
QStringList ParseIdList(const QString& text);
